// Array statements: DIM, ERASE, CLR, ARRAYFILL, SWAP, QSORT and SSORT, INSERT, DELETE,
// STORE, RECALL, POLYLINE and POLYFILL.
#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// clang-format off
// By scalar kind: double, 32-bit, boolean, 16-bit, byte, string.
constexpr uint16_t kDim1[6] = {tok::dim_real, tok::dim_long, tok::dim_bool, tok::dim_word, tok::dim_byte,
                               tok::dim_string};
// These forms carry one word more than the one-index table: the index count follows the array
// name.
constexpr uint16_t kDimN[6] = {tok::dim_real_n, tok::dim_long_n, tok::dim_bool_n, tok::dim_word_n, tok::dim_byte_n,
                               tok::dim_string_n};
constexpr uint16_t kErase[6] = {tok::erase_real, tok::erase_long, tok::erase_bool, tok::erase_word, tok::erase_byte,
                                tok::erase_string};
// The string entry stays 0 because CLR handles a string scalar before it indexes this table.
constexpr uint16_t kClearScalar[6] = {tok::zero_real, tok::zero_long, tok::zero_bool, tok::zero_word, tok::zero_byte,
                                      0};
constexpr uint16_t kSwap[6] = {tok::swap_real, tok::swap_long, tok::swap_bool, tok::swap_word, tok::swap_byte,
                               tok::swap_string};
// Used once both sides have been written as references, which happens when at least one side is an
// array element.
constexpr uint16_t kSwapRefs[6] = {tok::swap_real_refs, tok::swap_long_refs, tok::swap_bool_refs,
                                   tok::swap_word_refs, tok::swap_byte_refs, tok::swap_string_refs};
constexpr uint16_t kRefScalar[6] = {tok::ref_real, tok::ref_long, tok::ref_bool, tok::ref_word, tok::ref_byte,
                                    tok::push_string_var};
// clang-format on

constexpr unsigned kIntegerArrays = 0x1A;  // 32-bit, 16-bit, byte

// Takes ":=" or "=". Both characters are peeked before advancing, so a ":" without "=" is not
// consumed as half of an operator.
bool assignment_sign(LineTokenizer& t) {
    t.skip_blanks();
    if (t.peek() == ':' && t.peek(1) == '=') {
        t.advance(2);
        t.put_text(":=");
        return true;
    }
    return t.match_char('=');
}

// The zero of a kind, for CLR of elements.
void zero_of_kind(LineTokenizer& t, int kind) {
    // A double and a string need an operand word after their push token; the 32-bit, boolean,
    // 16-bit and byte kinds share the single push_0.
    if (kind == kDouble)
        t.emit({tok::push_real_high, 0});
    else if (kind == kString)
        t.emit({tok::push_string, 0});
    else
        t.emit(tok::push_0);
}

// "a(" already taken: (n) then ")".
void single_index(LineTokenizer& t) {
    t.integer_expression();
    t.expect_char(')');
}

}  // namespace

bool parse_dim(LineTokenizer& t, uint16_t) {
    // A continue in this loop still evaluates t.comma(), so record items and ordinary arrays can
    // be mixed in one list.
    do {
        if (uint16_t type = t.recognise_name(13)) {
            if (RecordArrayIndex array = record_array_bounds(t)) {
                emit_record_dim(t, type, array);
                continue;
            }
            uint16_t rec = t.recognise_name(17);
            if (!rec) t.syntax_error();
            t.emit({tok::dim_record, type, rec});
            continue;
        }
        NameRef a = array_name(t);
        if (a.kind < 0) t.syntax_error();
        // The indices are parsed before the DIM token is written. For a 32-bit array with two
        // indices the closing words are kDimN[1], the name and 2; with one index they are kDim1[1]
        // and the name.
        int count = t.index_list();
        if (count == 1)
            t.emit({kDim1[a.kind], a.name});
        else
            t.emit({kDimN[a.kind], a.name, static_cast<uint16_t>(count)});
    } while (t.comma());
    return true;
}

bool parse_erase(LineTokenizer& t, uint16_t) {
    do {
        if (uint16_t rec = t.recognise_name(17)) {
            t.emit({tok::erase_record, rec});
            continue;
        }
        if (uint16_t array = t.recognise_name(18)) {
            t.expect_char(']');
            t.emit({tok::erase_record_array, array});
            continue;
        }
        // array_name has already taken the "(", so requiring ")" at once means ERASE accepts no
        // indices.
        NameRef a = array_name(t);
        if (a.kind < 0 || !t.match_char(')')) t.syntax_error();
        t.emit({kErase[a.kind], a.name});
    } while (t.comma());
    return true;
}

