#include <gtest/gtest.h>

#include "core/base/Localization.hpp"

using veradon::L10n;

TEST(L10nFill, FormatStrings) {
    struct Case {
        const char* format;
        std::string expected;
    };
    const Case cases[] = {
        {"Skipping video %@: %@", "Skipping video a.mp4: broken"},
        {"%d of %ld", "3 of 7"},
        {"%.1f%%", "2.5%"},
        {"%2$@ before %1$@", "broken before a.mp4"},
    };
    EXPECT_EQ(L10n::fill(cases[0].format, {std::string("a.mp4"), std::string("broken")}), cases[0].expected);
    EXPECT_EQ(L10n::fill(cases[1].format, {std::int64_t{3}, std::int64_t{7}}), cases[1].expected);
    EXPECT_EQ(L10n::fill(cases[2].format, {2.5}), cases[2].expected);
    EXPECT_EQ(L10n::fill(cases[3].format, {std::string("a.mp4"), std::string("broken")}), cases[3].expected);
}

TEST(L10nFill, MissingArgumentsLeaveNothingBehind) {
    EXPECT_EQ(L10n::fill("a %@ b", {}), "a  b");
    EXPECT_EQ(L10n::fill("50%", {}), "50%");
}
