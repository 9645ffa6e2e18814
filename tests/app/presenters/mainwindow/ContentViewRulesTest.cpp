/*
 * These tests pin down the pure rules that turn a ContentViewState into what the main window
 * shows: button texts, the detail screen, the overlay, toolbar items and alerts. Most of them are
 * tables in which each row builds a state from defaults, hands it to the rule functions and
 * compares the answers. Several flags can be set at once, so many rows exist to fix which flag
 * wins. The last tests leave that state behind and cover the sidebar's collapse memory, the
 * filtering of dropped URLs and the text form of theme colours.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/presenters/common/CendrelTheme.hpp"
#include "app/presenters/mainwindow/ContentViewRules.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using namespace content_view;

// Starts from a default state and lets the caller change it, so a row names only the fields that
// matter to it. A new field with a default value needs no edits in the tables, but changing an
// existing default shifts the meaning of every row.
ContentViewState with(const std::function<void(ContentViewState&)>& change) {
    ContentViewState state;
    change(state);
    return state;
}

TEST(ContentViewRulesTest, TheScanButtonAndResultsLineFollowTheScanState) {
    struct Case {
        const char* name;
        ContentViewState state;
        const char* title;
        const char* symbol;
        const char* help;
        const char* resultsLine;
    };
    // A paused scan still has isScanning set, so the paused row sets both flags; the title must
    // then be "Resume Scan" and not "Pause Scan". The last three rows share hasCompletedScan and
    // the same button, and differ only in the results line, which depends on cleanupEmptiedResults
    // and unconfirmedArchiveMatches.
    const Case cases[] = {
        {"new window", {}, "Start Scan", "play.fill", "Start scanning the selected folders.", "No matches"},
        {"scanning", with([](auto& s) { s.isScanning = true; }), "Pause Scan", "pause.fill", "Pause the current scan.",
         "Scanning..."},
        {"paused", with([](auto& s) { s.isScanning = s.isPaused = true; }), "Resume Scan", "play.fill",
         "Resume the paused scan.", "Paused"},
        {"completed without groups", with([](auto& s) { s.hasCompletedScan = true; }), "Start Scan", "play.fill",
         "Start scanning the selected folders.", "No duplicate videos found"},
        {"a cleanup took the last groups", with([](auto& s) { s.hasCompletedScan = s.cleanupEmptiedResults = true; }),
         "Start Scan", "play.fill", "Start scanning the selected folders.", "Cleanup finished"},
        {"a loaded archive's matches not confirmed here",
         with([](auto& s) { s.hasCompletedScan = true, s.unconfirmedArchiveMatches = 2; }), "Start Scan", "play.fill",
         "Start scanning the selected folders.", "Matches not confirmed yet"},
    };
    // The row name is streamed into each check because a failure inside the loop would otherwise
    // not tell which state caused it.
    for (const Case& c : cases) {
        EXPECT_EQ(scanButtonTitle(c.state), c.title) << c.name;
        EXPECT_EQ(scanButtonSystemImage(c.state), c.symbol) << c.name;
        EXPECT_EQ(scanButtonHelp(c.state), c.help) << c.name;
        EXPECT_EQ(resultsEmptyTitle(c.state), c.resultsLine) << c.name;
    }
    EXPECT_EQ(resultsCountTitle(3), "3 groups of matching videos");
}

// After a scan without duplicates the screen says so; after a cleanup that moved the last
// duplicates away it says the cleanup finished, never that the path had no duplicates.
TEST(ContentViewRulesTest, TheNoResultsScreenTellsAFinishedCleanupFromAScanWithoutDuplicates) {
    const NoResultsTexts scan = noResultsTexts(with([](auto& s) { s.hasCompletedScan = true; }));
    EXPECT_EQ(scan.title, "No duplicate videos found");
    EXPECT_EQ(scan.message, "The scan finished, but the selected path did not produce any duplicate groups.");
    // Both flags are set because the scan did complete; cleanupEmptiedResults has to take
    // precedence over the plain completed case.
    const NoResultsTexts cleanup = noResultsTexts(with([](auto& s) { s.hasCompletedScan = s.cleanupEmptiedResults = true; }));
    EXPECT_EQ(cleanup.title, "Cleanup finished");
    // npos means the phrase was not found, so the cleanup message may be reworded freely as long
    // as it does not blame the path.
    EXPECT_EQ(cleanup.message.find("did not produce"), std::string::npos);
    // Only the difference between the hints is fixed here, not the wording of either.
    EXPECT_NE(cleanup.hint, scan.hint);
}

// A loaded archive whose visual matches were left out never reads as a scan without duplicates:
// the screen counts the matches not confirmed and names the scan that checks them.
TEST(ContentViewRulesTest, TheNoResultsScreenOfALoadedArchiveCountsItsUnconfirmedMatches) {
    // Builds the screen for a completed state with the given number of unconfirmed matches.
    // Capturing count by reference is fine because with runs the change before this lambda
    // returns.
    const auto unconfirmed = [](std::int64_t count) {
        return noResultsTexts(with([&](auto& s) { s.hasCompletedScan = true, s.unconfirmedArchiveMatches = count; }));
    };
    const NoResultsTexts two = unconfirmed(2);
    EXPECT_EQ(two.title, "Matches not confirmed yet");
    EXPECT_EQ(two.message, "2 matches from the archive are not confirmed yet: Start Scan to check them.");
    // One match needs the singular throughout: "match", "is" and the closing "it", where two
    // matches give "matches", "are" and "them".
    EXPECT_EQ(unconfirmed(1).message, "1 match from the archive is not confirmed yet: Start Scan to check it.");
    EXPECT_EQ(unconfirmed(1).hint,
              "Until a scan on this computer confirms it, it is not shown as a group and no file is offered for removal.");
    EXPECT_EQ(two.symbol, "questionmark.circle");
    EXPECT_EQ(two.tint, "orange");
    // A count of zero falls back to the ordinary completed screen, so the unconfirmed texts depend
    // on the count being above zero and not on completion alone.
    const NoResultsTexts none = unconfirmed(0);
    EXPECT_EQ(none.title, "No duplicate videos found");
    EXPECT_EQ(none.symbol, "checkmark.seal.fill");
}

TEST(ContentViewRulesTest, TheDetailColumnShowsTheFirstScreenWhoseConditionHolds) {
    struct Case {
        const char* name;
        ContentViewState state;
        DetailScreen expected;
    };
    // The rows fix the order of the conditions. With groupCount 2 and isScanning both set the
    // answer is results, so groups are considered before a running scan. Folders alone do not
    // leave the start screen, and a pause does not leave the dashboard.
    const Case cases[] = {
        {"nothing yet", {}, DetailScreen::start},
        {"folders only", with([](auto& s) { s.hasFolders = true; }), DetailScreen::start},
        {"scanning", with([](auto& s) { s.isScanning = true; }), DetailScreen::dashboard},
        {"paused keeps the dashboard", with([](auto& s) { s.isScanning = s.isPaused = true; }), DetailScreen::dashboard},
        {"completed without groups", with([](auto& s) { s.hasCompletedScan = true; }), DetailScreen::noResults},
        {"results win over a running scan", with([](auto& s) { s.groupCount = 2; s.isScanning = true; }), DetailScreen::results},
        {"results after completion", with([](auto& s) { s.groupCount = 1; s.hasCompletedScan = true; }), DetailScreen::results},
    };
    for (const Case& c : cases) EXPECT_EQ(detailScreen(c.state), c.expected) << c.name;
}

TEST(ContentViewRulesTest, TheOverlayPrefersRestoreThenImportThenDrop) {
    struct Case {
        bool restoring;
        bool importing;
        bool dropTargeted;
        Overlay expected;
    };
    // With all three flags set restore wins; without restoring, the import wins over the drop; a
    // drop shows only when it stands alone. The fourth row leaves out the import to show that
    // restore also beats a drop directly.
    for (const Case& c : {Case{true, true, true, Overlay::restore}, Case{false, true, true, Overlay::importArchive},
                          Case{false, false, true, Overlay::drop}, Case{true, false, true, Overlay::restore},
                          Case{false, false, false, Overlay::none}}) {
        const auto state = with([&](auto& s) {
            s.isRestoringLastAnalysis = c.restoring;
            s.isImportingScanArchive = c.importing;
            s.isDropTargeted = c.dropTargeted;
        });
        // These rows have no name, so the three flags are printed in order of precedence to
        // identify a failing one.
        EXPECT_EQ(overlay(state), c.expected) << c.restoring << c.importing << c.dropTargeted;
    }
}

TEST(ContentViewRulesTest, ToolbarItemsShowAndEnableByTheirRules) {
    struct Case {
        const char* name;
        ContentViewState state;
        bool newAnalysisShown;
        bool newAnalysisEnabled;
        bool chooseEnabled;
        bool scanEnabled;
        bool stopShown;
    };
    // Shown and enabled are separate answers: in a new window New Analysis is hidden yet enabled,
    // while with results during busy work it is shown but disabled. The scan button needs a folder
    // to start, but stays enabled during a scan without folders so that it can still pause. Busy
    // disables the three actions, yet Stop stays visible as long as a scan runs.
    const Case cases[] = {
        {"new window without folders", {}, false, true, true, false, false},
        {"with a folder", with([](auto& s) { s.hasFolders = true; }), false, true, true, true, false},
        {"scanning without folders", with([](auto& s) { s.isScanning = true; }), false, true, true, true, true},
        {"completed", with([](auto& s) { s.hasFolders = s.hasCompletedScan = true; }), true, true, true, true, false},
        {"results while busy", with([](auto& s) { s.hasFolders = true; s.groupCount = 2; s.isBusy = true; }), true, false,
         false, false, false},
        {"busy while scanning keeps Stop", with([](auto& s) { s.hasFolders = s.isScanning = s.isBusy = true; }), false,
         false, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(showsNewAnalysis(c.state), c.newAnalysisShown) << c.name;
        EXPECT_EQ(canStartNewAnalysis(c.state), c.newAnalysisEnabled) << c.name;
        EXPECT_EQ(canChooseFolder(c.state), c.chooseEnabled) << c.name;
        EXPECT_EQ(canToggleScan(c.state), c.scanEnabled) << c.name;
        EXPECT_EQ(showsStop(c.state), c.stopShown) << c.name;
    }
}

TEST(ContentViewRulesTest, AlertsListTheirButtonsInOrderAndTheResumePromptWaits) {
    using Action = ContentAlertButton::Action;
    // Whole lists are compared, so a changed order, label or role fails just like a missing
    // button.
    const std::vector<ContentAlertButton> okOnly{{Action::ok, "OK", "plain"}};
    EXPECT_EQ(errorAlertButtons(false), okOnly);
    const std::vector<ContentAlertButton> withFile{
        {Action::showInFileManager, "Show in File Manager", "plain"}, {Action::keep, "Keep", "plain"}, {Action::ok, "OK", "plain"}};
    EXPECT_EQ(errorAlertButtons(true), withFile);
    const std::vector<ContentAlertButton> withPath{{Action::copyPath, "Copy Path", "copy"}, {Action::ok, "OK", "plain"}};
    // The second argument asks for the Copy Path button, which comes before OK as the file buttons
    // do.
    EXPECT_EQ(errorAlertButtons(false, true), withPath);
    const std::vector<ContentAlertButton> resume{{Action::resumeScan, "Resume Scan", "plain"},
                                                 {Action::startOver, "Start Over", "destructive"},
                                                 {Action::notNow, "Not Now", "cancel"}};
    EXPECT_EQ(resumeAlertButtons(), resume);

    struct Case {
        const char* name;
        ContentViewState state;
        bool shown;
    };
    // The prompt needs a recoverable run and is held back by scanning, restoring or importing. The
    // rows combine the recoverable run with one other flag at a time, so each blocker is shown to
    // be enough by itself.
    const Case cases[] = {
        {"offered", with([](auto& s) { s.hasRecoverableScanRun = true; }), true},
        {"nothing to resume", {}, false},
        {"while scanning", with([](auto& s) { s.hasRecoverableScanRun = s.isScanning = true; }), false},
        {"while restoring", with([](auto& s) { s.hasRecoverableScanRun = s.isRestoringLastAnalysis = true; }), false},
        {"while importing", with([](auto& s) { s.hasRecoverableScanRun = s.isImportingScanArchive = true; }), false},
        {"a busy cleanup does not hold it", with([](auto& s) { s.hasRecoverableScanRun = s.isBusy = true; }), true},
    };
    for (const Case& c : cases) EXPECT_EQ(showsResumeAlert(c.state), c.shown) << c.name;
}

TEST(ContentViewRulesTest, TheSidebarCollapsesOncePerSetOfResults) {
    SidebarCollapse collapse;
    using Visibility = SidebarCollapse::Visibility;
    // The argument tells whether the results are empty: true means there are none, false means
    // there are some.
    collapse.update(true);
    EXPECT_EQ(collapse.visibility(), Visibility::automatic);
    collapse.update(false); // results appear
    EXPECT_EQ(collapse.visibility(), Visibility::detailOnly);
    EXPECT_TRUE(collapse.didCollapseForResults());
    collapse.setVisibility(Visibility::automatic); // the user opens it again
    // The collapse for this set of results has already happened, so a further update must not undo
    // the user's choice.
    collapse.update(false);                        // more results
    EXPECT_EQ(collapse.visibility(), Visibility::automatic);
    // Empty results clear the memory of the collapse, which is what lets the next false hide the
    // sidebar again.
    collapse.update(true); // a new analysis
    EXPECT_EQ(collapse.visibility(), Visibility::automatic);
    EXPECT_FALSE(collapse.didCollapseForResults());
    collapse.update(false); // the next results hide it again
    EXPECT_EQ(collapse.visibility(), Visibility::detailOnly);
}

TEST(ContentViewRulesTest, OnlyLocalFoldersAreTakenFromADrop) {
    test::TempDir dir;
    const auto folder = dir.path() / "videos";
    std::filesystem::create_directories(folder);
    const auto second = dir.path() / "more videos";
    std::filesystem::create_directories(second);
    // The temporary stream closes at the end of this statement, so the file exists on disk before
    // the URLs are examined.
    std::ofstream(dir.path() / "clip.mp4") << "x";
    // Between the two real folders stand a web address, a plain file, a path that does not exist
    // and a network share, so each reason for refusal occurs once.
    const QList<QUrl> urls{QUrl(QStringLiteral("https://example.com/videos/")),
                           QUrl::fromLocalFile(QString::fromStdString(folder.string())),
                           QUrl::fromLocalFile(QString::fromStdString((dir.path() / "clip.mp4").string())),
                           QUrl::fromLocalFile(QString::fromStdString((dir.path() / "missing").string())),
                           QUrl(QStringLiteral("smb://server/share")),
                           QUrl::fromLocalFile(QString::fromStdString(second.string()))};
    const auto taken = droppedFolders(urls);
    // Stops the test on a wrong count, because the next lines index both entries. They also
    // require the order of the drop to be kept.
    ASSERT_EQ(taken.size(), 2U);
    EXPECT_EQ(taken[0].path(), folder.string());
    EXPECT_EQ(taken[1].path(), second.string());
    EXPECT_TRUE(droppedFolders({QUrl(QStringLiteral("http://example.com/a"))}).empty());
    EXPECT_TRUE(droppedFolders({}).empty());
}

TEST(ContentViewRulesTest, ThemeColoursAreWrittenAsArgbText) {
    // The text is # followed by two hex digits each for alpha, red, green and blue. Cyan starts
    // with FF and is opaque; stroke starts with 17, which is 23 of 255 or about 9 percent; shadow
    // starts with 57, which is 87 of 255 or about 34 percent.
    EXPECT_EQ(CendrelTheme::cyan.argbText(), "#FF16E7EB");
    EXPECT_EQ(CendrelTheme::stroke.argbText(), "#17FFFFFF");
    EXPECT_EQ(CendrelTheme::shadow.argbText(), "#57000000");
    EXPECT_EQ(CendrelTheme::named("magenta"), CendrelTheme::magenta);
    // An unknown name yields the primary text colour instead of failing, so a mistyped name shows
    // up only as a wrong colour.
    EXPECT_EQ(CendrelTheme::named("no such colour"), CendrelTheme::textPrimary);
}

} // namespace
} // namespace veradon
