#pragma once

#include <functional>
#include <optional>
#include <stop_token>

#include "monitor/queue/IncomingProcessingPassResult.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The order of the agent's background work in one drain: due arrivals first, then library files to
// prepare for comparison, until neither has anything to do now.
//
// Arrivals that wait for the library's preparation ("pending") are not retried after every
// prepared file: they become due again once per batch of prepared files (`kPreparationBatch`, or
// fewer when the preparation runs out), and a pass whose arrivals all stayed pending counts as no
// progress, so it neither repeats at once nor keeps the drain going. The work done is what grows
// the number of attempts, not the backlog times the files prepared.
class MonitorDrain {
public:
    struct Steps {
        // Whether the next step may run now (the monitor is on, the application holds no lease);
        // whatever the step needs is held until the next call.
        std::function<bool()> mayContinue;
        // One pass over the due arrivals.
        std::function<IncomingProcessingPassResult()> processPass;
        // The next library file to prepare; nullopt when there is none or heavy work is not allowed.
        std::function<std::optional<FileURL>()> nextPreparation;
        std::function<void(const FileURL& url)> prepare;
        // Makes every pending arrival due again.
        std::function<void()> expeditePending;
        // After a step that got somewhere (an arrival settled or a file prepared).
        std::function<void()> progressed;
    };

    // Prepared files between two times the pending arrivals are made due.
    static constexpr int kPreparationBatch = 32;

    // Runs the steps on the calling thread until nothing is left to do now, and returns the last
    // pass (when to try again, why processing stopped). Nullopt when the drain was stopped or
    // `mayContinue` said no: then nothing is to be scheduled. Throws what the steps throw.
    static std::optional<IncomingProcessingPassResult> run(const Steps& steps, const std::stop_token& stop);
};

} // namespace veradon
