/*
 * Checks the texts the app shows for percentages, durations, file sizes, decimals and dates, along
 * with two small value helpers. Most tests are tables of input, locale and expected text, with the
 * locale passed in so that the machine's own does not matter. One test passes no locale and checks
 * how the formatters choose it from the language setting and ICU's default. Both of those are
 * shared by the whole process, so it restores the default and removes the setting at the end.
 */
#include <gtest/gtest.h>

#include <clocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <unicode/uloc.h>

#include "core/base/AppFormatters.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

namespace veradon {
namespace {

// German puts this character, not a plain space, between the number and the percent sign. The two
// look alike in a failure message but differ in their bytes.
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
    // The value is rounded to hundredths before it is split, so a carry reaches the minutes:
    // 59.999 becomes 60.00 and then 01:00.00, while 3599.994 stays at 59:59.99. Hours appear from
    // 3600 seconds on, without a leading zero. Values that are not finite have no clock text and
    // give dashes.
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
    // KB are shown without decimals, MB with up to one, larger units with up to two, and trailing
    // zeros are dropped. The unit is chosen after rounding: 999,499 bytes are 999 KB, but 999,500
    // would be 1000 KB and so become 1 MB. Halves go away from zero, unlike those of percent: 1.25
    // MB gives 1.3 and -1500 bytes give -2 KB. The smallest 64-bit value is included because its
    // positive counterpart does not fit the type.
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

// A decimal keeps the digits of its exact value whatever the locale's separator and the C locale.
TEST(AppFormatters, DecimalRoundsTheExactValueAndTakesTheLocalesSeparator) {
    // -0.25 is exact in binary and so a true half, which goes to the even neighbour, 0.2. 0.000999
    // keeps its one decimal as 0,0.
    const struct {
        double value;
        const char* locale;
        const char* expected;
    } cases[] = {
        {8.45, "en", "8.4"}, // 8.45 is not exact in binary: the value lies just below
        {8.46, "en", "8.5"},
        {2.5, "it", "2,5"},
        {0.000999, "de", "0,0"},
        {1234.5, "de", "1234,5"}, // no grouping
        {-0.25, "fr", "-0,2"},
    };
    // Under this C locale, printf and its relatives write a comma, which would show in the "en"
    // cases if the formatter relied on them. setlocale returns null where the locale is not
    // installed; the cases then run under the locale already in force and there is nothing to
    // undo.
    const char* numeric = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& c : cases) EXPECT_EQ(AppFormatters::decimal(c.value, 1, c.locale), c.expected) << c.value << " " << c.locale;
    if (numeric) std::setlocale(LC_NUMERIC, "C");
}

TEST(AppFormatters, DateTimeUsesMediumDateAndShortTimeOfTheLocale) {
    // The time zone is passed in as well, so the result does not depend on the machine. Rome is
    // one hour ahead of UTC in December, hence 16:04.
    const Date date = Date::fromSecondsSince1970(1797087845); // 2026-12-12 15:04:05 UTC
    EXPECT_EQ(AppFormatters::dateTime(date, "de_DE", "UTC"), "12.12.2026, 15:04");
    EXPECT_EQ(AppFormatters::dateTime(date, "en_GB", "UTC"), "12 Dec 2026, 15:04");
    EXPECT_EQ(AppFormatters::dateTime(date, "it_IT", "Europe/Rome"), "12 dic 2026, 16:04");
}

// Whether the text holds a digit other than 0-9 (Arabic-Indic, Extended Arabic-Indic).
bool hasOtherDigits(const std::string& text) {
    // Looks at pairs of UTF-8 bytes: U+0660 to U+0669 are d9 a0 to d9 a9, and U+06F0 to U+06F9 are
    // db b0 to db b9. The digit three, U+0663, is d9 a3. Writing the bound as i + 1 keeps an empty
    // text from wrapping the unsigned size around.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        // A plain char may be signed, and a byte such as d9 would then be negative and match none
        // of the constants.
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if ((lead == 0xd9 && next >= 0xa0 && next <= 0xa9) || (lead == 0xdb && next >= 0xb0 && next <= 0xb9)) return true;
    }
    return false;
}

