// Determinant, rank and inverse of square matrices held row by row in plain
// blocks of doubles (scratch copies: the algorithms overwrite them), with the
// numeric core's double arithmetic.
#pragma once
#include <cstdint>

#include "numeric/real_arithmetic.h"

namespace lyn::runtime::memory {

namespace real = numeric::real;

// Elimination treats values below 2^-31 as zero: no pivot, and stored as 0.
inline bool negligible(double x) { return real::exponent_field(x) <= 0x3DF; }

// Eliminates below the diagonal column by column; with pivot_search the
// largest remaining element is brought to the pivot by one row and one column
// exchange. Returns the sign of the exchanges, +1 or -1.
int eliminate(double* a, uint32_t n, bool pivot_search);

// n = 1 to 3 by formula, larger n by elimination (a is then overwritten).
double determinant(double* a, uint32_t n, bool pivot_search);

// At least 1: 1 x 1 counts 1, 2 x 2 by its determinant, larger by elimination.
int32_t rank(double* a, uint32_t n);

// Gauss-Jordan exchange with complete pivoting. row_used and col_used hold n
// flags each; steps receives n (row, column) pivot pairs. False when no usable
// pivot is left. The inverse is then read with inverse_element.
bool invert(double* a, uint32_t n, uint8_t* row_used, uint8_t* col_used, uint32_t* steps);

// Visits every element (i, j) of the inverse once: store(i, j, value).
template <class Store>
void read_inverse(const double* a, uint32_t n, const uint32_t* steps, Store store) {
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t m = 0; m < n; ++m) {
            // Pivot k exchanged row p_k with column q_k: the row of the result
            // is q_k, and the column of pivot m's row p_m.
            store(steps[2 * k + 1], steps[2 * m], a[steps[2 * k] * n + steps[2 * m + 1]]);
        }
    }
}

}  // namespace lyn::runtime::memory
