// The merge transaction of FolderComparisonService: stage, verify, journaled commit, tags, verify the
// target, quarantine, trash; the failure path; and the recovery of journals left behind.
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>

#include "app/fileops/merge/FinderMetadataWriter.hpp"
#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "app/fileops/comparison/FolderComparisonService.hpp"
#include "app/fileops/comparison/FolderLocations.hpp"
#include "app/fileops/merge/MergeJournalStore.hpp"
#include "app/fileops/merge/MergePlanner.hpp"
#include "app/fileops/merge/MergeRollback.hpp"
#include "app/fileops/merge/RelativePaths.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/files/io/DiskFull.hpp"
#include "platform/files/handles/HeldFolder.hpp"
#include "platform/files/io/ItemCopy.hpp"
#include "platform/files/io/ItemMove.hpp"
#include "platform/files/volumes/MountInfo.hpp"
#include "platform/files/volumes/VolumeLocation.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

using mergeRollback::itemExists;

namespace {

using Kind = FolderComparisonError::Kind;

constexpr std::string_view kLogCategory = "FolderMerge";

FolderComparisonError changed(const FileURL& folder) {
    return FolderComparisonError(Kind::folderChanged, itemDisplayName(folder));
}

std::string realOrStandardPath(const FileURL& folder) {
    if (auto real = folderLocations::realPath(folder)) return *real;
    std::error_code error;
    return std::filesystem::weakly_canonical(folder.fsPath(), error).string();
}

// The root, the home folder and the top folder of a disk are never merged away.
void validateDeletableSourceFolder(const FileURL& source) {
    const std::string path = source.path();
    std::error_code error;
    const auto home = std::filesystem::weakly_canonical(containerPaths::homeDirectory(), error).string();
    const auto volumeRoot = MountInfo::volumeRoot(MountInfo::current(), path);
    if (path == "/" || path == home || (volumeRoot && *volumeRoot == path)) {
        throw FolderComparisonError(Kind::protectedFolder, itemDisplayName(source));
    }
}

// The staging folder sits beside the target and must share its file system; a target that is the
// top folder of a mount would have it land on another one.
void validateMergeTarget(const FileURL& target) {
    const std::string path = target.path();
    struct stat own {};
    struct stat parent {};
    const bool mountedHere =
        path == "/" || MountInfo::isMountPoint(MountInfo::current(), path) ||
        (::stat(path.c_str(), &own) == 0 && ::stat(target.deletingLastPathComponent().path().c_str(), &parent) == 0 &&
         own.st_dev != parent.st_dev);
    if (mountedHere) throw FolderComparisonError(Kind::targetIsVolumeRoot, path);
}

bool identitiesMatch(const ItemIdentity& a, const ItemIdentity& b) { return a == b; }

// The error that tells a rolled-back merge's failure: a write refused for want of room names the
// disk that had none (the merge journal's, or else the target's, where the copies are staged).
FolderComparisonError rolledBack(const std::exception& failure, const FileURL& target,
                                 const std::filesystem::path& journalDirectory) {
    if (!isDiskFull(failure)) return FolderComparisonError(Kind::mergeRolledBack, failure.what());
    // The journal store names its folder, or a file directly in it.
    bool journal = false;
    if (const auto* files = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        for (const auto& path : {files->path1(), files->path2()}) {
            if (path == journalDirectory || path.parent_path() == journalDirectory) journal = true;
        }
    }
    return FolderComparisonError(Kind::mergeDiskFull, journal ? std::string() : itemDisplayName(target));
}

// An unreadable journal.
void setAsideOrRefuse(MergeJournalStore& store, const std::filesystem::path& file, const std::exception& error,
                      const std::function<bool(const MergeJournal&)>& concerned) {
    // A journal whose first record still names these folders is theirs: it is kept for a recovery
    // by hand. One that names other folders is left to their comparison. One that tells nothing
    // cannot hold up comparisons of any folders: it is set aside.
    try {
        const MergeJournal named = MergeJournalStore::readFirstRecord(file);
        if (concerned(named)) throw FolderComparisonError(Kind::recoveryRequired, file.string());
        return;
    } catch (const FolderComparisonError&) {
        throw;
    } catch (const std::exception&) {
    }
    try {
        const auto aside = store.setAside(file);
        Log::error(kLogCategory, "Set aside the unreadable merge journal " + file.string() + " as " +
                                     aside.filename().string() + ": " + error.what());
    } catch (const std::exception& setAsideError) {
        Log::error(kLogCategory, "Could not set aside the unreadable merge journal " + file.string() + ": " +
                                     setAsideError.what());
    }
}

// Rolls back, or cleans up after, the merge of a claimed journal.
MergeRecoveryReport recover(MergeJournal& journal, MergeJournalStore& store, const mergeRollback::TrashHandler& trash) {
    const bool sourceReachable = itemExists(journal.sourcePath) || itemExists(journal.quarantinePath);
    if (journal.phase != JournalPhase::completed && sourceReachable) {
        try {
            return mergeRollback::rollback(journal, store, trash);
        } catch (const std::exception&) {
            throw FolderComparisonError(Kind::recoveryRequired, journal.stagingPath);
        }
    }
    if (journal.phase >= JournalPhase::sourceQuarantined) {
        MergeRecoveryReport report;
        report.sourcePath = journal.sourcePath;
        report.targetPath = journal.targetPath;
        report.outcome = MergeRecoveryReport::Outcome::finished;
        try {
            mergeRollback::removeStaging(journal, trash, report);
            store.remove(journal);
        } catch (const std::exception& error) {
            Log::error(kLogCategory, "Could not clean up after the finished merge " + journal.id.text() + ": " +
                                         error.what());
        }
        return report;
    }
    // The source is at neither place before the merge handed it to the Trash: its disk is
    // not connected (or it was removed by hand). The journal stays until it can be undone.
    const FileURL source(journal.sourcePath, true);
    if (auto volume = disconnectedVolumeName(source.fsPath())) {
        throw FolderComparisonError(Kind::volumeUnavailable, *volume);
    }
    throw changed(source);
}

// Every item of the operations' source subtrees, with the source identity the manifest read.
std::vector<JournalItemProof> sourceProofs(const std::vector<MergeOperation>& operations, const FolderManifest& source) {
    std::set<std::string> copied;
    for (const auto& operation : operations) copied.insert(operation.sourceRelativePath);
    std::vector<JournalItemProof> proofs;
    for (const auto& [path, item] : source.items) {
        for (std::string top = path; !top.empty(); top = relativePaths::parent(top)) {
            if (copied.contains(top)) {
                proofs.push_back({path, item.identity, std::nullopt});
                break;
            }
        }
    }
    return proofs;
}

} // namespace

