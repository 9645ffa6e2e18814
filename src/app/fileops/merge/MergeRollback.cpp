#include "app/fileops/merge/MergeRollback.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "app/fileops/comparison/ItemIdentity.hpp"
#include "app/fileops/merge/FinderMetadataWriter.hpp"
#include "app/fileops/merge/RelativePaths.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/handles/HeldFolder.hpp"
#include "platform/files/io/ItemMove.hpp"

namespace veradon::mergeRollback {
namespace {

namespace fs = std::filesystem;
using Reason = MergeRecoveryReport::Reason;

FileURL folderURL(const std::string& path) { return FileURL(path, true); }

[[noreturn]] void recoveryRequired(const MergeJournal& journal) {
    throw FolderComparisonError(FolderComparisonError::Kind::recoveryRequired, journal.stagingPath);
}

std::vector<std::string> sortedNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The journal's proofs, and the checks made with them.
class Proofs {
public:
    explicit Proofs(const MergeJournal& journal) : source_(folderURL(journal.sourcePath)) {
        for (const auto& proof : journal.itemProofs) bySourcePath_.emplace(proof.sourceRelativePath, &proof);
    }

    bool empty() const { return bySourcePath_.empty(); }
    const JournalItemProof* of(const std::string& sourceRelativePath) const {
        const auto found = bySourcePath_.find(sourceRelativePath);
        return found == bySourcePath_.end() ? nullptr : found->second;
    }
    // The source still holds the original the item was copied from, as it was when the merge began.
    bool sourceHolds(const std::string& sourceRelativePath) const {
        const JournalItemProof* proof = of(sourceRelativePath);
        if (!proof) return false;
        try {
            return ItemIdentity::of(relativePaths::descendantURL(sourceRelativePath, source_)) == proof->source;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    FileURL source_;
    std::map<std::string, const JournalItemProof*> bySourcePath_;
};

// The journal's staging folder, reached only through the folder held open at its name (never through
// a link there). Once its name leads anywhere else, nothing more goes into or out of it and the
// report names it.
class Staging {
public:
    Staging(const MergeJournal& journal, MergeRecoveryReport& report)
        : journal_(journal),
          report_(report),
          path_(journal.stagingPath),
          folder_(HeldFolder::open(path_.parent_path(), path_.filename().string())),
          expected_(journal.stagingFolder),
          // The journal tells that the folder was made: it recorded the folder, or the copies were done.
          made_(journal.stagingFolder || journal.phase >= JournalPhase::staged) {
        if (folder_.state() == HeldFolder::State::refused || !isTheMergesOwn()) leave();
    }

    // True while the staging folder may be used: held, the merge's own, and its name still leads to it.
    bool usable() {
        if (folder_.isStillAtItsName() && isTheMergesOwn()) return true;
        if (folder_.state() != HeldFolder::State::absent) leave();
        return false;
    }
    // The payload folder through the held folder; nothing when the staging folder may not be used.
    // A folder missing from its name is never made anew: the merge's own may be elsewhere, holding
    // its copies.
    std::optional<FileURL> payload() {
        if (!usable()) return std::nullopt;
        return FileURL(folder_.anchored().string(), true).appending("payload", true);
    }
    HeldFolder& folder() { return folder_; }
    // The staging folder's own path of an item reached through the held folder.
    std::filesystem::path named(const std::filesystem::path& anchoredItem) const {
        return path_ / anchoredItem.lexically_relative(folder_.anchored());
    }
    void leave() {
        left_ = true;
        report_.leftStagingPath = journal_.stagingPath;
    }
    // Leaves the folder with copies still in it, and says where it is now.
    void leaveHolding() {
        leave();
        if (const auto now = folder_.location(); now && *now != path_) report_.stagingLocation = now->string();
    }
    // Once emptied, the folder holds nothing, wherever its name leads.
    void emptied() { emptied_ = true; }
    // True when the copies in the merge's own folder could not be checked: the journal tells the folder
    // was made (no copy is made before that is recorded) and it was left (something else at its name,
    // or its name led elsewhere meanwhile) or is missing from its name, unless a rollback had checked
    // it and begun removing it.
    bool unchecked() const {
        if (emptied_ || !made_) return false;
        return left_ || (folder_.state() == HeldFolder::State::absent && !journal_.stagingChecked);
    }
    // Where the merge's own folder was last seen away from its name: beside it under another name.
    std::optional<std::filesystem::path> lastSeen() const {
        std::optional<std::filesystem::path> seen;
        if (folder_.isHeld() && isTheMergesOwn()) {
            seen = folder_.location();
        } else if (expected_) {
            seen = HeldFolder::findBeside(path_.parent_path(), expected_->first, expected_->second);
        }
        if (seen && *seen == path_) return std::nullopt;
        return seen;
    }

private:
    // The folder the journal recorded (any real folder of this user for a journal without a record).
    bool isTheMergesOwn() const {
        return !folder_.isHeld() || !expected_ || *expected_ == std::pair(folder_.device(), folder_.inode());
    }

    const MergeJournal& journal_;
    MergeRecoveryReport& report_;
    std::filesystem::path path_;
    HeldFolder folder_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> expected_;
    bool made_ = false;
    bool left_ = false;
    bool emptied_ = false;
};

// Takes the merge's own items out of the target, back into the staging payload.
class TakeBack {
public:
    TakeBack(const MergeJournal& journal, const Proofs& proofs, Staging& staging, MergeRecoveryReport& report,
             FileURL target)
        : journal_(journal), proofs_(proofs), staging_(staging), report_(report), target_(std::move(target)) {}

    // The item the merge placed at `targetRelativePath` from `sourceRelativePath`. A folder is
    // emptied item by item and removed once nothing is left in it. True when nothing is left at
    // the place.
    bool item(const std::string& sourceRelativePath, const std::string& targetRelativePath) {
        const fs::path at = relativePaths::descendantURL(targetRelativePath, target_).fsPath();
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return true; // removed since
            throw fs::filesystem_error("examine", at, std::error_code(errno, std::generic_category()));
        }
        const JournalItemProof* proof = proofs_.of(sourceRelativePath);
        if (!proof) return keep(targetRelativePath, proofs_.empty() ? Reason::unproven : Reason::added);
        if (S_ISDIR(status.st_mode)) {
            if (proof->source.kind != ItemKind::directory) return keep(targetRelativePath, Reason::changed);
            bool emptied = true;
            for (const auto& name : sortedNames(at)) {
                emptied = item(relativePaths::joined(sourceRelativePath, name),
                               relativePaths::joined(targetRelativePath, name)) &&
                          emptied;
            }
            if (!emptied) return false;
            // Only an empty folder goes: one that filled meanwhile stays as it is.
            if (::rmdir(at.c_str()) == 0) return true;
            if (errno == ENOTEMPTY || errno == EEXIST) return false;
            throw fs::filesystem_error("remove", at, std::error_code(errno, std::generic_category()));
        }
        bool unchanged = false;
        try {
            unchanged = proof->staged && ItemIdentity::of(FileURL(at.string())) == *proof->staged;
        } catch (const std::exception&) {
        }
        if (!unchanged) return keep(targetRelativePath, Reason::changed);
        if (!proofs_.sourceHolds(sourceRelativePath)) return keep(targetRelativePath, Reason::lastCopy);
        const auto payload = staging_.payload();
        if (!payload) return keep(targetRelativePath, Reason::noStaging);
        const fs::path staged = relativePaths::descendantURL(sourceRelativePath, *payload).fsPath();
        if (itemExists(staged)) recoveryRequired(journal_);
        fs::create_directories(staged.parent_path());
        moveItemNoReplace(at, staged);
        return true;
    }

private:
    bool keep(const std::string& targetRelativePath, Reason reason) {
        report_.kept.push_back({targetRelativePath, reason});
        return false;
    }

    const MergeJournal& journal_;
    const Proofs& proofs_;
    Staging& staging_;
    MergeRecoveryReport& report_;
    FileURL target_;
};

[[noreturn]] void failAt(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Hands `item`, in the held staging folder, to the Trash handler, which takes a path, so the path
// passes the staging folder's name, which others may take at any moment.
// The item first moves, inside the held folder, into a new folder of a random name nobody else can
// learn (the staging folder is this user's alone): a link put at the staging folder's name cannot
// lead that path to anything of the user's. Once the Trash is done, the held folder tells whether it
// took that very item; when it did not, the item goes back to its place. True when the Trash took
// it; false when it stayed (the name led elsewhere meanwhile). Throws the Trash's error when the
// item stayed though the name still leads to the held folder, and the platform's errors.
bool trashHeldItem(Staging& staging, const fs::path& item, const TrashHandler& trash) {
    const fs::path aside = staging.folder().anchored() / (".veradon-trashing-" + Uuid::random().text());
    if (::mkdir(aside.c_str(), 0700) != 0) failAt("create folder", staging.named(aside));
    const fs::path handed = aside / item.filename();
    moveItemNoReplace(item, handed);
    struct stat before {};
    if (::lstat(handed.c_str(), &before) != 0) failAt("examine", staging.named(handed));
    std::exception_ptr failure;
    if (staging.usable()) {
        try {
            trash(staging.named(handed));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    struct stat after {};
    const bool stayed = ::lstat(handed.c_str(), &after) == 0 && after.st_dev == before.st_dev &&
                        after.st_ino == before.st_ino;
    if (stayed) moveItemNoReplace(handed, item);
    ::rmdir(aside.c_str());
    if (!stayed) {
        if (failure) std::rethrow_exception(failure);
        return true;
    }
    if (failure && staging.usable()) std::rethrow_exception(failure);
    return false;
}

// Removes the staging folder through the held folder (see removeStaging). `checked` is called once
// nothing is left in it but copies whose originals the source holds, right before the folder goes.
void removeHeldStaging(Staging& staging, const MergeJournal& journal, const TrashHandler& trash,
                       MergeRecoveryReport& report, const std::function<void()>& checked = {}) {
    if (!staging.usable()) return;
    const fs::path root = staging.folder().anchored();
    const fs::path payload = root / "payload";
    const Proofs proofs(journal);
    std::vector<fs::path> unvouched;
    std::error_code error;
    // The walk starts at the held folder itself and follows no link below it.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->symlink_status().type() == fs::file_type::directory) continue;
        const fs::path relative = it->path().lexically_relative(payload);
        const bool inPayload = !relative.empty() && *relative.begin() != "..";
        if (!inPayload || !proofs.sourceHolds(relative.generic_string())) unvouched.push_back(it->path());
    }
    if (error) throw fs::filesystem_error("list", staging.named(root), error);
    const auto reported = [&](const fs::path& item) {
        const fs::path relative = item.lexically_relative(payload);
        return !relative.empty() && *relative.begin() != ".." ? relative.generic_string() : item.filename().string();
    };
    for (auto item = unvouched.begin(); item != unvouched.end(); ++item) {
        // Nothing is handed over once the staging folder's name no longer leads to the held folder.
        if (!staging.usable() || !trashHeldItem(staging, *item, trash)) {
            // The copies the Trash did not take stay, and with them the folder.
            for (; item != unvouched.end(); ++item) report.notTrashed.push_back(reported(*item));
            staging.leaveHolding();
            return;
        }
        report.trashed.push_back(reported(*item));
    }
    if (checked) checked();
    const bool removed = staging.folder().remove();
    staging.emptied();
    if (!removed) staging.leave();
}

} // namespace

bool itemExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void removeStaging(const MergeJournal& journal, const TrashHandler& trash, MergeRecoveryReport& report) {
    Staging staging(journal, report);
    removeHeldStaging(staging, journal, trash, report);
}

MergeRecoveryReport rollback(MergeJournal& journal, MergeJournalStore& store, const TrashHandler& trash,
                             const std::optional<std::filesystem::path>& heldTarget) {
    if (!journal.hasExpectedLayout()) {
        throw FolderComparisonError(FolderComparisonError::Kind::recoveryRequired,
                                    store.journalURL(journal.id).string());
    }
    MergeRecoveryReport report;
    report.sourcePath = journal.sourcePath;
    report.targetPath = journal.targetPath;
    report.stagingPath = journal.stagingPath;
    const FileURL source = folderURL(journal.sourcePath);
    const FileURL target = heldTarget ? folderURL(*heldTarget) : folderURL(journal.targetPath);
    const FileURL quarantine = folderURL(journal.quarantinePath);
    Staging staging(journal, report);

    const bool sourcePresent = itemExists(source.fsPath());
    const bool quarantinePresent = itemExists(quarantine.fsPath());
    if (sourcePresent && quarantinePresent) recoveryRequired(journal);
    if (quarantinePresent) moveItemNoReplace(quarantine.fsPath(), source.fsPath());

    const auto operationCount = static_cast<int>(journal.operations.size());
    const auto operation = [&](int index) -> const MergeOperation& {
        return journal.operations[static_cast<std::size_t>(index)];
    };

    std::set<int> committed(journal.committedOperationIndices.begin(), journal.committedOperationIndices.end());
    if (journal.pendingOperationIndex && *journal.pendingOperationIndex >= 0 &&
        *journal.pendingOperationIndex < operationCount) {
        // The move under way happened when its item left the staging folder for the target. When it
        // did not, whatever sits at its destination is not the merge's and stays.
        const int pending = *journal.pendingOperationIndex;
        const bool destinationPresent = itemExists(
            relativePaths::descendantURL(operation(pending).destinationRelativePath, target).fsPath());
        // A staging folder that cannot be used holds nothing of the merge's; what is in the target stays.
        const auto payload = staging.payload();
        const bool stagedPresent =
            payload && itemExists(relativePaths::descendantURL(operation(pending).sourceRelativePath, *payload).fsPath());
        if (destinationPresent && !stagedPresent) committed.insert(pending);
    }

    std::vector<JournalTagBackup> backups = journal.tagBackups;
    if (journal.pendingTagBackup) backups.push_back(*journal.pendingTagBackup);
    for (auto it = backups.rbegin(); it != backups.rend(); ++it) {
        const FileURL file = relativePaths::descendantURL(it->targetRelativePath, target);
        if (!itemExists(file.fsPath())) continue; // removed since: no tags to take back
        const auto current = FinderMetadataWriter::tagSnapshot(file);
        if (current == it->snapshot) continue; // the merge's write never happened, or was undone
        // Tags set since the merge are the user's: only the merge's own are taken back.
        if (it->merged && current != *it->merged) {
            report.keptTags.push_back(it->targetRelativePath);
            continue;
        }
        FinderMetadataWriter::restoreTagSnapshot(it->snapshot, file);
    }

    const Proofs proofs(journal);
    TakeBack takeBack(journal, proofs, staging, report, target);
    for (auto it = committed.rbegin(); it != committed.rend(); ++it) {
        if (*it < 0 || *it >= operationCount) continue;
        takeBack.item(operation(*it).sourceRelativePath, operation(*it).destinationRelativePath);
    }

    removeHeldStaging(staging, journal, trash, report, [&] {
        journal.stagingChecked = true;
        store.save(journal);
    });
    // The copies of what was not moved in stay in the staging folder. When that folder could not be
    // checked, they may be the only copies left of what the source held: the journal stays, and the
    // report names them and where the folder was last seen.
    if (staging.unchecked() && report.notTrashed.empty()) {
        for (int index = 0; index < operationCount; ++index) {
            if (!committed.contains(index)) report.unchecked.push_back(operation(index).sourceRelativePath);
        }
        if (const auto seen = staging.lastSeen(); seen && !report.unchecked.empty())
            report.stagingLocation = seen->string();
    }
    if (report.unchecked.empty() && report.notTrashed.empty()) store.remove(journal);
    return report;
}

} // namespace veradon::mergeRollback
