/*
 * Checks the texts the About panel derives from an information dictionary, and how a language
 * setting combines with the system locale to choose a locale and a window direction. Every input
 * is a literal in the test, either Json given to the content object or strings given to static
 * functions. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantMap>

#include "app/presenters/shell/AboutPanelContent.hpp"
#include "app/presenters/common/SceneLayout.hpp"

namespace veradon {
namespace {

// An entry counts only if it is a non-empty string: the number 5 gives "Veradon", not "5". Each
// value falls back on its own, so "entries of another type", which has no short version at all,
// still expects "1.0".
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
        AboutPanelContent content(c.info);
        EXPECT_EQ(content.displayName(), c.displayName);
        EXPECT_EQ(content.applicationVersion(), c.applicationVersion);
        EXPECT_EQ(content.version(), c.version);
    }
}

// The credits link nowhere unless the build names the project's web address.
TEST(AboutPanelContentTest, TheCreditsLinkOnlyToTheWebAddressTheBuildNames) {
    using Line = AboutPanelContent::Line;
    const std::string privacy = "Scans selected folders locally. Metadata, hashes, thumbnails, and proof frames stay on "
                                "this computer.";
    // Gives seven lines without an address and eight with one, the address sitting right after
    // "Orvanta". Comparing whole lists also fixes the order and the blank lines.
    const auto withAddress = [&](std::optional<Line> address) {
        std::vector<Line> lines{{"", {}}, {"Same content, different files.", {}}, {"", {}}, {"Orvanta", {}}};
        if (address) lines.push_back(*address);
        lines.insert(lines.end(), {{"Developed by the Veradon team", {}}, {"", {}}, {privacy, {}}});
        return lines;
    };
    EXPECT_EQ(AboutPanelContent::credits(""), withAddress(std::nullopt));
    // The shown text loses the scheme and a trailing slash, while the link keeps the address
    // whole.
    EXPECT_EQ(AboutPanelContent::credits("https://example.org/"), withAddress(Line{"example.org", "https://example.org/"}));
    EXPECT_EQ(AboutPanelContent::credits("https://example.org/veradon/docs"),
              withAddress(Line{"example.org/veradon/docs", "https://example.org/veradon/docs"}));

    // The panel's lines come from the information dictionary: none of a build without an address links.
    const auto linksOf = [](const AboutPanelContent& content) {
        QStringList links;
        for (const auto& line : content.creditLines()) links.append(line.toMap().value("link").toString());
        // A line without a link yields an empty string here, so these must go before an empty list
        // can mean that nothing links.
        links.removeAll(QString());
        return links;
    };
    EXPECT_TRUE(linksOf(AboutPanelContent(Json{{"CFBundleDisplayName", "Veradon"}})).isEmpty());
    EXPECT_EQ(linksOf(AboutPanelContent(Json{{"VeradonWebsiteURL", "https://example.org/"}})),
              QStringList{"https://example.org/"});
}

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
    // A named language beats the system: "english" on ar_EG stays left to right. "system" and an
    // unknown name such as "klingon" both take the system's direction and return its locale
    // unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " on " + c.system);
        EXPECT_EQ(SceneLayout::isRightToLeft(c.language, c.system), c.rightToLeft);
        EXPECT_EQ(SceneLayout::selectedLocale(c.language, c.system), c.locale);
    }
}

} // namespace
} // namespace veradon