// One merge, from its plan to the Trash.
class FolderMergeTransaction {
public:
    FolderMergeTransaction(const FolderComparisonService& service, MergeJournalStore& store)
        : service_(service), store_(store) {}

    FolderMergeResult run(const FolderComparisonResult& comparison, std::optional<FolderComparisonSide> targetSide);

private:
    const FolderComparisonService& service_;
    MergeJournalStore& store_;
    MergeJournal journal_;
    // The staging folder, held from its making: every copy, move and removal in it goes through the
    // held folder, never through its name beside the target, where others may put a link.
    std::optional<HeldFolder> staging_;
    // The target, held from the start like the staging folder: every move into it goes through the
    // held folder, never through its name, which others may take where its parent is open to them.
    std::optional<HeldFolder> target_;

    // The whole journal, at a change of phase.
    void save() { store_.save(journal_); }
    // The step just taken or about to be taken, appended.
    void record() { store_.record(journal_); }
    FileURL payloadURL() const { return FileURL(staging_->anchored().string(), true).appending("payload", true); }
    // Stops the merge (and so rolls it back) once the staging folder's name no longer leads to the
    // folder held: something was put in its place.
    void requireStaging(const FileURL& target) const {
        if (!staging_ || !staging_->isStillAtItsName()) throw changed(target);
    }
    // Stops the merge (and so rolls it back) once the target's name no longer leads to the folder
    // held, or the folder is no longer this user's.
    void requireTarget(const FileURL& target) const {
        if (!target_ || !target_->isStillAtItsName()) throw changed(target);
    }
    // Removes the held staging folder; its name stays when it no longer leads there.
    void removeStaging() {
        if (staging_) staging_->remove();
    }

