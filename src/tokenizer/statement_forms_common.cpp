// Helpers shared by the statement forms: names by kind, targets, channels, file names,
// call arguments and the in-place reordering of token groups.
#include <algorithm>
#include <cstring>

#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

// clang-format off
//                                  double 32-bit bool 16-bit byte string
const uint16_t kScalarAssign[6]  = {159,   36,    165, 161,   163, 424};
// These tables are indexed by NameRef::kind, so the columns must stay in the order double, 32-bit,
// bool, 16-bit, byte, string. A kind below 0 means no name and must be ruled out before it is used
// as an index.
const uint16_t kElementStore1[6] = {357,   361,   365, 369,   373, 429};
const uint16_t kElementStoreN[6] = {386,   390,   394, 398,   402, 433};
const uint16_t kElementRef1[6]   = {376,   377,   378, 379,   380, 428};
const uint16_t kElementRefN[6]   = {387,   391,   395, 399,   403, 432};
// The values run without a gap, so an entry equals 462 + kind: kind 3, the 16-bit array, gives
// 465.
const uint16_t kArrayRef[6]      = {462,   463,   464, 465,   466, 467};
// clang-format on

NameRef scalar_name(LineTokenizer& t, unsigned kinds_mask) {
    // Bit k of the mask admits kind k, and kinds are tried from 0 upward, so the lowest admitted
    // kind that recognises the name wins. 0x1B is binary 11011 and admits 0, 1, 3 and 4.
    for (int k = 0; k < 6; ++k)
        if (kinds_mask & (1u << k))
            if (uint16_t n = t.recognise_name(k)) return {k, n, false, 0};
    // Callers test kind < 0 for "nothing found", so a default NameRef has to hold a negative kind.
    return {};
}

NameRef array_name(LineTokenizer& t, unsigned kinds_mask) {
    // Arrays are recognised under 6 + k, but the result carries the plain element kind k, so the
    // same mask bits and tables serve scalars and arrays.
    for (int k = 0; k < 6; ++k)
        if (kinds_mask & (1u << k))
            if (uint16_t n = t.recognise_name(6 + k)) return {k, n, true, 0};
    return {};
}

// Accepts an array name only when ")" follows at once, with no index between. On failure nothing
// is emitted and out is left untouched, so callers can go on to try another form.
bool whole_array(LineTokenizer& t, NameRef& out, unsigned kinds_mask) {
    Cursors start = t.save();
    NameRef a = array_name(t, kinds_mask);
    if (a.kind < 0 || !t.match_char(')')) {
        // The name may already have been taken when the ")" is missing, as in a(3), so the cursors
        // go back to before it.
        t.restore(start);
        return false;
    }
    t.emit({kArrayRef[a.kind], a.name});
    out = a;
    return true;
}

NameRef expect_whole_array(LineTokenizer& t, unsigned kinds_mask) {
    NameRef a;
    // Relies on syntax_error not returning: callers use the kind as an index or add it to a token
    // without a further test.
    if (!whole_array(t, a, kinds_mask)) t.syntax_error();
    return a;
}

// The 32-bit, 16-bit and byte kinds share the default branch. A bool is parsed as a number and
// then reduced by real_truth.
void value_of_kind(LineTokenizer& t, int kind) {
    switch (kind) {
        case kDouble: t.numeric_expression(); break;
        case kBool:
            t.numeric_expression();
            t.emit(tok::real_truth);
            break;
        case kString: t.string_expression(); break;
        default: t.integer_expression(); break;
    }
}

void channel_number(LineTokenizer& t) {
    t.optional_char('#');
    t.integer_expression();
}

// Exactly one select token is emitted on either path. With a channel, its number must come first,
// because select_channel follows the expression that supplies it.
bool optional_channel(LineTokenizer& t) {
    if (!t.match_char('#')) {
        t.emit(tok::select_screen);
        return false;
    }
    t.integer_expression();
    t.expect_comma();
    t.emit(tok::select_channel);
    return true;
}

void file_name(LineTokenizer& t, bool may_be_missing) {
    if (t.at_end()) {
        if (!may_be_missing) t.syntax_error();
        t.emit({tok::push_string, 0});
        return;
    }
    // An expression gets the first try, so text is taken as a bare name only when it cannot be
    // read as a string expression.
    if (t.try_string_expression()) return;
    // Bare text: shown in quotes, stored as a literal.
    std::string_view rest(t.input_at(t.input_pos()));
    // The bare text is listed between added quotes, so a quote inside it would end the listed
    // string too early.
    size_t cut = rest.find_first_of("\"");
    if (cut != std::string_view::npos) t.syntax_error();
    t.put_text('"');
    t.put_text(rest);
    t.put_text('"');
    // The whole rest of the line belongs to the name, so nothing that follows bare text can be
    // parsed as a further item.
    t.advance(static_cast<int>(rest.size()));
    t.emit(tok::push_string);
    t.emit_counted(rest);
}

