// Matrix primitives: every MAT statement but CLR and SET (those are ARRAYFILL).
//
// Operands are whole double arrays of one or two dimensions (else 44
// "MatrixErr"), a far descriptor address in the low half of the entry and the
// element type in the high half. Element-wise statements work on every
// element; PRINT, READ, INPUT, the default corners of CPY and XCPY, DET, QDET,
// RANK and INV start at the matrix base (MAT BASE; 0 under OPTION BASE 1).
// Explicit corners count from the option base like every other index.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "machine/machine.h"
#include "numeric/math_functions.h"
#include "numeric/number_text.h"
#include "numeric/real_arithmetic.h"
#include "runtime/run_state.h"
#include "runtime/io/channels.h"
#include "runtime/io/keyboard_input.h"
#include "runtime/memory/array_sorting.h"
#include "runtime/memory/matrix_algebra.h"
#include "runtime/memory/matrix_view.h"

namespace lyn::runtime {

namespace real = numeric::real;
namespace math = numeric::math;
using numeric::fixed_number_text;
using numeric::kMaxFixedWidth;
using numeric::number_text;

namespace {

using namespace lyn::tokens;
namespace mem = lyn::runtime::memory;
using mem::MatrixView;

constexpr uint64_t kSignBit = uint64_t{1} << 63;

MatrixView pop_matrix(Run& r) {
    int32_t type = load32(r.sp + 4);
    FarPtr descriptor = pop_far(r);
    MatrixView v;
    if (type != static_cast<int32_t>(mem::ElementType::Double) || !mem::view_matrix(r.machine.memory(), descriptor, v))
        raise_error(err::matrix_error);
    return v;
}

uint32_t matrix_base(const Run& r) { return r.option_base ? 0u : r.matrix_base; }

// A DOS block for a scratch copy, released on every way out.
class Scratch {
public:
    Scratch(machine::Machine& m, uint64_t bytes) : m_machine(m) {
        uint64_t paragraphs = (bytes + 15) >> 4;
        if (paragraphs > 0xFFFF) raise_error(err::out_of_memory);
        auto block = m.dos().allocate(static_cast<uint16_t>(paragraphs == 0 ? 1 : paragraphs));
        if (!block.ok()) raise_error(err::out_of_memory);
        m_segment = block.value;
        m_bytes = m.memory().raw(uint32_t{m_segment} << 4);
    }
    ~Scratch() { m_machine.dos().release(m_segment); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    double* doubles() { return reinterpret_cast<double*>(m_bytes); }
    uint8_t* bytes() { return m_bytes; }

private:
    machine::Machine& m_machine;
    uint16_t m_segment = 0;
    uint8_t* m_bytes = nullptr;
};

// ==== element-wise statements ====

template <class F>
void for_each_element(const MatrixView& a, F f) {
    for (uint32_t k = 0, n = a.count(); k < n; ++k) a.set(k, f(a.get(k)));
}

void prim_mat_neg(Run& r) {
    for_each_element(pop_matrix(r), [](double x) { return real::from_bits(real::bits_of(x) ^ kSignBit); });
}
void prim_mat_abs(Run& r) {
    for_each_element(pop_matrix(r), [](double x) { return real::from_bits(real::bits_of(x) & ~kSignBit); });
}
void prim_mat_add_scalar(Run& r) {
    double x = pop_real(r);
    for_each_element(pop_matrix(r), [x](double v) { return real::add(v, x); });
}
void prim_mat_mul_by(Run& r) {
    double x = pop_real(r);
    for_each_element(pop_matrix(r), [x](double v) { return real::multiply(v, x); });
}

void prim_mat_one(Run& r) {
    MatrixView a = pop_matrix(r);
    if (!a.is_square()) raise_error(err::matrix_error);
    for (uint32_t i = 0; i < a.rows; ++i)
        for (uint32_t j = 0; j < a.cols; ++j) a.set(i, j, i == j ? 1.0 : 0.0);
}

// f = 0 clears above the diagonal, else below.
void prim_mat_tri(Run& r) {
    bool below = pop_int(r) != 0;
    MatrixView a = pop_matrix(r);
    if (!a.is_square()) raise_error(err::matrix_not_square);
    for (uint32_t i = 0; i < a.rows; ++i)
        for (uint32_t j = 0; j < a.cols; ++j)
            if (below ? i > j : i < j) a.set(i, j, 0.0);
}

// Divides `count` elements, `step` apart from `first`, by their Euclidean length.
void normalise(const MatrixView& a, uint32_t first, uint32_t step, uint32_t count) {
    double sum = 0.0;
    for (uint32_t k = 0; k < count; ++k) {
        double v = a.get(first + k * step);
        sum = real::add(sum, real::multiply(v, v));
    }
    double length = math::sqr(sum);
    if (real::is_zero(length)) return;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t at = first + k * step;
        a.set(at, real::divide(a.get(at), length));
    }
}

// f = 0: each row, else each column; a vector as a whole.
void prim_mat_norm(Run& r) {
    bool columns = pop_int(r) != 0;
    MatrixView a = pop_matrix(r);
    if (a.is_vector()) return normalise(a, 0, 1, a.rows);
    if (columns) {
        for (uint32_t j = 0; j < a.cols; ++j) normalise(a, j, a.cols, a.rows);
    } else {
        for (uint32_t i = 0; i < a.rows; ++i) normalise(a, i * a.cols, 1, a.cols);
    }
}

// [a][b][c]: a := b + c or b - c (the two-array form gives a twice).
template <bool Subtract>
void prim_mat_sum(Run& r) {
    MatrixView c = pop_matrix(r);
    MatrixView b = pop_matrix(r);
    MatrixView a = pop_matrix(r);
    if (!a.same_shape(b) || !a.same_shape(c)) raise_error(err::matrix_error);
    for (uint32_t k = 0, n = a.count(); k < n; ++k)
        a.set(k, Subtract ? real::subtract(b.get(k), c.get(k)) : real::add(b.get(k), c.get(k)));
}

// ==== copies ====

uint32_t available(uint32_t size, uint32_t from) { return from < size ? size - from : 0; }

// A corner index of a CPY or XCPY: 0 or less (after the option base) is the matrix base.
uint32_t corner(Run& r, int32_t index) {
    int64_t i = int64_t{index} - r.option_base;
    return i <= 0 ? matrix_base(r) : static_cast<uint32_t>(i);
}

// [r1][c1][a][r2][c2][b][h][w]: a(r1 + i, c1 + j) := b(r2 + i, c2 + j), or
// b(r2 + j, c2 + i) when transposed. A vector is a column: CPY runs it along
// a matrix column, XCPY along a row (then only w limits the count).
template <bool Transpose>
void prim_mat_copy(Run& r) {
    uint32_t w = static_cast<uint32_t>(pop_int(r));
    uint32_t h = static_cast<uint32_t>(pop_int(r));
    MatrixView b = pop_matrix(r);
    uint32_t c2 = corner(r, pop_int(r));
    uint32_t r2 = corner(r, pop_int(r));
    MatrixView a = pop_matrix(r);
    uint32_t c1 = corner(r, pop_int(r));
    uint32_t r1 = corner(r, pop_int(r));
    if (a.is_vector()) c1 = 0;
    if (b.is_vector()) c2 = 0;
    bool transposed = Transpose && !(a.is_vector() && b.is_vector());
    uint32_t rows, cols;
    if (!transposed) {
        rows = std::min({h, available(a.rows, r1), available(b.rows, r2)});
        cols = a.is_vector() || b.is_vector() ? 1 : std::min({w, available(a.cols, c1), available(b.cols, c2)});
    } else if (a.is_vector()) {
        rows = std::min({w, available(a.rows, r1), available(b.cols, c2)});
        cols = 1;
    } else if (b.is_vector()) {
        rows = 1;
        cols = std::min({w, available(a.cols, c1), available(b.rows, r2)});
    } else {
        rows = std::min({h, available(a.rows, r1), available(b.cols, c2)});
        cols = std::min({w, available(a.cols, c1), available(b.rows, r2)});
    }
    if (rows == 0 || cols == 0) return;
    auto source = [&](uint32_t i, uint32_t j) { return transposed ? b.get(r2 + j, c2 + i) : b.get(r2 + i, c2 + j); };
    if (!a.same_array(b)) {
        for (uint32_t i = 0; i < rows; ++i)
            for (uint32_t j = 0; j < cols; ++j) a.set(r1 + i, c1 + j, source(i, j));
        return;
    }
    // Within one array the block may overlap itself: read it all first.
    Scratch scratch(r.machine, uint64_t{rows} * cols * 8);
    double* s = scratch.doubles();
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j) s[size_t{i} * cols + j] = source(i, j);
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j) a.set(r1 + i, c1 + j, s[size_t{i} * cols + j]);
}

