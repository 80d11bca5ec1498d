// Names in token lines: recognising a name by its element class while a line
// is parsed, and resolving the parse-time name words once it is accepted.
#include <cstring>

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::tokenizer {

namespace {

// Indexed by scalar kind 0..5, so the order must follow the kind numbers. Array classes use it as
// cls - 6: class 9 gives entry 3, '&'.
constexpr char kScalarSuffix[6] = {'#', '%', '!', '&', '|', '$'};

// The zero test is needed because strchr also finds the terminating 0, which would make the end of
// the input count as a suffix.
bool is_suffix_char(unsigned char c) { return c != 0 && std::strchr("#%!&|$:.[?", c) != nullptr; }

// The suffix an element class requires (0: none).
char required_suffix(int cls) {
    if (cls < 6) return kScalarSuffix[cls];
    if (cls < 12) return kScalarSuffix[cls - 6];
    switch (cls) {
        case 13: return ':';
        case 15: return '#';
        case 16: return '$';
        case 17: return '.';
        case 18: return '[';
        default: return 0;
    }
}

}  // namespace

uint16_t LineTokenizer::recognise_name(int cls) {
    Cursors start = save();
    skip_blanks();
    if (!is_letter(peek())) {
        restore(start);
        return 0;
    }
    const uint16_t name_at = input_pos();
    // Nothing writes text between here and the put_text() of the name, so this is the column where
    // the name will start.
    const uint16_t column = text_pos();
    int length = 0;
    while (is_letter(peek(length)) || is_digit(peek(length)) || peek(length) == '_') ++length;
    advance(length);
    const unsigned char next = peek();
    bool ok;
    // Classes from 97 are told apart by "$" and "(": 97 wants "$" without "(", 98 wants both,
    // higher ones want "(" without "$". The "(" itself stays unread.
    if (cls >= 97) {
        bool dollar = next == '$';
        if (dollar) advance();
        while (is_blank(peek())) advance();
        bool paren = peek() == '(';
        ok = cls == 97 ? dollar && !paren : cls == 98 ? dollar && paren : !dollar && paren;
        // The name and its suffix go to the text; the blanks as one.
        if (ok) {
            put_text(std::string_view(input_at(name_at), static_cast<size_t>(length + (dollar ? 1 : 0))));
            if (input_pos() > name_at + length + (dollar ? 1 : 0)) put_text(' ');
            return name_word(column, length);
        }
        restore(start);
        return 0;
    }
    const int d = m_names.default_type(static_cast<unsigned char>(*input_at(name_at)));
    const bool array = cls >= 6 && cls <= 11;
    const char suffix = required_suffix(cls);
    // A name of the default type may leave its suffix out: with default double, class 0 takes "x"
    // and "x#" but refuses "x%". Classes 12 and 14 refuse any suffix.
    if (cls == d || cls == d + 6 || cls == 12 || cls == 14) {
        if ((cls == d || cls == d + 6) && next == static_cast<unsigned char>(kScalarSuffix[d])) advance();
        ok = !is_suffix_char(next) || input_pos() > name_at + length;
    } else {
        ok = suffix != 0 && next == static_cast<unsigned char>(suffix);
        if (ok) advance();
    }
    if (!ok) {
        restore(start);
        return 0;
    }
    put_text(std::string_view(input_at(name_at), input_pos() - name_at));
    skip_blanks();
    // Array classes consume the "(", the others refuse a name followed by one, so "a(" cannot pass
    // as a scalar.
    if (array ? !match_char('(') : peek() == '(') {
        restore(start);
        return 0;
    }
    return name_word(column, length);
}

void LineTokenizer::resolve_names() {
    auto resolve = [&](uint16_t& word, int kind) {
        // The adjustment wraps within the low byte and does not carry into the length: 0x0305 with
        // adjustment 2 becomes 0x0307, three characters at column 7.
        uint16_t position = static_cast<uint16_t>((word & 0xFF00) | ((word + m_column_adjustment) & 0xFF));
        int column = position & 0xFF;
        int length = position >> 8;
        std::string_view name = text().substr(static_cast<size_t>(column), static_cast<size_t>(length));
        uint16_t index = m_names.look_up_or_add(kind, name);
        word = static_cast<uint16_t>(index * tokens::name_kind_bytes[static_cast<size_t>(kind)]);
        add_occurrence(position, static_cast<uint16_t>(kind), word);
    };
    for (size_t pos = 0; m_tokens[pos] != 0; pos = tokens::next_token(m_tokens.data(), pos)) {
        uint16_t* op = &m_tokens[pos + 1];
        const uint8_t nk = tokens::name_kind(m_tokens[pos]);
        if (nk >= 1 && nk <= tokens::name_kind_count) {
            resolve(op[0], nk - 1);
            if (nk - 1 <= kind::kString) op[1] = 0;
        } else if (nk >= 65 && nk <= 70) {
            // The second name is resolved first. The order shows in the results: it sets the order
            // of the occurrences and, when both names are new, gives op[2] the lower index.
            resolve(op[2], nk - 65);
            resolve(op[0], nk - 65);
            op[1] = 0;
            op[3] = 0;
        } else if (nk >= 100 && nk <= 108) {
            static constexpr uint8_t kPairs[9][2] = {{17, 14}, {17, 15}, {17, 16}, {13, 17}, {13, 14},
                                                     {18, 14}, {18, 15}, {18, 16}, {13, 18}};
            // The two operands have different kinds, so each needs its own list: nk 103 selects
            // {13, 17}, a record type name and then a record variable.
            resolve(op[0], kPairs[nk - 100][0]);
            resolve(op[1], kPairs[nk - 100][1]);
        }
    }
}

void LineTokenizer::set_default_type(int letter_index, uint8_t kind) { m_names.set_default_type(letter_index, kind); }

}  // namespace lyn::tokenizer
