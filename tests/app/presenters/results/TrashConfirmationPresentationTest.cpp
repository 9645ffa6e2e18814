/*
 * Tests what the alert before a move to Trash says and offers. A ConfirmationSpec is turned into a
 * pending confirmation, and the presentation functions derive the title, message, buttons and
 * destination from it. The parameterized suite compares the complete message and button list for
 * each kind of selection, while the plain tests cover an absent confirmation, the choice to ask at
 * all and the place the files go. The shared constants hold the lines that a default spec
 * produces, so a change to the fixture's defaults changes what they must say.
 */
#include <gtest/gtest.h>

#include "app/presenters/PresenterFixtures.hpp"
#include "app/presenters/results/TrashConfirmationPresentation.hpp"

// The cases name only the counts they set; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace veradon {
namespace {

namespace p = trash_confirmation_presentation;
using Action = TrashAlertButton::Action;

// Without whole folders the line says nothing about folders.
const std::string kCounts = "2 selected videos will move to Trash.";
// The amount comes from the fixture, as no case sets it. This line appears only while the Trash
// can take the files.
const std::string kSize = "2.5 MB recoverable.";
// The plural form; with a single group the sentence ends in "remain in it" and is spelled out in
// the cases concerned.
const std::string kSafety = "Safety check passed for 2 duplicate groups: at least one copy will remain in each group.";
// The shipped English table words the other desktop's names for Linux.
const std::string kUnavailable =
    "The Trash is unavailable for this unit. Choose where to move 2 selected videos. Original folders will be kept.";
// Stands where the size line would be when the Trash is unavailable, because collecting the files
// in a folder does not free the space yet.
const std::string kOpensInFinder =
    "The destination will open in the file manager. Space is reclaimed when you delete the collected files or empty "
    "the NAS Recycle Bin.";

// Joins the lines with a line break between them and none at either end, which is the exact shape
// the message is compared against.
std::string lines(std::initializer_list<std::string> list) {
    std::string text;
    for (const auto& line : list) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// One row of the suite. The name becomes part of the test's name, so it has to be unique and made
// of letters and digits. The order of buttons matters, as the list is compared as a whole.
struct AlertCase {
    const char* name;
    test::ConfirmationSpec spec;
    std::string title;
    std::string message;
    std::vector<Action> buttons;
    std::string moveTitle; // empty: no move button
};

class TrashAlertTest : public ::testing::TestWithParam<AlertCase> {};

TEST_P(TrashAlertTest, TitleMessageAndButtonsFollowTheConfirmation) {
    const AlertCase& c = GetParam();
    // Wrapped in an optional because the presentation functions also accept that nothing is
    // pending.
    const auto pending = std::optional(test::confirmation(c.spec));
    EXPECT_EQ(p::title(pending), c.title);
    EXPECT_EQ(p::message(pending), c.message);
    std::vector<Action> actions;
    // Stays empty when the loop meets no move button, which matches the empty moveTitle of cases
    // where moving is not offered.
    std::string moveTitle;
    for (const auto& button : p::buttons(pending)) {
        actions.push_back(button.action);
        if (button.action == Action::move) {
            moveTitle = button.title;
            // The roles are checked inside the loop because they hold in every case that has the
            // button, whatever the spec.
            EXPECT_EQ(button.role, TrashAlertButton::Role::destructive);
        }
        if (button.action == Action::cancel) {
            EXPECT_EQ(button.role, TrashAlertButton::Role::cancel);
        }
    }
    EXPECT_EQ(actions, c.buttons);
    EXPECT_EQ(moveTitle, c.moveTitle);
}

// After the counts, the size or file manager line and the safety line, the notes keep a fixed
// order: kept folders, already moved, tags, bundles, protected files. An unavailable Trash drops
// the kept-folder note, since original folders stay anyway, and offers a move only if a recycle
// bin exists. Without single files, reviewing and choosing a folder disappear; with bundle videos,
// reviewVideos is added. Bundle names are sorted and named once, so Photos, Final Cut Pro, Photos
// reads "Final Cut Pro, Photos".
INSTANTIATE_TEST_SUITE_P(
    Cases, TrashAlertTest,
    ::testing::Values(
        AlertCase{"plain", {}, "Move selected items to Trash?", lines({kCounts, kSize, kSafety}),
                  {Action::reviewSelectedFiles, Action::move, Action::chooseFolder, Action::cancel}, "Move to Trash"},
        AlertCase{"wholeFolders", {.files = 3, .folders = 2},
                  "Move selected items to Trash?",
                  lines({"3 selected videos will move to Trash. 2 selected folders contain no other files and will "
                         "move with them.",
                         kSize, kSafety}),
                  {Action::reviewSelectedFiles, Action::move, Action::chooseFolder, Action::cancel}, "Move to Trash"},
        AlertCase{"downgradedFolder", {.downgradedFolders = 1, .otherItems = 4},
                  "Move selected items to Trash?",
                  lines({kCounts, kSize, kSafety,
                         "1 selected folder contains 4 other items and will be kept. Only the selected videos inside "
                         "it will move to Trash."}),
                  {Action::reviewSelectedFiles, Action::move, Action::chooseFolder, Action::cancel}, "Move to Trash"},
        AlertCase{"bundlesNamedOnceSorted",
                  {.bundleVideos = {BundleSoftware::photos, BundleSoftware::finalCutPro, BundleSoftware::photos}},
                  "Move selected items to Trash?",
                  lines({kCounts, kSize, kSafety, "Warning: some videos are in Final Cut Pro, Photos bundles."}),
                  {Action::reviewSelectedFiles, Action::reviewVideos, Action::move, Action::chooseFolder, Action::cancel},
                  "Move to Trash"},
        AlertCase{"trashUnavailableNoRecycleBin", {.downgradedFolders = 1, .otherItems = 2, .needsAlternative = true},
                  "Choose where to move the selected files", lines({kUnavailable, kOpensInFinder, kSafety}),
                  {Action::reviewSelectedFiles, Action::chooseFolder, Action::cancel}, ""},
        AlertCase{"trashUnavailableTwoRecycleBins",
                  {.needsAlternative = true, .recycleBins = {"/mnt/nas1/#recycle", "/mnt/nas2/#recycle"}},
                  "Choose where to move the selected files",
                  lines({kUnavailable, kOpensInFinder, kSafety,
                         "An existing NAS Recycle Bin is available:\n/mnt/nas1/#recycle\n/mnt/nas2/#recycle",
                         "Original paths will be recorded for manual recovery."}),
                  {Action::reviewSelectedFiles, Action::move, Action::chooseFolder, Action::cancel},
                  "Move to NAS Recycle Bin"},
        AlertCase{"followUpWithNotesInOrder",
                  {.tagged = 2, .bundleVideos = {BundleSoftware::iMovie}, .protectedSkipped = 1, .alreadyMoved = 3},
                  "Move selected items to Trash?",
                  lines({kCounts, kSize, kSafety,
                         "3 videos were already moved. This choice applies to the remaining selection.",
                         "2 selected files have tags.", "Warning: some videos are in iMovie bundles.",
                         "1 protected file was skipped."}),
                  {Action::reviewSelectedFiles, Action::reviewVideos, Action::move, Action::chooseFolder, Action::cancel},
                  "Move to Trash"},
        AlertCase{"onlyWholeFolders", {.files = 0, .folders = 1},
                  "Move selected items to Trash?",
                  lines({"0 selected videos will move to Trash. 1 selected folder contains no other files and will "
                         "move with them.",
                         kSize, kSafety}),
                  {Action::move, Action::cancel}, "Move to Trash"},
        // Every count of one reads in the singular.
        AlertCase{"onesInTheSingular",
                  {.files = 1, .folders = 1, .downgradedFolders = 1, .otherItems = 1, .groups = 1, .tagged = 1,
                   .alreadyMoved = 1},
                  "Move selected items to Trash?",
                  lines({"1 selected video will move to Trash. 1 selected folder contains no other files and will "
                         "move with them.",
                         kSize,
                         "Safety check passed for 1 duplicate group: at least one copy will remain in it.",
                         "1 selected folder contains 1 other item and will be kept. Only the selected videos inside it "
                         "will move to Trash.",
                         "1 video was already moved. This choice applies to the remaining selection.",
                         "1 selected file has tags."}),
                  {Action::reviewSelectedFiles, Action::move, Action::chooseFolder, Action::cancel}, "Move to Trash"},
        AlertCase{"oneVideoWithoutTheTrash", {.files = 1, .groups = 1, .needsAlternative = true},
                  "Choose where to move the selected files",
                  lines({"The Trash is unavailable for this unit. Choose where to move 1 selected video. Original "
                         "folders will be kept.",
                         kOpensInFinder, "Safety check passed for 1 duplicate group: at least one copy will remain in it."}),
                  {Action::reviewSelectedFiles, Action::chooseFolder, Action::cancel}, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// With no confirmation the titles fall back to the ordinary Trash wording, while the message and
// the buttons are empty.
TEST(TrashConfirmationPresentationTest, NothingPendingHasTheDefaultTitleAndNoMessageOrButtons) {
    EXPECT_EQ(p::title(std::nullopt), "Move selected items to Trash?");
    EXPECT_EQ(p::actionTitle(std::nullopt), "Move to Trash");
    EXPECT_EQ(p::message(std::nullopt), "");
    EXPECT_TRUE(p::buttons(std::nullopt).empty());
}

// The move runs at once only when the setting is off and nothing in the selection needs a word.
TEST(TrashConfirmationPresentationTest, AsksBeforeMovingByTheSettingOrWhenTheSelectionNeedsIt) {
    struct Case {
        bool setting;
        test::ConfirmationSpec spec;
        bool asks;
    };
    // With the setting off, a folder that will be kept, a video in a bundle or an unavailable
    // Trash each force the question. The last row marks the limit: three tagged files and two
    // skipped protected ones add notes to the message but do not by themselves make it ask.
    const Case cases[] = {
        {false, {}, false},
        {true, {}, true},
        {false, {.downgradedFolders = 1, .otherItems = 1}, true},
        {false, {.bundleVideos = {BundleSoftware::photos}}, true},
        {false, {.needsAlternative = true}, true},
        {false, {.tagged = 3, .protectedSkipped = 2}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Prints the row's index on failure, as the rows have no names.
        EXPECT_EQ(p::asksBeforeMoving(cases[i].setting, test::confirmation(cases[i].spec)), cases[i].asks) << "case " << i;
    }
}

TEST(TrashConfirmationPresentationTest, TheMoveGoesToTheRecycleBinsOnlyWhenTheTrashCannotTakeIt) {
    // A default spec does not need an alternative, so the ordinary Trash is the destination.
    EXPECT_EQ(p::destination(test::confirmation({})), CleanupDestination::macOSTrash());
    const auto unavailable = test::confirmation({.needsAlternative = true, .recycleBins = {"/mnt/nas/#recycle"}});
    // The expected value is built from the confirmation's own locations, so the destination must
    // carry exactly the recycle bins that were found.
    EXPECT_EQ(p::destination(unavailable), CleanupDestination::nasRecycleBin(unavailable.destinationOptions.nasLocations));
}

} // namespace
} // namespace veradon