// [a][b]: a := the transpose of b; a vector's transpose is itself.
void prim_mat_trans(Run& r) {
    MatrixView b = pop_matrix(r);
    MatrixView a = pop_matrix(r);
    if (a.is_vector() || b.is_vector()) {
        if (!a.same_shape(b)) raise_error(err::matrix_not_square);
        if (!a.same_array(b))
            for (uint32_t k = 0; k < a.rows; ++k) a.set(k, b.get(k));
        return;
    }
    if (a.rows != b.cols || a.cols != b.rows) raise_error(err::matrix_not_square);
    if (a.same_array(b)) {
        for (uint32_t i = 0; i < a.rows; ++i)
            for (uint32_t j = i + 1; j < a.cols; ++j) {
                double t = a.get(i, j);
                a.set(i, j, a.get(j, i));
                a.set(j, i, t);
            }
        return;
    }
    for (uint32_t i = 0; i < a.rows; ++i)
        for (uint32_t j = 0; j < a.cols; ++j) a.set(i, j, b.get(j, i));
}

// ==== products: sums of products in the extended format, rounded once ====

class Accumulator {
public:
    void add(double x, double y) { m_sum += ext(x) * ext(y); }
    void add(double x, double y, double z) { m_sum += ext(x) * ext(y) * ext(z); }
    double result() const {
        long double magnitude = std::fabs(m_sum);
        if (magnitude > static_cast<long double>(DBL_MAX)) raise_error(err::overflow);
        return real::from_extended(m_sum);
    }

private:
    static long double ext(double x) { return real::is_zero(x) ? 0.0L : static_cast<long double>(x); }
    long double m_sum = 0.0L;
};