    FolderManifest stage(const MergePlan& plan, const FolderManifest& source);
    void commitOperations(const std::vector<MergeOperation>& operations, const FileURL& target);
    void applyTagActions(const std::vector<TagAction>& actions, const FileURL& source, const FileURL& target);
    void verifyCommittedMerge(const MergePlan& plan, const FolderManifest& source, const FolderManifest& originalTarget,
                              const FolderManifest& staged, const FileURL& target) const;
    void validateManifest(const FolderManifest& expected, const FileURL& at) const;
    FolderMergeResult fail(const std::exception& failure, const FolderMergeResult& result, const FileURL& source);
};

FolderMergeResult FolderMergeTransaction::run(const FolderComparisonResult& comparison,
                                              std::optional<FolderComparisonSide> targetSide) {
    service_.recoverPendingTransactions({comparison.incomingFolder, comparison.existingFolder});
    const auto [incoming, existing] =
        folderLocations::validatedFolders(comparison.incomingFolder, comparison.existingFolder);
    const bool intoIncoming =
        targetSide.value_or(comparison.recommendedMergeTarget()) == FolderComparisonSide::incoming;
    const FileURL target = intoIncoming ? incoming : existing;
    const FileURL source = intoIncoming ? existing : incoming;
    validateDeletableSourceFolder(source);
    validateMergeTarget(target);
    // A link, an item that is no folder or a folder of another user at the target's name is refused.
    target_ = HeldFolder::open(target.deletingLastPathComponent().fsPath(), target.lastPathComponent());
    if (!target_->isHeld()) throw changed(target);

    const FolderManifest sourceManifest = service_.manifest(source, true);
    const FolderManifest targetManifest = service_.manifest(target, true);
    for (const auto& [path, item] : sourceManifest.items) {
        if (item.identity.kind == ItemKind::other) throw FolderComparisonError(Kind::unsupportedItem, path);
    }
    const MergePlan plan = mergePlanner::mergePlan(sourceManifest, targetManifest);

    journal_.id = Uuid::random();
    const FileURL staging =
        target.deletingLastPathComponent().appending(MergeJournal::stagingFolderName(journal_.id), true);
    const FileURL quarantine = source.deletingLastPathComponent().appending(
        MergeJournal::quarantineFolderName(journal_.id, source.lastPathComponent()), true);
    if (itemExists(staging.fsPath()) || itemExists(quarantine.fsPath())) throw changed(source);
    journal_.sourcePath = source.path();
    journal_.targetPath = target.path();
    journal_.stagingPath = staging.path();
    journal_.quarantinePath = quarantine.path();
    journal_.phase = JournalPhase::staging;
    journal_.operations = plan.operations;
    journal_.itemProofs = sourceProofs(plan.operations, sourceManifest);
    const FolderMergeResult result{target, source, plan.movedFileCount(), plan.renamedConflictCount};

    try {
        save();
        const FolderManifest staged = stage(plan, sourceManifest);
        for (auto& proof : journal_.itemProofs) {
            if (const ManifestItem* copy = staged.item(proof.sourceRelativePath)) proof.staged = copy->identity;
        }
        journal_.phase = JournalPhase::staged;
        save();
        validateManifest(sourceManifest, sourceManifest.rootURL);
        validateManifest(targetManifest, targetManifest.rootURL);
        journal_.phase = JournalPhase::committing;
        save();
        commitOperations(plan.operations, target);
        applyTagActions(plan.tagActions, source, target);
        verifyCommittedMerge(plan, sourceManifest, targetManifest, staged, target);
        validateManifest(sourceManifest, sourceManifest.rootURL);
        journal_.phase = JournalPhase::committed;
        save();
        moveItemNoReplace(source.fsPath(), quarantine.fsPath());
        journal_.phase = JournalPhase::sourceQuarantined;
        save();
        validateManifest(sourceManifest, quarantine);
        service_.inject(MergeCheckpoint::sourceQuarantined());
        // The folder goes to the Trash under its own name, so the user finds it there and a restore
        // brings back the folder as it was. Should something have taken its place meanwhile, it
        // goes under the quarantine name instead.
        FileURL leaving = quarantine;
        try {
            moveItemNoReplace(quarantine.fsPath(), source.fsPath());
            leaving = source;
        } catch (const std::filesystem::filesystem_error& error) {
            if (error.code() != std::errc::file_exists) throw;
        }
        service_.inject(MergeCheckpoint::trashing());
        service_.trashHandler_(leaving.fsPath());
    } catch (const std::exception& failure) {
        return fail(failure, result, source);
    }

    journal_.phase = JournalPhase::completed;
    try {
        save();
    } catch (const std::exception&) {
        // The merge is done; a later recovery cleans up after a journal that says otherwise.
    }
    try {
        removeStaging();
        store_.remove(journal_);
    } catch (const std::exception&) {}
    return result;
}

