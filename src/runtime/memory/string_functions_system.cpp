// Strings from and to the machine: CHAR{ and PEEK$ on memory, DATE$ and
// TIME$ on the DOS clock, DIR$ on the DOS current directory.
#include <algorithm>
#include <cstring>
#include <string>

#include "machine/address_space.h"
#include "machine/dos.h"
#include "errors/run_error.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime::memory {

namespace {

// Bytes read from memory go through a copy: the address may lie in the store,
// whose blocks the allocation of the result can move.
FarPtr temporary_from_memory(StringStore& store, machine::AddressSpace& memory, FarPtr address, uint16_t length) {
    // Sized for the longest string. The length is not checked here, so callers must have refused
    // anything above kMaxLength.
    uint8_t copy[StringStore::kMaxLength];
    for (uint16_t i = 0; i < length; ++i) copy[i] = memory.read8(address + i);
    return make_temporary(store, copy, length);
}

// Builds the eight characters shared by DATE$ and TIME$, with the separators at positions 2 and 5
// and the fields starting at 0, 3 and 6.
FarPtr two_digit_fields(StringStore& store, int a, int b, int c, char separator) {
    uint8_t text[8] = {0, 0, static_cast<uint8_t>(separator), 0, 0, static_cast<uint8_t>(separator), 0, 0};
    const int fields[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // Keeps the last two digits, which turns a year such as 2024 into "24".
        int v = fields[i] % 100;
        text[3 * i] = static_cast<uint8_t>('0' + v / 10);
        text[3 * i + 1] = static_cast<uint8_t>('0' + v % 10);
    }
    return make_temporary(store, text, 8);
}

// Reads the text of DATE$ = and TIME$ =, spaces around it ignored.
class FieldReader {
public:
    // The reader keeps a pointer to the characters and no copy, so it must be finished before the
    // string's temporary is released. Trimming both ends here lets at_end() ignore trailing
    // spaces.
    FieldReader(const uint8_t* chars, uint16_t length) : m_chars(chars), m_end(length) {
        while (m_at < m_end && m_chars[m_at] == ' ') ++m_at;
        while (m_end > m_at && m_chars[m_end - 1] == ' ') --m_end;
    }
    // Up to max_digits digits; -1 when there is none. `count` gets how many were read.
    int number(int max_digits, int* count = nullptr) {
        // Stops after max_digits even if more digits follow, so "1234" read in twos gives 12 and
        // then 34. That is what lets a time be written without colons.
        int value = 0, digits = 0;
        while (digits < max_digits && m_at < m_end && m_chars[m_at] >= '0' && m_chars[m_at] <= '9') {
            value = value * 10 + (m_chars[m_at++] - '0');
            ++digits;
        }
        if (count) *count = digits;
        // -1 keeps a missing number apart from a written 0.
        return digits ? value : -1;
    }
    // Moves on when the character matches and leaves the position alone otherwise, so several
    // candidates can be tried in turn.
    bool take(char c) {
        if (m_at < m_end && m_chars[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Returns which separator was found, because set_date_from_string takes the order of day and
    // month from it; 0 means none.
    char separator() {
        if (take('.')) return '.';
        if (take('/')) return '/';
        return 0;
    }
    bool at_end() const { return m_at == m_end; }

private:
    const uint8_t* m_chars;
    uint16_t m_at = 0;
    uint16_t m_end;
};

}  // namespace

// ==== Memory ====

FarPtr string_char_read(StringStore& store, machine::AddressSpace& memory, FarPtr address) {
    uint32_t length = 0;
    while (memory.read8(address + static_cast<uint16_t>(length)) != 0) {
        // Raised as soon as the count passes the limit, which bounds the search when no zero byte
        // turns up and keeps the length within the copy buffer.
        if (++length > StringStore::kMaxLength) raise_error(err::string_too_long);
    }
    return temporary_from_memory(store, memory, address, static_cast<uint16_t>(length));
}

void string_char_write(StringStore& store, machine::AddressSpace& memory, FarPtr address, FarPtr a) {
    StringValue v = store.value(a);
    uint16_t i = 0;
    for (; i < v.length; ++i) memory.write8(address + i, v.chars[i]);
    // The ending zero goes behind the characters, so the target needs room for one byte more than
    // the string's length.
    memory.write8(address + i, 0);
    // Released last, because v.chars points into the block of the temporary.
    store.release_temporary(a);
}

FarPtr string_peek(StringStore& store, machine::AddressSpace& memory, FarPtr address, int32_t n) {
    // A negative count turns into a huge unsigned one and is refused by the limit test.
    uint32_t length = static_cast<uint32_t>(n);
    if (length > StringStore::kMaxLength) raise_error(err::string_too_long);
    return temporary_from_memory(store, memory, address, static_cast<uint16_t>(length));
}

// ==== Date and time ====

FarPtr string_date(StringStore& store, machine::Dos& dos, bool us_date) {
    // The clock is read once, so that the three fields belong to the same moment.
    machine::LocalDateTime now = dos.date_time();
    // 31 December 2024 gives "12/31/24" in the US form and "31.12.24" otherwise.
    if (us_date) return two_digit_fields(store, now.month, now.day, now.year, '/');
    return two_digit_fields(store, now.day, now.month, now.year, '.');
}

FarPtr string_time(StringStore& store, machine::Dos& dos) {
    machine::LocalDateTime now = dos.date_time();
    return two_digit_fields(store, now.hour, now.minute, now.second, ':');
}

void set_date_from_string(StringStore& store, machine::Dos& dos, FarPtr a) {
    StringValue v = store.value(a);
    FieldReader reader(v.chars, v.length);
    int first = reader.number(2);
    char separator = reader.separator();
    int second = reader.number(2);
    // The second separator may be either character; the first one alone decides the order of the
    // fields.
    bool second_separator = reader.separator() != 0;
    int year_digits = 0;
    int year = reader.number(4, &year_digits);
    // A year has one, two or four digits; none or three are refused, and so is any text left over
    // after it.
    bool well_formed = first >= 0 && separator && second >= 0 && second_separator && reader.at_end() &&
                       (year_digits == 1 || year_digits == 2 || year_digits == 4);
    // The fields are plain integers by now, so the string can go before the error is raised and no
    // slot stays occupied.
    store.release_temporary(a);
    if (!well_formed) raise_error(err::invalid_data);
    // Short years fall between 1980 and 2079: 79 becomes 2079 and 80 becomes 1980.
    if (year_digits < 4) year += year < 80 ? 2000 : 1900;
    int day = separator == '/' ? second : first;
    int month = separator == '/' ? first : second;
    machine::DosResult result = dos.set_date(year, month, day);
    // Day and month are not range-checked here. A date that DOS turns down comes back as an error
    // code, which is raised with a negative sign.
    if (!result.ok()) raise_error(-static_cast<int>(result.error));
}

void set_time_from_string(StringStore& store, machine::Dos& dos, FarPtr a) {
    StringValue v = store.value(a);
    FieldReader reader(v.chars, v.length);
    int hour = reader.number(2);
    // The result is ignored because the colon is optional: "123456" reads as 12, 34 and 56, just
    // like "12:34:56".
    reader.take(':');
    int minute = reader.number(2);
    reader.take(':');
    int second = reader.number(2);
    int hundredths = 0;
    bool well_formed = hour >= 0;
    // A comma announces hundredths, and at least one digit must then follow it.
    if (reader.take(',')) {
        int digits = 0;
        hundredths = reader.number(2, &digits);
        well_formed = well_formed && digits > 0;
    }
    // Anything left unread makes the text invalid, such as a third digit in a field or a stray
    // letter.
    well_formed = well_formed && reader.at_end();
    store.release_temporary(a);
    if (!well_formed) raise_error(err::invalid_data);
    // Minutes and seconds left out read as 0.
    machine::DosResult result = dos.set_time(hour, minute < 0 ? 0 : minute, second < 0 ? 0 : second, hundredths);
    if (!result.ok()) raise_error(-static_cast<int>(result.error));
}

// ==== Directories ====

FarPtr string_dir(StringStore& store, machine::Dos& dos, int32_t drive) {
    std::string path;
    // The range test comes first, so the drive number fits the uint8_t cast by the time DOS is
    // asked.
    if (drive < 0 || drive > 26 || !dos.current_directory(static_cast<uint8_t>(drive), path).ok())
        raise_error(err::illegal_drive);
    // An empty path thus becomes a single backslash.
    path.insert(path.begin(), '\\');
    uint16_t length = static_cast<uint16_t>(std::min<size_t>(path.size(), StringStore::kMaxLength));
    return make_temporary(store, reinterpret_cast<const uint8_t*>(path.data()), length);
}

}  // namespace lyn::runtime::memory
