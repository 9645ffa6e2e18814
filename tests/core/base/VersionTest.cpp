#include <gtest/gtest.h>

#include "core/base/Version.hpp"

namespace veradon {
namespace {

TEST(Version, TheApplicationVersionJoinsTheVersionAndTheBuildNumberThatArePresent) {
    struct Case {
        const char* version;
        const char* build;
        const char* text;
    };
    const Case cases[] = {
        {"2.4", "118", "2.4 118"},
        {"2.4", "", "2.4"},
        {"", "118", "118"},
        {"", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(appVersionString(c.version, c.build), c.text) << c.version << "|" << c.build;
    // The build's own text starts with the project version, whatever build number it carries.
    EXPECT_TRUE(appVersionString().starts_with(versionString()));
    EXPECT_FALSE(versionString().empty());
}

} // namespace
} // namespace veradon