// [a][b][c]: a := b * c for a matrix times a matrix, a matrix times a
// vector, or a vector (as a row) times a matrix.
void prim_mat_mul(Run& r) {
    MatrixView c = pop_matrix(r);
    MatrixView b = pop_matrix(r);
    MatrixView a = pop_matrix(r);
    if (b.is_vector() && c.is_vector()) raise_error(err::product_undefined);
    // b as rows x inner, c as inner x cols
    uint32_t rows = b.is_vector() ? 1 : b.rows;
    uint32_t inner = b.is_vector() ? b.rows : b.cols;
    uint32_t cols = c.is_vector() ? 1 : c.cols;
    if (c.rows != inner) raise_error(err::product_undefined);
    bool fits = b.is_vector() || c.is_vector() ? a.is_vector() && a.rows == rows * cols
                                               : !a.is_vector() && a.rows == rows && a.cols == cols;
    if (!fits) raise_error(err::product_undefined);
    Scratch scratch(r.machine, uint64_t{rows} * cols * 8);
    double* s = scratch.doubles();
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j) {
            Accumulator sum;
            for (uint32_t k = 0; k < inner; ++k)
                sum.add(b.is_vector() ? b.get(k) : b.get(i, k), c.is_vector() ? c.get(k) : c.get(k, j));
            s[size_t{i} * cols + j] = sum.result();
        }
    for (uint32_t k = 0, n = rows * cols; k < n; ++k) a.set(k, s[k]);
}

// [a][b] -> the scalar product of two vectors.
void prim_mat_mul_scalar2(Run& r) {
    MatrixView b = pop_matrix(r);
    MatrixView a = pop_matrix(r);
    if (!a.is_vector() || !b.is_vector() || a.rows != b.rows) raise_error(err::product_undefined);
    Accumulator sum;
    for (uint32_t k = 0; k < a.rows; ++k) sum.add(a.get(k), b.get(k));
    push_real(r, sum.result());
}

// [a][b][c] -> a . B . c for vectors a and c and a matrix B.
void prim_mat_mul_scalar3(Run& r) {
    MatrixView c = pop_matrix(r);
    MatrixView b = pop_matrix(r);
    MatrixView a = pop_matrix(r);
    if (!a.is_vector() || b.is_vector() || !c.is_vector() || a.rows != b.rows || c.rows != b.cols)
        raise_error(err::product_undefined);
    Accumulator sum;
    for (uint32_t i = 0; i < b.rows; ++i)
        for (uint32_t j = 0; j < b.cols; ++j) sum.add(a.get(i), b.get(i, j), c.get(j));
    push_real(r, sum.result());
}

