#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/fileops/merge/MergeJournal.hpp"
#include "app/fileops/merge/MergeJournalStore.hpp"
#include "app/fileops/merge/MergeRecoveryReport.hpp"

// Undoing a merge from its journal alone, and the file checks the merge shares with it.
namespace veradon::mergeRollback {

using TrashHandler = std::function<void(const std::filesystem::path&)>;

// True when anything (a dangling link included) is at the path.
bool itemExists(const std::filesystem::path& path);

// Puts source and target back as they were before the merge, deleting nothing the merge did not
// put there unchanged: the source returns from its quarantine path, changed tags get their
// snapshots back (newest first) where they are still what the merge set (tags the user changed
// since stay, listed in the report), and the moved items go back into the staging folder (newest
// first, never replacing anything), each only while its journal proof shows it unchanged and the
// source still holding its original. An item changed since, one added inside a moved folder, one
// whose original left the source, or one a journal without proofs cannot vouch for stays in the
// target, listed in the report. Then the staging folder goes (see removeStaging) and the journal
// file is removed. The staging folder is reached only through the folder held open at its name
// (HeldFolder), never through a link there: when its name leads to anything but a real folder of
// this user, or stops leading to the folder held, nothing more goes into or out of it, what would
// have gone back stays in the target ("noStaging"), and the report names the folder as left. When
// the merge's own folder could not be checked (left so, or missing from its name though the journal
// tells it was made), the copies of the items not moved in may be out of reach: the journal stays,
// and the report names them (`unchecked`) and where the folder was last seen. The journal also stays
// while copies the Trash did not take are left in the folder. Throws FolderComparisonError
// recoveryRequired (carrying the staging path) when
// the folders are not in a state the journal explains, or (carrying the journal file's path) when
// the journal's paths lack the layout a merge writes; the platform's and the Trash's errors
// otherwise. `heldTarget`: a path into the target as a running merge holds it open (see
// HeldFolder::anchored), through which the target is reached in place of the journal's target path,
// wherever its name now leads.
MergeRecoveryReport rollback(MergeJournal& journal, MergeJournalStore& store, const TrashHandler& trash,
                             const std::optional<std::filesystem::path>& heldTarget = std::nullopt);

// Removes the staging folder. A copy in it whose original the source still holds (as the journal
// proves) is deleted with it; anything else there is handed to the Trash first and listed in the
// report's `trashed`. A staging path that is not a real folder of this user (a link, say) is left as
// it is and named in the report's `leftStagingPath`, as is one whose name stops leading to the folder
// held while this runs; nothing is trashed or removed through it. A copy is handed to the Trash by a
// path through a folder of a random name made for it inside the held folder, and the held folder
// then tells whether the Trash took that very copy: when it did not (the name led elsewhere as it
// was handed over), it and the copies not yet handed over stay in the folder, which is left (the
// report's `notTrashed`, and `stagingLocation` when the folder is found under another name). Nothing
// the Trash did not take is deleted. Throws the platform's and the Trash's errors.
void removeStaging(const MergeJournal& journal, const TrashHandler& trash, MergeRecoveryReport& report);

} // namespace veradon::mergeRollback
