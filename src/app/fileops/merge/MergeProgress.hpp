#pragma once

namespace veradon {

// How far a running merge got, in files (items that are not folders): copied into the staging
// folder, then moved into the target.
struct MergeProgress {
    enum class Step { copying, moving };
    Step step = Step::copying;
    int doneFileCount = 0;
    int totalFileCount = 0;

    bool operator==(const MergeProgress&) const = default;
};

} // namespace veradon