// Stores an integer that earlier tokens have left as the current value, which is why only a double
// target needs int_to_real. It emits no value of its own, so it must be called after the token
// that yields the result.
void store_target(LineTokenizer& t) {
    constexpr unsigned kNumericNoBool = 0x1B;  // double, 32-bit, 16-bit, byte
    NameRef v = scalar_name(t, kNumericNoBool);
    if (v.kind >= 0) {
        if (v.kind == kDouble) t.emit(tok::int_to_real);
        t.emit({kScalarAssign[v.kind], v.name, 0});
        return;
    }
    NameRef a = array_name(t, kNumericNoBool);
    if (a.kind < 0) t.syntax_error();
    // The index expressions come between the value and its store, so the value is held before them
    // and released after them. For a target a(1,2) the closing group ends with the count 2.
    t.emit(tok::target_hold);
    if (a.kind == kDouble) t.emit(tok::int_to_real);
    int count = t.index_list();
    t.emit({tok::target_release, kElementStoreN[a.kind], a.name, static_cast<uint16_t>(count)});
}

void string_target(LineTokenizer& t) {
    if (uint16_t n = t.recognise_name(kString)) {
        t.emit({tok::push_string_var, n, 0});
        return;
    }
    uint16_t a = t.recognise_name(6 + kString);
    if (!a) t.syntax_error();
    // One index gives a two-word group without a count; a$(i,j) gives three words ending in 2.
    // Whatever reads the group must tell them apart by the token.
    int count = t.index_list();
    if (count == 1)
        t.emit({tok::string_elem, a});
    else
        t.emit({tok::string_elem_n, a, static_cast<uint16_t>(count)});
}

// Emits a reference and then its type number: 0 to 5 for a scalar, 6 to 11 for a whole array.
void item_reference(LineTokenizer& t) {
    NameRef a;
    if (whole_array(t, a)) {
        // whole_array wrote [462 + kind][array], which is [456 + array kind].
        t.emit_int32(6 + a.kind);
        return;
    }
    NameRef v = scalar_name(t);
    if (v.kind < 0) t.syntax_error();
    // Numeric kinds follow on from 204, so a byte variable, kind 4, gives 208. Strings fall
    // outside that run and need their own token.
    t.emit({static_cast<uint16_t>(v.kind == kString ? 425 : 204 + v.kind), v.name, 0});
    t.emit_int32(v.kind);
}

RecordArrayIndex record_array_bounds(LineTokenizer& t) {
    constexpr uint16_t kMostIndices = 6;
    RecordArrayIndex a{t.recognise_name(18), 0};
    if (!a) return a;
    do {
        // Checked before the next index is parsed, so six are accepted and a seventh is an error.
        if (a.count == kMostIndices) t.syntax_error();
        t.integer_expression();
        ++a.count;
    } while (t.match_char(','));
    t.expect_char(']');
    return a;
}

RecordArrayIndex record_array_index(LineTokenizer& t) {
    RecordArrayIndex a = record_array_bounds(t);
    // A single index is left as its expression alone. No name gives count 0 and also emits
    // nothing, so the caller can test the result.
    if (a.count > 1) t.emit({tok::record_array_indices, a.array, a.count});
    return a;
}

void emit_record_dim(LineTokenizer& t, uint16_t type, const RecordArrayIndex& a) {
    if (a.count > 1)
        t.emit({tok::dim_record_array_n, type, a.array, a.count});
    else
        t.emit({tok::dim_record_array, type, a.array});
}

// starts must ascend, with each group ending where the next begins and the last at end. Groups A B
// C become B A C, then C B A. The later starts stay valid because a step moves words only below
// its own group_end.
void reverse_groups(LineTokenizer& t, const uint16_t* starts, int n, int end) {
    // After step i the words from starts[0] hold groups i, i-1, ..., 0.
    for (int i = 1; i < n; ++i) {
        int group_end = i + 1 < n ? starts[i + 1] : end;
        t.rotate_tokens(starts[0], starts[i], group_end);
    }
}

