// Memory stores (BYTE{...} = n and relatives, POKE), CALL with register assignments, the
// expanded-memory statements, MID$ and LSET/RSET.
#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// Reports a missing sign through its result instead of raising an error. A single "=" is accepted
// but "==" is refused, and the text keeps the form that was typed.
bool assignment_sign(LineTokenizer& t) {
    t.skip_blanks();
    if (t.peek() == ':' && t.peek(1) == '=') {
        t.advance(2);
        t.put_text(":=");
        return true;
    }
    if (t.peek() == '=' && t.peek(1) != '=') {
        t.advance();
        t.put_text('=');
        return true;
    }
    return false;
}

void expect_assignment_sign(LineTokenizer& t) {
    if (!assignment_sign(t)) t.syntax_error();
}

// [, s] or [: s] else the empty string.
void optional_string_operand(LineTokenizer& t) {
    if (t.comma() || t.match_char(':'))
        t.string_expression();
    else
        t.emit({tok::push_string, 0});
}

// A memory block of the EMEM statements: a, n as [a][921][n][921][4][12][0].
void memory_block(LineTokenizer& t) {
    t.address();
    t.emit(tok::arg_long);
    t.expect_comma();
    t.integer_expression();
    t.emit(tok::arg_long);
    // The constant 12 closes the block description. The EMS statements below put 13 in the same
    // place before sharing the push, get and pop tokens.
    t.emit_int32(12);
}

}  // namespace

// BYTE{a}=n, WORD{...}, LONG{...} / {a}=n, SINGLE{...}, DOUBLE{...}, CHAR{a}=s, and the
// record element at an address {a}.elem = value.
bool parse_memory_store(LineTokenizer& t, uint16_t token) {
    t.unput_blank();  // the address follows the brace directly in the text
    t.address();
    t.expect_char('}');
    // Token 285 alone does not decide this: the statement text must also start with "{", so a form
    // with a word before the brace cannot take an element.
    if (token == 285 && t.peek() == '.' && t.text_at(t.statement_text()) == '{') {
        t.match_char('.');
        // The kind of the element name selects the type of the value expression and the store
        // token: 15 is real, 16 string, 14 integer. No match at all is a syntax error.
        if (uint16_t e = t.recognise_name(15)) {
            expect_assignment_sign(t);
            t.numeric_expression();
            t.emit({tok::poke_elem_real, e});
        } else if (uint16_t s = t.recognise_name(16)) {
            expect_assignment_sign(t);
            t.string_expression();
            t.emit({tok::poke_elem_string, s});
        } else if (uint16_t i = t.recognise_name(14)) {
            expect_assignment_sign(t);
            t.integer_expression();
            t.emit({tok::poke_elem_int, i});
        } else {
            t.syntax_error();
        }
        return true;
    }
    expect_assignment_sign(t);
    // The value must have the type its store token expects: real for 286 and 287, string for 487,
    // integer for the others.
    if (token == 286 || token == 287)
        t.numeric_expression();
    else if (token == 487)
        t.string_expression();
    else
        t.integer_expression();
    t.emit(token);
    more_register_assignments(t);
    return true;
}

bool parse_poke(LineTokenizer& t, uint16_t) {
    // The "$" counts only directly after the four letters of POKE. It then selects a string value
    // and the poke_string token.
    bool string = t.input_pos() == t.statement_start() + 4 && t.peek() == '$';
    if (string) {
        t.advance();
        t.unput_blank();
        t.put_text('$');
        if (!t.at_input_end() && !LineTokenizer::is_blank(t.peek())) t.put_text(' ');
    }
    t.address();
    t.expect_comma();
    if (string)
        t.string_expression();
    else
        t.integer_expression();
    t.emit(string ? tok::poke_string : tok::poke_byte);
    return true;
}

bool parse_call(LineTokenizer& t, uint16_t) {
    bool parenthesis = false;
    // This name form includes its "(", so the register list is already open once it matches. After
    // an ordinary address the parenthesis is optional and is tested separately.
    if (uint16_t v = t.recognise_name(6 + kLong)) {  // "v%(": the 32-bit variable
        t.emit({tok::push_long, v, 0});
        parenthesis = true;
    } else {
        t.address();
        parenthesis = t.match_char('(');
    }
    // Empty parentheses are allowed. Otherwise each entry must begin with a register, and
    // register_value receives the one that was matched.
    if (parenthesis && !t.match_char(')')) {
        do {
            uint16_t reg = match_register(t);
            if (!reg) t.syntax_error();
            register_value(t, reg);
        } while (t.comma());
        t.expect_char(')');
    }
    t.emit(tok::call);
    return true;
}

