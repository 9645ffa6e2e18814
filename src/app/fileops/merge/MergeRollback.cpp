#include "app/fileops/merge/MergeRollback.hpp"

#include <set>
#include <system_error>

#include "app/fileops/merge/FinderMetadataWriter.hpp"
#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "app/fileops/merge/RelativePaths.hpp"
#include "platform/files/ItemMove.hpp"

namespace veradon::mergeRollback {
namespace {

FileURL folderURL(const std::string& path) { return FileURL(path, true); }

[[noreturn]] void recoveryRequired(const MergeJournal& journal) {
    throw FolderComparisonError(FolderComparisonError::Kind::recoveryRequired, journal.stagingPath);
}

} // namespace

bool itemExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void removeIfPresent(const std::filesystem::path& path) {
    if (!itemExists(path)) return;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) throw std::filesystem::filesystem_error("remove", path, error);
}

void rollback(MergeJournal& journal, MergeJournalStore& store) {
    if (!journal.hasExpectedLayout()) {
        throw FolderComparisonError(FolderComparisonError::Kind::recoveryRequired,
                                    store.journalURL(journal.id).string());
    }
    const FileURL source = folderURL(journal.sourcePath);
    const FileURL target = folderURL(journal.targetPath);
    const FileURL staging = folderURL(journal.stagingPath);
    const FileURL quarantine = folderURL(journal.quarantinePath);
    const FileURL payload = staging.appending("payload", true);

    const bool sourcePresent = itemExists(source.fsPath());
    const bool quarantinePresent = itemExists(quarantine.fsPath());
    if (sourcePresent && quarantinePresent) recoveryRequired(journal);
    if (quarantinePresent) moveItemNoReplace(quarantine.fsPath(), source.fsPath());

    const auto operationCount = static_cast<int>(journal.operations.size());
    const auto stagedURL = [&](int index) {
        return relativePaths::descendantURL(journal.operations[static_cast<std::size_t>(index)].sourceRelativePath,
                                            payload);
    };
    const auto destinationURL = [&](int index) {
        return relativePaths::descendantURL(journal.operations[static_cast<std::size_t>(index)].destinationRelativePath,
                                            target);
    };

    std::set<int> committed(journal.committedOperationIndices.begin(), journal.committedOperationIndices.end());
    if (journal.pendingOperationIndex && *journal.pendingOperationIndex >= 0 &&
        *journal.pendingOperationIndex < operationCount) {
        const int pending = *journal.pendingOperationIndex;
        const bool destinationPresent = itemExists(destinationURL(pending).fsPath());
        const bool stagedPresent = itemExists(stagedURL(pending).fsPath());
        if (destinationPresent == stagedPresent) recoveryRequired(journal);
        if (destinationPresent) committed.insert(pending);
    }

    std::vector<JournalTagBackup> backups = journal.tagBackups;
    if (journal.pendingTagBackup) backups.push_back(*journal.pendingTagBackup);
    for (auto it = backups.rbegin(); it != backups.rend(); ++it) {
        FinderMetadataWriter::restoreTagSnapshot(it->snapshot,
                                                 relativePaths::descendantURL(it->targetRelativePath, target));
    }

    for (auto it = committed.rbegin(); it != committed.rend(); ++it) {
        if (*it < 0 || *it >= operationCount) continue;
        const auto destination = destinationURL(*it).fsPath();
        const auto staged = stagedURL(*it).fsPath();
        if (!itemExists(destination) || itemExists(staged)) recoveryRequired(journal);
        std::filesystem::create_directories(staged.parent_path());
        moveItemNoReplace(destination, staged);
    }

    removeIfPresent(staging.fsPath());
    store.remove(journal);
}

} // namespace veradon::mergeRollback
