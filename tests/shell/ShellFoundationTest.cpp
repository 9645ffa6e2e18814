/*
 * Checks the QML shell from outside: icon names must resolve to bundled files, icons must come out
 * in the asked size and colour, and texts must follow the language setting but not the C library's
 * locale. The view tests load a QML file through QmlHarness with its initial properties, look
 * items up by name, then read or click them. The GUI application, the user defaults, the language
 * watcher and the C locale are shared by the whole process, so the tests that change the language
 * or the locale put it back at their end. Where a change may reach a view late, the test polls
 * with waitUntil instead of reading at once.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <QFile>
#include <QSignalSpy>

#include "app/cleanup/CleanupSort.hpp"
#include "app/presenters/results/CleanupBarContent.hpp"
#include "app/presenters/common/LanguageWatcher.hpp"
#include "app/presenters/mainwindow/MainWindowCommands.hpp"
#include "app/presenters/settings/SettingsNotice.hpp"
#include "core/base/Localization.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "shell/QmlHarness.hpp"
#include "shell/ViewTest.hpp"
#include "shell/images/SymbolImageProvider.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Returns an empty string when the file cannot be opened, so an unreadable source adds no names
// instead of stopping the walk.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every symbol name the views can draw: the literal names in the QML sources (`name: "..."` of a
// SymbolIcon, `systemImage: "..."`) and the names the presenters hand to the views.
std::set<std::string> symbolNamesInUse() {
    std::set<std::string> names;
    // Matches only a literal that directly follows the colon. A conditional such as symbol: on ?
    // "a" : "b" is not found, so names chosen by an expression must be added by hand below. The
    // word boundary keeps a longer lower-case property that merely ends in "name" from matching.
    // The backslash before the last quote stops the parenthesis and quote from ending the raw
    // string early.
    const std::regex literal(R"((?:\bname|systemImage|symbol)\s*:\s*"([a-z0-9.]+)\")");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VERADON_SHELL_SOURCE_DIR) / "qml")) {
        if (!entry.is_regular_file()) continue;
        const std::string text = readText(entry.path());
        // The iterator refers to the text and to the regex without copying them, so both must be
        // named objects that outlive the loop. Capture 1 is the name without its quotes.
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) names.insert((*it)[1]);
    }
    for (const auto sort : cleanup_sort::allCases) names.insert(std::string(cleanup_sort::systemImage(sort)));
    // The fields are set to non-empty values so that the bar has a reason to show its badges. A
    // badge that depends on another field of the plan needs that field set here too, or its icon
    // goes unchecked.
    CleanupPlan everyBadge;
    everyBadge.groupsWithoutRemainingCopies = {"g"};
    everyBadge.taggedAssetCount = everyBadge.bundleAssetCount = everyBadge.protectedSkippedCount = 1;
    for (const auto& badge : CleanupBarContent::make(everyBadge, false).badges) names.insert(badge.systemImage);
    // The kinds are listed by hand, so a new kind has to be added here for its icon to be covered.
    for (const auto kind : {SettingsNotice::Kind::success, SettingsNotice::Kind::failure}) {
        names.insert(SettingsNotice::make("", "", kind).systemImage());
    }
    // The role buttons of the folder roles list draw a check mark while a role is on.
    names.insert("checkmark.circle.fill");
    // Names inserted by hand are not tied to the code that draws them, so a change of icon there
    // must be repeated here. Repeated names do no harm in a set.
    names.insert("rectangle.on.rectangle");
    return names;
}

TEST(ShellFoundationTest, EverySymbolNameTheViewsUseHasABundledIcon) {
    test::guiApplication();
    const auto names = symbolNamesInUse();
    ASSERT_TRUE(names.contains("wand.and.stars")); // the walk reads the QML sources
    for (const auto& name : names) {
        // An expectation rather than an assertion, so one run reports all the missing icons
        // instead of stopping at the first.
        EXPECT_TRUE(QFile::exists(SymbolImageProvider::resourcePath(QString::fromStdString(name))))
            << "no bundled icon for the symbol \"" << name << "\"";
    }
}

TEST(ShellFoundationTest, ASymbolIsDrawnAtTheAskedSizeInItsColourAndAnUnknownNameDrawsNothing) {
    test::guiApplication();
    SymbolImageProvider provider;
    QSize size;
    // The id joins the symbol name and the colour as hex digits without a hash sign: ff0000 is red
    // 255, green 0, blue 0.
    const QImage trash = provider.requestImage(QStringLiteral("lock.fill/ff0000"), &size, QSize(48, 48));
    ASSERT_EQ(trash.size(), QSize(48, 48));
    int red = 0;
    int other = 0;
    for (int y = 0; y < trash.height(); ++y) {
        for (int x = 0; x < trash.width(); ++x) {
            const QColor pixel = trash.pixelColor(x, y);
            // Skips the transparent background and the soft edges of the shape. A clear pixel
            // reads as red 0 and would otherwise be counted under other.
            if (pixel.alpha() < 200) continue;
            (pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60 ? red : other) += 1;
        }
    }
    // More than 200 of the 48 x 48 = 2304 pixels must be red. Without this bound a blank image
    // would pass, because it has no pixel of another colour either.
    EXPECT_GT(red, 200);
    EXPECT_EQ(other, 0);

    // An unknown name still yields an image of the asked size, but a transparent one, as the
    // sample at its centre shows.
    const QImage unknown = provider.requestImage(QStringLiteral("no.such.symbol/ff0000"), &size, QSize(16, 16));
    EXPECT_EQ(unknown.size(), QSize(16, 16));
    EXPECT_EQ(unknown.pixelColor(8, 8).alpha(), 0);
}

// A label bound through the L10n singleton changes with the language setting, without a restart.
TEST(ShellFoundationTest, TheL10nSingletonRetranslatesBindingsWhenTheLanguageChanges) {
    test::guiApplication();
    DefaultsSuite& defaults = SharedAppContainer::userDefaults();
    // Starts from no stored language, whatever an earlier test left behind; the check that follows
    // makes the watcher take this in before the label is created.
    defaults.remove("settings.language.v1");
    LanguageWatcher::shared().check();
    QQmlEngine engine;
    shell::prepareEngine(engine);
    QQmlComponent component(&engine);
    // Each call is passed L10n.revision because a QML binding runs again only when a property it
    // has read changes. A function call alone would leave the label in its first language.
    component.setData("import QtQuick\nimport veradon\nText { text: L10n.tr(\"English\", L10n.revision) + \" \" + "
                      "L10n.format(\"%d videos\", [3], L10n.revision) + \" \" + "
                      "L10n.plural(\"%d folder\", \"%d folders\", 1, [], L10n.revision) + \" \" + "
                      "L10n.plural(\"%d of %@ folder\", \"%d of %@ folders\", 2, [2, \"x\"], L10n.revision) }",
                      QUrl());
    // The caller owns the object that create() returns. It is declared after the engine and so is
    // destroyed before it.
    std::unique_ptr<QObject> label(component.create());
    ASSERT_TRUE(label) << component.errorString().toStdString();
    // The count 1 picks the singular and, with an empty argument list, fills %d itself; the count
    // 2 picks the plural, and the list [2, "x"] fills %d and %@ in turn.
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("English 3 videos 1 folder 2 of x folders"));

    // The spy has to exist before the setting changes, or it could miss the signal.
    QSignalSpy revisions(&LanguageWatcher::shared(), &LanguageWatcher::revisionChanged);
    defaults.set("settings.language.v1", "italian");
    // No explicit check() here: the watcher must notice the changed setting by itself while the
    // test waits.
    ASSERT_TRUE(test::waitUntil([&] { return revisions.count() > 0; }));
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Inglese 3 videos 1 folder 2 of x folders"));

    EXPECT_FALSE(LanguageWatcher::shared().isRightToLeft());

    // Arabic mirrors the layout.
    defaults.set("settings.language.v1", "arabic");
    // Here check() is called directly, so the new direction can be read on the next line without
    // waiting.
    LanguageWatcher::shared().check();
    EXPECT_TRUE(LanguageWatcher::shared().isRightToLeft());
    test::QmlHarness harness(QStringLiteral("ResultsCleanupView.qml"), {{"viewModel", QVariant()}}, QSize(900, 600));
    ASSERT_TRUE(harness.isValid());
    // LayoutMirroring is an attached property, so its name can only be resolved with the QML
    // context of the item.
    EXPECT_TRUE(QQmlProperty::read(harness.root(), QStringLiteral("LayoutMirroring.enabled"), qmlContext(harness.root())).toBool());

    // Restores the shared setting for later tests and also shows that the existing label finds its
    // way back to English.
    defaults.remove("settings.language.v1");
    LanguageWatcher::shared().check();
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("English 3 videos 1 folder 2 of x folders"));
    EXPECT_FALSE(LanguageWatcher::shared().isRightToLeft());
}

// Qt sets the C library's locale from the session when the application starts; texts with "%.1f"
// must still use a point, and the application puts the numeric locale back to "C". A German locale
// is compiled into a temporary folder for the test (skipped where the locale sources are missing).
TEST(ShellFoundationTest, DecimalNumbersInTextsDoNotFollowTheCLibraryLocale) {
    QGuiApplication& application = test::guiApplication();
    test::TempDir locales("veradon-locales");
    const fs::path sources = "/usr/share/i18n/locales/de_DE";
    if (!fs::exists(sources) || !fs::exists("/usr/bin/localedef")) GTEST_SKIP() << "no locale sources to compile";
    const std::string command =
        "/usr/bin/localedef -i de_DE -f UTF-8 '" + (locales.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The C library searches LOCPATH while setlocale loads a locale, so the variable must be set
    // before that call.
    setenv("LOCPATH", locales.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 2.5);
    EXPECT_STREQ(printed, "2,5"); // the comma locale is in force

    // Runs while the comma locale is still active: 2.46 rounds to 2.5 and keeps its point. The
    // integer after it must likewise get no grouping mark.
    EXPECT_EQ(L10n::fill("%.1f Mbps", {2.46}), "2.5 Mbps");
    EXPECT_EQ(L10n::format("%d videos", {std::int64_t{12345}}), "12345 videos");
    // Must come after the text checks, since it takes the comma locale away and they would then
    // prove nothing.
    shell::prepareApplication(application);
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    unsetenv("LOCPATH");
}

TEST(ShellFoundationTest, TheAlertListsItsButtonsInOrderAndReportsTheChosenAction) {
    QQuickWindow* window = nullptr;
    // The action numbers 3 and 4 differ from the list positions 0 and 1, so a signal that carried
    // the position would be caught. The buttons' item names end in the action number too.
    test::QmlHarness harness(QStringLiteral("Alert.qml"),
                             {{"title", "Title"},
                              {"message", "First line\nSecond line"},
                              {"buttons", QVariantList{QVariantMap{{"action", 3}, {"title", "Choose"}, {"role", "plain"}},
                                                       QVariantMap{{"action", 4}, {"title", "Cancel"}, {"role", "cancel"}}}}},
                             QSize(600, 400));
    ASSERT_TRUE(harness.isValid());
    window = harness.window();
    ASSERT_NE(window, nullptr);
    // The alert is a popup: give it a window item to open over.
    QObject* alert = harness.root();
    // The signal is declared in QML and has no C++ member to point to, hence the lookup by its
    // signature text.
    QSignalSpy triggered(alert, SIGNAL(triggered(int)));
    QMetaObject::invokeMethod(alert, "open");
    test::QmlHarness::settle();
    EXPECT_EQ(harness.text("alertTitle"), QStringLiteral("Title"));
    EXPECT_EQ(harness.text("alertMessage"), QStringLiteral("First line\nSecond line"));
    EXPECT_EQ(harness.text("alertButton3"), QStringLiteral("Choose"));
    ASSERT_TRUE(harness.click("alertButton4"));
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_EQ(triggered.front().front().toInt(), 4);
}

} // namespace
} // namespace veradon

namespace veradon {
namespace {

using MainWindowTest = test::ViewTest;

// The window the program shows: the menus over the content; the results screen comes only with
// duplicate groups.
TEST_F(MainWindowTest, TheMainWindowOpensAndShowsTheResultsOnlyWithGroups) {
    // Declared before the commands and the harness, which refer to it, so that it is destroyed
    // after both.
    auto model = makeModel();
    MainWindowCommands commands(*model, {});
    commands.setFocusedModel(model.get());
    test::QmlHarness harness(QStringLiteral("MainWindowScene.qml"),
                             {{"viewModel", QVariant::fromValue(model.get())},
                              {"commands", QVariant::fromValue(&commands)},
                              {"restoresLastAnalysis", false}});
    ASSERT_TRUE(harness.isValid());
    EXPECT_TRUE(harness.window()->isVisible());
    EXPECT_NE(harness.find(QStringLiteral("menuBar")), nullptr);
    EXPECT_FALSE(harness.read("resultsLoader", "active").toBool());
    EXPECT_TRUE(harness.isShown(QStringLiteral("startView")));

    MatchGroup group;
    group.id = "g";
    group.assets = {test::AssetBuilder("a", "/v/a.mp4"), test::AssetBuilder("b", "/v/b.mp4")};
    // The groups are handed over as a shared, constant list: a change means setting a new list,
    // not editing this one.
    model->setGroups(std::make_shared<const std::vector<MatchGroup>>(std::vector<MatchGroup>{group}));
    ASSERT_TRUE(test::waitUntil([&] { return harness.read("resultsLoader", "active").toBool(); }));
    EXPECT_FALSE(harness.isShown(QStringLiteral("startView")));
}

} // namespace
} // namespace veradon

namespace veradon {
namespace {

// The archive card is opaque in the window colour when transparency is reduced, translucent otherwise.
TEST(ScanArchiveProgressViewTest, ReducedTransparencyMakesTheCardOpaque) {
    for (const bool reduce : {true, false}) {
        test::QmlHarness harness(QStringLiteral("ScanArchiveProgressView.qml"),
                                 {{"title", "Loading analysis"}, {"status", "Relinking scan folders."},
                                  {"progress", 0.37}, {"reduceTransparency", reduce}},
                                 QSize(600, 400));
        ASSERT_TRUE(harness.isValid());
        const QColor card = harness.read("progressCard", "color").value<QColor>();
        // Compares both ways: the alpha must be 255 when reduce is true and must not be 255 when
        // it is false, so a card that is always opaque fails the second pass.
        EXPECT_EQ(card.alpha() == 255, reduce) << "reduceTransparency " << reduce;
        EXPECT_EQ(harness.text("progressStatus"), QStringLiteral("Relinking scan folders."));
        EXPECT_DOUBLE_EQ(harness.read("progressBar", "value").toDouble(), 0.37);
    }
}

} // namespace
} // namespace veradon
