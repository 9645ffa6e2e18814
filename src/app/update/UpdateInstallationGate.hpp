#pragma once

#include <memory>
#include <set>
#include <vector>

#include "app/update/UpdateActivitySource.hpp"
#include "platform/base/Uuid.hpp"

namespace veradon {

// Whether a software update may be installed now: busy while an operation opened with
// `beginOperation` is in progress or a registered source (every scan session model) reports work
// that blocks installation. Sources are held weakly; dead ones are pruned on each registration and
// each `isBusy`.
//
// Threading: main thread only (no lock), like every caller: the models and the update machinery.
class UpdateInstallationGate {
public:
    static UpdateInstallationGate& shared();

    // Adds the source once, at the end (a second registration moves it there).
    void registerSource(const UpdateActivitySource& source);
    Uuid beginOperation();
    // An unknown identifier is ignored.
    void endOperation(const Uuid& operation);
    bool isBusy();
    // The weightiest work of any registered source that stored scan data must not change under:
    // a cleanup before a scan.
    UpdateActivitySource::StoredDataWork storedDataWork();

    // Registered live sources, for tests.
    std::size_t participantCount();

private:
    struct Participant {
        std::weak_ptr<const void> lifetime;
        const UpdateActivitySource* source;
    };
    void pruneDead();

    std::vector<Participant> participants_;
    std::set<Uuid> operations_;
};

} // namespace veradon