FolderMergeResult FolderMergeTransaction::fail(const std::exception& failure, const FolderMergeResult& result,
                                               const FileURL& source) {
    if (itemExists(journal_.sourcePath) || itemExists(journal_.quarantinePath)) {
        MergeRecoveryReport report;
        try {
            // The merge's items are in the folder held, even should the target's name lead elsewhere now.
            const auto heldTarget = target_ && target_->isHeld() ? std::optional(target_->anchored()) : std::nullopt;
            report = mergeRollback::rollback(journal_, store_, service_.trashHandler_, heldTarget);
        } catch (const std::exception&) {
            throw FolderComparisonError(Kind::recoveryRequired, journal_.stagingPath);
        }
        if (!report.isClean()) {
            // Something changed in the target while the merge ran: what could not be undone is said.
            throw FolderComparisonError(Kind::mergeRolledBack, std::string(failure.what()) + "\n" + report.message());
        }
        throw rolledBack(failure, FileURL(journal_.targetPath, true), service_.journalDirectory());
    }
    // The source is at neither place. Only a source already handed to the Trash means the merge is
    // done; otherwise its disk was unplugged or someone removed it, and the journal stays so that the
    // next comparison can put everything back once the source is reachable again.
    if (journal_.phase >= JournalPhase::sourceQuarantined) {
        try {
            removeStaging();
            store_.remove(journal_);
        } catch (const std::exception&) {}
        return result;
    }
    if (auto volume = disconnectedVolumeName(source.fsPath()))
        throw FolderComparisonError(Kind::volumeUnavailable, *volume);
    throw changed(source);
}

FolderManifest FolderMergeTransaction::stage(const MergePlan& plan, const FolderManifest& source) {
    const FileURL target(journal_.targetPath, true);
    const std::filesystem::path stagingPath = journal_.stagingPath;
    staging_ = HeldFolder::create(stagingPath.parent_path(), stagingPath.filename().string());
    journal_.stagingFolder = std::pair(staging_->device(), staging_->inode());
    save();
    const FileURL payload = payloadURL();
    std::filesystem::create_directories(payload.fsPath());
    int copiedFiles = 0;
    service_.reportProgress({MergeProgress::Step::copying, 0, plan.movedFileCount()});
    for (std::size_t i = 0; i < plan.operations.size(); ++i) {
        cancellation::checkCancellation();
        const auto& operation = plan.operations[i];
        const FileURL from = relativePaths::descendantURL(operation.sourceRelativePath, source.rootURL);
        const FileURL to = relativePaths::descendantURL(operation.sourceRelativePath, payload);
        requireStaging(target);
        std::filesystem::create_directories(to.fsPath().parent_path());
        // A cancel stops the copy within a piece, and the copy takes its partial file back out: the
        // item is then simply not staged.
        const int number = static_cast<int>(i) + 1;
        copyItem(from.fsPath(), to.fsPath(), [&](std::uint64_t) { service_.inject(MergeCheckpoint::copying(number)); });
        service_.inject(MergeCheckpoint::staged(number));
        copiedFiles += operation.fileCount;
        service_.reportProgress({MergeProgress::Step::copying, copiedFiles, plan.movedFileCount()});
    }

    FolderManifest staged = FolderManifest::readAt(payload, true, service_.caseSensitivity_);
    requireStaging(target);
    std::set<std::string> expectedFiles;
    for (const auto& entry : plan.coverage) {
        if (entry.origin != CoverageOrigin::stagedCopy) continue;
        const ManifestItem* original = source.item(entry.sourceRelativePath);
        const ManifestItem* copy = staged.item(entry.sourceRelativePath);
        if (!original || !copy || !mergePlanner::equivalentContent(*original, *copy)) throw changed(source.rootURL);
        if (original->identity.kind != ItemKind::directory) expectedFiles.insert(entry.sourceRelativePath);
    }
    std::set<std::string> stagedFiles;
    for (const auto& [path, item] : staged.items) {
        if (item.identity.kind != ItemKind::directory) stagedFiles.insert(path);
    }
    if (expectedFiles != stagedFiles) throw changed(source.rootURL);
    return staged;
}

