#pragma once

#include <string>
#include <vector>

namespace veradon {

// What the recovery of an interrupted merge did, for the user: whether it undid the merge or found
// it finished, and what it could not undo without losing something. It takes out of the target only
// the merge's own copies that are unchanged and whose originals the source still holds; everything
// else stays where it is, and a staged copy whose original is gone goes to the Trash.
struct MergeRecoveryReport {
    enum class Outcome {
        rolledBack, // the merge was undone; what `kept` lists stayed in the target
        finished,   // the merge had handed its source to the Trash: it counts as done
    };
    enum class Reason {
        changed,  // the merge's copy changed since it was moved in
        added,    // new since the merge, inside a folder the merge moved in
        lastCopy, // the source no longer holds the original as it was
        unproven, // the journal carries no proof for it (written by an earlier version)
        noStaging, // the staging folder could not be used (see leftStagingPath): nothing went back into it
    };
    struct KeptItem {
        std::string relativePath; // below the target
        Reason reason = Reason::unproven;
        bool operator==(const KeptItem&) const = default;
    };

    std::string sourcePath;
    std::string targetPath;
    std::string stagingPath; // where the journal puts the merge's working folder
    Outcome outcome = Outcome::rolledBack;
    std::vector<KeptItem> kept;       // left in the target, in the order met
    std::vector<std::string> trashed; // staged copies handed to the Trash, below the source
    // Staged copies the Trash did not take because the working folder's name stopped leading to it
    // as they were handed over: they stay in that folder (see stagingLocation), below the source.
    std::vector<std::string> notTrashed;
    std::vector<std::string> keptTags; // target files whose tags changed since the merge set them: kept
    // Items (below the source) whose staged copies the recovery could not check because the working
    // folder holding them was not the merge's own at its place (missing, moved away, or something
    // else put there): the copies stay wherever the folder is (see stagingLocation) and the journal
    // is kept, so that a later recovery checks them once the folder is back.
    std::vector<std::string> unchecked;
    // The staging folder's path when what is there is not the merge's own folder (a link, an item that
    // is no folder, a folder of another user, or one put in its place while the recovery ran): it is
    // left as it is and nothing is moved or trashed through it. Empty otherwise.
    std::string leftStagingPath;
    // Where the merge's own working folder is now, when it was left holding copies and found under
    // another name beside its own, or was not at its place and found so. Empty otherwise.
    std::string stagingLocation;

    // True when the folders are as they were before the merge, apart from what the user did since.
    bool isClean() const {
        return kept.empty() && trashed.empty() && notTrashed.empty() && keptTags.empty() && unchecked.empty() &&
               leftStagingPath.empty();
    }
    // What happened, where things are, in words.
    std::string message() const;

    bool operator==(const MergeRecoveryReport&) const = default;
};

} // namespace veradon