// ==== determinant, rank, inverse ====

struct Square {
    MatrixView a;
    uint32_t row, col, n;
};

// [a]: the leading square part from the base.
Square pop_leading_square(Run& r) {
    MatrixView a = pop_matrix(r);
    if (a.is_vector()) raise_error(err::matrix_error);
    uint32_t base = matrix_base(r);
    uint32_t n = std::min(available(a.rows, base), available(a.cols, base));
    if (n == 0) raise_error(err::matrix_error);
    return {a, base, base, n};
}

// [a][r][c][n]: the n x n block at (r, c).
Square pop_square_block(Run& r) {
    int32_t n = pop_int(r);
    int64_t col = int64_t{pop_int(r)} - r.option_base;
    int64_t row = int64_t{pop_int(r)} - r.option_base;
    MatrixView a = pop_matrix(r);
    if (a.is_vector() || n < 1) raise_error(err::matrix_error);
    if (row < 0 || col < 0 || row + n > a.rows || col + n > a.cols) raise_error(err::index_too_big);
    return {a, static_cast<uint32_t>(row), static_cast<uint32_t>(col), static_cast<uint32_t>(n)};
}

void copy_square(const Square& q, double* to) {
    for (uint32_t i = 0; i < q.n; ++i)
        for (uint32_t j = 0; j < q.n; ++j) to[size_t{i} * q.n + j] = q.a.get(q.row + i, q.col + j);
}

// Small parts work on a copy on the machine stack; from 4 x 4 on a DOS block holds it.
template <class F>
auto with_copy(Run& r, const Square& q, F f) {
    if (q.n <= 3) {
        double small[9];
        copy_square(q, small);
        return f(small);
    }
    Scratch scratch(r.machine, uint64_t{q.n} * q.n * 8);
    copy_square(q, scratch.doubles());
    return f(scratch.doubles());
}

template <Square (*Operands)(Run&), bool PivotSearch>
void prim_mat_det(Run& r) {
    Square q = Operands(r);
    push_real(r, with_copy(r, q, [&](double* a) { return mem::determinant(a, q.n, PivotSearch); }));
}

template <Square (*Operands)(Run&)>
void prim_mat_rank(Run& r) {
    Square q = Operands(r);
    int32_t rank = with_copy(r, q, [&](double* a) { return mem::rank(a, q.n); });
    push_real(r, rank);
}

// [a][b]: a := the inverse of b, both square and of one shape, from the base.
void prim_mat_inv(Run& r) {
    MatrixView b = pop_matrix(r);
    MatrixView a = pop_matrix(r);
    if (!a.is_square() || !a.same_shape(b)) raise_error(err::matrix_error);
    uint32_t base = matrix_base(r);
    uint32_t n = available(b.rows, base);
    if (n == 0) raise_error(err::matrix_error);
    if (n == 1) {
        double x = b.get(base, base);
        if (real::is_zero(x)) raise_error(err::inverse_undefined);
        a.set(base, base, real::divide(1.0, x));
        return;
    }
    uint64_t cells = uint64_t{n} * n;
    Scratch scratch(r.machine, cells * 8 + uint64_t{n} * 8 + uint64_t{n} * 2);
    double* s = scratch.doubles();
    auto* steps = reinterpret_cast<uint32_t*>(scratch.bytes() + cells * 8);
    uint8_t* row_used = scratch.bytes() + cells * 8 + uint64_t{n} * 8;
    copy_square({b, base, base, n}, s);
    if (!mem::invert(s, n, row_used, row_used + n, steps)) raise_error(err::inverse_undefined);
    mem::read_inverse(s, n, steps, [&](uint32_t i, uint32_t j, double v) { a.set(base + i, base + j, v); });
}

void prim_mat_base(Run& r) { r.matrix_base = pop_int(r) != 0 ? 1 : 0; }

// ==== READ, INPUT, PRINT: row by row from the base ====

template <class F>
void for_each_from_base(Run& r, const MatrixView& a, F f) {
    uint32_t base = matrix_base(r);
    if (a.is_vector()) {
        for (uint32_t k = base; k < a.rows; ++k) f(k, 0);
        return;
    }
    for (uint32_t i = base; i < a.rows; ++i)
        for (uint32_t j = base; j < a.cols; ++j) f(i, j);
}

