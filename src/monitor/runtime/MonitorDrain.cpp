#include "monitor/runtime/MonitorDrain.hpp"

namespace veradon {

std::optional<IncomingProcessingPassResult> MonitorDrain::run(const Steps& steps, const std::stop_token& stop) {
    int preparedSinceExpedite = 0;
    while (!stop.stop_requested()) {
        if (!steps.mayContinue()) return std::nullopt;
        IncomingProcessingPassResult pass = steps.processPass();
        // Arrivals that only stayed pending were tried for nothing: the next pass would try the
        // same backlog again.
        if (pass.processedCount > pass.pendingFullVerificationCount) {
            steps.progressed();
            continue;
        }
        if (const auto next = steps.nextPreparation()) {
            steps.prepare(*next);
            steps.progressed();
            if (++preparedSinceExpedite >= kPreparationBatch) {
                steps.expeditePending();
                preparedSinceExpedite = 0;
            }
            continue;
        }
        if (preparedSinceExpedite > 0) {
            // The batch ended early: the pending arrivals get their turn with what was prepared.
            steps.expeditePending();
            preparedSinceExpedite = 0;
            continue;
        }
        return pass;
    }
    return std::nullopt;
}

} // namespace veradon
