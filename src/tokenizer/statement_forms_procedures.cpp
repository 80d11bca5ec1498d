// Procedure and function calls, headers with their parameter lists, RETURN, DEFFN, LOCAL.
#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// Reads the statements that define, call and leave procedures and functions, and emits their
// 16-bit token words. Both kinds of definition, and DEFFN, go through header(), which reserves a
// count word and lets parameter_list() fill in the groups behind it. A folded definition strips
// its mark and then joins the ordinary path. The tables turn the kind number that scalar_name()
// reports into a token, so their six entries must stay in the order real, long, bool, word, byte,
// string.
constexpr uint16_t kValueParameter[6] = {tok::param_real, tok::param_long, tok::param_bool,
                                         tok::param_word, tok::param_byte, tok::param_string};
constexpr uint16_t kReferenceParameter[6] = {tok::var_param_real, tok::var_param_long, tok::var_param_bool,
                                             tok::var_param_word, tok::var_param_byte, tok::var_param_string};
constexpr uint16_t kLocal[6] = {tok::local_real, tok::local_long, tok::local_bool,
                                tok::local_word, tok::local_byte, tok::local_string};

// A "(" that the names side may or may not have taken with the name.
void take_open_parenthesis(LineTokenizer& t) {
    // The last character copied to the text tells whether the name took the parenthesis along; the
    // test for a position above 0 keeps an empty text from being indexed at -1.
    if (t.text_pos() > 0 && t.text_at(t.text_pos() - 1) == '(') return;
    t.expect_char('(');
}

// Parameters up to ")", their groups reversed; returns the count.
int parameter_list(LineTokenizer& t) {
    uint16_t starts[kMaxParameters];
    int n = 0;
    // Once VAR has been read it holds for the rest of the list: in "(a, VAR b, c)" a is passed by
    // value, b and c by reference.
    bool by_reference = false;
    if (!t.match_char(')')) {
        do {
            // Checked before the write, so starts[] cannot overflow; this relies on syntax_error()
            // not returning, as does the kind test below.
            if (n >= kMaxParameters) t.syntax_error();
            starts[n++] = t.token_pos();
            if (t.match_word("VAR")) by_reference = true;
            NameRef a;
            if (by_reference && whole_array(t, a)) {
                t.emit({tok::var_param_array, 0});
                // In a do-while loop, continue jumps to the comma test, so the list goes on
                // normally after an array or a record.
                continue;
            }
            if (uint16_t rec = by_reference ? t.recognise_name(17) : 0) {
                t.emit({tok::var_param_record, rec, 0});
                continue;
            }
            NameRef v = scalar_name(t);
            if (v.kind < 0) t.syntax_error();
            t.emit({by_reference ? kReferenceParameter[v.kind] : kValueParameter[v.kind], v.name, 0});
        } while (t.comma());
        t.expect_char(')');
    }
    // The groups of "(a, b, c)" end up as c, b, a. The end position has to be taken after the last
    // group was emitted.
    reverse_groups(t, starts, n, t.token_pos());
    return n;
}

// Header: [token][name][count][0][parameters]; the count is filled in afterwards.
void header(LineTokenizer& t, uint16_t token, uint16_t name, bool with_parameters) {
    t.emit({token, name, 0, 0});
    // Four words were just emitted, so the third, the count, lies two before the current position.
    // An index is kept because more tokens follow before it is used.
    int count_at = t.token_pos() - 2;
    // The right side of an assignment is evaluated first since C++17, so token_at() is called only
    // after the parameters have been emitted.
    if (with_parameters) t.token_at(count_at) = static_cast<uint16_t>(parameter_list(t));
}

}  // namespace

bool procedure_call_form(LineTokenizer& t) { return procedure_call(t, false) && t.at_end(); }

// "@" or GOSUB: [arguments][570][procedure][count].
bool parse_gosub(LineTokenizer& t, uint16_t) { return procedure_call(t, true) && t.at_end(); }

bool parse_procedure(LineTokenizer& t, uint16_t token) {
    // Name class 99 is the form with parameters and 12 the bare one, whose header keeps the count
    // 0.
    if (uint16_t name = t.recognise_name(99)) {
        take_open_parenthesis(t);
        header(t, token, name, true);
    } else if (uint16_t bare = t.recognise_name(12)) {
        header(t, token, bare, false);
    } else {
        return false;
    }
    t.set_procedure_header();
    return t.at_end();
}

