// The drain's order over a model of the queue: arrivals that wait for the library ("pending"), the
// library files still to prepare, and the store's rule that a claimed row is not due again until
// its lease ends or the pending rows are made due.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "monitor/runtime/MonitorDrain.hpp"

namespace veradon {
namespace {

// Models the queue and the library in memory and counts what the drain does with them, so the
// tests can bound its work without a database or real files. steps() wires the model into the
// drain's callbacks: a pass claims one due arrival, a preparation advances a counter, and
// expediting makes the unsettled arrivals due again. The callbacks share the model's fields
// through this, so the model must outlive the steps.
struct ModelQueue {
    struct Arrival {
        bool due = false;
        bool settled = false;
    };
    std::vector<Arrival> arrivals;
    int toPrepare = 0;
    // Doubles as the index of the next file to prepare.
    int prepared = 0;
    int attempts = 0;
    int expedites = 0;
    int progressed = 0;
    // Whether an arrival can be verified with what is prepared so far.
    std::function<bool(int prepared)> resolvable = [](int) { return false; };

    MonitorDrain::Steps steps() {
        MonitorDrain::Steps steps;
        steps.mayContinue = [] { return true; };
        steps.processPass = [this] {
            IncomingProcessingPassResult pass;
            const auto next = std::find_if(arrivals.begin(), arrivals.end(),
                                           [](const Arrival& arrival) { return arrival.due && !arrival.settled; });
            // With nothing due the pass stays empty and is not counted as an attempt.
            if (next == arrivals.end()) return pass;
            ++attempts;
            next->due = false; // claimed: its lease keeps it back
            ++pass.processedCount;
            if (resolvable(prepared)) {
                next->settled = true;
                ++pass.verifiedUniqueCount;
            } else {
                ++pass.pendingFullVerificationCount;
            }
            return pass;
        };
        // Asking does not consume the file: the same path comes back until prepare moves the
        // counter on.
        steps.nextPreparation = [this]() -> std::optional<FileURL> {
            if (prepared >= toPrepare) return std::nullopt;
            return FileURL("/library/" + std::to_string(prepared) + ".mp4");
        };
        steps.prepare = [this](const FileURL&) { ++prepared; };
        steps.expeditePending = [this] {
            ++expedites;
            // Settled arrivals are set to not due, so they are never tried twice.
            for (auto& arrival : arrivals) arrival.due = !arrival.settled;
        };
        steps.progressed = [this] { ++progressed; };
        return steps;
    }
    int unsettled() const {
        return static_cast<int>(std::count_if(arrivals.begin(), arrivals.end(), [](const Arrival& a) { return !a.settled; }));
    }
};

TEST(MonitorDrain, APendingBacklogIsTriedOncePerBatchOfPreparedFilesNotPerFile) {
    const struct {
        const char* name;
        int arrivals;
        int toPrepare;
        bool dueAtStart;
        bool resolveOncePrepared; // else every arrival stays pending
        // An upper bound: trying 1,000 arrivals after each of 100 files would take 100,000
        // attempts, against the 300 allowed here.
        int maximumAttempts;
        int unsettledAfter;
    } cases[] = {
        {"1,000 pending, 100 files to prepare", 1000, 100, false, false, 300, 1000},
        {"1,000 pending and due, 100 files to prepare", 1000, 100, true, false, 300, 1000},
        {"pending arrivals that the preparation resolves", 1000, 100, false, true, 1000 + 100, 0},
        {"nothing to prepare: one pass of pending arrivals ends the drain", 1000, 0, true, false, 1, 1000},
        {"no arrivals, only files to prepare", 0, 100, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelQueue queue;
        queue.arrivals.assign(static_cast<std::size_t>(c.arrivals), ModelQueue::Arrival{c.dueAtStart, false});
        queue.toPrepare = c.toPrepare;
        // Arrivals settle only once the last file is prepared; attempts before that fail and leave
        // them pending.
        if (c.resolveOncePrepared) queue.resolvable = [&](int prepared) { return prepared == c.toPrepare; };
        std::stop_source stop;
        const auto last = MonitorDrain::run(queue.steps(), stop.get_token());
        ASSERT_TRUE(last);
        EXPECT_EQ(queue.prepared, c.toPrepare) << "the whole library is prepared in the one drain";
        EXPECT_LE(queue.attempts, c.maximumAttempts);
        EXPECT_EQ(queue.unsettled(), c.unsettledAfter);
        // One round for each full batch of prepared files, plus one more.
        EXPECT_LE(queue.expedites, c.toPrepare / MonitorDrain::kPreparationBatch + 1);
        // Progress is reported once for each prepared file and each settled arrival, not for
        // failed attempts: the resolving case gives 100 + 1,000 = 1,100, the first case just 100.
        EXPECT_EQ(queue.progressed, c.toPrepare + (c.arrivals - c.unsettledAfter));
    }
}

TEST(MonitorDrain, AStopOrARefusedStepEndsTheDrainWithNothingToSchedule) {
    ModelQueue queue;
    queue.toPrepare = 100;
    int allowed = 3;
    auto steps = queue.steps();
    // Says yes three times and no from then on; each yes lets one file through, which gives the
    // three prepared below.
    steps.mayContinue = [&] { return allowed-- > 0; };
    std::stop_source stop;
    EXPECT_FALSE(MonitorDrain::run(steps, stop.get_token()));
    EXPECT_EQ(queue.prepared, 3);

    stop.request_stop();
    // Fresh steps always allow continuing, so only the stop token can end this run, and it does so
    // before a fourth file is prepared.
    EXPECT_FALSE(MonitorDrain::run(queue.steps(), stop.get_token()));
    EXPECT_EQ(queue.prepared, 3);
}

} // namespace
} // namespace veradon
