// Loading and running DOS programs (4B00h): .COM and MZ .EXE files, the
// child's PSP and environment, its end (4Ch, 00h, 20h, 31h) and what the
// parent learns of it (4Dh).
#include <algorithm>
#include <vector>

#include "machine/dos.h"
#include "machine/dos_file_state.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

constexpr uint16_t kPspParagraphs = 0x10;
constexpr size_t kMaxImage = 0xA0000;
constexpr uint16_t kComStack = 0xFFFE;
constexpr uint8_t kVectorsKept[] = {0x22, 0x23, 0x24};  // in the PSP from 0Ah
constexpr uint32_t kPspBreakVector = 0x0E;

// How a child ended: the code with its termination type (4Dh), thrown out of
// the child's guest code by its terminate call.
struct ProcessEnd {
    uint8_t code;
    uint8_t type;  // 0 normal, 1 break, 2 critical error, 3 resident
    uint16_t keep_paragraphs;
};

uint16_t word_at(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

bool is_exe(const std::vector<uint8_t>& file) {
    return file.size() >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
}

// The file, whole (up to the largest image that fits in memory).
DosResult read_program(Dos& dos, std::string_view path, std::vector<uint8_t>& file) {
    DosResult opened = dos.open(path, 0);
    if (!opened.ok()) return opened;
    uint8_t chunk[4096];
    for (;;) {
        DosResult got = dos.read(opened.value, chunk, sizeof chunk);
        if (!got.ok() || got.value == 0) break;
        file.insert(file.end(), chunk, chunk + got.value);
        if (file.size() > kMaxImage) break;
    }
    dos.close(opened.value);
    return {};
}

// Where an MZ file's load image lies in it; false when the header does not hold together.
bool exe_image(const std::vector<uint8_t>& file, size_t& image_at, size_t& image_size) {
    if (file.size() < 0x1C) return false;
    const uint16_t last = word_at(file, 2), pages = word_at(file, 4), header = word_at(file, 8);
    const size_t total = size_t{pages} * 512 - (last ? 512 - last : 0);
    image_at = size_t{header} * 16;
    if (pages == 0 || total > file.size() + 511 || image_at > total) return false;
    image_size = std::min(total, file.size()) - image_at;
    return true;
}

// Adds `base` to every word the relocation table names in an image loaded at `load`.
void relocate(AddressSpace& mem, const std::vector<uint8_t>& file, uint16_t load, uint16_t base) {
    const uint16_t count = word_at(file, 6), table = word_at(file, 0x18);
    for (uint32_t k = 0; k < count && table + 4 * k + 4 <= file.size(); ++k) {
        const uint16_t offset = word_at(file, table + 4 * k), segment = word_at(file, table + 4 * k + 2);
        const FarPtr fix{offset, static_cast<uint16_t>(load + segment)};
        mem.write16(fix, static_cast<uint16_t>(mem.read16(fix) + base));
    }
}

}  // namespace

bool Dos::in_child() const { return !m_parents.empty(); }

bool Dos::child_handles_break() {
    if (!in_child()) return false;
    auto& mem = m_machine.memory();
    const uint32_t now = mem.read32(uint32_t{0x23} * 4);
    const uint32_t parents = mem.read32((uint32_t{m_psp_segment} << 4) + kPspBreakVector);
    const FarPtr handler = m_machine.interrupts().vector(0x23);
    return now != parents && !m_machine.interrupts().is_native(handler);
}

std::string Dos::environment_value(std::string_view name) {
    auto& mem = m_machine.memory();
    const uint32_t env = uint32_t{mem.read16(FarPtr{0x2C, m_psp_segment})} << 4;
    std::string entry;
    for (uint32_t at = env; at < env + 0x8000; ++at) {
        const auto c = static_cast<char>(mem.read8(at));
        if (c != 0) {
            entry.push_back(c);
            continue;
        }
        if (entry.empty()) break;  // the empty string ends the variables
        if (entry.size() > name.size() && entry[name.size()] == '=' && entry.compare(0, name.size(), name) == 0)
            return entry.substr(name.size() + 1);
        entry.clear();
    }
    return {};
}

