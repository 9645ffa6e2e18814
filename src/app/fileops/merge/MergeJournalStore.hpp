#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/fileops/merge/MergeJournal.hpp"
#include "platform/files/io/GrowingFile.hpp"
#include "platform/files/io/LockFile.hpp"

namespace veradon {

// The folder of merge journals: one "<ID>.json" file per merge. Its first line is the whole journal
// as one line of JSON, written whole at the start of a merge and at each change of phase (temporary
// file, fsync, rename, fsync of the folder), so a crash leaves the previous or the new version. The
// steps in between (an operation pending or committed, a tag backup pending or kept) are appended as
// one line each (MergeJournal::progressRecordSince), each on disk (fdatasync) before the step runs,
// so a merge writes journal bytes in proportion to its steps. Reading applies the step lines to the
// first one; a last line torn by a crash is left out (the step it announced had not begun). The
// pretty-printed whole-file journals of earlier versions read as before.
//
// A merge holds the advisory lock "<ID>.lock" from its first save to its end, so a recovery running
// meanwhile (in this process or another) leaves its journal alone; a lock that is free means its
// merge is over, and the temporary files and the lock file it left are removed.
//
// Temporary files never end in ".json". Not thread-safe: one store per merge or recovery.
class MergeJournalStore {
public:
    // Told the size of every write (tests and benchmarks count journal bytes with it).
    using WriteObserver = std::function<void(std::uint64_t bytes)>;

    explicit MergeJournalStore(std::filesystem::path directory, WriteObserver observer = {});
    // Gives up the lock it holds (see release).
    ~MergeJournalStore();
    MergeJournalStore(const MergeJournalStore&) = delete;
    MergeJournalStore& operator=(const MergeJournalStore&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path journalURL(const Uuid& id) const;

    // Creates the folder when missing, takes the journal's lock (on its first save) and writes the
    // whole journal durably. Throws the platform's file errors, and std::system_error when another
    // store holds the journal's lock.
    void save(const MergeJournal& journal);
    // Appends the steps taken since the last save or record (see MergeJournal::progressRecordSince)
    // and syncs them; nothing when there are none. Writes the whole journal instead when this store
    // has not saved it, or its phase or operations changed, or the file is not as the store left it.
    // Throws as save does.
    void record(const MergeJournal& journal);
    // Removes the journal file, its temporary files and its lock. Throws the platform's file errors.
    void remove(const MergeJournal& journal);

    // Takes the lock of journal `id` for a recovery; false when a running merge holds it. The store
    // holds one lock at a time: a new claim gives the previous one up. Throws std::system_error when
    // the lock file cannot be opened.
    bool claim(const Uuid& id);
    // Gives the lock up and removes its file.
    void release();

    // The journal files ("*.json", hidden files skipped) in listing order; none when the folder is
    // missing. Throws the platform's file errors when the folder cannot be listed.
    std::vector<std::filesystem::path> journalFiles() const;
    // The largest journal read, far above what a merge writes (a few hundred bytes an item): it
    // only stops a file that would never end.
    static constexpr std::uint64_t kMaximumJournalSize = std::uint64_t{1} << 30;

    // Reads and decodes one journal: only a regular file (a link, a FIFO or a device named like a
    // journal is not opened for a wait or read). Throws json::JsonError or the platform's file
    // errors (std::errc::no_such_file_or_directory when it is gone).
    static MergeJournal read(const std::filesystem::path& file);
    // The whole journal as its first line says, without the steps after it: what a journal tells
    // of its folders even when a later line is damaged. Throws as read does.
    static MergeJournal readFirstRecord(const std::filesystem::path& file);
    // Renames an unreadable journal to "<name>.unreadable-<UUID>" beside it, out of every later
    // recovery's way, and returns the new path. Throws the platform's file errors.
    std::filesystem::path setAside(const std::filesystem::path& file) const;
    // Removes what merges that are over left behind besides their journals: temporary journal files
    // ("<ID>.json.tmp-XXXXXX") and lock files, whenever their lock is free. Never throws for them.
    void removeLeftovers();

    // The first line a save writes.
    static std::string firstRecord(const MergeJournal& journal);
    // Bytes written so far.
    std::uint64_t bytesWritten() const { return file_ ? bytesBefore_ + file_->bytesWritten() : bytesBefore_; }

private:
    std::filesystem::path lockURL(const Uuid& id) const;
    void write(const std::function<void()>& writing);

    std::filesystem::path directory_;
    WriteObserver observer_;
    std::optional<GrowingFile> file_; // the journal this store writes
    std::uint64_t bytesBefore_ = 0;   // written through earlier journal files
    Uuid writtenId_;
    JournalPhase writtenPhase_ = JournalPhase::staging;
    std::size_t writtenOperationCount_ = 0;
    MergeJournal::Progress writtenProgress_;
    std::optional<std::pair<Uuid, LockFile>> lock_;
};

} // namespace veradon
