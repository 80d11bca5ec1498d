// Line conversion: token numbers to primitive addresses and back, operands untouched.
#include <gtest/gtest.h>

#include <vector>

#include "tokenizer/token_catalogue.h"
#include "translator/line_conversion.h"
#include "program/primitive_table.h"

using namespace lyn;
namespace tok = tokens::tok;

TEST(LineConversion, TokensBecomeAddressesOperandsAndStringsStay) {
    // A string whose characters read like token numbers, a DATA with its link, then the end.
    const std::vector<uint16_t> numbers = {
        tok::push_string, 3,     tok::if_test, 0, tok::data, 0, 0, 2, tok::endif, tok::store_long, 4, 0,
        tok::end_of_line, 0xEEEE};
    std::vector<uint16_t> line = numbers;
    EXPECT_EQ(translator::convert_line(line.data()), 13u);
    std::vector<uint16_t> expected = numbers;
    for (size_t at : {0u, 4u, 9u, 12u}) expected[at] = program::primitive_address(numbers[at]);
    EXPECT_EQ(line, expected);
    EXPECT_EQ(translator::convert_line_back(line.data()), 13u);
    EXPECT_EQ(line, numbers);
}