void Dos::end_process(uint8_t code, uint8_t type, uint16_t keep_paragraphs) {
    if (!in_child()) terminate(code);
    throw ProcessEnd{code, type, keep_paragraphs};
}

uint16_t Dos::take_exit_status() {
    const uint16_t status = m_last_exit;
    m_last_exit = 0;
    return status;
}

DosResult Dos::exec(std::string_view path, const std::vector<uint8_t>& tail, uint16_t environment) {
    auto& mem = m_machine.memory();
    std::vector<uint8_t> file;
    DosResult opened = read_program(*this, path, file);
    if (!opened.ok()) return opened;
    std::string full;
    if (!truename(path, full).ok()) full = std::string(path);

    const bool exe = is_exe(file);
    size_t image_at = 0, image_size = file.size();
    uint32_t min_paragraphs = 0, max_paragraphs = 0xFFFF;
    if (exe) {
        if (!exe_image(file, image_at, image_size)) return {0, dos_error::kInvalidFormat, 0};
        const uint32_t image_paragraphs = static_cast<uint32_t>((image_size + 15) / 16);
        min_paragraphs = kPspParagraphs + image_paragraphs + word_at(file, 0x0A);
        max_paragraphs = std::min<uint32_t>(0xFFFF, kPspParagraphs + image_paragraphs + word_at(file, 0x0C));
    } else {
        if (image_size > 0xFF00 - 2) return {0, dos_error::kInvalidFormat, 0};
        min_paragraphs = static_cast<uint32_t>((image_size + 0x100 + 15) / 16 + 1);  // and a little stack
    }
    if (min_paragraphs > 0xFFFF) return {0, dos_error::kInsufficientMemory, 0};

    // The environment: the parent's strings, then the count word and the program's path.
    const uint16_t parent_env = environment ? environment : mem.read16(FarPtr{0x2C, m_psp_segment});
    std::vector<uint8_t> env;
    for (uint32_t at = uint32_t{parent_env} << 4; env.size() < 0x7FF0; ++at) {
        env.push_back(mem.read8(at));
        const size_t n = env.size();
        if (n >= 2 && env[n - 1] == 0 && env[n - 2] == 0) break;
        if (n == 1 && env[0] == 0) {
            env.push_back(0);
            break;
        }
    }
    env.push_back(1);
    env.push_back(0);
    env.insert(env.end(), full.begin(), full.end());
    env.push_back(0);
    DosResult env_block = allocate(static_cast<uint16_t>((env.size() + 15) / 16));
    if (!env_block.ok()) return {0, dos_error::kInsufficientMemory, 0};
    mem.write_block(uint32_t{env_block.value} << 4, env.data(), static_cast<uint32_t>(env.size()));

    // The program's block: a .COM takes the largest, an .EXE what its header asks for.
    const uint16_t largest = largest_free_block();
    uint16_t paragraphs = exe ? static_cast<uint16_t>(std::min<uint32_t>(max_paragraphs, largest)) : largest;
    if (paragraphs < min_paragraphs) {
        release(env_block.value);
        return {0, dos_error::kInsufficientMemory, 0};
    }
    DosResult block = allocate(paragraphs);
    if (!block.ok()) {
        release(env_block.value);
        return {0, dos_error::kInsufficientMemory, 0};
    }
    const uint16_t psp = block.value;
    const uint16_t parent = m_psp_segment;
    for (uint16_t seg : {env_block.value, psp}) {
        Mcb mcb = read_mcb(static_cast<uint16_t>(seg - 1));
        mcb.owner = psp;
        write_mcb(mcb);
    }

    // The PSP: INT 20h, the top of its memory, the vectors to return to, the
    // parent, the environment, a far call into DOS, blank FCBs, the command tail.
    const uint32_t at = uint32_t{psp} << 4;
    mem.fill(at, 0, 0x100);
    mem.write16(at, 0x20CD);
    mem.write16(at + 2, static_cast<uint16_t>(psp + paragraphs));
    for (uint32_t k = 0; k < 3; ++k) mem.write32(at + 0x0A + 4 * k, mem.read32(uint32_t{kVectorsKept[k]} * 4));
    mem.write16(at + 0x16, parent);
    mem.write16(at + 0x2C, env_block.value);
    for (uint32_t k = 0; k < 20; ++k) mem.write8(at + 0x18 + k, k < 5 ? static_cast<uint8_t>(k) : 0xFF);
    mem.write16(at + 0x32, 20);
    mem.write32(at + 0x34, (uint32_t{psp} << 16) | 0x18);
    mem.write8(at + 0x50, 0xCD);
    mem.write8(at + 0x51, 0x21);
    mem.write8(at + 0x52, 0xCB);
    for (uint32_t fcb : {0x5Cu, 0x6Cu}) mem.fill(at + fcb + 1, ' ', 11);
    std::vector<uint8_t> t = tail;
    if (t.empty()) t = {0, 0x0D};
    mem.write_block(at + 0x80, t.data(), static_cast<uint32_t>(std::min<size_t>(t.size(), 128)));

    Registers r;
    r.ds = r.es = psp;
    r.ax = 0;
    r.flags = 0x0202;
    const uint16_t load = static_cast<uint16_t>(psp + kPspParagraphs);
    if (exe) {
        mem.write_block(uint32_t{load} << 4, file.data() + image_at, static_cast<uint32_t>(image_size));
        relocate(mem, file, load, load);
        r.ss = static_cast<uint16_t>(load + word_at(file, 0x0E));
        r.sp = word_at(file, 0x10);
        r.cs = static_cast<uint16_t>(load + word_at(file, 0x16));
        r.ip = word_at(file, 0x14);
    } else {
        mem.write_block(at + 0x100, file.data(), static_cast<uint32_t>(image_size));
        r.cs = r.ss = psp;
        r.ip = 0x100;
        r.sp = paragraphs >= 0x1000 ? kComStack : static_cast<uint16_t>(paragraphs * 16 - 2);
        mem.write16(FarPtr{r.sp, r.ss}, 0);  // a RET goes to PSP:0, INT 20h
    }

    // Run it as the current process; its end comes back as a ProcessEnd.
    const FarPtr parent_dta = dta();
    uint32_t saved_vectors[3];
    for (int k = 0; k < 3; ++k) saved_vectors[k] = mem.read32(uint32_t{kVectorsKept[k]} * 4);
    // The child's own handle table: the parent's handles that may be inherited.
    auto& files = *m_files;
    const std::vector<uint8_t> parent_handles = files.handles;
    const uint16_t parent_table_psp = files.psp_segment;
    std::vector<uint8_t> child_handles(20, kFreeHandle);
    for (size_t h = 0; h < child_handles.size() && h < parent_handles.size(); ++h) {
        const uint8_t index = parent_handles[h];
        if (index == kFreeHandle || (files.files[index].mode & dos_open::kNoInherit)) continue;
        child_handles[h] = index;
        files.files[index].refs++;
    }
    files.handles = child_handles;
    files.psp_segment = psp;
    mem.write_block(at + 0x18, child_handles.data(), 20);
    m_parents.push_back(parent);
    m_psp_segment = psp;
    set_dta({0x80, psp});
    ProcessEnd end{0, 0, 0};
    auto back_to_parent = [&] {
        // What the child still has open closes, unless it stays resident.
        if (end.type != 3)
            for (size_t h = 0; h < files.handles.size(); ++h)
                if (files.handles[h] != kFreeHandle) close(static_cast<uint16_t>(h));
        files.handles = parent_handles;
        files.psp_segment = parent_table_psp;
        m_parents.pop_back();
        m_psp_segment = parent;
        set_dta(parent_dta);
        for (int k = 0; k < 3; ++k) mem.write32(uint32_t{kVectorsKept[k]} * 4, saved_vectors[k]);
        // The child's memory goes, unless it stays resident.
        if (end.type == 3) resize(psp, std::max<uint16_t>(end.keep_paragraphs, kPspParagraphs));
        release_owned_by(psp, end.type == 3 ? psp : 0);
    };
    try {
        m_machine.cpu().run_until({0xFFFF, 0xFFFF}, r);
    } catch (const ProcessEnd& e) {
        end = e;
    } catch (const CpuFault& fault) {
        end = {0, 1, 0};
        back_to_parent();
        if (fault.kind != CpuFault::Kind::Stopped) throw;
        m_last_exit = 0x0100;
        return {0x0100, 0, 0};
    } catch (...) {
        back_to_parent();
        throw;
    }
    back_to_parent();
    m_last_exit = static_cast<uint16_t>(end.type << 8 | end.code);
    return {m_last_exit, 0, 0};
}

