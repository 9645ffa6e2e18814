#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/fileops/merge/JournalItemProof.hpp"
#include "app/fileops/merge/JournalPhase.hpp"
#include "app/fileops/merge/JournalTagBackup.hpp"
#include "app/fileops/merge/MergeOperation.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/Uuid.hpp"

namespace veradon {

// The state of one merge, recorded before and after every step so that an interrupted merge can be
// rolled back from the journal alone.
struct MergeJournal {
    Uuid id; // names the journal file, the staging folder and the quarantine folder
    std::string sourcePath;
    std::string targetPath;
    std::string stagingPath;    // <target's parent>/.tessalin-merge-<id>
    std::string quarantinePath; // <source's parent>/.tessalin-source-<id>-<source name>
    // The staging folder's device and inode, recorded once it is made: a recovery uses only that very
    // folder at `stagingPath`, never another one put in its place. Absent before the folder is made,
    // and in journals of earlier versions (which accept any real folder of this user there).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> stagingFolder;
    // Set by a rollback right before it removes the staging folder, once whatever was left in it is a
    // copy whose original the source still holds (the rest went to the Trash): from then on the
    // folder's absence means it was removed, not that its copies are out of reach.
    bool stagingChecked = false;
    JournalPhase phase = JournalPhase::staging;
    std::vector<MergeOperation> operations;
    std::vector<int> committedOperationIndices; // in the order of the moves
    std::optional<int> pendingOperationIndex;
    std::vector<JournalTagBackup> tagBackups; // in the order of the changes
    std::optional<JournalTagBackup> pendingTagBackup;
    // One per item the operations copy (every item below a copied folder too), in the order of the
    // source listing: what lets a rollback tell the merge's own unchanged copies from what the user
    // changed or added since. Empty in journals of earlier versions.
    std::vector<JournalItemProof> itemProofs;

    // How far the steps between two phases had got: the part of a journal that changes while the
    // phase stays.
    struct Progress {
        std::size_t committedCount = 0;
        std::optional<int> pendingOperationIndex;
        std::size_t tagBackupCount = 0;
        std::optional<JournalTagBackup> pendingTagBackup;
        bool operator==(const Progress&) const = default;
    };
    Progress progress() const;
    // The step record that takes a journal at `before` to this one's progress: the committed
    // operations and tag backups added since (which only ever grow), and the pending operation and
    // tag backup when they changed. Null when nothing changed.
    Json progressRecordSince(const Progress& before) const;
    // Applies a step record. Throws json::JsonError.
    void apply(const Json& progressRecord);

    static std::string stagingFolderName(const Uuid& id);
    static std::string quarantineFolderName(const Uuid& id, const std::string& sourceName);

    // True when the paths have the layout a merge writes: absolute, normalized source and target
    // folders (never "/"), the staging and quarantine folders named after the id beside them, and
    // plain relative paths (no "..", no absolute path) in every operation and tag backup. A journal
    // read back from disk drives moves and recursive deletes only after passing this check.
    bool hasExpectedLayout() const;

    bool operator==(const MergeJournal&) const = default;
};

// Paths are written with pathText::putPath, so names that are not UTF-8 are kept exactly.
void to_json(Json& out, const MergeJournal& journal);
void from_json(const Json& in, MergeJournal& journal); // throws json::JsonError

} // namespace veradon
