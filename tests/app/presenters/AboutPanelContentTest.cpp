/*
 * Checks the texts of the about panel and the choice of window direction and locale. The panel
 * content is built from a bundle info dictionary, with a fallback for each entry it cannot use,
 * while the credits are a fixed list whose positions matter. The layout cases pair an app language
 * with a system locale and expect a direction and a locale name from the same two inputs.
 */
#include <gtest/gtest.h>

#include "app/presenters/AboutPanelContent.hpp"
#include "app/presenters/SceneLayout.hpp"

namespace veradon {
namespace {

TEST(AboutPanelContentTest, MissingOrEmptyEntriesFallBack) {
    const struct {
        const char* name;
        Json info;
        std::string displayName, applicationVersion, version;
    } cases[] = {
        {"no dictionary", Json(), "Veradon", "1.0", "1"},
        {"empty entries", Json{{"CFBundleDisplayName", ""}, {"CFBundleShortVersionString", ""}}, "Veradon", "1.0", "1"},
        {"entries of another type", Json{{"CFBundleDisplayName", 5}, {"CFBundleVersion", true}}, "Veradon", "1.0", "1"},
        {"full", Json{{"CFBundleDisplayName", "Veradon Beta"}, {"CFBundleShortVersionString", "0.1.0"}, {"CFBundleVersion", "42"}},
         "Veradon Beta", "0.1.0", "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An entry counts only when it is a string with text: the number 5 and the value true fall
        // back just as a missing entry does.
        AboutPanelContent content(c.info);
        EXPECT_EQ(content.displayName(), c.displayName);
        EXPECT_EQ(content.applicationVersion(), c.applicationVersion);
        EXPECT_EQ(content.version(), c.version);
    }
}

TEST(AboutPanelContentTest, TheCreditsHaveTheirLinesInOrderWithOneLink) {
    const auto lines = AboutPanelContent::credits();
    ASSERT_EQ(lines.size(), 8U);
    EXPECT_EQ(lines[1].text, "Same content, different files.");
    EXPECT_EQ(lines[3].text, AboutPanelContent::kCompanyName);
    EXPECT_EQ(lines[4].link, std::optional<std::string>(std::string(AboutPanelContent::kWebsiteURL)));
    EXPECT_EQ(lines[7].text, "Scans selected folders locally. Metadata, hashes, thumbnails, and proof frames stay on this Mac.");
    int links = 0;
    for (const auto& line : lines) links += line.link.has_value();
    EXPECT_EQ(links, 1);
    // The blank lines are entries of their own, so removing one would shift the positions checked
    // above.
    for (std::size_t empty : {0U, 2U, 6U}) EXPECT_EQ(lines[empty].text, "") << empty;
}

// A named language decides alone: English stays left to right on an Arabic system. "system" and a
// name that is not known, such as "klingon", both follow the system locale and pass its name
// through unchanged, so he_IL mirrors and fr_FR does not.
TEST(SceneLayoutTest, ArabicAndRightToLeftSystemLanguagesMirrorTheWindows) {
    const struct {
        const char* language;
        const char* system;
        bool rightToLeft;
        const char* locale;
    } cases[] = {
        {"arabic", "en_US", true, "ar"},
        {"english", "ar_EG", false, "en"},
        {"portugueseBrazil", "he_IL", false, "pt-BR"},
        {"system", "ar_EG", true, "ar_EG"},
        {"system", "he_IL", true, "he_IL"},
        {"system", "de_DE", false, "de_DE"},
        {"system", "C", false, "C"},
        {"klingon", "he_IL", true, "he_IL"},
        {"klingon", "fr_FR", false, "fr_FR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " on " + c.system);
        EXPECT_EQ(SceneLayout::isRightToLeft(c.language, c.system), c.rightToLeft);
        EXPECT_EQ(SceneLayout::selectedLocale(c.language, c.system), c.locale);
    }
}

} // namespace
} // namespace veradon
