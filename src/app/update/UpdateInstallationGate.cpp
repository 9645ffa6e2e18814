/*
 * Answers whether an update may be installed and which work stored data has to wait for. Both
 * answers are worked out afresh at each call from the open operations and the live sources, so
 * there is no busy flag to keep in step.
 */
#include "app/update/UpdateInstallationGate.hpp"

#include <algorithm>

namespace veradon {

UpdateInstallationGate& UpdateInstallationGate::shared() {
    static UpdateInstallationGate gate;
    return gate;
}

void UpdateInstallationGate::registerSource(const UpdateActivitySource& source) {
    // Matching by address as well as expiry keeps a source from being listed twice.
    std::erase_if(participants_, [&](const Participant& p) { return p.lifetime.expired() || p.source == &source; });
    participants_.push_back({source.lifetime(), &source});
}

Uuid UpdateInstallationGate::beginOperation() {
    const Uuid id = Uuid::random();
    operations_.insert(id);
    return id;
}

void UpdateInstallationGate::endOperation(const Uuid& operation) { operations_.erase(operation); }

void UpdateInstallationGate::pruneDead() {
    std::erase_if(participants_, [](const Participant& p) { return p.lifetime.expired(); });
}

bool UpdateInstallationGate::isBusy() {
    // Must come first: the raw source pointers below are valid only while their lifetime has not
    // expired.
    pruneDead();
    if (!operations_.empty()) return true;
    return std::any_of(participants_.begin(), participants_.end(),
                       [](const Participant& p) { return p.source->blocksUpdateInstallation(); });
}

UpdateActivitySource::StoredDataWork UpdateInstallationGate::storedDataWork() {
    pruneDead();
    using Work = UpdateActivitySource::StoredDataWork;
    Work found = Work::none;
    for (const auto& participant : participants_) {
        const Work work = participant.source->storedDataWork();
        // Nothing outranks a cleanup, so the search ends; a scan is only remembered, as a later
        // source may still report a cleanup.
        if (work == Work::cleanup) return work;
        if (work == Work::scan) found = work;
    }
    return found;
}

std::size_t UpdateInstallationGate::participantCount() {
    pruneDead();
    return participants_.size();
}

} // namespace veradon
