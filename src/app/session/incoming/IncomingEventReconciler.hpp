#pragma once

#include <exception>
#include <set>
#include <string>
#include <vector>

#include "core/incoming/IncomingDuplicateEvent.hpp"

namespace veradon {

class FingerprintStore;

// Brings stored incoming-duplicate events in line with files that went to the Trash: an event whose
// new file went, or that has no library copy left, is deleted; any other is stored again without the
// files that went and their decisions, with fresh advice, as reviewed (also when none of its files
// went).
//
// Threading: any thread (the store serializes its own calls); the writes may wait on the
// database's busy timeout, so the model calls it on workers.
class IncomingEventReconciler {
public:
    // Rewrites or deletes one stored event. Throws the store's error.
    static void reconcile(FingerprintStore& store, const IncomingDuplicateEvent& event,
                          const std::set<std::string>& trashedAssetIDs);
    // Each event in order; the first store error stops the loop (the later events stay as stored)
    // and is returned; nothing when every event was reconciled.
    static std::exception_ptr reconcileAll(FingerprintStore& store, const std::vector<IncomingDuplicateEvent>& events,
                                           const std::set<std::string>& trashedAssetIDs);
};

} // namespace veradon
