/*
 * Checks the short texts of the incoming review: the detail lines of folder and event rows and the
 * title of the recommended trash button. Each test builds events with the shared fixtures, changes
 * the one property that the text depends on, and compares the whole string. Sizes and dates in the
 * expected strings come from AppFormatters, so these tests fix the wording around them and not
 * their format.
 */
#include <gtest/gtest.h>

#include "app/presenters/review/IncomingReviewTexts.hpp"
#include "support/IncomingEventFixtures.hpp"
#include "core/base/AppFormatters.hpp"

namespace veradon {
namespace {

using test::incomingAsset;
using test::incomingEvent;
namespace texts = incoming_review_texts;

TEST(IncomingReviewTextsTest, TheFolderRowCountsNewAndMatchedFilesAndTheNewBytes) {
    IncomingDirectoryGroup group{"/inbox/Trips", {}};
    for (int i = 0; i < 3; ++i) {
        std::vector<VideoAsset> matched;
        // The first event has three matches and the other two have one each, 3 + 1 + 1 = 5, so a
        // count of events cannot pass for a count of matched files.
        for (int j = 0; j < (i == 0 ? 3 : 1); ++j) {
            matched.push_back(incomingAsset("m" + std::to_string(i) + std::to_string(j), "/lib/x.mp4", true));
        }
        auto event = incomingEvent("e" + std::to_string(i), incomingAsset("n" + std::to_string(i), "/inbox/Trips/a.mp4"), matched);
        // Only the new files get a size here. Three times 500'000'000 gives the 1'500'000'000
        // bytes expected below.
        event.newAsset.metadata.fileSize = 500'000'000;
        group.events.push_back(event);
    }
    EXPECT_EQ(texts::directoryRowDetail(group), "3 new, 5 matched - " + AppFormatters::fileSize(1'500'000'000));
}

TEST(IncomingReviewTextsTest, TheEventRowNamesTheStrongestMatchOrDuplicate) {
    auto event = incomingEvent("e1", incomingAsset("n1", "/inbox/a.mp4"), {incomingAsset("m1", "/lib/a.mp4", true)});
    const std::string date = AppFormatters::dateTime(event.createdAt);
    // The date is one isolated run, whatever the direction of its language.
    EXPECT_EQ(texts::eventRowDetail(event), "Exact duplicate - \u2068" + date + "\u2069");
    // The word "Exact" comes from the event's decisions. Without them the row falls back to plain
    // "Duplicate".
    event.decisions.clear();
    EXPECT_EQ(texts::eventRowDetail(event), "Duplicate - \u2068" + date + "\u2069");
}

TEST(IncomingReviewTextsTest, TheRecommendedTrashButtonNamesWhatGoes) {
    const auto newFileGoes = incomingEvent("e1", incomingAsset("n1", "/inbox/a.mp4"), {incomingAsset("m1", "/lib/a.mp4", true)});
    const auto libraryFileGoes = incomingEvent("e2", incomingAsset("n2", "/inbox/b.mp4", true), {incomingAsset("m2", "/lib/b.mp4")});
    const auto twoGo = incomingEvent("e3", incomingAsset("n3", "/inbox/c.mp4", true),
                                     {incomingAsset("m3", "/lib/c.mp4"), incomingAsset("m4", "/lib/d.mp4")});
    // One new file and one library file give different titles although a single file goes in both
    // cases. From two files on, the title carries the count.
    EXPECT_EQ(texts::recommendedTrashButtonTitle(newFileGoes), "Move new file to Trash");
    EXPECT_EQ(texts::recommendedTrashButtonTitle(libraryFileGoes), "Move recommended to Trash");
    EXPECT_EQ(texts::recommendedTrashButtonTitle(twoGo), "Move 2 recommended duplicates to Trash");
}

} // namespace
} // namespace veradon
