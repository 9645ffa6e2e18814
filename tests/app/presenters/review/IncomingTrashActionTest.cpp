/*
 * Checks the identifiers and the confirmation texts of the actions that move incoming duplicates
 * to the Trash. An action is made for an event's recommended files, for one asset, or for the new
 * files recommended in a folder, and the same title and message calls then serve each of them.
 * Small event builders supply the input, and single fields are changed where a case needs an
 * unusual event. The expected strings are complete, so a change of wording must be made here as
 * well.
 */
#include <gtest/gtest.h>

#include "app/presenters/review/IncomingTrashAction.hpp"
#include "support/IncomingEventFixtures.hpp"

namespace veradon {
namespace {

using test::incomingAsset;
using test::incomingEvent;

// The new file is worse than its one library copy: the new file goes, the copy stays.
IncomingDuplicateEvent oneToTrash() {
    return incomingEvent("e1", incomingAsset("n1", "/inbox/new.mp4"), {incomingAsset("m1", "/lib/kept.mp4", true)});
}
// The new file is the best copy: three library copies go.
IncomingDuplicateEvent threeToTrash() {
    return incomingEvent("e3", incomingAsset("n3", "/inbox/best.mp4", true),
                         {incomingAsset("a", "/lib/a.mp4"), incomingAsset("b", "/lib/b.mp4"), incomingAsset("c", "/lib/c.mp4")});
}

TEST(IncomingTrashActionTest, IdsTellThePendingActionsApart) {
    const auto event = oneToTrash();
    // The prefix tells the kind of action and the rest its target. The asset form holds both the
    // event and the asset, so the same file under two events gives two ids.
    EXPECT_EQ(IncomingTrashAction::recommended(event).id(), "recommended-e1");
    EXPECT_EQ(IncomingTrashAction::forAsset(event.newAsset, event).id(), "asset-e1-n1");
    EXPECT_EQ(IncomingTrashAction::directoryRecommendedNewFiles({"/inbox", {event}}).id(), "directory-recommended-/inbox");
}

TEST(IncomingTrashActionTest, TitlesAndMessagesInTheSingularAndThePlural) {
    auto keeperGone = threeToTrash();
    // The keeper identifier matches none of the files, so the message falls back to the new file,
    // best.mp4. The added library file d is not on the trash list: four files are matched, but the
    // count stays at 3.
    keeperGone.recommendedKeepAssetID = "no-such-file";
    keeperGone.matchedAssets.push_back(incomingAsset("d", "/lib/d.mp4"));
    const IncomingDirectoryGroup oneNewFile{"/inbox/Trips", {oneToTrash()}};
    IncomingDuplicateEvent secondNew = oneToTrash();
    secondNew.id = "e2";
    secondNew.newAsset = incomingAsset("n2", "/inbox/Trips/other.mp4");
    // The copied event still recommends n1. The list has to follow the new asset, or the event
    // would not recommend its own new file n2.
    secondNew.recommendedTrashAssetIDs = {"n2"};
    const IncomingDirectoryGroup twoNewFiles{"/inbox/Trips", {oneToTrash(), secondNew}};

    // The events passed to these factories are temporaries that are gone before the loop asks for
    // the texts, so an action has to carry what its title and message need. The folder messages
    // say "Trips" although new.mp4 lies directly in /inbox: the name comes from the group, not
    // from the file's path.
    const struct {
        const char* name;
        IncomingTrashAction action;
        std::string title;
        std::string message;
    } cases[] = {
        {"one recommended file", IncomingTrashAction::recommended(oneToTrash()), "Move recommended duplicate to Trash?",
         "new.mp4 will be moved to the Trash. kept.mp4 will be kept."},
        {"three recommended files", IncomingTrashAction::recommended(threeToTrash()), "Move 3 recommended duplicates to Trash?",
         "3 recommended duplicates will be moved to the Trash. best.mp4 will be kept."},
        {"a keeper that names no file", IncomingTrashAction::recommended(keeperGone), "Move 3 recommended duplicates to Trash?",
         "3 recommended duplicates will be moved to the Trash. best.mp4 will be kept."},
        {"one file", IncomingTrashAction::forAsset(oneToTrash().newAsset, oneToTrash()), "Move this file to Trash?",
         "new.mp4 will be moved to the Trash."},
        {"a folder with one new file", IncomingTrashAction::directoryRecommendedNewFiles(oneNewFile),
         "Move 1 recommended new file to Trash?",
         "1 recommended new file listed under Trips will be moved to the Trash. Recommended keepers will stay where they are."},
        {"a folder with two new files", IncomingTrashAction::directoryRecommendedNewFiles(twoNewFiles),
         "Move 2 recommended new files to Trash?",
         "2 recommended new files listed under Trips will be moved to the Trash. Recommended keepers will stay where they are."},
    };
    // The case name is printed on a failure, which tells apart rows that expect the same title,
    // such as the two with three files.
    for (const auto& c : cases) {
        EXPECT_EQ(c.action.title(), c.title) << c.name;
        EXPECT_EQ(c.action.message(), c.message) << c.name;
    }
}

} // namespace
} // namespace veradon
