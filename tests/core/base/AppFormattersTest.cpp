#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/base/AppFormatters.hpp"

namespace veradon {
namespace {

constexpr std::string_view kNoBreakSpace = "\u00a0";

TEST(AppFormatters, PercentIsAWholeLocalizedPercent) {
    struct Case {
        double fraction;
        const char* locale;
        std::string expected;
    };
    const Case cases[] = {
        {0.5, "en_US", "50%"},
        {0.456, "en_US", "46%"},
        {0.125, "en_US", "12%"}, // halves go to the even neighbour
        {1.0, "en_US", "100%"},
        {0.0, "en_US", "0%"},
        {0.456, "de_DE", "46" + std::string(kNoBreakSpace) + "%"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppFormatters::percent(c.fraction, c.locale), c.expected) << c.fraction;
}

TEST(AppFormatters, DurationIsAClockTextWithHundredths) {
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "00:00.00"},
        {59.999, "01:00.00"},
        {61.5, "01:01.50"},
        {3599.994, "59:59.99"},
        {3600, "1:00:00.00"},
        {36125.25, "10:02:05.25"},
        {std::numeric_limits<double>::infinity(), "--:--"},
        {-std::numeric_limits<double>::infinity(), "--:--"},
        {std::nan(""), "--:--"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppFormatters::duration(c.seconds), c.expected) << c.seconds;
}

TEST(AppFormatters, FileSizeFollowsTheDocumentedDecimalRule) {
    struct Case {
        std::int64_t bytes;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {0, "en_US", "Zero KB"},
        {1, "en_US", "1 byte"},
        {999, "en_US", "999 bytes"},
        {1000, "en_US", "1 KB"},
        {1499, "en_US", "1 KB"},
        {1500, "en_US", "2 KB"},
        {999'499, "en_US", "999 KB"},
        {999'500, "en_US", "1 MB"},
        {1'250'000, "en_US", "1.3 MB"},
        {2'000'000, "en_US", "2 MB"},
        {1'234'567'890, "en_US", "1.23 GB"},
        {1'500'000'000, "en_US", "1.5 GB"},
        {999'995'000'000, "en_US", "1 TB"},
        {std::numeric_limits<std::int64_t>::max(), "en_US", "9.22 EB"},
        {std::numeric_limits<std::int64_t>::min(), "en_US", "-9.22 EB"},
        {-1500, "en_US", "-2 KB"},
        {1'250'000, "de_DE", "1,3 MB"},
        {1'234'567'890, "de_DE", "1,23 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppFormatters::fileSize(c.bytes, c.locale), c.expected) << c.bytes;
}

TEST(AppFormatters, DateTimeUsesMediumDateAndShortTimeOfTheLocale) {
    const Date date = Date::fromSecondsSince1970(1797087845); // 2026-12-12 15:04:05 UTC
    EXPECT_EQ(AppFormatters::dateTime(date, "de_DE", "UTC"), "12.12.2026, 15:04");
    EXPECT_EQ(AppFormatters::dateTime(date, "en_GB", "UTC"), "12 Dec 2026, 15:04");
    EXPECT_EQ(AppFormatters::dateTime(date, "it_IT", "Europe/Rome"), "12 dic 2026, 16:04");
}

TEST(AppFormatters, SharedHelpers) {
    struct Case {
        double value;
        double expected;
    };
    const Case cases[] = {{-0.5, 0}, {0, 0}, {0.42, 0.42}, {1, 1}, {1.7, 1}, {std::nan(""), 0},
                          {std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases) EXPECT_EQ(clampedConfidence(c.value), c.expected) << c.value;

    EXPECT_EQ(nilIfEmpty(std::vector<int>{}), std::nullopt);
    EXPECT_EQ(nilIfEmpty(std::vector<int>{1, 2}), (std::vector<int>{1, 2}));
    EXPECT_EQ(nilIfEmpty(std::string()), std::nullopt);
}

} // namespace
} // namespace veradon
