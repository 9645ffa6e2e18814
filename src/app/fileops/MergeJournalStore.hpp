#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/fileops/MergeJournal.hpp"

namespace veradon {

// The folder of merge journals: one "<ID>.json" file per merge, pretty-printed with sorted keys.
// Every save reaches the disk before it returns (temporary file, fsync, rename, fsync of the folder),
// so a crash or power failure leaves the previous or the new journal, never a torn one. Temporary
// files never end in ".json". Not thread-safe: one store per merge or recovery.
class MergeJournalStore {
public:
    explicit MergeJournalStore(std::filesystem::path directory);

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path journalURL(const Uuid& id) const;

    // Creates the folder when missing and replaces the journal file durably. Throws the platform's
    // file errors.
    void save(const MergeJournal& journal);
    // Removes the journal file when present. Throws the platform's file errors.
    void remove(const MergeJournal& journal) const;

    // The journal files ("*.json", hidden files skipped) in listing order; none when the folder is
    // missing. Throws the platform's file errors when the folder cannot be listed.
    std::vector<std::filesystem::path> journalFiles() const;
    // Reads and decodes one journal. Throws json::JsonError or the platform's file errors.
    static MergeJournal read(const std::filesystem::path& file);

    // The exact text a save writes.
    std::string encoded(const MergeJournal& journal);

private:
    std::filesystem::path directory_;
    // A merge saves its journal twice per operation while the operation list stays the same, so the
    // list's text is kept between saves.
    std::vector<MergeOperation> cachedOperations_;
    std::string cachedOperationsText_;
};

} // namespace veradon
