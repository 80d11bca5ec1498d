// String operations of the language over the string store: assignment,
// concatenation, comparison, SWAP, the string functions, the number <-> string
// conversions and the statements that change a string in place.
//
// Arguments are far addresses of string descriptors (a variable, an array
// element, or a temporary slot). Every function that consumes a string
// argument releases it when it is a temporary; a string result is either one
// of the arguments, unchanged, or a new temporary. Destinations of assignments
// and in-place statements are never released.
//
// Counts (n of LEFT$, RIGHT$, MID$) are taken unsigned, so a negative count
// means "all". Failures raise through raise_error.
#pragma once
#include <cstdint>

#include "machine/far_ptr.h"
#include "runtime/memory/array_store.h"

namespace lyn::machine {
class Machine;
class Dos;
class AddressSpace;
}  // namespace lyn::machine

namespace lyn::runtime::memory {

class StringStore;
using machine::FarPtr;

// ==== Core operations ====

// A new temporary holding a copy of the characters (a string constant of the
// code stream, a conversion buffer). The source must not be a string block.
FarPtr make_temporary(StringStore& store, const uint8_t* chars, uint16_t length);
// A temporary holding a copy of the value; the argument is released.
FarPtr copy_to_temporary(StringStore& store, FarPtr value);

// Assignment to a variable, an element or through a reference: a temporary's
// block is taken over without copying; another variable's characters are copied.
void assign_string(StringStore& store, FarPtr destination, FarPtr value);
// a + b; 13 "String too long" above 32,760 characters.
FarPtr concatenate(StringStore& store, FarPtr a, FarPtr b);
// Unsigned bytes, the shorter of a prefix pair first: < 0, 0 or > 0. Releases both.
int compare_strings(StringStore& store, FarPtr a, FarPtr b);

enum class Relation : uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
// -1 (true) or 0 (false). Releases both.
int32_t string_relation(StringStore& store, FarPtr a, FarPtr b, Relation relation);
// The descriptors are exchanged; no characters move.
void swap_strings(StringStore& store, FarPtr a, FarPtr b);
// MIN / MAX of two strings: returns the chosen argument, releases the other
// (a when they are equal).
FarPtr string_min(StringStore& store, FarPtr a, FarPtr b);
FarPtr string_max(StringStore& store, FarPtr a, FarPtr b);

// ==== Characters and lengths ====

int32_t string_len(StringStore& store, FarPtr a);
// Code of the first character, 0 for "".
int32_t string_asc(StringStore& store, FarPtr a);
// One character, code n modulo 256.
FarPtr string_chr(StringStore& store, int32_t n);

// ==== Parts of a string ====

// LEFT$(a) is left(a, 1), RIGHT$(a) is right(a, 1).
FarPtr string_left(StringStore& store, FarPtr a, uint32_t n);
FarPtr string_right(StringStore& store, FarPtr a, uint32_t n);
// From position p (p <= 0 counts as 1) at most n characters; kMidRest for the rest.
inline constexpr uint32_t kMidRest = 0xFFFFFFFFu;
FarPtr string_mid(StringStore& store, FarPtr a, int32_t p, uint32_t n = kMidRest);

enum class TrimSides : uint8_t { Both, Leading, Trailing };
// Only code 32 counts as a space.
FarPtr string_trim(StringStore& store, FarPtr a, TrimSides sides = TrimSides::Both);

// ==== Search ====

// 1-based position of b in a from position s (s <= 0 counts as 1); 0 when not
// found or b is "". INSTR(s, a, b) is the same call with the arguments rotated.
int32_t string_instr(StringStore& store, FarPtr a, FarPtr b, int32_t s = 0);
// Last occurrence of b in a starting at or before position s (s < 1: the end).
int32_t string_rinstr(StringStore& store, FarPtr a, FarPtr b, int32_t s = -1);

// ==== Case, reversal, translation ====

enum class CaseMap : uint8_t {
    Upper,          // UCASE$: a-z only
    Lower,          // LCASE$
    UpperCodePage,  // UPPER$: also the code-page 437 letter pairs
    LowerCodePage,  // LOWER$
};
// Works in place when a is a temporary.
FarPtr string_case(StringStore& store, FarPtr a, CaseMap map);
// MIRROR$: a reversed, in place when a is a temporary.
FarPtr string_mirror(StringStore& store, FarPtr a);
// XLATE$(a, t()): t is a byte, 16-bit or 32-bit integer array of one dimension
// (else 8) and at least 256 elements (else 20); a is released before an error.
FarPtr string_xlate(StringStore& store, machine::AddressSpace& memory, FarPtr a, FarPtr table, ElementType type);

// ==== Repetition ====

// n is taken unsigned; above 32,760: 13.
FarPtr string_space(StringStore& store, int32_t n);
FarPtr string_of_code(StringStore& store, int32_t n, int32_t code);
// a repeated n times; 13 when n < 0, n > 65,535 or the result passes 32,760.
FarPtr string_repeat(StringStore& store, int32_t n, FarPtr a);

// ==== Statements that change a string in place ====

// LSET a = b / RSET a = b: a keeps its length. Releases b.
void string_lset(StringStore& store, FarPtr a, FarPtr b);
void string_rset(StringStore& store, FarPtr a, FarPtr b);
// MID$(a, p, n) = b: overwrites at most n characters from p, never past a's end.
void string_mid_assign(StringStore& store, FarPtr a, int32_t p, uint32_t n, FarPtr b);

// ==== Radix and decimal text ====

// HEX$ / OCT$ / BIN$: n unsigned in base 2^bits_per_digit (4, 3 or 1).
FarPtr string_radix(StringStore& store, uint32_t n, int bits_per_digit);
// Exactly w digits (w clamped to 0..39): the lowest ones, "0" on the left.
FarPtr string_radix_width(StringStore& store, uint32_t n, int bits_per_digit, int32_t w);
inline constexpr int kHexBits = 4, kOctalBits = 3, kBinaryBits = 1;
// DEC$(n) and DEC$(n, w) (w clamped to 0..39, "-" first for negatives).
FarPtr string_dec(StringStore& store, int32_t n);
FarPtr string_dec_width(StringStore& store, int32_t n, int32_t w);

// ==== Number text ====

// STR$(x): the number text with the DEFNUM digits.
FarPtr string_str(StringStore& store, double x, int significant_digits);
// STR$(x, w): right-justified in w characters (at most 200, else 13), the last w when longer.
FarPtr string_str_width(StringStore& store, double x, int32_t w, int significant_digits);
// STR$(x, w, d): rounded to d decimals in w characters (w at most 600, else 13;
// d clamped to 0..w).
FarPtr string_str_fixed(StringStore& store, double x, int32_t w, int32_t d);
inline constexpr int kMaxStrWidth = 200;

// VAL and VAL?: the number at the start of the characters and how many of them it uses.
struct ValScan {
    double value = 0.0;
    uint16_t consumed = 0;  // 0 when there is no number
};
// Raises 2 "Overflow" for a decimal number too large for a double.
ValScan scan_val(const uint8_t* chars, uint16_t length);
double string_val(StringStore& store, FarPtr a);
int32_t string_val_count(StringStore& store, FarPtr a);

// ==== Binary forms of numbers ====

FarPtr string_mki(StringStore& store, int32_t n);
FarPtr string_mkl(StringStore& store, int32_t n);
// MKS$ through the SINGLE{} form: too large raises 5.
FarPtr string_mks(StringStore& store, double x);
FarPtr string_mkd(StringStore& store, double x);
FarPtr string_mksmbf(StringStore& store, double x);
FarPtr string_mkdmbf(StringStore& store, double x);
// Never fail: a string that is too short gives 0. CVI is zero-extended.
int32_t string_cvi(StringStore& store, FarPtr a);
int32_t string_cvl(StringStore& store, FarPtr a);
double string_cvs(StringStore& store, FarPtr a);
double string_cvd(StringStore& store, FarPtr a);
double string_cvsmbf(StringStore& store, FarPtr a);
double string_cvdmbf(StringStore& store, FarPtr a);

// Microsoft Binary Format, least significant byte first, exponent byte last.
// Too small gives all zeros, too large the largest magnitude with x's sign.
void to_mbf_single(double x, uint8_t out[4]);
void to_mbf_double(double x, uint8_t out[8]);
double from_mbf_single(const uint8_t in[4]);
double from_mbf_double(const uint8_t in[8]);
// IEEE bytes as the language reads them: denormals give 0, infinities the
// largest magnitude with their sign, NaNs 0.
double from_ieee_single(const uint8_t in[4]);
double from_ieee_double(const uint8_t in[8]);

// ==== Memory, date and time, directories ====

// CHAR{address}: the bytes up to the first zero byte (13 when none within 32,760).
FarPtr string_char_read(StringStore& store, machine::AddressSpace& memory, FarPtr address);
// CHAR{address} = a: the characters and a zero byte.
void string_char_write(StringStore& store, machine::AddressSpace& memory, FarPtr address, FarPtr a);
// PEEK$(address, n): n taken unsigned; above 32,760: 13.
FarPtr string_peek(StringStore& store, machine::AddressSpace& memory, FarPtr address, int32_t n);

// DATE$ as "dd.mm.yy", or "mm/dd/yy" in the US date mode; TIME$ as "hh:mm:ss".
FarPtr string_date(StringStore& store, machine::Dos& dos, bool us_date);
FarPtr string_time(StringStore& store, machine::Dos& dos);
// DATE$ = a / TIME$ = a; text that does not read as a date or time, or that
// DOS refuses, raises -13 "Invalid data". Release a.
void set_date_from_string(StringStore& store, machine::Dos& dos, FarPtr a);
void set_time_from_string(StringStore& store, machine::Dos& dos, FarPtr a);
// DIR$(drive): "\" and the current directory; 59 when DOS rejects the drive.
FarPtr string_dir(StringStore& store, machine::Dos& dos, int32_t drive);

}  // namespace lyn::runtime::memory
