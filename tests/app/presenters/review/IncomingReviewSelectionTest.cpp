#include <gtest/gtest.h>

#include "app/presenters/review/IncomingReviewSelection.hpp"
#include "support/IncomingEventFixtures.hpp"

namespace veradon {
namespace {

using test::incomingAsset;
using test::incomingEvent;
using Names = std::vector<std::string>;

// Two folders: "/inbox/Trips" with two events, "/inbox/Work" with one whose new file has another
// name than its library match.
std::vector<IncomingDirectoryGroup> groups() {
    // "keynote" occurs only in the name of w1's library match and "alps" only in the folder of
    // t2's match, so a hit on either word shows that matched files are searched too.
    return {
        {"/inbox/Trips",
         {incomingEvent("t1", incomingAsset("n1", "/inbox/Trips/Beach Day.mp4"), {incomingAsset("m1", "/lib/a/Beach Day.mp4", true)}),
          incomingEvent("t2", incomingAsset("n2", "/inbox/Trips/Mountains.mp4"), {incomingAsset("m2", "/lib/Alps/peak.mp4", true)})}},
        {"/inbox/Work",
         {incomingEvent("w1", incomingAsset("n3", "/inbox/Work/clip 7.mp4"), {incomingAsset("m3", "/lib/Archive/Keynote.mp4", true)})}},
    };
}

// "folder: event, event | folder: event"
std::string shown(const std::vector<IncomingDirectoryGroup>& result) {
    std::string text;
    for (const auto& group : result) {
        // The text is empty only before the first group, so a lone folder gets no separator. A
        // folder without events would show as "Trips:", which makes an emptied folder left in the
        // result visible.
        if (!text.empty()) text += " | ";
        text += group.displayName() + ":";
        for (const auto& event : group.events) text += " " + event.id;
    }
    return text;
}

TEST(IncomingReviewSelectionTest, TheFilterMatchesNamesFoldersAndPathsOfNewAndMatchedFiles) {
    const struct {
        std::string search;
        std::string expected;
    } cases[] = {
        {"", "Trips: t1 t2 | Work: w1"},
        {"  \n\t ", "Trips: t1 t2 | Work: w1"},       // blanks only: everything
        {"beach", "Trips: t1"},                        // the new file's name, any case
        {"TRIPS", "Trips: t1 t2"},                     // the new file's folder
        {"keynote", "Work: w1"},                       // only a matched file's name
        {"alps", "Trips: t2"},                         // only a matched file's folder
        {"beach ", "Trips: t1"},                       // the trailing blank is part of the needle
        {"mountains ", ""},                            // ... and nothing has it here
        {"clip 7", "Work: w1"},
        {"nothing like this", ""},
        {"/inbox/", "Trips: t1 t2 | Work: w1"},
        {"trips/BEACH", "Trips: t1"},                  // folder and name together
        {"/lib/Archive/Keynote.mp4", "Work: w1"},      // a matched file's pasted path
    };
    // Filtering goes event by event: "beach" keeps t1, drops t2, and drops Work because none of
    // its events is left. "mountains " finds nothing since ".mp4" follows the name directly,
    // whereas "beach " meets the blank in "Beach Day.mp4".
    for (const auto& c : cases) {
        EXPECT_EQ(shown(IncomingReviewSelection::filtered(groups(), c.search)), c.expected) << '"' << c.search << '"';
    }
}

TEST(IncomingReviewSelectionTest, LookUpsFallBackToTheFirstFolderAndEventWithoutChangingTheIdentifiers) {
    const auto all = groups();
    IncomingReviewSelection selection{"/inbox/Work", "w1"};
    EXPECT_EQ(selection.selectedDirectory(all)->id(), "/inbox/Work");
    EXPECT_EQ(selection.selectedEvent(all)->id, "w1");

    // The search hides the chosen folder: the first shown folder stands in, the identifiers stay.
    const auto filtered = IncomingReviewSelection::filtered(all, "mountains");
    EXPECT_EQ(selection.selectedDirectory(filtered)->id(), "/inbox/Trips");
    EXPECT_EQ(selection.selectedEvent(filtered)->id, "t2");
    EXPECT_EQ(selection.directoryID, std::optional<std::string>("/inbox/Work"));

    // With no groups there is no first folder to stand in, so both look-ups give null and a caller
    // has to check before using the result.
    EXPECT_EQ(selection.selectedDirectory({}), nullptr);
    EXPECT_EQ(selection.selectedEvent({}), nullptr);
}

TEST(IncomingReviewSelectionTest, RepairKeepsWhatExistsAndOtherwiseTakesTheFirstFolderAndEvent) {
    const auto all = groups();
    // Removing an event also removes a folder it leaves empty: without "w1" the Work folder is
    // gone, without "t2" the Trips folder stays with t1.
    auto withoutEvent = [&](const std::string& id) {
        auto result = all;
        for (auto& group : result) std::erase_if(group.events, [&](const auto& e) { return e.id == id; });
        std::erase_if(result, [](const auto& g) { return g.events.empty(); });
        return result;
    };
    using Selection = IncomingReviewSelection;
    // The folder is settled first and the event is then sought inside it. For {"/inbox/Work",
    // "t1"} the folder exists and stays; t1 belongs to Trips, so Work's first event w1 replaces
    // it. With no groups both identifiers are cleared.
    const struct {
        const char* name;
        Selection before;
        std::vector<IncomingDirectoryGroup> groups;
        Selection after;
    } cases[] = {
        {"an empty selection", {}, all, {"/inbox/Trips", "t1"}},
        {"a valid selection", {"/inbox/Trips", "t2"}, all, {"/inbox/Trips", "t2"}},
        {"the selected event was deleted", {"/inbox/Trips", "t2"}, withoutEvent("t2"), {"/inbox/Trips", "t1"}},
        {"the selected folder disappeared", {"/inbox/Work", "w1"}, withoutEvent("w1"), {"/inbox/Trips", "t1"}},
        {"an event of another folder", {"/inbox/Work", "t1"}, all, {"/inbox/Work", "w1"}},
        {"nothing left", {"/inbox/Work", "w1"}, {}, {}},
    };
    for (const auto& c : cases) {
        Selection selection = c.before;
        selection.repair(c.groups);
        EXPECT_EQ(selection, c.after) << c.name;
    }
}

TEST(IncomingReviewSelectionTest, ChoosingAFolderSelectsItsFirstEvent) {
    const auto all = groups();
    // Starting from t2 matters: on the way back to Trips the result is t1, so the event chosen
    // there earlier is not remembered.
    IncomingReviewSelection selection{"/inbox/Trips", "t2"};
    selection.chooseDirectory(all, "/inbox/Work");
    EXPECT_EQ(selection, (IncomingReviewSelection{"/inbox/Work", "w1"}));
    selection.chooseDirectory(all, "/inbox/Trips");
    EXPECT_EQ(selection, (IncomingReviewSelection{"/inbox/Trips", "t1"}));
    // An unknown folder is stored as given and the event is cleared. Unlike repair, this call does
    // not move on to the first folder.
    selection.chooseDirectory(all, "/gone");
    EXPECT_EQ(selection, (IncomingReviewSelection{"/gone", std::nullopt}));
}

} // namespace
} // namespace veradon
