#include <gtest/gtest.h>

#include "app/presenters/review/IncomingReviewController.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/store/FingerprintStore.hpp"
#include "support/IncomingEventFixtures.hpp"

namespace veradon {
namespace {

// The review window's controller over the application-wide model: the events reach it grouped by
// folder from the refresher's worker (whose reads fail the test on the main thread), and a search
// text filters what a refresh brings on the controller's own worker.
class IncomingReviewGroupsTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        model = makeModel(false, ScanViewModelRole::applicationRuntime);
        ASSERT_TRUE(test::waitUntil([&] { return !model->isRefreshingIncomingState(); }));
        store("trips-beach", "Trips/beach.mp4", 3000);
        store("trips-peak", "Trips/peak.mp4", 2900);
        store("work-clip", "Work/clip.mp4", 1000);
        review.setViewModel(model.get());
        QObject::connect(&review, &IncomingReviewController::contentChanged, [this] { ++contentChanges; });
    }
    void TearDown() override {
        review.setViewModel(nullptr);
        model.reset();
        SessionTest::TearDown();
    }

    void store(const std::string& id, const std::string& relative, double createdAt) {
        const std::string inbox = (dir.path() / "inbox").string() + "/";
        model->libraryStore().saveIncomingDuplicateEvent(test::incomingEvent(
            id, test::incomingAsset("new-" + id, inbox + relative),
            {test::incomingAsset("kept-" + id, (dir.path() / "library").string() + "/" + id + ".mp4", true)}, createdAt));
    }
    // Asks for a refresh and waits until it is applied.
    bool refreshed() {
        bool applied = false;
        model->refreshIncomingState([&] { applied = true; });
        return test::waitUntil([&] { return applied; });
    }
    std::vector<std::string> shownEvents() const {
        std::vector<std::string> ids;
        for (const auto& group : review.shownGroups()) {
            for (const auto& event : group.events) ids.push_back(event.id);
        }
        return ids;
    }

    std::unique_ptr<ScanViewModel> model;
    IncomingReviewController review;
    int contentChanges = 0;
};

TEST_F(IncomingReviewGroupsTest, TheWindowShowsTheGroupsMadeWithTheReadAndIsToldOnlyWhenTheEventsChange) {
    ASSERT_TRUE(refreshed());
    const auto groups = model->incomingDirectoryGroups();
    ASSERT_EQ(groups->size(), 2U);
    EXPECT_EQ(groups.get(), incomingReads.lastGroups()) << "grouped with the read, on its worker";
    EXPECT_EQ(&review.shownGroups(), groups.get()) << "shown as the model holds them, neither regrouped nor copied";
    EXPECT_EQ(shownEvents(), (std::vector<std::string>{"trips-beach", "trips-peak", "work-clip"}));
    EXPECT_EQ(review.selectedEventID(), "trips-beach");
    EXPECT_EQ(contentChanges, 1);

    // A read that finds the same events hands over the very events and groups the mirror holds.
    const auto revision = model->incomingEventsRevision();
    const int reads = incomingReads.count();
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(incomingReads.count(), reads + 1);
    EXPECT_EQ(model->incomingDirectoryGroups(), groups);
    EXPECT_EQ(model->incomingEventsRevision(), revision);
    EXPECT_EQ(contentChanges, 1) << "nothing the window shows changed";

    // The shown event is gone: the new groups come from the next read and the selection follows them.
    model->libraryStore().removeIncomingDuplicateEvents({"trips-beach"});
    ASSERT_TRUE(refreshed());
    EXPECT_NE(model->incomingDirectoryGroups(), groups);
    EXPECT_EQ(model->incomingDirectoryGroups().get(), incomingReads.lastGroups());
    EXPECT_EQ(&review.shownGroups(), model->incomingDirectoryGroups().get());
    EXPECT_EQ(model->incomingEventsRevision(), revision + 1);
    EXPECT_EQ(shownEvents(), (std::vector<std::string>{"trips-peak", "work-clip"}));
    EXPECT_EQ(review.selectedEventID(), "trips-peak");
    EXPECT_EQ(contentChanges, 2);
}

TEST_F(IncomingReviewGroupsTest, WithASearchTextARefreshsGroupsAreFilteredOffTheSignalAndThenRepairTheSelection) {
    ASSERT_TRUE(refreshed());
    // Typing filters at once.
    review.setSearchText("PEAK");
    EXPECT_EQ(shownEvents(), std::vector<std::string>{"trips-peak"});
    review.chooseEvent("trips-peak");

    // While the model tells of new events, the window still shows what it showed: the filtering
    // runs on the controller's worker and lands later.
    std::vector<std::string> shownWhileTold;
    bool filteringWhileTold = false;
    QObject::connect(model.get(), &ScanViewModel::incomingStateChanged, &review, [&] {
        shownWhileTold = shownEvents();
        filteringWhileTold = review.isFiltering();
    });
    model->libraryStore().removeIncomingDuplicateEvents({"trips-peak"});
    store("peaks", "Peaks/summit.mp4", 4000);
    ASSERT_TRUE(refreshed());
    EXPECT_TRUE(filteringWhileTold);
    EXPECT_EQ(shownWhileTold, std::vector<std::string>{"trips-peak"});

    ASSERT_TRUE(test::waitUntil([&] { return !review.isFiltering(); }));
    EXPECT_EQ(shownEvents(), std::vector<std::string>{"peaks"});
    EXPECT_EQ(review.selectedEventID(), "peaks") << "the removed event's selection is repaired";
    EXPECT_EQ(review.selectedDirectoryID().toStdString(), (dir.path() / "inbox" / "Peaks").string());

    // Clearing the text shows the model's groups themselves again.
    review.setSearchText(QString());
    EXPECT_EQ(&review.shownGroups(), model->incomingDirectoryGroups().get());
    EXPECT_EQ(shownEvents(), (std::vector<std::string>{"peaks", "trips-beach", "work-clip"}));
}

} // namespace
} // namespace veradon