// The incoming token is ignored: the name decides between 914 for a numeric result and 915 for a
// string, where classes 98 and 97 are string names with and without parameters.
bool parse_function(LineTokenizer& t, uint16_t) {
    if (uint16_t name = t.recognise_name(99)) {
        take_open_parenthesis(t);
        header(t, 914, name, true);
    } else if (uint16_t str = t.recognise_name(98)) {
        take_open_parenthesis(t);
        header(t, 915, str, true);
    } else if (uint16_t bare_str = t.recognise_name(97)) {
        header(t, 915, bare_str, false);
    } else if (uint16_t bare = t.recognise_name(12)) {
        header(t, 914, bare, false);
    } else {
        return false;
    }
    t.set_procedure_header();
    return t.at_end();
}

// ">PROCEDURE ..." and ">FUNCTION ...": the fold mark is dropped from the text.
bool parse_folded_header(LineTokenizer& t, uint16_t) {
    t.truncate_text(t.statement_text());
    t.skip_blanks();
    // Cut again, so that blanks between the mark and the keyword do not stay in the text either.
    t.truncate_text(t.statement_text());
    if (t.match_word("PROCEDURE")) {
        if (!LineTokenizer::is_blank(t.peek()) && !t.at_input_end()) t.put_text(' ');
        // The table entry for ">" carries no token of its own, so the one for PROCEDURE is given
        // here.
        return parse_procedure(t, 572);
    }
    if (t.match_word("FUNCTION")) {
        if (!LineTokenizer::is_blank(t.peek()) && !t.at_input_end()) t.put_text(' ');
        return parse_function(t, 914);
    }
    return false;
}

bool parse_return(LineTokenizer& t, uint16_t) {
    if (t.at_end()) {
        // A bare RETURN ends a procedure body and is refused in a single line.
        if (t.single_line()) return false;
        t.emit(tok::return_proc);
        return true;
    }
    if (t.try_string_expression()) {
        t.emit(tok::return_string);
    } else {
        t.numeric_expression();
        t.emit(tok::return_value);
    }
    // Reached only by a RETURN with a value; the bare form has already left and keeps the class
    // its keyword gave it.
    t.set_structure_class(1);
    return true;
}

// DEFFN f(params) = expression.
bool parse_deffn(LineTokenizer& t, uint16_t) {
    bool string = false, with_parameters = true;
    uint16_t name = t.recognise_name(99);
    // Each further class is tried only while no name has been found, so the flags belong to the
    // class that matched.
    if (!name && (name = t.recognise_name(98))) string = true;
    if (!name && (name = t.recognise_name(97))) string = true, with_parameters = false;
    if (!name && (name = t.recognise_name(12))) with_parameters = false;
    if (!name) return false;
    if (with_parameters) take_open_parenthesis(t);
    t.emit({tok::deffn_skip, 0});
    header(t, string ? 973 : 972, name, with_parameters);
    t.skip_blanks();
    if (!t.match_char('=')) {
        if (!(t.match_char(':') && t.match_char('='))) t.syntax_error();
    }
    if (string) {
        t.string_expression();
        t.emit(tok::return_string);
    } else {
        t.numeric_expression();
        t.emit(tok::return_value);
    }
    return true;
}

bool parse_local(LineTokenizer& t, uint16_t) {
    do {
        NameRef v = scalar_name(t);
        if (v.kind < 0) t.syntax_error();
        t.emit({kLocal[v.kind], v.name, 0});
        t.skip_blanks();
        // Both characters of ":=" are peeked at before either is taken, so a lone ":" stays in the
        // input.
        bool value =
            t.match_char('=') || (t.peek() == ':' && t.peek(1) == '=' && t.match_char(':') && t.match_char('='));
        if (value) {
            value_of_kind(t, v.kind);
            // "LOCAL a = 1, b" gives the declaration of a, the value, the assignment to a, then
            // the declaration of b.
            t.emit({kScalarAssign[v.kind], v.name, 0});
        }
    } while (t.comma());
    return true;
}

}  // namespace lyn::tokenizer
