/*
 * Applies the duplicate policy's verdict on trashed files to the stored events, one write or
 * deletion per event.
 */
#include "app/session/incoming/IncomingEventReconciler.hpp"

#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/store/FingerprintStore.hpp"

namespace veradon {

void IncomingEventReconciler::reconcile(FingerprintStore& store, const IncomingDuplicateEvent& event,
                                        const std::set<std::string>& trashedAssetIDs) {
    // An empty answer from the policy means that nothing of the event is worth keeping, so its row
    // goes.
    if (auto reconciled = IncomingDuplicatePolicy::reconciledAfterTrashing(event, trashedAssetIDs)) {
        store.saveIncomingDuplicateEvent(*reconciled);
    } else {
        store.removeIncomingDuplicateEvents({event.id});
    }
}

std::exception_ptr IncomingEventReconciler::reconcileAll(FingerprintStore& store,
                                                         const std::vector<IncomingDuplicateEvent>& events,
                                                         const std::set<std::string>& trashedAssetIDs) {
    // The try encloses the whole loop, so the first throw ends it. Events handled before that keep
    // their new state; nothing here rolls them back.
    try {
        for (const auto& event : events) reconcile(store, event, trashedAssetIDs);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace veradon