void FolderMergeTransaction::commitOperations(const std::vector<MergeOperation>& operations, const FileURL& target) {
    const FileURL payload = payloadURL();
    const FileURL heldTarget(target_->anchored().string(), true);
    int totalFiles = 0;
    for (const auto& operation : operations) totalFiles += operation.fileCount;
    int movedFiles = 0;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        cancellation::checkCancellation();
        const auto from = relativePaths::descendantURL(operations[i].sourceRelativePath, payload).fsPath();
        const auto to = relativePaths::descendantURL(operations[i].destinationRelativePath, heldTarget).fsPath();
        // The folder it goes into: the held target itself, or a real folder below it.
        const std::string into = relativePaths::parent(operations[i].destinationRelativePath);
        std::error_code error;
        if (itemExists(to) ||
            (!into.empty() && !std::filesystem::is_directory(std::filesystem::symlink_status(
                                  relativePaths::descendantURL(into, heldTarget).fsPath(), error)))) {
            throw changed(target);
        }
        requireStaging(target);
        requireTarget(target);
        // One synced line per move: this move announced, and the one before it recorded as done.
        journal_.pendingOperationIndex = static_cast<int>(i);
        record();
        try {
            moveItemNoReplace(from, to);
        } catch (const std::filesystem::filesystem_error& moveError) {
            // Something appeared at the destination after the check: the target changed.
            if (moveError.code() == std::errc::file_exists) throw changed(target);
            throw;
        }
        service_.inject(MergeCheckpoint::moved(static_cast<int>(i) + 1));
        journal_.committedOperationIndices.push_back(static_cast<int>(i));
        journal_.pendingOperationIndex.reset();
        service_.inject(MergeCheckpoint::committed(static_cast<int>(i) + 1));
        movedFiles += operations[i].fileCount;
        service_.reportProgress({MergeProgress::Step::moving, movedFiles, totalFiles});
    }
    record();
}

void FolderMergeTransaction::applyTagActions(const std::vector<TagAction>& actions, const FileURL& source,
                                             const FileURL& target) {
    int written = 0;
    const FileURL heldTarget(target_->anchored().string(), true);
    for (const auto& action : actions) {
        cancellation::checkCancellation();
        requireTarget(target);
        const FileURL sourceFile = relativePaths::descendantURL(action.sourceRelativePath, source);
        const FileURL targetFile = relativePaths::descendantURL(action.targetRelativePath, heldTarget);
        const auto merged = FinderMetadataWriter::mergedTags(sourceFile, targetFile);
        if (!merged) continue;
        // The journal holds the tags from before and after the write before it happens, so that a
        // rollback after a crash in the write still tells the merge's tags from the user's.
        const JournalTagBackup backup{action.targetRelativePath, FinderMetadataWriter::tagSnapshot(targetFile), merged};
        journal_.pendingTagBackup = backup;
        record();
        FinderMetadataWriter::restoreTagSnapshot(*merged, targetFile);
        service_.inject(MergeCheckpoint::tagged(++written));
        journal_.tagBackups.push_back(backup);
        journal_.pendingTagBackup.reset();
        record();
    }
}

