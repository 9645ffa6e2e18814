/*
 * Tests the texts above the results and the rules for a busy results screen. The header part
 * builds projections with chosen totals and compares the whole summary sentence. The busy part
 * sets flags of ResultsBusyState and checks which overlay cards they give, in which order, and
 * which controls they hold back.
 */
#include <gtest/gtest.h>

#include "app/presenters/results/ResultsBusyState.hpp"
#include "app/presenters/results/ResultsHeaderContent.hpp"
#include "support/ModelFixtures.hpp"

// The cases name only the counts they set; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace veradon {
namespace {

// The totals are set directly and not derived from the groups, which are empty but for an id. That
// lets a case combine numbers freely, such as one group with two videos.
CleanupResultsProjection projection(int groups, std::int64_t videos, std::int64_t bytes) {
    CleanupResultsProjection p;
    for (int i = 0; i < groups; ++i) p.groups.push_back(MatchGroup{"g" + std::to_string(i), {}, {}, std::nullopt});
    p.visibleVideoCount = videos;
    p.visibleRecoverableBytes = bytes;
    return p;
}

TEST(ResultsHeaderContentTest, EachCountOfTheSummaryTakesItsOwnForm) {
    EXPECT_EQ(results_header::summary(projection(0, 0, 0)), "0 groups · 0 videos · Up to Zero KB recoverable");
    // Sizes use decimal units: 1'500'000 bytes read as 1.5 MB and 3'000 as 3 KB.
    EXPECT_EQ(results_header::summary(projection(1, 1, 1'500'000)), "1 group · 1 video · Up to 1.5 MB recoverable");
    EXPECT_EQ(results_header::summary(projection(2, 5, 3'000)), "2 groups · 5 videos · Up to 3 KB recoverable");
    // One group beside two videos shows that the singular is chosen for each count on its own.
    EXPECT_EQ(results_header::summary(projection(1, 2, 3'000)), "1 group · 2 videos · Up to 3 KB recoverable");
    EXPECT_EQ(results_header::protectedFoldersItemTitle(0), "Show 0 protected folders");
}

TEST(ResultsBusyStateTest, BusyCardsStackInTheirOrderAndOnlyCleanupCardsBlockInput) {
    ResultsBusyState all{true, true, true, true, true};
    const auto cards = all.overlays();
    // Five flags are set but three cards come out, so a card does not stand for each flag.
    ASSERT_EQ(cards.size(), 3U);
    EXPECT_EQ(cards[0], (ResultBusyOverlayContent{"Updating results", "Preparing this result view for a large analysis.", false}));
    EXPECT_EQ(cards[1].title, "Checking selected folders");
    EXPECT_TRUE(cards[1].blocksInput);
    EXPECT_EQ(cards[2], (ResultBusyOverlayContent{"Moving selected items",
                                                  "Keep Veradon open while the selected items are moved.", true}));
    EXPECT_TRUE(ResultsBusyState{}.overlays().empty());
    EXPECT_EQ(ResultsBusyState{.isPreparingProjection = true}.overlays().size(), 1U);
}

TEST(ResultsBusyStateTest, EachFlagMakesTheBarBusyAndOnlySomeStopSelectDuplicates) {
    struct Case {
        ResultsBusyState state;
        bool barBusy, canSelect, screenDisabled;
    };
    // The two trash flags disable the screen but leave canSelectDuplicates true, while the other
    // three do the reverse. A caller that wants both effects has to ask both questions.
    const Case cases[] = {
        {{}, false, true, false},
        {{.isPreparingResultViews = true}, true, false, false},
        {{.isPreparingProjection = true}, true, false, false},
        {{.isPreparingTrashSelection = true}, true, true, true},
        {{.isMovingToTrash = true}, true, true, true},
        {{.isScanArchiveOperationInProgress = true}, true, false, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].state.cleanupBarIsBusy(), cases[i].barBusy) << i;
        EXPECT_EQ(cases[i].state.canSelectDuplicates(), cases[i].canSelect) << i;
        EXPECT_EQ(cases[i].state.isCleanupOperationInProgress(), cases[i].screenDisabled) << i;
    }
}

} // namespace
} // namespace veradon
