#pragma once

#include <filesystem>

#include "app/fileops/merge/MergeJournal.hpp"
#include "app/fileops/merge/MergeJournalStore.hpp"

// Undoing a merge from its journal alone, and the file checks the merge shares with it.
namespace veradon::mergeRollback {

// True when anything (a dangling link included) is at the path.
bool itemExists(const std::filesystem::path& path);
// Removes the item and everything in it when present. Throws the platform's file errors.
void removeIfPresent(const std::filesystem::path& path);

// Puts source and target back as they were before the merge: the source returns from its
// quarantine path, changed tags get their snapshots back (newest first), moved items go back into
// the staging folder (newest first, never replacing anything), then the staging folder and the
// journal file are removed. Throws FolderComparisonError recoveryRequired (carrying the staging
// path) when the folders are not in a state the journal explains, or (carrying the journal file's
// path) when the journal's paths lack the layout a merge writes; the platform's errors otherwise.
void rollback(MergeJournal& journal, MergeJournalStore& store);

} // namespace veradon::mergeRollback
