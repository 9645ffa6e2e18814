/*
 * Models a scan report as a variant with one struct per case. The kind is computed from the
 * variant's index, not stored, so it cannot disagree with the payload. Receivers can branch on the
 * kind or visit the payload, and can read the progress without knowing the case. Cases hold their
 * data by value, so copying an event copies its lists and groups as well.
 */
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/model/library/LibraryFileState.hpp"
#include "core/model/matching/MatchCandidate.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/progress/ScanPhase.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One report of the scan pipeline to its caller. Every case but `warning` carries a copy of the
// progress of the moment it was sent.
struct ScanEvent {
    struct PhaseStarted {
        ScanPhase phase;
        ScanProgress progress;
        bool operator==(const PhaseStarted&) const = default;
    };
    struct PhaseFinished {
        ScanPhase phase;
        ScanProgress progress;
        bool operator==(const PhaseFinished&) const = default;
    };
    // Holds a list, so one event can report many files at once.
    struct Discovered {
        std::vector<FileURL> urls;
        ScanProgress progress;
        bool operator==(const Discovered&) const = default;
    };
    struct MetadataChecked {
        VideoAsset asset;
        ScanProgress progress;
        bool operator==(const MetadataChecked&) const = default;
    };
    // Carries the URL and library state where MetadataChecked carries an asset.
    struct MetadataSkipped {
        FileURL url;
        LibraryFileState state;
        ScanProgress progress;
        bool operator==(const MetadataSkipped&) const = default;
    };
    struct ProbeScreened {
        VideoAsset asset;
        ScanProgress progress;
        bool operator==(const ProbeScreened&) const = default;
    };
    struct CandidateFound {
        MatchCandidate candidate;
        ScanProgress progress;
        bool operator==(const CandidateFound&) const = default;
    };
    struct PairVerified {
        MatchDecision decision;
        ScanProgress progress;
        bool operator==(const PairVerified&) const = default;
    };
    // Owns a full copy of the group, with its assets and decisions.
    struct GroupBuilt {
        MatchGroup group;
        ScanProgress progress;
        bool operator==(const GroupBuilt&) const = default;
    };
    // Carries nothing but the counters, for an update tied to no other case.
    struct Progress {
        ScanProgress progress;
        bool operator==(const Progress&) const = default;
    };
    // The one case without progress, which is why `progress()` can return nullptr.
    struct Warning {
        std::string text; // localized
        bool operator==(const Warning&) const = default;
    };

    // The cases in their declared order; `Kind` numbers them the same way.
    using Payload = std::variant<PhaseStarted, PhaseFinished, Discovered, MetadataChecked, MetadataSkipped,
                                 ProbeScreened, CandidateFound, PairVerified, GroupBuilt, Progress, Warning>;
    // The order must match Payload exactly, since the index is cast to this type: index 2 is
    // Discovered and must be `discovered`. A case inserted in only one of the two lists would
    // mislabel those after it.
    enum class Kind {
        phaseStarted,
        phaseFinished,
        discovered,
        metadataChecked,
        metadataSkipped,
        probeScreened,
        candidateFound,
        pairVerified,
        groupBuilt,
        progress,
        warning
    };

    Payload payload;

    // A plain cast with no lookup: a Warning has index 10 and so gives `warning`.
    Kind kind() const { return static_cast<Kind>(payload.index()); }
    // The carried progress; nullptr for a warning.
    const ScanProgress* progress() const;

    // Events are equal only when they hold the same case with equal fields; equal progress in
    // different cases does not match.
    bool operator==(const ScanEvent&) const = default;
};

// The case name ("phaseStarted", ...), for logs and test output.
const char* caseName(ScanEvent::Kind kind);

} // namespace veradon
