#pragma once

namespace veradon {

// A moment of a merge at which an injected fault may stop it (tests only; absent in normal use).
struct MergeCheckpoint {
    enum class Kind {
        staged,            // after the n-th operation's copy into the staging folder
        moved,             // after the n-th operation's move into the target, before the journal records it
        committed,         // after the n-th operation's move into the target and the journal save
        sourceQuarantined, // after the source was moved aside, the journal saved and the copy checked
    };
    Kind kind = Kind::staged;
    int number = 0; // n, counted from 1; 0 for sourceQuarantined

    static MergeCheckpoint staged(int n) { return {Kind::staged, n}; }
    static MergeCheckpoint moved(int n) { return {Kind::moved, n}; }
    static MergeCheckpoint committed(int n) { return {Kind::committed, n}; }
    static MergeCheckpoint sourceQuarantined() { return {Kind::sourceQuarantined, 0}; }

    bool operator==(const MergeCheckpoint&) const = default;
};

} // namespace veradon
