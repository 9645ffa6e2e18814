#include <gtest/gtest.h>

#include <clocale>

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
        for (int j = 0; j < (i == 0 ? 3 : 1); ++j) {
            matched.push_back(incomingAsset("m" + std::to_string(i) + std::to_string(j), "/lib/x.mp4", true));
        }
        auto event = incomingEvent("e" + std::to_string(i), incomingAsset("n" + std::to_string(i), "/inbox/Trips/a.mp4"), matched);
        event.newAsset.metadata.fileSize = 500'000'000;
        group.events.push_back(event);
    }
    EXPECT_EQ(texts::directoryRowDetail(group), "3 new, 5 matched - " + AppFormatters::fileSize(1'500'000'000));
}

TEST(IncomingReviewTextsTest, TheEventRowNamesTheStrongestMatchOrDuplicate) {
    auto event = incomingEvent("e1", incomingAsset("n1", "/inbox/a.mp4"), {incomingAsset("m1", "/lib/a.mp4", true)});
    const std::string date = AppFormatters::dateTime(event.createdAt);
    EXPECT_EQ(texts::eventRowDetail(event), "Exact duplicate - " + date);
    event.decisions.clear();
    EXPECT_EQ(texts::eventRowDetail(event), "Duplicate - " + date);
}

TEST(IncomingReviewTextsTest, TheRecommendedTrashButtonNamesWhatGoes) {
    const auto newFileGoes = incomingEvent("e1", incomingAsset("n1", "/inbox/a.mp4"), {incomingAsset("m1", "/lib/a.mp4", true)});
    const auto libraryFileGoes = incomingEvent("e2", incomingAsset("n2", "/inbox/b.mp4", true), {incomingAsset("m2", "/lib/b.mp4")});
    const auto twoGo = incomingEvent("e3", incomingAsset("n3", "/inbox/c.mp4", true),
                                     {incomingAsset("m3", "/lib/c.mp4"), incomingAsset("m4", "/lib/d.mp4")});
    EXPECT_EQ(texts::recommendedTrashButtonTitle(newFileGoes), "Move new file to Trash");
    EXPECT_EQ(texts::recommendedTrashButtonTitle(libraryFileGoes), "Move recommended to Trash");
    EXPECT_EQ(texts::recommendedTrashButtonTitle(twoGo), "Move 2 recommended duplicates to Trash");
}

TEST(IncomingReviewTextsTest, TheBitrateHasOneDecimalOfTheExactQuotientInAnyLocale) {
    const struct {
        std::optional<double> bitsPerSecond;
        std::string expected;
    } cases[] = {
        {8'450'000, "8.4 Mbps"}, // 8.45 is not exact in binary: the quotient lies just below
        {8'460'000, "8.5 Mbps"},
        {2'500'000, "2.5 Mbps"},
        {999, "0.0 Mbps"},
        {0, "Unknown"},
        {-5, "Unknown"},
        {std::nullopt, "Unknown"},
    };
    const char* numeric = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& c : cases) {
        VideoMetadata metadata;
        metadata.bitrate = c.bitsPerSecond;
        EXPECT_EQ(texts::bitrate(metadata), c.expected) << c.bitsPerSecond.value_or(-1);
    }
    if (numeric) std::setlocale(LC_NUMERIC, "C");
}

} // namespace
} // namespace veradon
