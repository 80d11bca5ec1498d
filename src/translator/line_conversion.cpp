// Converting a tokenized line between token numbers and token words.
#include "translator/line_conversion.h"

#include "tokenizer/token_catalogue.h"
#include "program/primitive_table.h"

namespace lyn::translator {

using program::primitive_address;
using program::token_of_primitive;

size_t convert_line(uint16_t* line) {
    size_t pos = 0;
    for (;;) {
        const uint16_t t = line[pos];
        const size_t words = tokens::token_words(line + pos);  // read while the word is still a number
        line[pos] = primitive_address(t);
        if (t == tokens::tok::end_of_line) return pos + 1;
        pos += words;
    }
}

size_t convert_line_back(uint16_t* line) {
    size_t pos = 0;
    for (;;) {
        line[pos] = token_of_primitive(line[pos]);
        const uint16_t t = line[pos];
        if (t == tokens::tok::end_of_line) return pos + 1;
        pos += tokens::token_words(line + pos);
    }
}

}  // namespace lyn::translator
