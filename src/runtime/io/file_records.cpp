// Random-access records (FIELD, RECORD, GET #, PUT #), memory transfers through
// channels and files (BPUT, BGET, BSAVE, BLOAD) and region locks.
#include <algorithm>
#include <array>

#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/io/file_channels.h"

namespace lyn::runtime::io {

namespace {

using machine::DosStream;

// Moves bytes between guest memory and files or channels, through a small buffer on the host side.
// For random records, field_start picks a channel, field_string and field_memory append to its
// slot's field table, record_select and record_position choose the channel and place, and
// record_get or record_put then walks the table. The channel being given fields and the channel
// doing transfers are separate state in FileChannels. BPUT and BGET work on an open channel,
// whereas BSAVE and BLOAD open a stream of their own for the one call.
constexpr uint16_t kTransferBytes = 800;
constexpr uint32_t kBgetPiece = 32768;
// Bounds both BSAVE and BLOAD to 1 MB, the size of the real-mode address space.
constexpr uint32_t kBloadLimit = 1024 * 1024;

[[noreturn]] void raise_stream(DosStream& s, int otherwise) {
    // The code must be fetched before clear_error drops it. A stream without an error code, such
    // as one merely at its end, raises the caller's `otherwise` instead.
    uint16_t e = s.error();
    s.clear_error();
    raise_error(e ? -static_cast<int>(e) : otherwise);
}

// Where a field's bytes live: a string's characters, or memory.
uint32_t field_linear(machine::AddressSpace& mem, const FieldEntry& field) {
    // For a string, the target is the address of its descriptor, which points to a block with the
    // length word at offset 4 and the characters at offset 6. The pointer is followed anew at each
    // transfer, so a string that has moved since FIELD is still found.
    if (!field.string) return field.target.linear();
    FarPtr block = FarPtr::from_u32(mem.read32(field.target));
    return (block + 6).linear();
}

// Every field must add up to the record and every string have its field's width.
RandomSlot& checked_record(Run& r) {
    FileChannels& f = file_channels(r);
    RandomSlot& slot = f.random(f.record_channel);
    // Fields of 100 and 20 bytes in a 128-byte record are each accepted by add_field but refused
    // here, because 8 bytes have no field.
    if (slot.width_sum != slot.record_length) raise_error(err::random_io);
    machine::AddressSpace& mem = r.machine.memory();
    for (uint8_t k = 0; k < slot.count; ++k) {
        const FieldEntry& field = slot.fields[k];
        if (!field.string) continue;
        FarPtr block = FarPtr::from_u32(mem.read32(field.target));
        // The transfer moves exactly the field's width, so a string whose length has changed since
        // would be overrun. Checking all fields first means no byte moves when one is wrong.
        if (mem.read16(block + 4) != field.width) raise_error(err::random_io);
    }
    return slot;
}

void add_field(Run& r, int32_t width, FarPtr target, bool string) {
    FileChannels& f = file_channels(r);
    RandomSlot& slot = f.random(f.field_channel);
    // With 100 of 128 bytes taken, a width of 28 fits and 29 raises. The count test keeps the
    // index inside the table, and a refused field leaves the slot unchanged.
    if (width <= 0 || slot.width_sum + width > slot.record_length || slot.count >= kFieldsPerRecord)
        raise_error(err::random_io);
    slot.fields[slot.count++] = {static_cast<uint16_t>(width), string, target};
    slot.width_sum = static_cast<uint16_t>(slot.width_sum + width);
}

}  // namespace

// ==== FIELD, RECORD, GET #, PUT # ====

void field_start(Run& r, int32_t n) {
    FileChannels& f = file_channels(r);
    // The slot is not used here; looking it up before the number is stored means that an error
    // raised by the lookup leaves the earlier field channel selected.
    f.random(n);
    f.field_channel = static_cast<int16_t>(n);
}

void field_string(Run& r, int32_t width, FarPtr descriptor) { add_field(r, width, descriptor, true); }
void field_memory(Run& r, int32_t width, FarPtr address) { add_field(r, width, address, false); }

void record_select(Run& r, int32_t n) {
    FileChannels& f = file_channels(r);
    // Only the channel is looked up; whether it has a random slot matters first when
    // record_position or a transfer asks for one.
    f.channel(n);
    f.record_channel = static_cast<int16_t>(n);
}

void record_position(Run& r, int32_t record) {
    FileChannels& f = file_channels(r);
    RandomSlot& slot = f.random(f.record_channel);
    DosStream& s = f.file(f.record_channel);
    // With a record base of 1 and 128-byte records, record 3 starts at (3 - 1) * 128 = 256. The
    // product is taken in 64 bits so that large record numbers do not overflow.
    int64_t position = (int64_t{record} - f.record_base) * slot.record_length;
    // The order matters: a record below the base is refused before the file is touched, and
    // buffered writes are flushed to their old place before the seek.
    if (position < 0 || s.flush() || s.seek(position, 0)) {
        s.clear_error();
        raise_error(err::random_io);
    }
}

void record_get(Run& r) {
    RandomSlot& slot = checked_record(r);
    FileChannels& f = file_channels(r);
    DosStream& s = f.file(f.record_channel);
    machine::AddressSpace& mem = r.machine.memory();
    std::array<uint8_t, kTransferBytes> buffer;
    for (uint8_t k = 0; k < slot.count; ++k) {
        const FieldEntry& field = slot.fields[k];
        uint32_t to = field_linear(mem, field);
        // Wide fields go in pieces: 2000 bytes move as 800, 800 and 400.
        for (uint32_t done = 0; done < field.width;) {
            auto piece = std::min<uint32_t>(field.width - done, kTransferBytes);
            // A short read raises before its piece is stored, but the pieces and fields already
            // read keep their new contents.
            size_t got = s.read(buffer.data(), piece);
            // A record cut short by the end of the file is no record.
            if (got < piece) raise_stream(s, err::end_of_file);
            mem.write_block(to + done, buffer.data(), piece);
            done += piece;
        }
    }
}

void record_put(Run& r) {
    // The fields are checked before the first write, so a mismatch leaves the file as it was.
    RandomSlot& slot = checked_record(r);
    FileChannels& f = file_channels(r);
    DosStream& s = f.file(f.record_channel);
    machine::AddressSpace& mem = r.machine.memory();
    std::array<uint8_t, kTransferBytes> buffer;
    for (uint8_t k = 0; k < slot.count; ++k) {
        const FieldEntry& field = slot.fields[k];
        uint32_t from = field_linear(mem, field);
        for (uint32_t done = 0; done < field.width;) {
            auto piece = std::min<uint32_t>(field.width - done, kTransferBytes);
            mem.read_block(from + done, buffer.data(), piece);
            if (s.write(buffer.data(), piece)) raise_stream(s, err::random_io);
            done += piece;
        }
    }
}

// ==== BPUT, BGET ====

void file_bput(Run& r, int32_t n, FarPtr address, uint32_t count) {
    // Only the low 16 bits count: 65536 writes nothing and 65537 writes one byte.
    count &= 0xFFFF;
    machine::AddressSpace& mem = r.machine.memory();
    std::array<uint8_t, kTransferBytes> buffer;
    uint32_t from = address.linear();
    for (uint32_t done = 0; done < count;) {
        auto piece = std::min<uint32_t>(count - done, kTransferBytes);
        mem.read_block(from + done, buffer.data(), piece);
        channel_write(r, n, buffer.data(), piece);
        done += piece;
    }
}

void file_bget(Run& r, int32_t n, FarPtr address, uint32_t count) {
    FileChannels& f = file_channels(r);
    machine::AddressSpace& mem = r.machine.memory();
    uint32_t to = address.linear();
    if (!f.is_file(n)) {
        for (uint32_t k = 0; k < count; ++k) mem.write8(to + k, static_cast<uint8_t>(channel_read_char(r, n)));
        return;
    }
    DosStream& s = f.file(n);
    std::array<uint8_t, kTransferBytes> buffer;
    for (uint32_t done = 0; done < count;) {
        // Pieces of at most 32 KB, as the stream reads them.
        uint32_t piece_end = done + std::min(count - done, kBgetPiece);
        // A count of 40000 is split into 32768 and 7232; the first part takes 40 full buffers and
        // one of 768 bytes, so no read crosses the boundary.
        while (done < piece_end) {
            auto piece = std::min<uint32_t>(piece_end - done, kTransferBytes);
            size_t got = s.read(buffer.data(), piece);
            // Unlike record_get, a short read is accepted and the loop asks for the rest; only a
            // read of nothing is an error.
            if (got == 0) raise_stream(s, err::end_of_file);
            mem.write_block(to + done, buffer.data(), static_cast<uint32_t>(got));
            done += static_cast<uint32_t>(got);
        }
    }
}

// ==== BSAVE, BLOAD ====

void file_bsave(Run& r, std::string_view name, FarPtr address, uint32_t count) {
    DosStream s(r.machine.dos());
    // Opening for writing creates or truncates the file, so its old contents are gone even if a
    // later write fails.
    if (s.open(name, DosStream::Mode::Write)) raise_error(err::bsave_bload);
    machine::AddressSpace& mem = r.machine.memory();
    std::array<uint8_t, kTransferBytes> buffer;
    uint32_t from = address.linear();
    count = std::min(count, kBloadLimit);
    for (uint32_t done = 0; done < count;) {
        auto piece = std::min<uint32_t>(count - done, kTransferBytes);
        mem.read_block(from + done, buffer.data(), piece);
        if (s.write(buffer.data(), piece)) {
            s.close();
            raise_error(err::bsave_bload);
        }
        done += piece;
    }
    // Bytes may still be buffered, so a write failure can first show up when the stream closes.
    if (s.close()) raise_error(err::bsave_bload);
}

void file_bload(Run& r, std::string_view name, FarPtr address) {
    DosStream s(r.machine.dos());
    if (s.open(name, DosStream::Mode::Read)) raise_error(err::bsave_bload);
    machine::AddressSpace& mem = r.machine.memory();
    std::array<uint8_t, kTransferBytes> buffer;
    uint32_t to = address.linear();
    // No length is passed or looked for in the file: bytes are loaded as they stand until the file
    // ends or the limit is reached.
    for (uint32_t done = 0; done < kBloadLimit;) {
        auto piece = std::min<uint32_t>(kBloadLimit - done, kTransferBytes);
        size_t got = s.read(buffer.data(), piece);
        if (got == 0) break;
        mem.write_block(to + done, buffer.data(), static_cast<uint32_t>(got));
        done += static_cast<uint32_t>(got);
    }
    // A read of nothing means either the end or a failure, and the error code tells them apart. It
    // is taken before the close; what was loaded stays in memory.
    bool failed = s.error() != 0;
    s.close();
    if (failed) raise_error(err::bsave_bload);
}

// ==== LOCK, UNLOCK ====

uint16_t file_lock(Run& r, int32_t n, uint32_t offset, uint32_t length, bool unlock) {
    FileChannels& f = file_channels(r);
    DosStream& s = f.file(n);
    if (!f.share_installed()) raise_error(err::share_missing);
    // Writes made under a lock must reach the file before the region is released. A failed flush
    // or a DOS refusal is returned as a code, while missing SHARE support raises.
    if (uint16_t e = s.flush()) {
        s.clear_error();
        return e;
    }
    machine::DosResult res =
        unlock ? f.dos().unlock(s.handle(), offset, length) : f.dos().lock(s.handle(), offset, length);
    return res.error;
}

}  // namespace lyn::runtime::io
