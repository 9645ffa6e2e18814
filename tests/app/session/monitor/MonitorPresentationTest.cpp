/*
 * Checks the texts and the order in which monitor data is shown: incoming events grouped by
 * folder, the status sentence and the queue summary. The functions are called on values built in
 * memory, and their results are compared with complete expected texts.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/session/monitor/MonitorPresentation.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

IncomingDuplicateEvent eventAt(const std::string& id, const std::string& newFile, double createdAt) {
    IncomingDuplicateEvent event;
    event.id = id;
    event.newAsset = test::AssetBuilder(id, newFile);
    event.createdAt = Date(createdAt);
    return event;
}

// Flattens each group to "folder: id id", so one comparison covers the order of the folders and of
// the events inside them.
std::vector<std::string> layout(const std::vector<IncomingDirectoryGroup>& groups) {
    std::vector<std::string> lines;
    for (const auto& group : groups) {
        std::string line = group.folderPath + ":";
        for (const auto& event : group.events) line += " " + event.id;
        lines.push_back(line);
    }
    return lines;
}

// folder2 and folder10 both have a newest event at 300, so the name decides: 2 comes before 10 as
// a number, though plain text order would put folder10 first. Within folder10, e3 (300) precedes
// e1 (100) despite the input order.
TEST(MonitorPresentation, FoldersOrderNewestFirstWithFinderOrderForEqualDates) {
    const std::vector<IncomingDuplicateEvent> events = {
        eventAt("e1", "/in/folder10/a.mov", 100), eventAt("e2", "/in/folder2/b.mov", 300),
        eventAt("e3", "/in/folder10/c.mov", 300), eventAt("e4", "/in/folder2/d.mov", 200),
        eventAt("e5", "/in/old/e.mov", 50),
    };
    EXPECT_EQ(layout(MonitorPresentation::directoryGroups(events)),
              (std::vector<std::string>{"/in/folder2: e2 e4", "/in/folder10: e3 e1", "/in/old: e5"}));
}

TEST(MonitorPresentation, StatusDescriptionsDropEmptyPartsAndNameDeniedNotifications) {
    MonitorStatus alive;
    // The test's own process ID belongs to a process that is certainly alive.
    alive.processID = ::getpid();
    alive.state = MonitorStatus::State::watching;
    alive.availableRoots = 3;
    alive.pendingCount = 9; // not shown
    alive.reason = "On battery.";
    alive.notificationAuthorization = "denied";
    // Only the process ID differs from `alive`, so it alone turns the description into "not
    // running", whatever state the record still claims.
    MonitorStatus gone = alive;
    gone.processID = 0;
    struct Case {
        std::optional<MonitorStatus> status;
        std::string expected;
    } cases[] = {
        {std::nullopt, "Background monitor is not running."},
        {gone, "Background monitor is not running."},
        {alive, "Watching folders 3 folders available, 0 unavailable, 0 videos preparing. On battery. "
                "Notifications are turned off in the system settings."},
    };
    for (const auto& c : cases) EXPECT_EQ(MonitorPresentation::statusDescription(c.status), c.expected);
}

TEST(MonitorPresentation, QueueSummaryAddsTheStatesItShowsTogether) {
    using S = IncomingProcessingState;
    // Waiting is 2 + 1 = 3 with the unavailable volume, and completed is 6 + 7 = 13 from both
    // verified states. The 100 failed ones are in none of the totals, and the large number would
    // make them stand out.
    const std::map<S, std::int32_t> counts = {{S::waiting, 2},          {S::volumeUnavailable, 1},
                                              {S::metadataOnlyDone, 4}, {S::pendingFullVerification, 5},
                                              {S::verifiedDuplicate, 6}, {S::verifiedUnique, 7},
                                              {S::failed, 100}};
    EXPECT_EQ(MonitorPresentation::queueSummary(counts),
              "3 waiting, 4 metadata checked, 5 pending full verification, 13 completed.");
}

} // namespace
} // namespace veradon
