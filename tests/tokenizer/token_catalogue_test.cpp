// Token catalogue: operand sizes, name kinds, twins and line stepping that the readers rely on.
#include "tokenizer/token_catalogue.h"

#include <gtest/gtest.h>

#include <vector>

namespace lyn::tokens {
namespace {

// Checks the lookups that describe a token by its number (operand size, name kind, twin, case
// kind, stack effect) against tables of expected values, then the functions that walk a sequence
// of 16-bit words. In such a sequence a token word is followed by its operand words, so a wrong
// size would put the walk in the middle of an operand. The size tests therefore come first, and
// the stepping and disassembly tests apply the same sizes to hand-written lines, both whole and
// damaged. The tests share no state and can run in any order.
struct SizeCase {
    uint16_t token;
    // Expected operand words after the token; NameKinds reuses the field for the expected name
    // kind. A negative value means the length has to be read from the sequence itself.
    int operands;
};

// Tokens with operands as the token sequences write them.
TEST(TokenCatalogue, OperandSizesOfTokensWithOperands) {
    // The token word itself is not counted. Sizes add up from the parts: store_real_const has 6
    // because a 4-word constant precedes a 2-word variable, and store_word_const has 3, 1 + 2. The
    // value -1 marks a length word with characters behind it; -2 marks the same after two leading
    // words, as in DATA.
    const SizeCase cases[] = {
        {tok::push_real, 4},
        {tok::push_int, 2},
        {tok::push_word, 1},
        {tok::push_real_high, 1},
        {tok::real_add_const, 4},
        {tok::real_le_const, 4},
        {tok::int_and_const, 2},
        {tok::int_shl_const, 1},
        {tok::int_div_const, 2},
        {tok::int_add_word, 1},
        {tok::int_ne_const, 2},
        {tok::store_real, 2},
        {tok::store_long, 2},
        {tok::store_bool, 2},
        {tok::store_word, 2},
        {tok::store_byte, 2},
        {tok::store_string, 2},
        {tok::push_string_var, 2},
        {tok::add_to_real, 2},
        {tok::xor_long, 2},
        {tok::shl_byte, 2},
        {tok::ref_byte, 2},
        {tok::copy_real, 4},
        {tok::swap_bool, 4},
        {tok::swap_string, 4},
        {tok::store_real_const, 6},
        {tok::store_long_const, 4},
        {tok::store_word_const, 3},
        {tok::store_byte_const, 3},
        {tok::store_real_elem, 1},
        {tok::string_elem, 1},
        {tok::store_real_elem_n, 2},
        {tok::store_string_elem_n, 2},
        {tok::dim_string_n, 2},
        {tok::array_string, 1},
        {tok::inc_byte_elem, 0},
        {tok::gosub, 2},
        {tok::call_function, 2},
        {tok::call_function_string, 2},
        {tok::procedure, 3},
        {tok::function, 3},
        {tok::function_string, 3},
        {tok::deffn, 3},
        {tok::deffn_string, 3},
        {tok::deffn_skip, 1},
        {tok::if_test, 1},
        {tok::else_jump, 1},
        {tok::else_of_else_if, 1},
        {tok::else_if_test, 1},
        {tok::endif, 0},
        {tok::while_head, 0},
        {tok::while_test, 1},
        {tok::wend_jump, 1},
        {tok::do_head, 0},
        {tok::loop_jump, 1},
        {tok::repeat_head, 0},
        {tok::until_test, 1},
        {tok::exit_if, 1},
        {tok::exit_if_for, 1},
        {tok::select_head, 1},
        {tok::case_head, 1},
        {tok::case_to, 0},
        {tok::case_next_item, 0},
        {tok::case_list_end, 1},
        {tok::default_case, 1},
        {tok::endselect, 0},
        {tok::for_long, 3},
        {tok::next_real_downto, 3},
        {tok::local_for_byte_step, 3},
        {tok::try_head, 2},
        {tok::catch_proc, 0},
        {tok::label, 1},
        {tok::goto_label, 1},
        {tok::restore_label, 1},
        {tok::on_gosub, 1},
        {tok::on_gosub_entry, 1},
        {tok::procedure_address, 1},
        {tok::local_long, 2},
        {tok::local_string, 2},
        {tok::param_real, 2},
        {tok::var_param_string, 2},
        {tok::var_param_array, 1},
        {tok::push_rec_int, 2},
        {tok::store_rec_string, 2},
        {tok::dim_record, 2},
        {tok::record_ref, 1},
        {tok::record_at, 1},
        {tok::peek_elem_real, 1},
        {tok::member_string, 1},
        {tok::type_decl, 1},
        {tok::line_start, 0},
        {tok::end_of_line, 0},
        {tok::dispatch, 0},
        {tok::push_string, -1},
        {tok::print_string, -1},
        {tok::data, -2},
    };
    // EXPECT keeps the loop going after a mismatch, so one run lists each wrong entry by name.
    for (const SizeCase& c : cases) EXPECT_EQ(operand_size(c.token), c.operands) << token_name(c.token);
}

// The assignment table: every operator token of a scalar target names its variable.
TEST(TokenCatalogue, AssignmentTokensNameTheirTarget) {
    // target kind + 1, then the tokens of :=, +=, -=, *=, /=, |=, &=, ^=, ++, --, >>=, <<= (0: none)
    const std::vector<std::vector<int>> table = {
        {1, 159, 174, 175, 176, 177, 0, 0, 0, 172, 173, 0, 0},
        {2, 36, 39, 40, 41, 42, 44, 43, 227, 37, 38, 46, 45},
        {3, 165, 0, 0, 0, 0, 198, 199, 200, 0, 0, 0, 0},
        {4, 161, 180, 181, 182, 183, 184, 185, 186, 178, 179, 188, 187},
        {5, 163, 189, 190, 191, 192, 193, 194, 195, 201, 202, 197, 196},
        {6, 424, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    // Column 0 holds the expected kind and not a token, so the inner loop starts at 1. In the
    // second row, for example, token 36 must give 2 from both name_kind and access_kind.
    for (const auto& row : table) {
        for (size_t i = 1; i < row.size(); ++i) {
            // Some targets lack an operator: the last row has an assignment token and nothing
            // else. Without the skip, the zeros would be looked up as token 0.
            if (row[i] == 0) continue;
            const auto t = static_cast<uint16_t>(row[i]);
            EXPECT_EQ(operand_size(t), 2) << t;
            EXPECT_EQ(name_kind(t), row[0]) << t;
            EXPECT_EQ(access_kind(t), row[0]) << t;
            // The translator replaces these tokens by their twin when the variable is a local, so
            // a missing twin would leave a local without that operator.
            EXPECT_NE(variant_twin(t), 0) << t;
        }
    }
}

// Kinds follow a pattern that new entries should keep: scalars are 1 to 6, arrays of the same
// types are 7 to 12 (scalar + 6), and swaps are 65 to 70 (scalar + 64). FOR, NEXT, local and
// parameter tokens report the kind of their variable, so next_long_step gives 2 just as push_long
// does. Tokens that name nothing give 0.
TEST(TokenCatalogue, NameKinds) {
    const SizeCase cases[] = {
        {tok::push_real_var, 1},
        {tok::push_long, 2},
        {tok::push_bool_var, 3},
        {tok::push_word_var, 4},
        {tok::push_byte_var, 5},
        {tok::push_string_var, 6},
        {tok::push_real_elem, 7},
        {tok::dim_long_n, 8},
        {tok::ref_bool_elem, 9},
        {tok::erase_word, 10},
        {tok::array_byte, 11},
        {tok::string_elem_n, 12},
        {tok::gosub, 13},
        {tok::on_gosub_entry, 13},
        {tok::type_decl, 14},
        {tok::member_long, 15},
        {tok::member_double, 16},
        {tok::member_string, 17},
        {tok::record_ref, 18},
        {tok::erase_record, 18},
        {tok::call_function, 20},
        {tok::function_string, 21},
        {tok::deffn_string, 21},
        {tok::label, 22},
        {tok::goto_label, 22},
        {tok::swap_real, 65},
        {tok::swap_long, 66},
        {tok::swap_bool, 67},
        {tok::swap_word, 68},
        {tok::swap_byte, 69},
        {tok::swap_string, 70},
        {tok::push_rec_int, 100},
        {tok::store_rec_real, 101},
        {tok::push_rec_string, 102},
        {tok::dim_record, 103},
        {tok::for_real, 1},
        {tok::next_long_step, 2},
        {tok::for_word_downto, 4},
        {tok::next_byte, 5},
        {tok::local_real, 1},
        {tok::var_param_word, 4},
        {tok::peek_elem_int, 15},
        {tok::poke_elem_real, 16},
        {tok::poke_elem_string, 17},
        {tok::push_int, 0},
        {tok::if_test, 0},
        {tok::push_string, name_kind_counted_string},
        {tok::data, name_kind_data},
    };
    for (const SizeCase& c : cases) EXPECT_EQ(name_kind(c.token), c.operands) << token_name(c.token);
}

// The translator relies on NEXT = FOR + 3 inside each group, for globals and twins alike.
TEST(TokenCatalogue, ForNextGroupsAndTheirTwins) {
    // First token of a global group and first token of its twin group. Six tokens follow each
    // other in both, three FOR and then three NEXT. The twin groups adjoin, 755 to 778, while the
    // global ones leave a gap after 250, so a twin cannot be found by adding one fixed distance.
    const uint16_t groups[][2] = {{245, 755}, {257, 761}, {263, 767}, {269, 773}};
    for (const auto& g : groups) {
        for (uint16_t i = 0; i < 6; ++i) {
            // The mapping has to work in both directions: 257 + 4 = 261 gives 765, and 765 gives
            // 261 back.
            EXPECT_EQ(variant_twin(static_cast<uint16_t>(g[0] + i)), g[1] + i);
            EXPECT_EQ(variant_twin(static_cast<uint16_t>(g[1] + i)), g[0] + i);
            EXPECT_TRUE(is_local_twin(static_cast<uint16_t>(g[1] + i)));
        }
        EXPECT_EQ(stack_effect(g[0]), 2);      // start and limit
        EXPECT_EQ(stack_effect(g[0] + 1), 3);  // and the step
        // Offset 3 is the NEXT that belongs to the FOR at offset 0; it takes nothing from the
        // stack.
        EXPECT_EQ(stack_effect(g[0] + 3), 0);
    }
    EXPECT_EQ(variant_twin(tok::dispatch), 0);  // 700 sits among the twins but is none
    // A declaration of a local has no global counterpart, so it has no twin despite its name.
    EXPECT_EQ(variant_twin(tok::local_long), 0);
}

TEST(TokenCatalogue, CaseItemKinds) {
    EXPECT_EQ(case_kind(tok::push_int), CaseKind::const_long);
    EXPECT_EQ(case_kind(tok::push_word), CaseKind::const_word);
    EXPECT_EQ(case_kind(tok::push_long), CaseKind::global_long);
    // The local form is reached through the twin, which shows that a variable and its twin get
    // different case kinds.
    EXPECT_EQ(case_kind(variant_twin(tok::push_word_var)), CaseKind::local_word);
    EXPECT_EQ(case_kind(tok::case_to), CaseKind::range_to);
    EXPECT_EQ(case_kind(tok::case_next_item), CaseKind::item_separator);
    EXPECT_EQ(case_kind(tok::case_list_end), CaseKind::list_end);
    // A real constant is a push like the ones above but has no kind as a case item.
    EXPECT_EQ(case_kind(tok::push_real), CaseKind::none);
    // The compact constants of the optimiser's last phase, with their values.
    const std::pair<uint16_t, int32_t> implied[] = {
        {601, 0}, {602, 1}, {603, 2},  {604, 3},  {876, 4},  {877, 5},  {878, 6},
        {879, 7}, {880, 8}, {605, -1}, {881, -2}, {882, -3}, {883, -4},
    };
    // The value belongs to the token number and not to an operand word. The numbers are not in the
    // order of the values (604 is 3, 876 is 4, 605 is -1), so it cannot be computed from the token
    // by one subtraction.
    for (const auto& [t, value] : implied) {
        EXPECT_EQ(case_kind(t), CaseKind::const_implied) << t;
        EXPECT_EQ(implied_constant(t), value) << t;
        // Effects count values taken from the stack, so -1 means that one value is left on it.
        EXPECT_EQ(stack_effect(t), -1) << t;
    }
}

// For tokens that carry their number of indices as the last operand, the effect depends on the
// words in the sequence, so stack_effect_at gets a pointer to the token instead of its number.
TEST(TokenCatalogue, StackEffectMarkersResolveFromTheCount) {
    const uint16_t store3[] = {tok::store_real_elem_n, 16, 3};  // three indices and the value
    // Two indices are taken and one value is pushed, 2 - 1 = 1.
    const uint16_t push2[] = {tok::push_long_elem_n, 0, 2};
    // Two dimensions are taken and nothing is pushed, hence 2.
    const uint16_t dim2[] = {tok::dim_string_n, 4, 2};
    EXPECT_EQ(stack_effect_at(store3), 4);
    EXPECT_EQ(stack_effect_at(push2), 1);
    EXPECT_EQ(stack_effect_at(dim2), 2);
    EXPECT_EQ(stack_effect(tok::deffn), EF);
    EXPECT_EQ(stack_effect(tok::fileselect_title), EF);
    EXPECT_EQ(stack_effect(tok::mshrink), EF);
}

// A line holding every operand form: fixed words, odd and even strings, DATA.
TEST(TokenCatalogue, SteppingOverALine) {
    const std::vector<uint16_t> line = {
        tok::line_start,
        tok::push_int,
        5,
        0,
        tok::push_string,
        3,
        'a' | ('b' << 8),
        'c',  // odd length: pad byte
        tok::push_string,
        0,  // empty string: length word only
        tok::data,
        0,
        0,
        4,
        'x' | ('y' << 8),
        'z' | ('w' << 8),
        tok::push_real,
        0,
        0,
        0,
        0x3FF8,
        tok::end_of_line,
    };
    std::vector<size_t> starts;
    // The loop has no bound of its own and ends only at end_of_line, so the steps must land
    // exactly on that word.
    for (size_t pos = 0; line[pos] != tok::end_of_line; pos = next_token(line.data(), pos)) starts.push_back(pos);
    // The string at 4 takes token, length and two character words, so the next token is at 8. The
    // empty one takes two words, and DATA at 10 takes token, two words, length and two character
    // words, which leads to 16.
    EXPECT_EQ(starts, (std::vector<size_t>{0, 1, 4, 8, 10, 16}));
    // The closing end_of_line is part of the count, 22 words here.
    EXPECT_EQ(words_of(line.data()), line.size());
    // Given the words that really remain, the checked version must agree with the unchecked one
    // for each token of the line.
    for (size_t s : starts)
        EXPECT_EQ(checked_token_words(line.data() + s, line.size() - s), token_words(line.data() + s));
}

// Zero is free to mean refusal, because a valid token occupies at least its own word. A caller has
// to test for it before advancing, or its loop would stay on the same word.
TEST(TokenCatalogue, CheckedSteppingRefusesDamagedWords) {
    // Ten characters need five words, so with token and length the string takes 7 words, but 3 are
    // there.
    const uint16_t long_string[] = {tok::push_string, 10, 0x4141};
    // The sequence ends just before the length word, which must not be read.
    const uint16_t data_without_length[] = {tok::data, 0, 0};
    const uint16_t short_const[] = {tok::push_real, 0, 0};
    // Token numbers run from 0, so token_count is the first one outside the catalogue.
    const uint16_t no_token[] = {static_cast<uint16_t>(token_count)};
    EXPECT_EQ(checked_token_words(long_string, 3), 0u);
    EXPECT_EQ(checked_token_words(data_without_length, 3), 0u);
    EXPECT_EQ(checked_token_words(short_const, 3), 0u);
    EXPECT_EQ(checked_token_words(no_token, 1), 0u);
    // With no words left, even the token must not be read.
    EXPECT_EQ(checked_token_words(long_string, 0), 0u);
    // The plain lookups accept numbers outside the table and answer with 0 or a question mark.
    EXPECT_EQ(operand_size(token_count), 0);
    EXPECT_EQ(token_name(0xFFFF), "?");
}

TEST(TokenCatalogue, Disassembly) {
    const uint16_t line[] = {
        tok::push_int,
        0xFFFF,
        0xFFFF,
        tok::int_to_real,
        tok::store_real,
        8,
        0,
        tok::push_string,
        3,
        'a' | ('"' << 8),
        'c',
        tok::push_real,
        0,
        0,
        0,
        0x3FF8,
        tok::gosub,
        4,
        2,
        tok::data,
        0,
        0,
        1,
        'q',
        tok::end_of_line,
    };
    // The two 0xFFFF words are printed as one signed 32-bit number, the quote inside the string is
    // escaped, and the pad byte after c is left out. The real is a double with its lowest word
    // first, so 0x3FF8 in the last word makes 1.5.
    EXPECT_EQ(disassemble(line, std::size(line)),
              "push_int(-1) int_to_real store_real(8,0) push_string(\"a\\\"c\") push_real(1.5) "
              "gosub(4,2) data(0,0,\"q\") end_of_line");
    // Four words remain out of the seven or more that the sequence needs; the token is still
    // named, then the output ends.
    const uint16_t cut[] = {tok::real_add, tok::push_string, 10, 0x4141};
    EXPECT_EQ(disassemble(cut, std::size(cut)), "real_add push_string(<cut off>)");
    // The length of an unknown token cannot be known, so the real_add behind it is not printed.
    const uint16_t bad[] = {tok::real_add, 2000, tok::real_add};
    EXPECT_EQ(disassemble(bad, std::size(bad)), "real_add ?(2000)");
}

}  // namespace
}  // namespace lyn::tokens