// Numbers and dates follow the language chosen in the settings whatever the session's locale; with
// the system's language they follow the session. Their digits are Latin in every language, those
// of the counts on the same line.
TEST(AppFormatters, NumbersAndDatesFollowTheChosenLanguage) {
    // Kept as a string of its own because the default is replaced several times before it is
    // restored.
    const std::string previousDefault = uloc_getDefault();
    const Date date = Date::fromSecondsSince1970(1797087845); // 2026-12-12 15:04:05 UTC
    // The first two cases set a session that disagrees with the chosen language, so a formatter
    // that asked the wrong one would show the wrong separator. With "system" the same setting
    // gives both results, depending on the session.
    const struct {
        const char* chosen;
        const char* session; // ICU's default locale, which comes from the session's variables
        const char* size;
        const char* rate; // a measured value beside the size, as a bit rate
        const char* datePart;
    } cases[] = {
        {"english", "it_IT", "1.3 MB", "0.7", "Dec"},
        {"italian", "en_US_POSIX", "1,3 MB", "0,7", "dic"},
        {"system", "it_IT", "1,3 MB", "0,7", "dic"},
        {"system", "en_US", "1.3 MB", "0.7", "Dec"},
        {"german", "en_US", "1,3 MB", "0,7", "12.12.2026"},
    };
    for (const auto& c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(c.session, &status);
        ASSERT_TRUE(SharedAppContainer::userDefaults().set("settings.language.v1", c.chosen));
        const std::string where = std::string(c.chosen) + " under " + c.session;
        // No locale is passed here, and dateTime gets an empty one, which leaves the choice to the
        // setting.
        EXPECT_EQ(AppFormatters::fileSize(1'250'000), c.size) << where;
        EXPECT_EQ(AppFormatters::decimal(0.7, 1), c.rate) << where;
        EXPECT_NE(AppFormatters::dateTime(date, {}, "UTC").find(c.datePart), std::string::npos)
            << where << ": " << AppFormatters::dateTime(date, {}, "UTC");
    }

    // Arabic: one digit system per line, so no Arabic-Indic digits beside the counts' Latin ones.
    ASSERT_TRUE(SharedAppContainer::userDefaults().set("settings.language.v1", "arabic"));
    for (const std::string& text : {AppFormatters::fileSize(1'250'000), AppFormatters::fileSize(999),
                                    AppFormatters::percent(0.46), AppFormatters::decimal(0.7, 1),
                                    AppFormatters::dateTime(date, {}, "UTC")}) {
        EXPECT_FALSE(hasOtherDigits(text)) << text;
        // A text without any digits would pass the check above, so Latin ones must be present too.
        EXPECT_NE(text.find_first_of("0123456789"), std::string::npos) << text;
    }

    // Later tests in the same process would otherwise format in Arabic.
    SharedAppContainer::userDefaults().remove("settings.language.v1");
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(previousDefault.c_str(), &status);
}

TEST(AppFormatters, SharedHelpers) {
    struct Case {
        double value;
        double expected;
    };
    // NaN needs a rule of its own: every ordered comparison with it is false, so a plain clamp
    // would let it through. It becomes 0, while infinity becomes 1.
    const Case cases[] = {{-0.5, 0}, {0, 0}, {0.42, 0.42}, {1, 1}, {1.7, 1}, {std::nan(""), 0},
                          {std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases) EXPECT_EQ(clampedConfidence(c.value), c.expected) << c.value;

    // Works for strings as well as vectors, and a container that is not empty comes back with its
    // contents unchanged.
    EXPECT_EQ(nilIfEmpty(std::vector<int>{}), std::nullopt);
    EXPECT_EQ(nilIfEmpty(std::vector<int>{1, 2}), (std::vector<int>{1, 2}));
    EXPECT_EQ(nilIfEmpty(std::string()), std::nullopt);
}

} // namespace
} // namespace veradon
