/*
 * Tests the sheet that compares a new folder with an existing one and can merge them. The content
 * tests check pure functions that turn a FolderComparisonResult into titles, messages and filtered
 * rows. The controller tests drive the sheet through choosing a side, confirming, running and
 * finishing. Their fixture keeps the callbacks passed to the merge action instead of merging, so a
 * test reports progress or a result whenever it wants, even after the sheet is gone. Positive
 * outcomes, failures and cancelled merges all come back through the same done callback.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/presenters/review/FolderComparisonContent.hpp"
#include "app/presenters/review/FolderComparisonController.hpp"
#include "core/base/AppFormatters.hpp"

namespace veradon {
namespace {

namespace content = folder_comparison_content;
using Status = FolderDifferenceStatus;
using Side = FolderComparisonSide;

// A side's size is present only if the file exists there, and the helpers below count files by
// that. The status is given, not worked out: an equal item also carries 1000 on one side and 2000
// on the other.
FolderComparisonItem item(const std::string& path, Status status) {
    FolderComparisonItem i;
    i.relativePath = path;
    i.status = status;
    if (status != Status::onlyExisting) i.incomingSize = 1000;
    if (status != Status::onlyIncoming) i.existingSize = 2000;
    return i;
}

// "/in/Holiday" against "/lib/Holiday 2019" with the given items; file counts follow the items
// unless given.
FolderComparisonResult comparison(std::vector<FolderComparisonItem> items, int incomingFiles = -1, int existingFiles = -1) {
    // Counts follow from the items: one changed, two only incoming, one only existing and one
    // equal give 4 incoming files (1 + 2 + 1) and 3 existing ones (1 + 1 + 1). A count of -1 means
    // not given, so a test can still ask for 0. Overriding the file counts leaves the status
    // counts as they are.
    FolderComparisonResult r;
    r.incomingFolder = FileURL("/in/Holiday", true);
    r.existingFolder = FileURL("/lib/Holiday 2019", true);
    for (const auto& i : items) {
        switch (i.status) {
        case Status::equal: ++r.summary.equalCount; break;
        case Status::changed: ++r.summary.changedCount; break;
        case Status::onlyIncoming: ++r.summary.onlyIncomingCount; break;
        case Status::onlyExisting: ++r.summary.onlyExistingCount; break;
        }
        if (i.incomingSize) ++r.summary.incomingFileCount;
        if (i.existingSize) ++r.summary.existingFileCount;
    }
    if (incomingFiles >= 0) r.summary.incomingFileCount = incomingFiles;
    if (existingFiles >= 0) r.summary.existingFileCount = existingFiles;
    // Moved last, because the loop above still reads the items.
    r.items = std::move(items);
    return r;
}

std::vector<std::string> paths(const std::vector<FolderComparisonItem>& items) {
    std::vector<std::string> result;
    for (const auto& i : items) result.push_back(i.relativePath);
    return result;
}

TEST(FolderComparisonContentTest, TheVerdictCountsDifferencesOrMatches) {
    // Equal files are left out of the detail once anything differs: the first case has one, and
    // its text does not mention it. Two empty folders count as identical, with the plural "0
    // files".
    const struct {
        const char* name;
        FolderComparisonResult comparison;
        std::string title;
        std::string detail;
    } cases[] = {
        {"different", comparison({item("a", Status::changed), item("b", Status::onlyIncoming), item("c", Status::onlyIncoming),
                                  item("d", Status::onlyExisting), item("e", Status::equal)}),
         "Folders are different", "1 changed, 2 only new, 1 only existing."},
        {"identical", comparison({item("a", Status::equal), item("b", Status::equal)}), "Folders are identical",
         "2 files match in both folders."},
        {"one file", comparison({item("a", Status::equal)}), "Folders are identical", "1 file matches in both folders."},
        {"empty", comparison({}), "Folders are identical", "0 files match in both folders."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(content::verdictTitle(c.comparison), c.title) << c.name;
        EXPECT_EQ(content::verdictDetail(c.comparison), c.detail) << c.name;
    }
}

TEST(FolderComparisonContentTest, TheFilterKeepsTheComparisonsOrder) {
    // The paths run backwards through the alphabet, so a filter that sorted its rows would fail
    // here.
    const auto c = comparison({item("z", Status::equal), item("y", Status::changed), item("x", Status::onlyExisting),
                               item("w", Status::onlyIncoming)});
    // The initial statuses leave out equal files, so "z" is missing and the three kinds of
    // difference remain.
    EXPECT_EQ(paths(content::filteredItems(c, content::initialStatuses())), (std::vector<std::string>{"y", "x", "w"}));
    // An empty set of statuses means no rows, not an absent filter.
    EXPECT_EQ(paths(content::filteredItems(c, {})), std::vector<std::string>{});
    EXPECT_EQ(paths(content::filteredItems(c, {Status::equal, Status::changed, Status::onlyIncoming, Status::onlyExisting})),
              (std::vector<std::string>{"z", "y", "x", "w"}));
    EXPECT_EQ(paths(content::filteredItems(comparison({}), content::initialStatuses())), std::vector<std::string>{});
}

TEST(FolderComparisonContentTest, MergeTitlesRecommendTheSideWithMoreFilesAndTiesGoToTheNewFolder) {
    const struct {
        int incomingFiles, existingFiles;
        std::string intoExisting, intoNew;
    } cases[] = {
        {3, 3, "Merge Into Existing", "Merge Into New (Recommended)"},
        {2, 5, "Merge Into Existing (Recommended)", "Merge Into New"},
        {5, 2, "Merge Into Existing", "Merge Into New (Recommended)"},
    };
    for (const auto& c : cases) {
        const auto r = comparison({}, c.incomingFiles, c.existingFiles);
        EXPECT_EQ(content::mergeTitle(r, Side::existing), c.intoExisting) << c.incomingFiles << "/" << c.existingFiles;
        EXPECT_EQ(content::mergeTitle(r, Side::incoming), c.intoNew) << c.incomingFiles << "/" << c.existingFiles;
    }
}

TEST(FolderComparisonContentTest, MergeMessagesNameTheSourceFirstAndLast) {
    const auto r = comparison({});
    // The side passed is the folder that receives the files; the other one is the source and ends
    // up in the Trash. Swapping the two has to swap every folder name in the sentence.
    EXPECT_EQ(content::mergeMessage(r, Side::incoming),
              "Veradon will put the files that exist only in Holiday 2019 into Holiday, keep changed files as renamed "
              "copies when names conflict, keep one copy of identical files, then move Holiday 2019 to Trash.");
    EXPECT_EQ(content::mergeMessage(r, Side::existing),
              "Veradon will put the files that exist only in Holiday into Holiday 2019, keep changed files as renamed "
              "copies when names conflict, keep one copy of identical files, then move Holiday to Trash.");
    // The values are the folder merged into, the folder merged from, the number of files moved and
    // the number of conflicts. Messages show the last part of each path.
    EXPECT_EQ(content::mergedMessage({FileURL("/lib/Holiday 2019", true), FileURL("/in/Holiday", true), 4, 1}),
              "4 files moved into Holiday 2019. 1 conflict was kept as a renamed copy. Holiday was moved to the Trash.");
    // Files and conflicts take singular or plural separately: one file moved beside two conflicts.
    EXPECT_EQ(content::mergedMessage({FileURL("/lib/Holiday 2019", true), FileURL("/in/Holiday", true), 1, 2}),
              "1 file moved into Holiday 2019. 2 conflicts were kept with renamed copies. Holiday was moved to the "
              "Trash.");
    // No conflicts: nothing to say about them.
    EXPECT_EQ(content::mergedMessage({FileURL("/lib/Holiday 2019", true), FileURL("/in/Holiday", true), 0, 0}),
              "0 files moved into Holiday 2019. Holiday was moved to the Trash.");
}

TEST(FolderComparisonContentTest, SideCellsSayMissingAndLeaveOutAnUnknownDate) {
    EXPECT_EQ(content::sideSize(std::nullopt), "Missing");
    // Compared with the shared formatter's output, so this checks that the formatter is used and
    // not how it writes a size.
    EXPECT_EQ(content::sideSize(1'500'000), AppFormatters::fileSize(1'500'000));
    // An absent date gives an empty text, unlike an absent size, which is spelled out as
    // "Missing".
    EXPECT_EQ(content::sideDate(std::nullopt), "");
    const Date date = Date::fromSecondsSince1970(1'700'000'000);
    EXPECT_EQ(content::sideDate(date), AppFormatters::dateTime(date));
}

// The sheet's state with a merge that returns when the test says so.
class FolderComparisonControllerTest : public ::testing::Test {
protected:
    // Builds a sheet whose actions only record what they were called with. The actions capture the
    // fixture, so it has to outlive the sheet, as it does for sheets held in a test's body.
    std::unique_ptr<FolderComparisonController> make(FolderComparisonResult result) {
        FolderComparisonController::Actions actions;
        actions.merge = [this](const FolderComparisonResult&, Side side, FolderComparisonController::MergeProgressed progress,
                               std::stop_token stop, FolderComparisonController::MergeDone done) {
            // The list grows with each merge started, while the callbacks and the stop token below
            // are replaced, so they belong to the latest merge.
            mergedInto.push_back(side);
            pendingProgress = std::move(progress);
            mergeStop = std::move(stop);
            pendingDone = std::move(done);
        };
        actions.trashIncomingFolder = [this] { ++folderTrashes; };
        actions.reveal = [this](const FileURL& url) { revealed.push_back(url.path()); };
        return std::make_unique<FolderComparisonController>(FolderComparisonContext{{}, {}, std::move(result)},
                                                            std::move(actions));
    }
    std::vector<Side> mergedInto;
    FolderComparisonController::MergeDone pendingDone;
    FolderComparisonController::MergeProgressed pendingProgress;
    std::stop_token mergeStop;
    int folderTrashes = 0;
    std::vector<std::string> revealed;
};

TEST_F(FolderComparisonControllerTest, ExactlyOneMergeCardIsPrimary) {
    // Covers a tie and a lead for either side. The primary card must be the recommended one: 3
    // against 3 and 4 against 1 pick the incoming folder, 1 against 4 the existing one.
    for (const auto& [incoming, existing, primarySide] :
         {std::tuple{3, 3, "incoming"}, std::tuple{1, 4, "existing"}, std::tuple{4, 1, "incoming"}}) {
        const auto sheet = make(comparison({}, incoming, existing));
        const auto cards = sheet->mergeCards();
        ASSERT_EQ(cards.size(), 2);
        // The order of the cards is fixed, with the existing folder first even when it is not the
        // primary one.
        EXPECT_EQ(cards[0].toMap()["side"].toString(), "existing");
        int primaries = 0;
        for (const auto& card : cards) {
            if (card.toMap()["primary"].toBool()) {
                ++primaries;
                EXPECT_EQ(card.toMap()["side"].toString(), primarySide);
            }
        }
        EXPECT_EQ(primaries, 1);
    }
}

TEST_F(FolderComparisonControllerTest, StatusCheckboxesFilterTheRows) {
    const auto sheet = make(comparison({item("same.mp4", Status::equal), item("new.mp4", Status::onlyIncoming)}));
    // Equal files start hidden, so one of the two items is shown.
    EXPECT_EQ(sheet->rows().size(), 1);
    EXPECT_EQ(sheet->statusFilters()[0].toMap()["checked"].toBool(), false);
    sheet->setStatusShown("equal", true);
    ASSERT_EQ(sheet->rows().size(), 2);
    // The equal row comes back in its place from the comparison, before the new file, and is not
    // appended.
    EXPECT_EQ(sheet->rows()[0].toMap()["path"].toString(), "same.mp4");
    EXPECT_EQ(sheet->rows()[1].toMap()["existingSize"].toString(), "Missing");
    sheet->setStatusShown("onlyIncoming", false);
    sheet->setStatusShown("equal", false);
    EXPECT_TRUE(sheet->rows().isEmpty());
}

TEST_F(FolderComparisonControllerTest, AConfirmedMergeRunsOnceAndReportsItsResult) {
    const auto sheet = make(comparison({item("a", Status::onlyIncoming)}, 1, 4));
    sheet->confirmMerge(); // nothing pending: nothing happens
    EXPECT_TRUE(mergedInto.empty());

    // Choosing a side only makes the merge pending. The action is called by confirmMerge, and
    // cancelMerge drops the choice without calling it.
    sheet->chooseMergeTarget("incoming");
    EXPECT_TRUE(sheet->hasPendingMerge());
    EXPECT_EQ(sheet->mergeConfirmationMessage().toStdString(), content::mergeMessage(sheet->context().comparison, Side::incoming));
    sheet->cancelMerge();
    EXPECT_FALSE(sheet->hasPendingMerge());
    EXPECT_TRUE(mergedInto.empty());

    sheet->chooseMergeTarget("existing");
    sheet->confirmMerge();
    EXPECT_EQ(mergedInto, std::vector<Side>{Side::existing});
    EXPECT_TRUE(sheet->isMerging());
    // Confirming uses up the pending choice, so the question closes as the merge begins.
    EXPECT_FALSE(sheet->hasPendingMerge());
    sheet->chooseMergeTarget("incoming"); // the cards are disabled while merging
    // The request to trash the folder is ignored during a merge as well, since the merge is
    // working on that same folder.
    sheet->requestIncomingFolderTrash();
    EXPECT_FALSE(sheet->hasPendingMerge());
    EXPECT_FALSE(sheet->confirmsIncomingFolderTrash());

    // A spy records from its creation on. Made before the merge finishes, it shows that finishing
    // and acknowledging together close the sheet exactly once.
    QSignalSpy closing(sheet.get(), &FolderComparisonController::closeRequested);
    pendingDone(FolderMergeResult{FileURL("/lib/Holiday 2019", true), FileURL("/in/Holiday", true), 3, 1});
    EXPECT_FALSE(sheet->isMerging());
    ASSERT_TRUE(sheet->hasMergeResult());
    EXPECT_EQ(sheet->mergeResultMessage(),
              "3 files moved into Holiday 2019. 1 conflict was kept as a renamed copy. Holiday was moved to the Trash.");
    sheet->acknowledgeMergeResult();
    EXPECT_EQ(closing.count(), 1);
}

TEST_F(FolderComparisonControllerTest, AFailedMergeReturnsToIdleAndAClosedSheetDropsTheResult) {
    auto sheet = make(comparison({}));
    sheet->chooseMergeTarget("incoming");
    sheet->confirmMerge();
    // An empty result means the merge did not happen. The sheet goes back to idle with no message
    // of its own, and the next merge can start.
    pendingDone(std::nullopt);
    EXPECT_FALSE(sheet->isMerging());
    EXPECT_FALSE(sheet->hasMergeResult());

    sheet->chooseMergeTarget("incoming");
    sheet->confirmMerge();
    sheet.reset(); // the sheet closed while the model merges
    // The fixture still holds the done callback, so it can be called after the controller is
    // destroyed. The callback has to notice that and not touch the sheet.
    pendingDone(FolderMergeResult{FileURL("/in/Holiday", true), FileURL("/lib/Holiday 2019", true), 1, 0});
    // Both merges reached the action: the failed one and the one whose sheet was closed.
    EXPECT_EQ(mergedInto.size(), 2U);
}

// While a merge runs the sheet says how far it got and offers Cancel; Cancel stops the merge once,
// and the rolled-back merge's empty result brings the sheet back to idle.
TEST_F(FolderComparisonControllerTest, ARunningMergeShowsItsProgressAndCanBeCancelled) {
    const auto sheet = make(comparison({item("a", Status::onlyIncoming)}));
    EXPECT_FALSE(sheet->canCancelRunningMerge());
    EXPECT_EQ(sheet->mergeProgressText(), "");
    sheet->chooseMergeTarget("existing");
    sheet->confirmMerge();
    EXPECT_TRUE(sheet->canCancelRunningMerge());
    EXPECT_EQ(sheet->mergeProgressText(), "Preparing the merge…");
    // A fraction of -1 stands for no known progress, so it can be told apart from the 0.0 of a
    // step that has just started.
    EXPECT_EQ(sheet->mergeProgressFraction(), -1.0);

    QSignalSpy changes(sheet.get(), &FolderComparisonController::stateChanged);
    // The fraction is done over total within the current step, so it falls back when copying gives
    // way to moving: from 1022 / 1022 = 1.0 to 120 / 1022, about 0.12. The last row checks the
    // singular "file".
    const struct {
        MergeProgress progress;
        const char* text;
        double fraction;
    } steps[] = {
        {{MergeProgress::Step::copying, 0, 1022}, "Copied 0 of 1022 files", 0.0},
        {{MergeProgress::Step::copying, 1022, 1022}, "Copied 1022 of 1022 files", 1.0},
        {{MergeProgress::Step::moving, 120, 1022}, "Moved 120 of 1022 files", 120.0 / 1022},
        {{MergeProgress::Step::moving, 1, 1}, "Moved 1 of 1 file", 1.0},
    };
    for (const auto& step : steps) {
        pendingProgress(step.progress);
        EXPECT_EQ(sheet->mergeProgressText(), step.text);
        EXPECT_DOUBLE_EQ(sheet->mergeProgressFraction(), step.fraction);
        EXPECT_TRUE(sheet->canCancelRunningMerge());
    }
    // One change signal for each of the four reports; the spy was made after confirmMerge, so the
    // start is not counted.
    EXPECT_EQ(changes.count(), 4);

    EXPECT_FALSE(mergeStop.stop_requested());
    sheet->cancelRunningMerge();
    EXPECT_TRUE(mergeStop.stop_requested());
    // Cancelling only asks the merge to stop. The sheet remains in the merging state until the
    // done callback arrives, but no longer offers Cancel.
    EXPECT_FALSE(sheet->canCancelRunningMerge());
    EXPECT_EQ(sheet->mergeProgressText(), "Cancelling the merge…");
    sheet->chooseMergeTarget("incoming"); // still merging: the cards stay disabled
    EXPECT_FALSE(sheet->hasPendingMerge());

    pendingDone(std::nullopt); // rolled back, the model reported it
    EXPECT_FALSE(sheet->isMerging());
    EXPECT_FALSE(sheet->canCancelRunningMerge());
    EXPECT_EQ(sheet->mergeProgressText(), "");
    // The callback of the finished merge is still held by the fixture; a report through it must
    // not bring back a progress display.
    pendingProgress({MergeProgress::Step::moving, 5, 9}); // late: dropped
    EXPECT_EQ(sheet->mergeProgressFraction(), -1.0);

    // A new merge starts afresh, with a stop of its own.
    sheet->chooseMergeTarget("existing");
    sheet->confirmMerge();
    // The fixture now holds the new merge's token. A requested stop cannot be taken back, so
    // reusing the earlier stop source would begin this merge already cancelled.
    EXPECT_FALSE(mergeStop.stop_requested());
    EXPECT_TRUE(sheet->canCancelRunningMerge());
}

TEST_F(FolderComparisonControllerTest, TheWholeFolderActionAsksThenCallsItsActionAndCloses) {
    const auto sheet = make(comparison({}));
    QSignalSpy closing(sheet.get(), &FolderComparisonController::closeRequested);
    sheet->requestIncomingFolderTrash();
    EXPECT_TRUE(sheet->confirmsIncomingFolderTrash());
    sheet->cancelIncomingFolderTrash();
    // Cancelling the question leaves the folder alone, and the final closing count of 1 shows that
    // it does not close the sheet either.
    EXPECT_EQ(folderTrashes, 0);
    sheet->requestIncomingFolderTrash();
    sheet->confirmIncomingFolderTrash();
    EXPECT_EQ(folderTrashes, 1);
    EXPECT_FALSE(sheet->confirmsIncomingFolderTrash());
    EXPECT_EQ(closing.count(), 1);
    // The side names map to the comparison's own folders, in the order they were asked for.
    sheet->reveal("existing");
    sheet->reveal("incoming");
    EXPECT_EQ(revealed, (std::vector<std::string>{"/lib/Holiday 2019", "/in/Holiday"}));
}

} // namespace
} // namespace veradon