bool parse_epush(LineTokenizer& t, uint16_t) {
    // Every item gets a string operand and its own epush token. In EPUSH a, b:"x" the first item
    // gets the default string and the second gets "x".
    do {
        item_reference(t);
        if (t.match_char(':'))
            t.string_expression();
        else
            t.emit({tok::push_string, 0});
        t.emit(tok::epush);
    } while (t.comma());
    return true;
}

// EPOP a, b, c: the groups go in the order c, b, a.
bool parse_epop(LineTokenizer& t, uint16_t) {
    uint16_t starts[kMaxParameters];
    int n = 0;
    do {
        // The limit is checked before the write, so the array of group starts cannot overflow.
        // reverse_groups needs each start, plus the end of the last group.
        if (n >= kMaxParameters) t.syntax_error();
        starts[n++] = t.token_pos();
        item_reference(t);
        t.emit(tok::epop);
    } while (t.comma());
    reverse_groups(t, starts, n, t.token_pos());
    return true;
}

bool parse_eget(LineTokenizer& t, uint16_t) {
    item_reference(t);
    t.expect_char(':');
    // The type of the selector picks the token: a string looks up by name, anything else must be
    // an integer and goes by number.
    if (t.try_string_expression()) {
        t.emit(tok::eget_name);
    } else {
        t.integer_expression();
        t.emit(tok::eget_number);
    }
    return true;
}

bool parse_emempush(LineTokenizer& t, uint16_t) {
    memory_block(t);
    optional_string_operand(t);
    t.emit(tok::epush);
    return true;
}

bool parse_ememget(LineTokenizer& t, uint16_t) {
    memory_block(t);
    // Either "," or ":" may separate the block from the selector; if both are missing, expect_char
    // raises the error.
    if (!t.comma()) t.expect_char(':');
    if (t.try_string_expression()) {
        t.emit(tok::eget_name);
    } else {
        t.integer_expression();
        t.emit(tok::eget_number);
    }
    return true;
}

bool parse_emempop(LineTokenizer& t, uint16_t) {
    memory_block(t);
    t.emit(tok::epop);
    return true;
}

bool parse_emsget(LineTokenizer& t, uint16_t) {
    for (int i = 0; i < 4; ++i) {
        if (i) t.expect_comma();
        t.integer_expression();
    }
    t.emit_int32(13);
    optional_string_operand(t);
    t.emit(tok::epush);
    return true;
}

bool parse_emsput(LineTokenizer& t, uint16_t) {
    t.integer_expression();
    t.expect_comma();
    t.integer_expression();
    t.emit_int32(13);
    // With a string operand the entry is fetched by name, without one it is popped. The 13 has to
    // be emitted before this choice, as both tokens follow it.
    if (t.comma() || t.match_char(':')) {
        t.string_expression();
        t.emit(tok::eget_name);
    } else {
        t.emit(tok::epop);
    }
    return true;
}

// MID$(s$, n [, n]) = s.
bool parse_mid(LineTokenizer& t, uint16_t) {
    // Without a parenthesis right after the keyword this is not the assignment form, and false is
    // returned before anything is changed.
    if (t.peek() != '(') return false;
    t.unput_blank();
    t.match_char('(');
    string_target(t);
    t.expect_comma();
    t.integer_expression();
    // A missing length becomes -1, so mid_assign finds the same operands either way: target,
    // start, length, new string.
    if (t.comma())
        t.integer_expression();
    else
        t.emit_int32(-1);
    t.expect_char(')');
    expect_assignment_sign(t);
    t.string_expression();
    t.emit(tok::mid_assign);
    return true;
}

bool parse_lset(LineTokenizer& t, uint16_t token) {
    string_target(t);
    expect_assignment_sign(t);
    t.string_expression();
    // The token passed in is what tells the statements sharing this syntax apart.
    t.emit(token);
    return true;
}

}  // namespace lyn::tokenizer
