/*
 * Checks a 32-point cosine transform against its definition, evaluated directly in long double.
 * The table of cosines is verified first, and one later test then uses it to build an input. The
 * others cover the plain sum without scale factors, inputs with a known spectrum, and reading and
 * writing with gaps between the values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "platform/image/Dct32.hpp"

using namespace veradon;

TEST(Dct32, CosineTableMatchesTheDefinition) {
    const Dct32 dct;
    for (std::size_t k = 0; k < Dct32::kCount; ++k) {
        for (std::size_t n = 0; n < Dct32::kCount; ++n) {
            // The factor k · (2n + 1) is formed in integers, at most 31 · 63 = 1953, so only the
            // multiplication by pi and the cosine itself round.
            const long double exact =
                std::cos(std::numbers::pi_v<long double> * static_cast<long double>(k * (2 * n + 1)) / 64.0L);
            EXPECT_NEAR(dct.cosine(k, n), static_cast<double>(exact), 1e-15) << "k=" << k << " n=" << n;
        }
    }
}

TEST(Dct32, TransformIsTheUnnormalizedSum) {
    const Dct32 dct;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(0.0, 255.0);
    std::array<double, 32> input{};
    for (double& v : input) v = value(random);
    std::array<double, 32> output{};
    dct.transform(input.data(), 1, output.data(), 1);
    for (std::size_t k = 0; k < 32; ++k) {
        long double expected = 0;
        for (std::size_t n = 0; n < 32; ++n) {
            expected += input[n] * std::cos(std::numbers::pi_v<long double> * static_cast<long double>(k * (2 * n + 1)) / 64.0L);
        }
        // The tolerance is wider than for the table because 32 products of up to 255 are added,
        // and a fast method may add them in another order.
        EXPECT_NEAR(output[k], static_cast<double>(expected), 1e-9) << "k=" << k;
    }
}

TEST(Dct32, BasisVectorsAndConstants) {
    const Dct32 dct;
    // A constant gives only the zero frequency (32 × value); cos(3π(2n+1)/64) gives 16 at k = 3.
    std::array<double, 32> constant{};
    constant.fill(5.0);
    std::array<double, 32> basis{};
    for (std::size_t n = 0; n < 32; ++n) basis[n] = dct.cosine(3, n);
    std::array<double, 32> out{};
    dct.transform(constant.data(), 1, out.data(), 1);
    // No factor is applied to the zero frequency: the result is 32 · 5 = 160, not the mean 5.
    EXPECT_DOUBLE_EQ(out[0], 160.0);
    for (std::size_t k = 1; k < 32; ++k) EXPECT_NEAR(out[k], 0.0, 1e-12) << k;
    dct.transform(basis.data(), 1, out.data(), 1);
    for (std::size_t k = 0; k < 32; ++k) EXPECT_NEAR(out[k], k == 3 ? 16.0 : 0.0, 1e-12) << k;
}

TEST(Dct32, StridesAndShortOutputs) {
    const Dct32 dct;
    // Column 1 of a 32 × 2 array, written every third slot, first 4 coefficients only.
    std::array<double, 64> matrix{};
    std::array<double, 32> column{};
    for (std::size_t n = 0; n < 32; ++n) {
        // Column 0 holds a large value, so a transform that ignored the input stride would be far
        // off.
        matrix[2 * n] = 1000.0;
        matrix[2 * n + 1] = column[n] = static_cast<double>(n * n % 17);
    }
    std::array<double, 32> full{};
    dct.transform(column.data(), 1, full.data(), 1);
    std::array<double, 12> strided{};
    strided.fill(-1.0);
    // Reads every second value and writes 4 coefficients to slots 0, 3, 6 and 9.
    dct.transform(matrix.data() + 1, 2, strided.data(), 3, 4);
    // Exact equality is intended: neither the strides nor a shorter output may change a
    // coefficient even in its last bit.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(strided[3 * k], full[k]) << k;
    EXPECT_EQ(strided[1], -1.0);
    // Slot 11 lies after the last written slot 9, slot 1 in a gap; both must keep the filler.
    EXPECT_EQ(strided[11], -1.0);
}