void prim_mat_read(Run& r) {
    MatrixView a = pop_matrix(r);
    for_each_from_base(r, a, [&](uint32_t i, uint32_t j) {
        std::string_view item = read_data_item(r, false);
        double v = 0;
        if (!parse_number(reinterpret_cast<const uint8_t*>(item.data()), static_cast<uint16_t>(item.size()), v))
            raise_error(err::data_not_numeric);
        a.set(i, j, v);
    });
}

void prim_mat_input(Run& r) {
    MatrixView a = pop_matrix(r);
    for_each_from_base(r, a, [&](uint32_t i, uint32_t j) { a.set(i, j, io::input_number(r)); });
}

// [a][w][d]: w = 0 the free format of STR$, else w characters with d
// decimals; elements separated by ",", a new line after each row. A vector
// prints as one row.
void prim_mat_print(Run& r) {
    int32_t d = pop_int(r);
    int32_t w = pop_int(r);
    MatrixView a = pop_matrix(r);
    auto width = static_cast<uint32_t>(w);
    if (width > static_cast<uint32_t>(kMaxFixedWidth)) raise_error(err::string_too_long);
    int decimals = d < 0 ? 0 : std::min(d, w);
    uint32_t base = matrix_base(r);
    char text[kMaxFixedWidth];
    auto print_row = [&](uint32_t first, uint32_t step, uint32_t count) {
        for (uint32_t k = base; k < count; ++k) {
            if (k > base) io::write_text(r, ",");
            double v = a.get(first + k * step);
            size_t n = width;
            if (width == 0)
                n = number_text(v, r.significant_digits, text);
            else
                fixed_number_text(v, w, decimals, text);
            io::write_chars(r, reinterpret_cast<const uint8_t*>(text), n);
        }
        io::write_newline(r);
    };
    if (a.is_vector()) {
        if (base < a.rows) print_row(0, 1, a.rows);
    } else if (base < a.cols) {
        for (uint32_t i = base; i < a.rows; ++i) print_row(i * a.cols, 1, a.cols);
    }
    io::text_io(r).screen.update_cursor();
}

}  // namespace

void register_matrix_primitives(PrimitiveTable& t) {
    // clang-format off
    t.set(tok::mat_one,          prim_mat_one);
    t.set(tok::mat_neg,          prim_mat_neg);
    t.set(tok::mat_abs,          prim_mat_abs);
    t.set(tok::mat_tri,          prim_mat_tri);
    t.set(tok::mat_norm,         prim_mat_norm);
    t.set(tok::mat_cpy,          prim_mat_copy<false>);
    t.set(tok::mat_xcpy,         prim_mat_copy<true>);
    t.set(tok::mat_add,          prim_mat_sum<false>);
    t.set(tok::mat_sub,          prim_mat_sum<true>);
    t.set(tok::mat_add_scalar,   prim_mat_add_scalar);
    t.set(tok::mat_mul_by,       prim_mat_mul_by);
    t.set(tok::mat_mul,          prim_mat_mul);
    t.set(tok::mat_mul_scalar2,  prim_mat_mul_scalar2);
    t.set(tok::mat_mul_scalar3,  prim_mat_mul_scalar3);
    t.set(tok::mat_trans,        prim_mat_trans);
    t.set(tok::mat_inv,          prim_mat_inv);
    t.set(tok::mat_det,          prim_mat_det<pop_leading_square, true>);
    t.set(tok::mat_det_part,     prim_mat_det<pop_square_block, true>);
    t.set(tok::mat_qdet,         prim_mat_det<pop_leading_square, false>);
    t.set(tok::mat_qdet_part,    prim_mat_det<pop_square_block, false>);
    t.set(tok::mat_rank,         prim_mat_rank<pop_leading_square>);
    t.set(tok::mat_rank_part,    prim_mat_rank<pop_square_block>);
    t.set(tok::mat_base,         prim_mat_base);
    t.set(tok::mat_read,         prim_mat_read);
    t.set(tok::mat_input,        prim_mat_input);
    t.set(tok::mat_print,        prim_mat_print);
    // clang-format on
}

}  // namespace lyn::runtime
