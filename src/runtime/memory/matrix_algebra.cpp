// Determinant, rank and inverse: elimination and Gauss-Jordan exchange in the
// numeric core's truncating double arithmetic.
#include "runtime/memory/matrix_algebra.h"

#include <cmath>
#include <utility>

namespace lyn::runtime::memory {

namespace real = numeric::real;

namespace {

using real::add;
using real::multiply;
using real::subtract;

// Whatever the numeric core counts as zero compares as exactly 0.0 here, so such an element never
// beats a real one in a pivot search.
double magnitude(double x) { return real::is_zero(x) ? 0.0 : std::fabs(x); }

double determinant_2(const double* a) { return subtract(multiply(a[0], a[3]), multiply(a[1], a[2])); }

// The rule of Sarrus: the three diagonals minus the three antidiagonals.
double determinant_3(const double* a) {
    auto m = [a](int i, int j) { return a[3 * i + j]; };
    double plus = add(add(multiply(multiply(m(0, 0), m(1, 1)), m(2, 2)), multiply(multiply(m(0, 1), m(1, 2)), m(2, 0))),
                      multiply(multiply(m(0, 2), m(1, 0)), m(2, 1)));
    double minus =
        add(add(multiply(multiply(m(0, 2), m(1, 1)), m(2, 0)), multiply(multiply(m(0, 0), m(1, 2)), m(2, 1))),
            multiply(multiply(m(0, 1), m(1, 0)), m(2, 2)));
    return subtract(plus, minus);
}

}  // namespace

// Turns a into an upper triangle in place. The diagonal then holds the pivots, which determinant()
// multiplies and rank() counts, so neither looks at the elements above it.
int eliminate(double* a, uint32_t n, bool pivot_search) {
    auto at = [a, n](uint32_t i, uint32_t j) -> double& { return a[size_t{i} * n + j]; };
    int sign = 1;
    for (uint32_t k = 0; k < n; ++k) {
        if (pivot_search) {
            uint32_t pi = k, pj = k;
            double best = magnitude(at(k, k));
            // The strict comparison keeps the first of several equal elements, so a tie with (k,
            // k) causes no exchange.
            for (uint32_t i = k; i < n; ++i)
                for (uint32_t j = k; j < n; ++j)
                    if (magnitude(at(i, j)) > best) best = magnitude(at(i, j)), pi = i, pj = j;
            if (pi != k) {
                for (uint32_t j = 0; j < n; ++j) std::swap(at(pi, j), at(k, j));
                sign = -sign;
            }
            if (pj != k) {
                // The column exchange runs over all rows, those above k included, because finished
                // rows must follow the new column order too. A row and a column exchange in the
                // same step flip the sign twice and leave it as it was.
                for (uint32_t i = 0; i < n; ++i) std::swap(at(i, pj), at(i, k));
                sign = -sign;
            }
        }
        double pivot = at(k, k);
        if (negligible(pivot)) continue;
        for (uint32_t i = k + 1; i < n; ++i) {
            double factor = real::divide(at(i, k), pivot);
            // The cleared element is stored as 0 instead of being computed, so truncation leaves
            // no residue below the pivot. The factor has to be read first.
            at(i, k) = 0.0;
            for (uint32_t j = k + 1; j < n; ++j) {
                double v = subtract(at(i, j), multiply(factor, at(k, j)));
                // Rows that cancel in theory can leave a tiny remainder in truncating arithmetic.
                // Storing 0 keeps rank() from counting it as a pivot.
                at(i, j) = negligible(v) ? 0.0 : v;
            }
        }
    }
    return sign;
}

double determinant(double* a, uint32_t n, bool pivot_search) {
    if (n == 1) return a[0];
    if (n == 2) return determinant_2(a);
    if (n == 3) return determinant_3(a);
    int sign = eliminate(a, n, pivot_search);
    double d = 1.0;
    for (uint32_t k = 0; k < n; ++k) d = multiply(d, a[size_t{k} * n + k]);
    return sign < 0 ? real::negate(d) : d;
}

int32_t rank(double* a, uint32_t n) {
    if (n == 1) return 1;
    if (n == 2) return real::is_zero(determinant_2(a)) ? 1 : 2;
    // The complete search moves any usable element onto the diagonal, so a zero there is not
    // hiding a larger element elsewhere in the remaining block.
    eliminate(a, n, true);
    int32_t count = 0;
    for (uint32_t k = 0; k < n; ++k)
        if (!real::is_zero(a[size_t{k} * n + k])) ++count;
    return count < 1 ? 1 : count;
}

// Works without a second matrix and without moving rows, so the result stays scrambled until
// read_inverse places it. For rows (0, 2) and (4, 0) the pivots are 4 at (1, 0), then 2 at (0, 1).
// The block ends as (0, 0.5) and (0.25, 0), and steps as 1, 0, 0, 1, which read_inverse turns into
// (0, 0.25) and (0.5, 0).
bool invert(double* a, uint32_t n, uint8_t* row_used, uint8_t* col_used, uint32_t* steps) {
    auto at = [a, n](uint32_t i, uint32_t j) -> double& { return a[size_t{i} * n + j]; };
    for (uint32_t i = 0; i < n; ++i) row_used[i] = col_used[i] = 0;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t p = n, q = n;
        // Starting below 0 lets a remainder of zeros still yield a position, which the negligible
        // test then refuses.
        double best = -1.0;
        for (uint32_t i = 0; i < n; ++i) {
            if (row_used[i]) continue;
            for (uint32_t j = 0; j < n; ++j)
                if (!col_used[j] && magnitude(at(i, j)) > best) best = magnitude(at(i, j)), p = i, q = j;
        }
        // On this exit a is already changed by the k earlier steps, and steps holds only their
        // pairs.
        if (p == n || negligible(at(p, q))) return false;
        row_used[p] = col_used[q] = 1;
        steps[2 * k] = p;
        steps[2 * k + 1] = q;
        // The exchange step: row p and column q swap the roles of the
        // unknowns and the right-hand sides.
        double pivot = at(p, q);
        // Row p is scaled first because the other rows subtract multiples of the scaled row.
        // Column q is left out since its old values are still needed as factors.
        for (uint32_t j = 0; j < n; ++j)
            if (j != q) at(p, j) = real::divide(at(p, j), pivot);
        for (uint32_t i = 0; i < n; ++i) {
            if (i == p) continue;
            double factor = at(i, q);
            if (real::is_zero(factor)) continue;
            for (uint32_t j = 0; j < n; ++j)
                if (j != q) at(i, j) = subtract(at(i, j), multiply(factor, at(p, j)));
            at(i, q) = real::negate(real::divide(factor, pivot));
        }
        at(p, q) = real::divide(1.0, pivot);
    }
    return true;
}

}  // namespace lyn::runtime::memory
