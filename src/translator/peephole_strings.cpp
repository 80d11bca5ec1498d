// Peephole rules after a string constant: joining constants, printing them directly, and
// the length and code functions of a constant.
#include "translator/peephole_line.h"

namespace lyn::translator::peephole {

namespace {

// Byte i of the counted string whose length word is at `length_at`.
uint8_t string_byte(const Line& line, size_t length_at, size_t i) {
    const uint16_t w = line.operand(length_at, 1 + i / 2);
    return static_cast<uint8_t>(i % 2 ? w >> 8 : w);
}

void set_string_byte(Line& line, size_t length_at, size_t i, uint8_t b) {
    uint16_t& w = line.at(length_at)[1 + i / 2];
    w = i % 2 ? static_cast<uint16_t>((w & 0x00FF) | (b << 8)) : static_cast<uint16_t>((w & 0xFF00) | b);
}

// The first `count` bytes, low byte first, as an unsigned number.
uint32_t leading_bytes(const Line& line, size_t length_at, size_t count) {
    uint32_t v = 0;
    for (size_t i = count; i-- > 0;) v = (v << 8) | string_byte(line, length_at, i);
    return v;
}

// 404 s at pos and 404 s2 at second become one constant; `tail` more words after s2
// go with them. Returns nothing: the line shrinks by the words no longer needed.
void join_strings(Line& line, size_t pos, size_t second, size_t tail) {
    const uint16_t first_length = line.operand(pos, 1);
    const uint16_t second_length = line.operand(second, 1);
    const size_t end = line.next(second) + tail;
    // The bytes of s2 move down to follow s; their place never lies before it.
    for (size_t i = 0; i < second_length; ++i)
        set_string_byte(line, pos + 1, first_length + i, string_byte(line, second + 1, i));
    const auto length = static_cast<uint16_t>(first_length + second_length);
    line.at(pos)[1] = length;
    if (length % 2) set_string_byte(line, pos + 1, length, 0);
    const size_t joined_end = pos + 1 + tokens::counted_string_words(length);
    line.erase(joined_end, end - joined_end);
}

}  // namespace

bool string_rules(Line& line, size_t pos) {
    const uint16_t length = line.operand(pos, 1);
    const size_t words = line.words_at(pos);
    const size_t x = line.next(pos);
    const uint16_t t = line.token(x);
    auto to_int = [&](size_t old_words, int32_t v) {
        line.replace(pos, old_words, Seq{}.op(tok::push_int).long_value(v));
        return true;
    };
    switch (t) {
        case tok::push_string:
            if (line.token(line.next(x)) != tok::str_concat) return false;
            join_strings(line, pos, x, 1);
            return true;
        case tok::str_concat: {
            // s, 435, s2, 435 -> (s s2), 435: joining is associative.
            const size_t second = line.next(x);
            if (line.token(second) != tok::push_string || line.token(line.next(second)) != tok::str_concat)
                return false;
            line.erase(x, 1);  // the first 435; s2 and the second 435 move down
            join_strings(line, pos, x, 0);
            return true;
        }
        case tok::print_string_value:
            line.at(pos)[0] = tok::print_string;
            line.erase(x, 1);
            return true;
        case tok::str_len: return to_int(words + 1, length);
        case tok::str_asc: return to_int(words + 1, length >= 1 ? string_byte(line, pos + 1, 0) : 0);
        case tok::str_cvi:
            // Zero-extended, as CVI computes it at run time (CVI(MKI$(-1)) is 65535).
            return to_int(words + 1, length >= 2 ? static_cast<int32_t>(leading_bytes(line, pos + 1, 2)) : 0);
        case tok::str_cvl:
            return to_int(words + 1, length >= 4 ? static_cast<int32_t>(leading_bytes(line, pos + 1, 4)) : 0);
        case tok::str_string_str:
            if (length != 1) return false;
            line.replace(pos, words + 1,
                         Seq{}.op(tok::push_int).long_value(string_byte(line, pos + 1, 0)).op(tok::str_string_code));
            return true;
        case tok::string_selector:
            if (length <= 1)
                line.overwrite(x, tok::str_asc);
            else if (length == 2)
                line.overwrite(x, tok::str_cvi);
            else if (length == 4)
                line.overwrite(x, tok::str_cvl);
            else
                return false;
            return true;
        default: return false;
    }
}

}  // namespace lyn::translator::peephole