bool parse_clr(LineTokenizer& t, uint16_t) {
    do {
        NameRef v = scalar_name(t);
        // Must come before the general scalar case: a string is cleared by assigning an empty
        // literal, and 424 is the string entry of kScalarAssign.
        if (v.kind == kString) {
            t.emit({tok::push_string, 0, 424, v.name, 0});
            continue;
        }
        if (v.kind >= 0) {
            t.emit({kClearScalar[v.kind], v.name, 0});
            continue;
        }
        if (uint16_t rec = t.recognise_name(17)) {
            // A record element has no clearing token of its own, so the zero is pushed first and
            // the ordinary store for the element's type follows.
            if (uint16_t e = t.recognise_name(15))
                t.emit({tok::push_real_high, 0, tok::store_rec_real, rec, e});
            else if (uint16_t s = t.recognise_name(16))
                t.emit({tok::push_string, 0, 623, rec, s});
            else if (uint16_t i = t.recognise_name(14))
                t.emit({tok::push_0, tok::store_rec_int, rec, i});
            else
                t.syntax_error();
            continue;
        }
        NameRef a = array_name(t);
        if (a.kind < 0) t.syntax_error();
        // Indices first, then the zero, then the store token: the same order an assignment to an
        // array element produces.
        int count = t.index_list();
        zero_of_kind(t, a.kind);
        if (count == 1)
            t.emit({kElementStore1[a.kind], a.name});
        else
            t.emit({kElementStoreN[a.kind], a.name, static_cast<uint16_t>(count)});
    } while (t.comma());
    return true;
}

bool parse_arrayfill(LineTokenizer& t, uint16_t) {
    // 0x1F covers kinds 0 to 4, so a string array is a syntax error here.
    NameRef a = expect_whole_array(t, 0x1F);
    if (!t.comma() && !assignment_sign(t)) t.syntax_error();
    // The value is parsed as a double whatever the array's kind, then converted to a truth value
    // or an integer where needed. The arrayfill token names no kind; the array reference written
    // before it does.
    t.numeric_expression();
    if (a.kind == kBool)
        t.emit(tok::real_truth);
    else if (a.kind != kDouble)
        t.emit(tok::real_to_int);
    t.emit(tok::arrayfill);
    return true;
}

// One side of a SWAP that is not a whole array: a scalar or an element of the
// kinds in kinds_mask, written as its reference.
NameRef swap_side(LineTokenizer& t, unsigned kinds_mask) {
    // Returns kind -1 when neither a scalar nor an array of the allowed kinds is found; the caller
    // decides whether that is an error.
    NameRef v = scalar_name(t, kinds_mask);
    if (v.kind >= 0) {
        t.emit({kRefScalar[v.kind], v.name, 0});
        return v;
    }
    NameRef a = array_name(t, kinds_mask);
    if (a.kind < 0) return a;
    a.indices = t.index_list();
    if (a.indices == 1)
        t.emit({kElementRef1[a.kind], a.name});
    else
        t.emit({kElementRefN[a.kind], a.name, static_cast<uint16_t>(a.indices)});
    return a;
}

// One side of a SWAP of whole records: rec. or a[i] with no element after it.
bool record_swap_side(LineTokenizer& t) {
    // Saved because a record name or a[i] may turn out to be the start of an element access.
    // Restoring then drops the tokens written for the index as well, and the side is parsed again
    // from its beginning.
    Cursors start = t.save();
    if (uint16_t rec = t.recognise_name(17)) {
        t.skip_blanks();
        if (t.peek() == ',' || t.at_end()) {
            t.emit({tok::record_ref, rec});
            return true;
        }
    } else if (RecordArrayIndex array = record_array_index(t)) {
        t.skip_blanks();
        if (t.peek() != '.') {
            // With one index this writes 1094, with several 1107 (1094 + 13).
            t.emit({array.token(1094), array.array});
            return true;
        }
    }
    t.restore(start);
    return false;
}

bool parse_swap(LineTokenizer& t, uint16_t) {
    if (record_swap_side(t)) {
        t.expect_comma();
        if (!record_swap_side(t)) t.syntax_error();
        t.emit(tok::swap_records);
        return true;
    }
    NameRef a;
    if (whole_array(t, a)) {
        t.expect_comma();
        // The second array must have the first one's kind: a 16-bit array (kind 3) gives the mask
        // 8, which admits nothing else.
        expect_whole_array(t, 1u << a.kind);
        t.emit(tok::swap_arrays);
        return true;
    }
    // Marks where the references begin, so that they can be overwritten if both sides prove to be
    // plain variables.
    uint16_t first_at = t.token_pos();
    NameRef v = swap_side(t, 0x3F);
    if (v.kind < 0) return false;
    t.expect_comma();
    NameRef w = swap_side(t, 1u << v.kind);
    if (w.kind < 0) t.syntax_error();
    if (!v.array && !w.array) {
        // Two variables: the one token that names both, in place of the references.
        Cursors now = t.save();
        // Only the token position goes back; input and text stay where they are. The six words of
        // the two references are replaced by five.
        t.restore({now.input, now.text, first_at});
        t.emit({kSwap[v.kind], v.name, 0, w.name, 0});
        return true;
    }
    // Booleans need an extra word telling which sides are scalars: bit 0 for the first, bit 1 for
    // the second. A scalar swapped with an element gives 1, the reverse 2, two elements 0; 3
    // cannot occur, since two scalars returned above.
    if (v.kind == kBool)
        t.emit({kSwapRefs[kBool], static_cast<uint16_t>((v.array ? 0 : 1) | (w.array ? 0 : 2))});
    else
        t.emit(kSwapRefs[v.kind]);
    return true;
}