void Dos::release_owned_by(uint16_t psp, uint16_t keep) {
    for (uint16_t first : {m_first_mcb, m_umb_first_mcb}) {
        uint16_t at = first;
        for (int guard = 0; guard < 0x10000; ++guard) {
            Mcb mcb = read_mcb(at);
            if (mcb.type != 'M' && mcb.type != 'Z') break;
            uint16_t next = 0;
            const bool more = chain_next(mcb, next) == ChainStep::Next;
            if (mcb.owner == psp && static_cast<uint16_t>(at + 1) != keep) release(static_cast<uint16_t>(at + 1));
            if (!more) break;
            at = next;
        }
    }
}

DosResult Dos::load_overlay(std::string_view path, uint16_t segment, uint16_t relocation) {
    std::vector<uint8_t> file;
    DosResult opened = read_program(*this, path, file);
    if (!opened.ok()) return opened;
    size_t image_at = 0, image_size = file.size();
    const bool exe = is_exe(file);
    if (exe && !exe_image(file, image_at, image_size)) return {0, dos_error::kInvalidFormat, 0};
    if ((uint32_t{segment} << 4) + image_size > kMaxImage) return {0, dos_error::kInsufficientMemory, 0};
    auto& mem = m_machine.memory();
    mem.write_block(uint32_t{segment} << 4, file.data() + image_at, static_cast<uint32_t>(image_size));
    if (exe) relocate(mem, file, segment, relocation);
    return {};
}

