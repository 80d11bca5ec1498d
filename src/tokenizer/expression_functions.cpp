// Function keywords inside numeric expressions: the class routines 1 to 62,
// the prefix operators and constants, references, calls of user functions
// and machine code.
#include <cstring>

#include "tokenizer/expression_tokenizer.h"
#include "tokenizer/function_keywords.h"
#include "tokenizer/record_array_index.h"

namespace lyn::tokenizer {
// The store target of the statement forms (statement_forms_common.cpp).
void store_target(LineTokenizer& t);
}  // namespace lyn::tokenizer

namespace lyn::tokenizer::expr {

namespace {

using T = LineTokenizer;

// ==== Argument helpers ====

void x(T& t) { t.numeric_expression(); }
// The operand's tokens go out while it is parsed, so a class routine emits its own token after its
// operands.
void n(T& t) { t.integer_expression(); }
void s(T& t) { t.string_expression(); }
void a(T& t) { t.address(); }
// A missing comma is a syntax error, while close only reports a missing ")" so that
// function_primary can withdraw the keyword.
void comma(T& t) {
    if (!t.match_char(',')) t.syntax_error();
}
bool close(T& t) { return t.match_char(')'); }
// The number goes out as a 32-bit constant ahead of the one dispatch token that these functions
// share.
void emit_dispatch(T& t, int32_t number) {
    t.emit_int32(number);
    t.emit(tok::dispatch);
}

// ==== References ====

// clang-format off
constexpr uint16_t kPushScalar[5] = {tok::push_real_var, tok::push_long, tok::push_bool_var, tok::push_word_var,
                                     tok::push_byte_var};  // double .. byte
// Must stay in step with kPushScalar: argument finds a push token there and replaces it with the
// entry of the same index here.
constexpr uint16_t kRefScalar[5] = {tok::ref_real, tok::ref_long, tok::ref_bool, tok::ref_word, tok::ref_byte};
// Entry k belongs to name kind 6 + k, so the order must follow kinds 6 to 11.
constexpr uint16_t kRefArray[6] = {tok::array_real, tok::array_long, tok::array_bool, tok::array_word,
                                   tok::array_byte, tok::array_string};  // whole arrays, double .. string
// Used for exactly one index; the tokens of kRefElements are followed by an extra word with the
// index count.
constexpr uint16_t kRefElement[6] = {tok::ref_real_elem, tok::ref_long_elem, tok::ref_bool_elem, tok::ref_word_elem,
                                     tok::ref_byte_elem, tok::string_elem};  // one index
// several indices
constexpr uint16_t kRefElements[6] = {tok::ref_real_elem_n, tok::ref_long_elem_n, tok::ref_bool_elem_n,
                                      tok::ref_word_elem_n, tok::ref_byte_elem_n, tok::string_elem_n};
// clang-format on

// a() with its ")": the whole-array reference; false, unchanged, otherwise.
bool whole_array(T& t, int first_kind = 0, int last_kind = 5) {
    for (int k = first_kind; k <= last_kind; ++k) {
        Cursors start = t.save();
        if (uint16_t v = t.recognise_name(6 + k)) {
            // The array name is recognised together with its "(", so a ")" straight after it means
            // that no index was written. Otherwise the name is given back and the next kind is
            // tried.
            if (t.match_char(')')) {
                t.emit({kRefArray[k], v});
                return true;
            }
            t.restore(start);
        }
    }
    return false;
}

// A scalar or record variable reference; string kind reported.
bool variable_reference(T& t, bool& is_string) {
    is_string = false;
    for (int k = 0; k < 5; ++k)
        if (uint16_t v = t.recognise_name(k)) {
            t.emit({kRefScalar[k], v, 0});
            return true;
        }
    if (uint16_t v = t.recognise_name(5)) {
        // A string variable goes out with its push token, unlike the numeric kinds; is_string lets
        // the caller add string_address.
        t.emit({tok::push_string_var, v, 0});
        is_string = true;
        return true;
    }
    if (uint16_t v = t.recognise_name(17)) {
        t.emit({tok::ref_record, v});
        return true;
    }
    if (RecordArrayIndex arr = record_array_index(t)) {
        t.emit({arr.token(1094), arr.array, 1102});
        return true;
    }
    return false;
}

// Class 33: a variable or a whole array; then [2].
bool reference(T& t) {
    // The flag is not read here, so a string variable gets no string_address, unlike in class 35.
    bool is_string;
    if (!whole_array(t) && !variable_reference(t, is_string)) t.syntax_error();
    t.emit(tok::int_to_real);
    return true;
}

// Class 35: an element or a variable; strings give the address of their characters.
bool element_or_variable_reference(T& t) {
    bool is_string = false;
    bool found = false;
    for (int k = 0; k < 6 && !found; ++k) {
        if (uint16_t v = t.recognise_name(6 + k)) {
            // One index gives two words, the element token and the array; two indices give three,
            // the last being the count 2.
            int count = t.index_list();
            if (count == 1)
                t.emit({kRefElement[k], v});
            else
                t.emit({kRefElements[k], v, static_cast<uint16_t>(count)});
            is_string = k == 5;
            found = true;
        }
    }
    if (!found && !variable_reference(t, is_string)) t.syntax_error();
    if (is_string) t.emit(tok::string_address);
    t.emit(tok::int_to_real);
    return true;
}

// One call argument with its type code: a whole array, a single variable by
// reference, or a value.
void argument(T& t) {
    // Tries a whole array, then a string, then a number. The type code emitted last is 6 to 11 for
    // a whole array, 5 for a single string variable, -2 for any other string, 0 to 4 for a single
    // numeric variable and -1 for any other numeric value.
    Cursors start = t.save();
    for (int k = 0; k < 6; ++k) {
        if (uint16_t v = t.recognise_name(6 + k)) {
            if (t.match_char(')')) {
                t.emit({kRefArray[k], v, 1010});
                t.emit_int32(6 + k);
                return;
            }
            // An indexed element such as a(1) ends up here; it is read again below as part of an
            // ordinary expression.
            t.restore(start);
        }
    }
    const uint16_t first = t.token_pos();
    if (t.try_string_expression()) {
        // Exactly three words starting with 425 mean that the expression is one string variable
        // and nothing more.
        bool single = t.token_pos() - first == 3 && t.token_at(first) == 425;
        t.emit_int32(single ? 5 : -2);
        return;
    }
    t.numeric_expression();
    const int words = t.token_pos() - first;
    const uint16_t push = t.token_at(first);
    for (int k = 0; k < 5; ++k) {
        // A lone double takes three words; the other kinds take four, the last being the
        // conversion to double. A lone 32-bit variable therefore becomes ref_long with code 1,
        // while the same variable plus 1 has more words and stays a value with code -1.
        if (push != kPushScalar[k] || words != (k ? 4 : 3)) continue;
        t.token_at(first) = kRefScalar[k];  // a single variable goes by reference
        t.truncate_tokens(first + 3);       // without its conversion
        t.emit_int32(k);
        return;
    }
    t.emit_int32(-1);
}

// ==== Class routines ====

// Class 32: INSTR and RINSTR, with the start first or last.
bool instr(T& t, uint16_t token) {
    // The type of the first argument picks the form. The trial parse is undone either way, so the
    // arguments are read afresh below.
    Cursors start = t.save();
    bool string_first = string_expression_if_any(t);
    t.restore(start);
    if (!string_first) {
        n(t), comma(t), s(t), comma(t), s(t);
        if (!close(t)) return false;
        // Here the start lies before the two strings; instr_start_first ahead of the function's
        // token marks that order.
        t.emit({tok::instr_start_first, token, 2});
        return true;
    }
    s(t), comma(t), s(t);
    // Without a written start a default takes its place, 0 for token 478 and -1 for the other, so
    // the function's token finds a start after the strings in either case.
    if (t.match_char(','))
        n(t);
    else if (token == 478)
        t.emit(tok::push_0);
    else
        t.emit_int32(-1);
    if (!close(t)) return false;
    t.emit({token, 2});
    return true;
}

// Class 40: INP(#n), INP(^port), INP(PORT port).
bool inp(T& t, uint16_t variant) {
    // The keyword's token serves as an index into both tables, so it must stay within 0 to 2.
    static constexpr uint16_t kChannel[3] = {tok::inp_byte, tok::inp_word, tok::inp_long};
    static constexpr uint16_t kPort[3] = {tok::inp_port_byte, tok::inp_port_word, tok::inp_port_long};
    bool port = t.match_char('^') || t.match_word("PORT");
    // The "#" is accepted only for a channel; after "^" or PORT it is not skipped.
    if (!port) t.optional_char('#');
    n(t);
    if (!close(t)) return false;
    t.emit({port ? kPort[variant] : kChannel[variant], 2});
    return true;
}

// Class 41: {address} as a 32-bit read, or the record element at that address.
bool brace_address(T& t) {
    a(t);
    t.expect_char('}');
    // The address has already been emitted when the "." is tried. Returning false makes
    // function_primary drop that code together with the "{".
    Cursors dot = t.save();
    if (t.match_char('.')) {
        if (uint16_t e = t.recognise_name(14)) {
            t.emit({tok::peek_elem_int, e, tok::int_to_real});
            return true;
        }
        if (uint16_t e = t.recognise_name(15)) {
            t.emit({tok::peek_elem_real, e});
            return true;
        }
        t.restore(dot);
        return false;  // a string element: the string side takes it
    }
    t.emit({tok::peek_long, tok::int_to_real});
    return true;
}

// Class 44: INTR(n {, register := n}).
bool intr(T& t, uint16_t token) {
    // clang-format off
    static constexpr const char* kRegisters[] = {
        "AX", "BX", "CX", "DX", "AL", "BL", "CL", "DL", "AH", "BH", "CH", "DH", "EAX", "EBX",
        "ECX", "EDX", "SI", "ESI", "DI", "EDI", "BP", "EBP", "FL", "EFL", "DS", "ES", "FS", "GS"};
    // clang-format on
    constexpr uint16_t kFirstRegisterStore = 328;
    // The interrupt number is emitted first, then each register value followed by its store token,
    // and the call itself last.
    n(t);
    while (t.match_char(',')) {
        t.skip_blanks();
        if (t.peek() == '_') t.advance();
        // The underscore may be left out on input but is always written to the text, so AX and _AX
        // are listed alike.
        t.put_text('_');
        int found = -1;
        for (int i = 0; i < 28 && found < 0; ++i)
            if (t.match_word(kRegisters[i])) found = i;
        if (found < 0) t.syntax_error();
        if (!match_symbol(t, ":=", ":=")) t.expect_char('=');
        n(t);
        // The position in kRegisters selects the store token: AX gives 328, FL at index 22 gives
        // 350 and GS gives 355. Reordering the table would change the tokens.
        t.emit(static_cast<uint16_t>(kFirstRegisterStore + found));
    }
    if (!close(t)) return false;
    t.emit({token, 2});
    return true;
}

// Class 45: eight integers; the last four then receive the results, as the
// store targets of statements do (scalars or elements, a double after [2]).
bool rc_intersect(T& t, uint16_t token) {
    Cursors targets{};
    for (int i = 0; i < 8; ++i) {
        if (i) comma(t);
        // Marks the start of the fifth argument, so that the last four can be read a second time
        // as targets.
        if (i == 4) targets = t.save();
        n(t);
    }
    if (!close(t)) return false;
    Cursors after = t.save();
    // The call must precede the stores, since the targets receive its results.
    t.emit(token);
    uint16_t token_end = t.token_pos();
    // Read the last four again as targets; their text is already written.
    t.restore({targets.input, targets.text, token_end});
    for (int i = 0; i < 4; ++i) {
        if (i) comma(t);
        store_target(t);
    }
    // Input and text go back to the point after the ")", which the second reading did not reach,
    // while the store tokens just added are kept.
    t.restore({after.input, after.text, t.token_pos()});
    return true;
}

// Class 50: C: and P: machine-code calls.
bool machine_call(T& t, uint16_t token) {
    // This name already includes the "(", so only the address form below has to ask for one.
    if (uint16_t v = t.recognise_name(7)) {  // a 32-bit variable written with "%("
        t.emit({tok::push_long, v, 0});
    } else {
        a(t);
        t.expect_char('(');
    }
    // Counts the argument bytes: one plain argument and one with "L:" give 2 + 4 = 6. The total is
    // emitted just before the call token, after all the arguments.
    int bytes = 0;
    if (!t.match_char(')')) {
        do {
            if (match_symbol(t, "L:", "L:")) {
                n(t);
                // Only the call with token 1034 swaps the halves of a 32-bit argument before it is
                // passed.
                if (token == 1034) t.emit(tok::int_swap_halves);
                t.emit(tok::arg_long);
                bytes += 4;
            } else {
                n(t);
                t.emit(tok::arg_word);
                bytes += 2;
            }
        } while (t.match_char(','));
        if (!close(t)) return false;
    }
    t.emit_int32(bytes);
    t.emit({token, 2});
    return true;
}

// Sign-extends the 14-bit token word (TRUE's 16383 is -1).
int32_t constant_of(uint16_t token) { return token & 0x2000 ? static_cast<int32_t>(token) - 0x4000 : token; }

// One class routine; the keyword and any "(" are taken. False when the closing
// ")" is missing: the keyword is then no function.
bool parse_class(T& t, const FunctionKeyword& k) {
    const uint16_t tk = k.token;
    // A false result may leave tokens and text half written; function_primary restores all of it.
    // Errors inside the arguments are raised at once instead.
    switch (k.syntax_class) {
        case 1:
            x(t);
            if (!close(t)) return false;
            t.emit(tk);
            return true;
        case 3:
            n(t);
            if (!close(t)) return false;
            // The 2 is int_to_real: this routine leaves an integer, while numeric expressions
            // carry doubles. Classes that emit the token alone need no such conversion.
            t.emit({tk, 2});
            return true;
        case 4:
            n(t), comma(t), n(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 5:
            n(t), comma(t), n(t), comma(t), n(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 6:
            n(t), comma(t), n(t), comma(t), n(t), comma(t), n(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 7:
            n(t), comma(t), n(t);
            // The token goes out after the second operand and again after each further one, so
            // f(a, b, c) runs as f(f(a, b), c). At least two arguments are needed.
            t.emit(tk);
            while (t.match_char(',')) n(t), t.emit(tk);
            if (!close(t)) return false;
            t.emit(tok::int_to_real);
            return true;
        case 8:
            a(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 9:
            n(t), comma(t), n(t);
            if (!close(t)) return false;
            t.emit(tk);
            return true;
        case 10:
            // A single argument is allowed here and passes through without the token; it is only
            // converted to double.
            n(t);
            while (t.match_char(',')) n(t), t.emit(tk);
            if (!close(t)) return false;
            t.emit(tok::int_to_real);
            return true;
        case 11: {
            // The same left-to-right chain as class 10, but on doubles, so no conversion follows.
            x(t);
            while (t.match_char(',')) x(t), t.emit(tk);
            return close(t);
        }
        case 12:
            n(t);
            if (!close(t)) return false;
            t.emit(tk);
            return true;
        case 13:
            // The argument with its parentheses is optional, so the "(" is taken here and not
            // required beforehand.
            if (t.match_char('(')) {
                uint16_t mark = t.token_pos();
                x(t);
                if (!close(t)) return false;
                t.truncate_tokens(mark);  // parsed for its syntax only
            }
            t.emit(tk);
            return true;
        case 14:
            x(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 15:
            x(t);
            // With a digit count real_round_digits replaces the keyword's own token.
            if (t.match_char(',')) {
                n(t);
                if (!close(t)) return false;
                t.emit(tok::real_round_digits);
                return true;
            }
            if (!close(t)) return false;
            t.emit(tk);
            return true;
        case 16: t.emit({tk, 2}); return true;
        case 17: t.emit(tk); return true;
        case 18: t.numeric_expression(); return close(t);
        case 19: {
            // The operand is one primary with its powers, taken from left to right: 2^3^2 is
            // (2^3)^2 = 64, and the prefix token is applied to that.
            if (!numeric_primary(t)) t.syntax_error();
            // The power binds before the sign: -2^2 is -(2^2).
            for (;;) {
                t.skip_blanks();
                // A doubled "^^" is not a power and is left for the caller.
                if (t.peek() != '^' || t.peek(1) == '^') break;
                t.match_char('^');
                if (!numeric_primary(t)) t.syntax_error();
                t.emit(tok::real_pow);
            }
            // A zero token marks a prefix that adds no code of its own.
            if (tk) t.emit(tk);
            return true;
        }
        case 20:
            if (!numeric_primary(t)) t.syntax_error();
            t.emit({tok::real_not, tok::int_to_real});
            return true;
        case 21:
            if (!numeric_primary(t)) t.syntax_error();
            // The operand is one primary, turned into an integer for the bitwise NOT and back
            // again.
            t.emit({tok::real_to_int, tok::int_not, tok::int_to_real});
            return true;
        case 22:
            // Unlike class 21, this negates everything that integer_expression takes, not just the
            // next primary.
            t.integer_expression();
            t.emit({tok::int_not, tok::int_to_real});
            return true;
        case 23: {
            // The radix letter is optional and hexadecimal is the default. X selects base 2 here,
            // so X101 is 5.
            unsigned char c = LineTokenizer::fold(t.peek());
            int base = 16;
            if (c == 'H' || c == 'O' || c == 'X') {
                base = c == 'H' ? 16 : c == 'O' ? 8 : 2;
                t.put_text(static_cast<char>(t.peek()));
                t.advance();
            }
            radix_constant(t, base);
            return true;
        }
        case 24: radix_constant(t, 2); return true;
        case 25: radix_constant(t, 16); return true;
        case 26:
            a(t);
            // The closing brace may be missing here, while class 27 insists on it.
            t.optional_char('}');
            t.emit(tk);
            return true;
        case 27:
            a(t);
            t.expect_char('}');
            t.emit({tk, 2});
            return true;
        case 28:
            x(t);
            if (!close(t)) return false;
            // Multiplies the argument by a random value and cuts off the fraction: with 6 and 0.5
            // the result is 3.
            t.emit({tok::real_rnd, tok::real_mul, tok::real_trunc});
            return true;
        case 29:
            if (close(t)) {
                t.emit({tok::fre, tok::int_to_real});
                return true;
            } else {
                uint16_t mark = t.token_pos();
                n(t);
                if (!close(t)) return false;
                // The argument is parsed for its syntax and its code dropped; fre_arg replaces fre
                // to show that one was written.
                t.truncate_tokens(mark);
                t.emit({tok::fre_arg, tok::int_to_real});
                return true;
            }
        case 30:
            s(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 31:
            s(t);
            if (!close(t)) return false;
            t.emit(tk);
            return true;
        case 32: return instr(t, tk);
        case 33: return reference(t);
        // The result of reference can be ignored, because it either returns true or raises the
        // syntax error itself.
        case 34: reference(t); return close(t);
        case 35: return element_or_variable_reference(t);
        case 36: element_or_variable_reference(t); return close(t);
        case 37:
            // whole_array takes the ")" of the array itself, so close below looks for a second one
            // that ends the function.
            if (!whole_array(t)) t.syntax_error();
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 38:
            t.optional_char('#');
            n(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 39:
            // The token word is the value itself in 14-bit two's complement: 8191 stays 8191, and
            // 8192 would be -8192.
            t.emit_int32(constant_of(tk));
            t.emit(tok::int_to_real);
            return true;
        case 40: return inp(t, tk);
        case 41: return brace_address(t);
        case 42: {
            // Tries a record variable, a type name, a record array element and last a string
            // expression. Each of the first three counts only when the ")" follows directly;
            // otherwise it is undone and the next is tried.
            Cursors start = t.save();
            if (uint16_t v = t.recognise_name(17)) {
                if (close(t)) {
                    t.emit({tok::record_size, v, tok::int_to_real});
                    return true;
                }
                t.restore(start);
            }
            if (uint16_t v = t.recognise_name(13)) {
                if (close(t)) {
                    t.emit({tok::type_size, v, tok::int_to_real});
                    return true;
                }
                t.restore(start);
            }
            if (RecordArrayIndex arr = record_array_index(t)) {
                if (close(t)) {
                    // Word 1103 asks for the size, where variable_reference ends the same sequence
                    // with 1102 for a reference.
                    t.emit({arr.token(1094), arr.array, 1103, 2});
                    return true;
                }
                t.restore(start);
            }
            s(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        }
        case 43:
            s(t), comma(t), n(t), comma(t), n(t), comma(t), n(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 44: return intr(t, tk);
        case 45: return rc_intersect(t, tk);
        case 46:
            s(t), comma(t), n(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 47:
        case 49:
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 48:
            n(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 50: return machine_call(t, tk);
        case 51:
            a(t), comma(t), n(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        // When no user function of that name is found this returns false, and the keyword is
        // withdrawn as well.
        case 52: return function_call(t, false);
        case 53:
            n(t), comma(t), s(t), comma(t), n(t), comma(t), s(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 54:
            s(t), comma(t), s(t);
            if (!close(t)) return false;
            t.emit({tk, 2});
            return true;
        case 55:
            n(t);
            if (!close(t)) return false;
            // The halves of the integer argument are swapped before the function's token sees it.
            t.emit({tok::int_swap_halves, tk, 2});
            return true;
        case 56:
            s(t), comma(t), n(t);
            if (!close(t)) return false;
            // The dispatch number is fixed here and in class 57, whatever token the keyword
            // carries; classes 58, 59, 61 and 62 use the token as the number.
            emit_dispatch(t, 3);
            t.emit(tok::int_to_real);
            return true;
        case 57:
            s(t);
            if (!close(t)) return false;
            emit_dispatch(t, 2);
            t.emit(tok::int_to_real);
            return true;
        case 58:
            n(t);
            if (!close(t)) return false;
            emit_dispatch(t, tk);
            t.emit(tok::int_to_real);
            return true;
        case 59:
            n(t), comma(t), n(t);
            if (!close(t)) return false;
            emit_dispatch(t, tk);
            t.emit(tok::int_to_real);
            return true;
        case 60:
            x(t);
            if (t.match_char(',')) {
                n(t);
                if (!close(t)) return false;
                // No int_to_real follows, unlike the other dispatch calls.
                emit_dispatch(t, 7);
                return true;
            }
            if (!close(t)) return false;
            // 0x3FE0 is the top word of the double 0.5. Halves therefore go upwards: 2.5 gives 3
            // and -2.5 gives -2.
            t.emit({tok::push_real_high, 0x3FE0, tok::real_add, tok::real_floor});  // x + 0.5, then its integer part
            return true;
        case 61:
            emit_dispatch(t, tk);
            t.emit(tok::int_to_real);
            return true;
        case 62:
            t.optional_char('#');
            n(t), comma(t), n(t), comma(t), n(t);
            if (!close(t)) return false;
            emit_dispatch(t, tk);
            t.emit(tok::int_to_real);
            return true;
        // A class without a routine makes the keyword count as no function.
        default: return false;
    }
}

}  // namespace

// Looks up a keyword at the input and parses its function. Unless the result is taken, input, text
// and tokens are left as they were before the keyword, apart from skipped blanks, so the caller
// can try another reading of the same place.
FunctionMatch function_primary(LineTokenizer& t) {
    t.skip_blanks();
    const char* at = t.input_at(t.input_pos());
    const FunctionKeyword* k = find_function_keyword(at, std::strlen(at));
    if (!k) return FunctionMatch::no_function;
    // A keyword directly followed by "$" is a string function's name (ERR$).
    if (LineTokenizer::is_letter(static_cast<unsigned char>(k->word.back())) && at[k->word.size()] == '$')
        return FunctionMatch::string_side;
    Cursors start = t.save();
    t.advance(static_cast<int>(k->word.size()));
    // The text receives the spelling of the keyword table, whatever case was typed.
    t.put_text(k->word);
    if (class_needs_parenthesis(k->syntax_class) && !t.match_char('(')) {
        t.restore(start);
        return FunctionMatch::no_function;
    }
    if (k->syntax_class == 11) {
        // MIN and MAX of strings are string functions.
        Cursors args = t.save();
        // A trial parse to learn the type of the first argument; restoring args drops its tokens
        // whichever way it ends.
        bool strings = string_expression_if_any(t);
        t.restore(args);
        if (strings) {
            t.restore(start);
            return FunctionMatch::string_side;
        }
    }
    if (!parse_class(t, *k)) {
        t.restore(start);
        return FunctionMatch::no_function;
    }
    return FunctionMatch::taken;
}

// Reads the arguments of a call and returns their number; an empty list gives 0. After a comma
// another argument must follow.
int call_arguments(LineTokenizer& t, bool in_parentheses) {
    auto list_ends = [&] {
        if (in_parentheses && t.match_char(')')) return true;
        if (!t.at_end()) return false;
        // The end of the line also closes the list, and the missing ")" is added to the text.
        if (in_parentheses) t.put_text(')');
        return true;
    };
    int count = 0;
    if (list_ends()) return count;
    for (;;) {
        argument(t);
        ++count;
        if (t.match_char(',')) continue;
        if (list_ends()) return count;
        t.syntax_error();
    }
}

bool function_call(LineTokenizer& t, bool want_string) {
    Cursors start = t.save();
    // Kinds 98 and 99 are the names that require an argument list. When none matches, kinds 97 and
    // 12 are tried, which are called with a count of 0.
    uint16_t f = t.recognise_name(want_string ? 98 : 99);
    int count = 0;
    if (f) {
        t.expect_char('(');
        count = call_arguments(t, true);
    } else {
        f = t.recognise_name(want_string ? 97 : 12);
        if (!f) {
            // Nothing has been emitted at this point, so the caller may go on with another reading
            // of the name.
            t.restore(start);
            return false;
        }
    }
    // The arguments are already in the token stream, each followed by its type code; the call
    // word, the function and the count come last.
    t.emit({static_cast<uint16_t>(want_string ? 969 : 968), f, static_cast<uint16_t>(count)});
    t.set_calls_procedure();
    return true;
}

}  // namespace lyn::tokenizer::expr