// QSORT / SSORT a(+) or a(-) [WITH t()] [OFFSET n] [, count [, m%()]].
bool parse_sort(LineTokenizer& t, uint16_t token) {
    NameRef a = array_name(t);
    if (a.kind < 0) return false;
    uint16_t name = a.name;
    bool descending = false;
    // The sign is optional, and without one the order is ascending.
    if (!t.match_char('+')) descending = t.match_char('-');
    t.expect_char(')');
    t.emit({kArrayRef[a.kind], name});
    if (descending)
        t.emit(tok::push_1);
    else
        t.emit(tok::push_0);
    // Every path writes a value for both WITH and OFFSET, with 0 for an omitted one, so the sort
    // token finds the same number of operands each time. Arrays other than strings take neither
    // word and get two zeros.
    if (a.kind == kString) {
        if (t.match_word("WITH")) {
            NameRef with;
            // Any whole array is accepted first and its kind tested afterwards, so a missing array
            // and one of the wrong kind both end in a syntax error.
            if (!whole_array(t, with, 0x3F) || !((1u << with.kind) & kIntegerArrays)) t.syntax_error();
        } else {
            t.emit(tok::push_0);
        }
        if (t.match_word("OFFSET"))
            t.integer_expression();
        else
            t.emit(tok::push_0);
    } else {
        t.emit({tok::push_0, tok::push_0});
    }
    // An omitted count becomes -1 and an omitted index array 0. The index array must be 32-bit and
    // can only follow an explicit count.
    if (t.comma()) {
        t.integer_expression();
        if (t.comma())
            expect_whole_array(t, 1u << kLong);
        else
            t.emit(tok::push_0);
    } else {
        t.emit({tok::push_minus_1, tok::push_0});
    }
    t.emit(token);
    return true;
}

bool parse_insert(LineTokenizer& t, uint16_t) {
    NameRef a = array_name(t);
    if (a.kind < 0) return false;
    // The reference goes out before the index and the value, giving the order array, index, value,
    // insert.
    t.emit({kArrayRef[a.kind], a.name});
    single_index(t);
    if (!assignment_sign(t)) t.syntax_error();
    value_of_kind(t, a.kind);
    t.emit(tok::insert);
    return true;
}

bool parse_delete(LineTokenizer& t, uint16_t) {
    NameRef a = array_name(t);
    if (a.kind < 0) return false;
    t.emit({kArrayRef[a.kind], a.name});
    single_index(t);
    t.emit(tok::delete_elem);
    return true;
}

bool parse_store(LineTokenizer& t, uint16_t) {
    channel_number(t);
    t.emit(tok::select_channel);
    t.expect_comma();
    expect_whole_array(t, 1u << kString);
    // The count is optional here and defaults to -1, whereas RECALL requires one.
    if (t.comma())
        t.integer_expression();
    else
        t.emit(tok::push_minus_1);
    t.emit(tok::store_lines);
    return true;
}

bool parse_recall(LineTokenizer& t, uint16_t) {
    channel_number(t);
    t.emit(tok::select_channel);
    t.expect_comma();
    expect_whole_array(t, 1u << kString);
    t.expect_comma();
    t.integer_expression();
    // Written before the target is parsed, because the store that follows takes the result this
    // token leaves.
    t.emit(tok::recall_lines);
    t.expect_comma();
    store_target(t);
    return true;
}

bool parse_polyline(LineTokenizer& t, uint16_t token) {
    t.integer_expression();
    t.expect_comma();
    // The two arrays are checked separately, so they may differ in kind, for example 16-bit and
    // 32-bit.
    expect_whole_array(t, kIntegerArrays);
    t.expect_comma();
    expect_whole_array(t, kIntegerArrays);
    if (t.match_word("OFFSET")) {
        t.integer_expression();
        t.expect_comma();
        t.integer_expression();
    } else {
        // Without OFFSET two zeros stand in for the pair, keeping the operand count fixed for the
        // final token.
        t.emit({tok::push_0, tok::push_0});
    }
    t.emit(token);
    return true;
}

}  // namespace lyn::tokenizer