namespace {

// A "(" that the names side may or may not have taken with the name.
void take_open_parenthesis(LineTokenizer& t) {
    // Looks at the last character of the listed text, so the "(" is neither demanded nor listed
    // twice.
    if (t.text_pos() > 0 && t.text_at(t.text_pos() - 1) == '(') return;
    t.expect_char('(');
}

// The push tokens of single scalar variables and the reference tokens that replace them.
struct ByReference {
    uint16_t push;
    uint16_t reference;
    int words;  // push group length, conversion included
};
// The row number is also the type number that call_argument emits, so rows must stay in kind order
// 0 to 4.
constexpr ByReference kByReference[] = {
    {158, 204, 3}, {89, 205, 4}, {164, 206, 4}, {160, 207, 4}, {162, 208, 4},
};

// A record variable or a record array element alone, for a VAR record parameter.
bool record_argument(LineTokenizer& t) {
    Cursors start = t.save();
    uint16_t rec = t.recognise_name(17);
    RecordArrayIndex array = rec ? RecordArrayIndex{} : record_array_index(t);
    if (!rec && !array) return false;
    t.skip_blanks();
    // Anything else after the name means the record is only part of a larger expression. The
    // restore also drops index tokens already emitted, and call_argument then parses the text
    // afresh.
    if (t.peek() != ',' && t.peek() != ')' && !t.at_end()) {
        t.restore(start);
        return false;
    }
    if (rec)
        t.emit({tok::record_argument, rec});
    else
        t.emit({array.token(1101), array.array});
    t.emit_int32(rec ? 17 : 18);
    return true;
}

// Each argument ends in a 32-bit type number: 0 to 5 for a lone variable, 6 to 11 for a whole
// array, 17 or 18 for a record, -1 for another number and -2 for another string. Whole arrays and
// records are tried before the expression parsers.
void call_argument(LineTokenizer& t) {
    NameRef a;
    if (whole_array(t, a)) {
        t.emit(tok::array_argument);
        t.emit_int32(6 + a.kind);
        return;
    }
    if (record_argument(t)) return;
    int start = t.token_pos();
    if (t.try_string_expression()) {
        // Exactly three words starting with 425 is a string variable alone; a longer expression
        // such as a$+b$ gets -2.
        bool variable = t.token_pos() - start == 3 && t.token_at(start) == 425;
        t.emit_int32(variable ? 5 : -2);
        return;
    }
    t.numeric_expression();
    int words = t.token_pos() - start;
    for (int k = 0; k < 5; ++k) {
        const ByReference& r = kByReference[k];
        // A lone 32-bit variable x arrives as [89][x][0][2]. It becomes [205][x][0]: the push is
        // replaced and the conversion word 2 cut off, then 1 is emitted as its type number. The
        // length test keeps x+1 from matching.
        if (t.token_at(start) == r.push && words == r.words && (words == 3 || t.token_at(start + 3) == 2)) {
            t.token_at(start) = r.reference;
            t.truncate_tokens(start + 3);
            t.emit_int32(k);
            return;
        }
    }
    t.emit_int32(-1);
}

}  // namespace

int call_arguments(LineTokenizer& t, bool in_parentheses) {
    int count = 0;
    if (in_parentheses && t.match_char(')')) return 0;
    for (;;) {
        if (t.at_end()) {
            // A ")" left out at the end of the line is accepted and added to the listing.
            if (in_parentheses) t.put_text(')');
            return count;
        }
        call_argument(t);
        ++count;
        if (t.comma()) continue;
        if (in_parentheses && t.match_char(')')) return count;
        if (t.at_end()) {
            if (in_parentheses) t.put_text(')');
            return count;
        }
        t.syntax_error();
    }
}

// Emits the arguments first and then [gosub][name][count]. Kind 99 is tried before kind 12 and
// always goes with parentheses. False means neither kind matched, so no call was emitted.
bool procedure_call(LineTokenizer& t, bool parentheses_optional) {
    int count;
    uint16_t name = t.recognise_name(99);
    int args_at = t.token_pos();
    if (name) {
        take_open_parenthesis(t);
        count = call_arguments(t, true);
    } else {
        name = t.recognise_name(12);
        if (!name) return false;
        // Without parentheses_optional a kind 12 name takes no arguments, and any text after it
        // stays in the input.
        count = parentheses_optional && !t.at_end() ? call_arguments(t, false) : 0;
    }
    (void)args_at;
    t.emit({tok::gosub, name, static_cast<uint16_t>(count)});
    t.set_calls_procedure();
    return true;
}

}  // namespace lyn::tokenizer
