/*
 * Checks that L10n::fill places arguments in order or by their number, and what remains when there
 * are none.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/base/Localization.hpp"

using veradon::L10n;

TEST(L10nFill, FormatStrings) {
    struct Case {
        const char* format;
        std::vector<L10n::Argument> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"Skipping video %@: %@", {std::string("a.mp4"), std::string("broken")}, "Skipping video a.mp4: broken"},
        {"%d of %ld", {std::int64_t{3}, std::int64_t{7}}, "3 of 7"},
        {"%.1f%%", {2.5}, "2.5%"},
        {"%2$@ before %1$@", {std::string("a.mp4"), std::string("broken")}, "broken before a.mp4"},
    };
    for (const auto& c : cases) EXPECT_EQ(L10n::fill(c.format, c.arguments), c.expected) << c.format;
}

TEST(L10nFill, MissingArgumentsLeaveNothingBehind) {
    // The placeholder vanishes but the spaces on both sides stay, hence two in a row. A lone
    // percent sign at the end is kept.
    EXPECT_EQ(L10n::fill("a %@ b", {}), "a  b");
    EXPECT_EQ(L10n::fill("50%", {}), "50%");
}