void FolderMergeTransaction::verifyCommittedMerge(const MergePlan& plan, const FolderManifest& source,
                                                  const FolderManifest& originalTarget, const FolderManifest& staged,
                                                  const FileURL& target) const {
    const FolderManifest current = service_.manifest(target, false);
    for (const auto& [path, original] : originalTarget.items) {
        const ManifestItem* now = current.item(path);
        if (!now || now->identity.kind != original.identity.kind) throw changed(target);
        if (original.identity.kind != ItemKind::directory && !identitiesMatch(original.identity, now->identity)) {
            throw changed(target);
        }
    }
    for (const auto& entry : plan.coverage) {
        const ManifestItem* sourceItem = source.item(entry.sourceRelativePath);
        const ManifestItem* now = current.item(entry.targetRelativePath);
        if (!sourceItem || !now) throw changed(target);
        if (sourceItem->identity.kind == ItemKind::directory) {
            if (now->identity.kind != ItemKind::directory) throw changed(target);
            continue;
        }
        const ManifestItem* expected = entry.origin == CoverageOrigin::stagedCopy
                                           ? staged.item(entry.sourceRelativePath)
                                           : originalTarget.item(entry.targetRelativePath);
        if (!expected || !identitiesMatch(expected->identity, now->identity)) throw changed(target);
    }
}

void FolderMergeTransaction::validateManifest(const FolderManifest& expected, const FileURL& at) const {
    const FolderManifest current = service_.manifest(at, false);
    bool same =
        identitiesMatch(expected.rootIdentity, current.rootIdentity) && expected.items.size() == current.items.size();
    for (auto it = expected.items.begin(); same && it != expected.items.end(); ++it) {
        const ManifestItem* now = current.item(it->first);
        same = now && identitiesMatch(it->second.identity, now->identity);
    }
    if (!same) throw changed(at);
}

FolderMergeResult FolderComparisonService::mergeFolders(const FolderComparisonResult& comparison,
                                                        std::optional<FolderComparisonSide> targetSide) const {
    MergeJournalStore store(journalDirectory_, journalWriteObserver_);
    FolderMergeTransaction transaction(*this, store);
    return transaction.run(comparison, targetSide);
}

void FolderComparisonService::reportProgress(const MergeProgress& progress) const {
    if (progressReporter_) progressReporter_(progress);
}

void FolderComparisonService::recoverPendingTransactions(const std::vector<FileURL>& folders) const {
    std::set<std::string> involved;
    for (const auto& folder : folders) involved.insert(realOrStandardPath(folder));
    recoverJournals(
        [&](const MergeJournal& journal) {
            return involved.contains(journal.sourcePath) || involved.contains(journal.targetPath);
        },
        [](const FolderComparisonError& error) { throw error; });
}

std::vector<FolderComparisonError> FolderComparisonService::recoverAllPendingTransactions() const {
    std::vector<FolderComparisonError> failures;
    recoverJournals([](const MergeJournal&) { return true; },
                    [&](const FolderComparisonError& error) { failures.push_back(error); });
    return failures;
}

void FolderComparisonService::recoverJournals(const std::function<bool(const MergeJournal&)>& concerned,
                                              const std::function<void(const FolderComparisonError&)>& failed) const {
    MergeJournalStore store(journalDirectory_, journalWriteObserver_);
    if (!itemExists(store.directory())) return;
    store.removeLeftovers();
    for (const auto& file : store.journalFiles()) {
        try {
            MergeJournal journal;
            try {
                journal = MergeJournalStore::read(file);
            } catch (const std::exception& error) {
                if (!itemExists(file)) continue; // finished meanwhile
                setAsideOrRefuse(store, file, error, concerned);
                continue;
            }
            if (!concerned(journal)) continue;
            // Paths read from disk drive moves and deletes only when they have the layout a merge
            // writes, and the file is the one the journal names.
            if (file.filename() != store.journalURL(journal.id).filename() || !journal.hasExpectedLayout()) {
                throw FolderComparisonError(Kind::recoveryRequired, file.string());
            }
            // A merge still running holds its journal; once it is claimed, the journal read again is final.
            bool claimed = false;
            try {
                claimed = store.claim(journal.id);
            } catch (const std::exception&) {
                throw FolderComparisonError(Kind::recoveryRequired, file.string());
            }
            if (!claimed) continue;
            try {
                journal = MergeJournalStore::read(file);
            } catch (const std::exception&) {
                if (!itemExists(file)) continue;
                throw FolderComparisonError(Kind::recoveryRequired, file.string());
            }
            const MergeRecoveryReport report = recover(journal, store, trashHandler_);
            store.release();
            Log::info(kLogCategory, report.message());
            if (recoveryReporter_) recoveryReporter_(report);
        } catch (const FolderComparisonError& error) {
            store.release();
            failed(error);
        }
    }
}

} // namespace veradon
