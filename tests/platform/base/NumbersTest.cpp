/*
 * Checks number formatting and parsing that must not depend on the locale, and integer arithmetic
 * that stops at the 64-bit limits instead of overflowing. Text written for a double must parse
 * back to the same double, while the parsers refuse anything but a complete number.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "platform/base/Numbers.hpp"

namespace numbers = veradon::numbers;

TEST(Numbers, ShortestDecimalKeepsRoundTripAndWholeSuffix) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole values keep a ".0", and 1e21 is written out in full without an exponent.
    const Case cases[] = {
        {1700000000.0, "1700000000.0"}, {0.0, "0.0"}, {0.5, "0.5"}, {-2.0, "-2.0"},
        {1700000000.123456, "1700000000.123456"}, {0.1, "0.1"}, {1e21, "1000000000000000000000.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbers::shortestDecimal(c.value), c.text);
        EXPECT_EQ(*numbers::parseDouble(numbers::shortestDecimal(c.value)), c.value);
    }
}

TEST(Numbers, TextDoesNotFollowTheCLocale) {
    // German writes a decimal comma, which would show in the texts below. The call returns null
    // and changes nothing where that locale is not installed, so only a successful switch is
    // undone.
    const char* previous = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(numbers::fixedDecimal(30.5, 3), "30.500");
    EXPECT_EQ(numbers::shortestDecimal(2.5), "2.5");
    if (previous) std::setlocale(LC_ALL, "C");
}

TEST(Numbers, RoundingAndSaturation) {
    // Halves go away from zero: 2.5 gives 3, where rounding to even would give 2.
    EXPECT_EQ(numbers::roundedInt64(2.5), 3);
    EXPECT_EQ(numbers::roundedInt64(-2.5), -3);
    EXPECT_EQ(numbers::roundedInt64(std::nan("")), 0);
    EXPECT_EQ(numbers::roundedInt64(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(numbers::roundedInt64(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(numbers::truncatedInt64(-2.9), -2);
    EXPECT_EQ(numbers::saturatingAdd(std::numeric_limits<std::int64_t>::max(), 1),
              std::numeric_limits<std::int64_t>::max());
    // The product is 2 to the power 80, far over the signed limit of 2 to the power 63 less one.
    EXPECT_EQ(numbers::saturatingMultiply(std::int64_t{1} << 40, std::int64_t{1} << 40),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(numbers::saturatingMultiply(-(std::int64_t{1} << 40), std::int64_t{1} << 40),
              std::numeric_limits<std::int64_t>::min());
}

TEST(Numbers, StrictParsers) {
    EXPECT_EQ(numbers::parseUInt64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    // One more than the largest unsigned 64-bit value, so it must fail rather than wrap to 0.
    EXPECT_FALSE(numbers::parseUInt64("18446744073709551616"));
    // Leading spaces and trailing characters are refused, unlike in the C functions strtoll and
    // strtod.
    EXPECT_FALSE(numbers::parseInt64(" 1"));
    EXPECT_FALSE(numbers::parseInt64(""));
    EXPECT_FALSE(numbers::parseDouble("1.5x"));
}