// 4B00h: DS:DX the program, ES:BX the parameter block (environment, tail, FCBs).
// 4B03h: ES:BX the load segment and the relocation factor.
void Dos::int21_exec(Registers& r) {
    auto& mem = m_machine.memory();
    const std::string name = read_asciiz(m_machine, {r.dx, r.ds}, 127);
    const FarPtr block{r.bx, r.es};
    if (r.al() == 0x03) {
        const DosResult res = load_overlay(name, mem.read16(block), mem.read16(block + 2));
        if (res.ok())
            r.set_carry(false);
        else
            r.fail(res.error);
        return;
    }
    if (r.al() != 0x00) return r.fail(dos_error::kInvalidFunction);
    const uint16_t environment = mem.read16(block);
    const FarPtr tail_at{mem.read16(block + 2), mem.read16(block + 4)};
    std::vector<uint8_t> tail(2 + std::min<uint8_t>(mem.read8(tail_at), 126));
    mem.read_block(tail_at.linear(), tail.data(), static_cast<uint32_t>(tail.size()));
    tail.back() = 0x0D;
    const Registers caller = r;
    DosResult res = exec(name, tail, environment);
    r = caller;
    if (res.ok())
        r.set_carry(false);
    else
        r.fail(res.error);
}

}  // namespace lyn::machine
