/*
 * Checks the conversions between seconds since 1970, seconds since 2001 and ISO 8601 text. A date
 * holds fractional seconds, but its written text is cut down to whole ones, so the text cases and
 * the round trips treat fractions differently. Values too large for an integer, or not numbers at
 * all, must still give a definite text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/base/Date.hpp"

using veradon::Date;

TEST(Date, ConvertsBetweenReferenceDates) {
    EXPECT_EQ(Date::fromSecondsSince1970(978307200.0).secondsSince2001(), 0.0);
    // 123.25 is exact in binary, so adding and removing the 978307200 second offset loses nothing
    // and plain equality holds.
    const Date d(123.25);
    EXPECT_EQ(Date::fromSecondsSince1970(d.secondsSince1970()), d);
}

TEST(Date, WritesIso8601WithFlooredWholeSeconds) {
    struct Case {
        double since1970;
        const char* text;
    };
    // Flooring differs from truncation before 1970: -0.5 becomes -1, the last second of 1969,
    // where truncation would give 0 and so 1970.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {978307200.0, "2001-01-01T00:00:00Z"},
        {1700000000.9, "2023-11-14T22:13:20Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {951782400.0, "2000-02-29T00:00:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Date::fromSecondsSince1970(c.since1970).iso8601(), c.text) << c.since1970;
    }
}

TEST(Date, HugeAndNonFiniteDatesAreClampedBeforeTheyBecomeIntegers) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The constructor counts from 2001, so the offset is taken off first. 1e15 seconds leave 6400
    // after the last whole day, hence 01:46:40.
    const auto text = [](double since1970) { return Date(since1970 - Date::kReferenceOffsetFrom1970).iso8601(); };
    const std::string latest = text(1e15);
    const std::string earliest = text(-1e15);
    EXPECT_EQ(latest, "31690708-07-05T01:46:40Z");
    EXPECT_TRUE(earliest.starts_with("-31686769-")) << earliest;
    const struct {
        double since1970;
        std::string text;
    } cases[] = {
        {1e300, latest}, {kInfinity, latest}, {-1e300, earliest}, {-kInfinity, earliest},
        {std::numeric_limits<double>::quiet_NaN(), "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.since1970), c.text) << c.since1970;
}

TEST(Date, ReadsIso8601) {
    EXPECT_EQ(Date::fromIso8601("2023-11-14T22:13:20Z")->secondsSince1970(), 1700000000.0);
    EXPECT_EQ(Date::fromIso8601("2023-11-14T23:13:20+01:00")->secondsSince1970(), 1700000000.0);
    EXPECT_DOUBLE_EQ(Date::fromIso8601("2023-11-14T22:13:20.250Z")->secondsSince1970(), 1700000000.25);
    // Refused in turn: no text, no time, no zone, a thirteenth month, and a character after the
    // end.
    for (const char* bad : {"", "2023-11-14", "2023-11-14T22:13:20", "2023-13-01T00:00:00Z", "2023-11-14T22:13:20Zx"}) {
        EXPECT_FALSE(Date::fromIso8601(bad).has_value()) << bad;
    }
}

TEST(Date, Iso8601RoundTripsWholeSeconds) {
    // Only whole seconds can come back, since writing drops the fraction.
    for (double s : {0.0, 1.0, 86399.0, 1e9, -1e9, 4102444800.0}) {
        const Date d = Date::fromSecondsSince1970(s);
        EXPECT_EQ(Date::fromIso8601(d.iso8601()), d) << s;
    }
}
