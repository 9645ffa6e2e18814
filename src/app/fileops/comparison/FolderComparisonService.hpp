#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "app/fileops/comparison/FolderComparisonResult.hpp"
#include "app/fileops/comparison/FolderComparisonSide.hpp"
#include "app/fileops/comparison/FolderManifest.hpp"
#include "app/fileops/merge/FolderMergeResult.hpp"
#include "app/fileops/merge/MergeCheckpoint.hpp"
#include "app/fileops/merge/MergeProgress.hpp"
#include "app/fileops/merge/MergeRecoveryReport.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

struct MergeJournal;

// Compares two folders file by file, and merges one into the other as a journaled transaction that
// loses no file whatever happens on the way (a failure, a crash, a power cut):
//  1. everything the target lacks is copied into a hidden staging folder beside the target and the
//     copies are checked against the originals;
//  2. the copies are moved into the target one at a time, never replacing anything, the journal
//     recording each move before and after it; tags of source files whose equivalent already sits
//     in the target are carried over, each change backed by a snapshot in the journal;
//  3. the target is checked against what it held and what was copied;
//  4. only then is the source moved aside into a hidden quarantine folder, checked there, given its
//     own name back and handed to the Trash (where the user finds it under that name).
// Any failure before the end puts both folders back as they were. A journal left by an interrupted
// merge is rolled back (or cleaned up when the merge had finished) at launch
// (recoverAllPendingTransactions) and the next time either of its folders is compared or merged;
// journals of other folders are left alone then, a journal of a merge still running is skipped,
// and one that cannot be read at all is set aside with a log line. A rollback deletes only the
// merge's own copies that its journal proves unchanged and whose originals the source still holds;
// whatever else it meets stays where it is or goes to the Trash, and its report says which.
//
// Threading: synchronous, no locks and no state between calls; run it on a background thread and
// give each comparison or merge its own instance. Cancellation (the thread's current stop token) is
// checked before each copy, move and tag change; a cancelled merge is rolled back.
class FolderComparisonService {
public:
    using FaultInjector = std::function<void(const MergeCheckpoint&)>;
    using TrashHandler = std::function<void(const std::filesystem::path&)>;
    using RecoveryReporter = std::function<void(const MergeRecoveryReport&)>;
    using ProgressReporter = std::function<void(const MergeProgress&)>;

    struct Collaborators {
        // The folder of the merge journals; <container>/merge-transactions when absent.
        std::optional<std::filesystem::path> journalDirectory;
        // Called at every MergeCheckpoint; a throw there fails the merge like any failure. Tests only.
        FaultInjector faultInjector;
        // Moves the merged-away source folder (its own name given back) to the Trash; the desktop Trash
        // when absent.
        TrashHandler trashHandler;
        // Whether a folder's names are told apart by letter case; the file system's answer when absent.
        CaseSensitivityProbe caseSensitivity;
        // Told the size of every journal write. Tests and benchmarks only.
        std::function<void(std::uint64_t bytes)> journalWriteObserver;
        // Told of every interrupted merge a recovery dealt with (on the calling thread).
        RecoveryReporter recoveryReporter;
        // Told after each copy into the staging folder and each move into the target (on the
        // calling thread).
        ProgressReporter progressReporter;
    };

    FolderComparisonService();
    explicit FolderComparisonService(Collaborators collaborators);

    const std::filesystem::path& journalDirectory() const { return journalDirectory_; }

    // Recovers interrupted merges of either folder, then compares them: equal (same size and
    // content), changed, or present on one side only, for every file at any depth. Throws
    // FolderComparisonError and the platform's file errors; never returns a partial result.
    FolderComparisonResult compare(const FileURL& incomingFolder, const FileURL& existingFolder) const;

    // Merges the compared folders into `targetSide` (the comparison's recommendation when absent):
    // the other folder's content moves in and the other folder goes to the Trash. Works from fresh
    // manifests, never from the comparison's items. Throws FolderComparisonError: mergeRolledBack
    // when a failure was undone, recoveryRequired when the undo failed too (the journal stays for
    // a later recovery), and the refusals made before anything is written.
    FolderMergeResult mergeFolders(const FolderComparisonResult& comparison,
                                   std::optional<FolderComparisonSide> targetSide = std::nullopt) const;

    // Rolls back, or cleans up, the journals whose source or target is one of the folders, and removes
    // temporary journal files that merges which are over left behind. A journal that cannot be read
    // at all is set aside (renamed out of the way, with a log line). Throws FolderComparisonError
    // recoveryRequired when a journal of the folders cannot be read or rolled back, and when its paths
    // do not have the layout a merge writes.
    void recoverPendingTransactions(const std::vector<FileURL>& folders) const;

    // Rolls back, or cleans up, every journal in the journal folder, whichever folders it names: at
    // launch, before the user works in them. A journal that cannot be recovered stays as it is and
    // its error is returned; the others are recovered all the same. Unreadable journals whose
    // first record names no folders are set aside as above.
    std::vector<FolderComparisonError> recoverAllPendingTransactions() const;

private:
    std::filesystem::path journalDirectory_;
    FaultInjector faultInjector_;
    TrashHandler trashHandler_;
    CaseSensitivityProbe caseSensitivity_;
    std::function<void(std::uint64_t bytes)> journalWriteObserver_;
    RecoveryReporter recoveryReporter_;
    ProgressReporter progressReporter_;

    FolderManifest manifest(const FileURL& folder, bool includeContentSignatures) const;
    void inject(const MergeCheckpoint& checkpoint) const;
    void reportProgress(const MergeProgress& progress) const;
    // Recovers the journals `concerned` names, handing each failure to `failed` (which may throw).
    void recoverJournals(const std::function<bool(const MergeJournal&)>& concerned,
                         const std::function<void(const FolderComparisonError&)>& failed) const;

    friend class FolderMergeTransaction;
};

} // namespace veradon
