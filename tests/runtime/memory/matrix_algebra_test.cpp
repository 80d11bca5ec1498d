// Determinant, rank and inverse against exact results: small sizes by
// formula, larger ones by elimination, matrices that need the pivot search,
// singular and nearly singular ones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/memory/matrix_algebra.h"

using namespace lyn::runtime::memory;

namespace {

using Matrix = std::vector<double>;

// A matrix is a flat row-major vector, so n is recovered from the element count: 16 elements give
// 4. Every test matrix must therefore be square.
uint32_t size_of(const Matrix& a) { return static_cast<uint32_t>(std::lround(std::sqrt(a.size()))); }

// The matrix is taken by value, so determinant works on a private copy and the same Case can be
// evaluated a second time.
double det(Matrix a, bool pivot = true) { return determinant(a.data(), size_of(a), pivot); }
int32_t rank_of(Matrix a) { return rank(a.data(), size_of(a)); }

TEST(MatrixAlgebra, Determinants) {
    struct Case {
        Matrix a;
        // The two values differ where a zero turns up as pivot: without the search the expected
        // result is 0, not the true determinant.
        double with_pivot, without_pivot;
    };
    const Case cases[] = {
        {{-4.5}, -4.5, -4.5},
        {{3, 8, 4, 6}, -14, -14},
        {{2, 1, 0, 1, 3, 1, 0, 1, 4}, 18, 18},
        {{6, 1, 1, 4, -2, 5, 2, 8, 7}, -306, -306},
        // a zero in the corner: only the pivot search finds the value
        {{0, 2, 1, 3, 1, 0, 2, 4, 4, 1, 0, 1, 2, 3, 5, 1}, -179, 0},
        {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5}, 120, 120},
        // a row exchange in a permutation
        {{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, -1, 0},
        // two equal rows
        {{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 5}, 0, 0},
        {{1, 2, 0, 0, 0, 3, 1, 0, 4, 0, 0, 2, 1, 1, 0, 0, 1, 1, 3, 0, 2, 0, 1, 0, 1}, -6, -6},
        {{2, 1, 0, 0, 3, 1, 2, 1, 0, 0, 0, 1, 2, 1, 0, 0, 0, 1, 2, 1, 1, 0, 0, 1, 2}, -2, -2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(det(c.a, true), c.with_pivot, 1e-9) << "n = " << size_of(c.a);
        EXPECT_NEAR(det(c.a, false), c.without_pivot, 1e-9) << "n = " << size_of(c.a);
    }
}

TEST(MatrixAlgebra, Ranks) {
    struct Case {
        Matrix a;
        int32_t rank;
    };
    // Dependent rows lower the rank: in the 4x4 case with rank 3 the last row, 1 2 3 7, is the sum
    // of the first two.
    const Case cases[] = {
        {{0}, 1},
        {{0, 0, 0, 0}, 1},  // never below 1
        {{1, 2, 2, 4}, 1},
        {{1, 2, 3, 4}, 2},
        {{1, 2, 3, 2, 4, 6, 1, 1, 1}, 2},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {{0, 2, 1, 3, 1, 0, 2, 4, 4, 1, 0, 1, 1, 2, 3, 7}, 3},
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(rank_of(c.a), c.rank) << "n = " << size_of(c.a);
}

// a times its inverse, row by row.
Matrix product(const Matrix& a, const Matrix& b) {
    uint32_t n = size_of(a);
    // Starts at zero because the inner loop accumulates with +=.
    Matrix p(a.size(), 0.0);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t k = 0; k < n; ++k) p[i * n + j] += a[i * n + k] * b[k * n + j];
    return p;
}

bool inverse_of(const Matrix& a, Matrix& inverse) {
    uint32_t n = size_of(a);
    Matrix work = a;
    // One buffer serves two purposes: invert gets its first n bytes and its last n bytes as
    // separate flag arrays.
    std::vector<uint8_t> flags(2 * n);
    std::vector<uint32_t> steps(2 * n);
    // On failure inverse is left as it was, so callers must look at the result before reading it.
    if (!invert(work.data(), n, flags.data(), flags.data() + n, steps.data())) return false;
    inverse.assign(a.size(), 0.0);
    // The elements arrive through the callback with their row and column, using the steps that
    // invert recorded; steps must stay unchanged between the two calls.
    read_inverse(work.data(), n, steps.data(), [&](uint32_t i, uint32_t j, double v) { inverse[i * n + j] = v; });
    return true;
}

TEST(MatrixAlgebra, InversesGiveTheIdentity) {
    const Matrix cases[] = {
        {4, 7, 2, 6},
        {0, 1, 1, 0},
        {2, 1, 0, 1, 3, 1, 0, 1, 4},
        {0, 2, 1, 3, 1, 0, 2, 4, 4, 1, 0, 1, 2, 3, 5, 1},
        {0, 0, 1, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0, 4, 0, 0},  // needs a pivot in every row
        {1e-3, 2, 3, 4, 1e3, 6, 7, 8, 10},
    };
    for (const Matrix& a : cases) {
        Matrix inverse;
        // This has to be an ASSERT: after a failure inverse is still empty, and product would
        // index past its end.
        ASSERT_TRUE(inverse_of(a, inverse)) << "n = " << size_of(a);
        Matrix p = product(a, inverse);
        uint32_t n = size_of(a);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j)
                EXPECT_NEAR(p[i * n + j], i == j ? 1.0 : 0.0, 1e-12) << "n = " << n << " at " << i << "," << j;
    }
    Matrix inverse;
    // Exact values by hand: the determinant is 4*6 - 7*2 = 10, so the inverse is 6, -7, -2, 4
    // divided by 10. This also pins the row and column order.
    ASSERT_TRUE(inverse_of({4, 7, 2, 6}, inverse));
    EXPECT_NEAR(inverse[0], 0.6, 1e-15);
    EXPECT_NEAR(inverse[1], -0.7, 1e-15);
    EXPECT_NEAR(inverse[2], -0.2, 1e-15);
    EXPECT_NEAR(inverse[3], 0.4, 1e-15);
}

TEST(MatrixAlgebra, SingularMatricesHaveNoInverse) {
    Matrix inverse;
    EXPECT_FALSE(inverse_of({1, 2, 3, 1, 2, 3, 4, 5, 6}, inverse));  // two equal rows
    EXPECT_FALSE(inverse_of({1, 2, 2, 4}, inverse));
    EXPECT_FALSE(inverse_of({0, 0, 0, 0}, inverse));
    EXPECT_FALSE(inverse_of({1e-12, 0, 0, 1e-12}, inverse));  // below the pivot limit
}

}  // namespace
