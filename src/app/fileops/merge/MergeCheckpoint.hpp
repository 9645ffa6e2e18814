#pragma once

namespace veradon {

// A moment of a merge at which an injected fault may stop it (tests only; absent in normal use).
struct MergeCheckpoint {
    enum class Kind {
        copying,           // after a piece of the n-th operation's copy into the staging folder, before the next
        staged,            // after the n-th operation's copy into the staging folder
        moved,             // after the n-th operation's move into the target, before the journal records it
        committed,         // after the n-th operation's move, once the merge counts it as done (the journal
                           // records it with the next step, which a crash before it leaves to the recovery)
        tagged,            // after the n-th tag write, before the journal records it
        sourceQuarantined, // after the source was moved aside, the journal saved and the copy checked
        trashing,          // after the source took its own name back, right before the Trash takes it
    };
    Kind kind = Kind::staged;
    int number = 0; // n, counted from 1; 0 for sourceQuarantined and trashing

    static MergeCheckpoint copying(int n) { return {Kind::copying, n}; }
    static MergeCheckpoint staged(int n) { return {Kind::staged, n}; }
    static MergeCheckpoint moved(int n) { return {Kind::moved, n}; }
    static MergeCheckpoint committed(int n) { return {Kind::committed, n}; }
    static MergeCheckpoint tagged(int n) { return {Kind::tagged, n}; }
    static MergeCheckpoint sourceQuarantined() { return {Kind::sourceQuarantined, 0}; }
    static MergeCheckpoint trashing() { return {Kind::trashing, 0}; }

    bool operator==(const MergeCheckpoint&) const = default;
};

} // namespace veradon
