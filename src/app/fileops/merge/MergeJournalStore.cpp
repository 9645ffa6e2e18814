/*
 * Keeps a merge's journal on disk as a first line with the whole state and further lines with the
 * steps, under a lock file that tells a running merge from one that is over. record() appends a
 * step line while the new state continues what was last written, and otherwise falls back to
 * save(), which takes the lock and replaces the file. The written members remember that last
 * state, and read() replays the lines in file order. A recovery takes the lock through claim(),
 * and removeLeftovers() clears temporary and lock files whose lock is free.
 */
#include "app/fileops/merge/MergeJournalStore.hpp"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/files/handles/FileError.hpp"
#include "platform/files/io/FileReading.hpp"
#include "platform/files/io/ItemMove.hpp"
#include "platform/files/paths/PrivateFolder.hpp"

namespace veradon {
namespace {

constexpr std::string_view kJournalExtension = ".json";
// A name such as "<id>.json.tmp-ab" has the extension ".tmp-ab", so journalFiles() does not list
// it, and the text before the mark is the journal's id.
constexpr std::string_view kTemporaryMark = ".json.tmp-";
constexpr std::string_view kLockExtension = ".lock";

// Makes the new folder's own entry durable in its parent.
void syncParentFolder(const std::filesystem::path& folder) {
    const auto parent = folder.parent_path();
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The journal's text. Only a regular file is read (a FIFO or a device named like a journal is never
// opened for a wait or read without end); one that is not, or is larger than any merge writes, throws
// as an unreadable journal does.
std::string contents(const std::filesystem::path& file) {
    try {
        return ReadableFile::contents(file, MergeJournalStore::kMaximumJournalSize, ReadableFile::Links::refuse);
    } catch (const FileError& error) {
        // An error code of 0 would read as success, so a failure without a system error number is
        // reported as EINVAL.
        const int code = error.errorNumber() != 0 ? error.errorNumber() : EINVAL;
        throw std::filesystem::filesystem_error("read the journal: " + std::string(error.what()), file,
                                                std::error_code(code, std::generic_category()));
    }
}

// The first line as a JSON object, or nothing when it is none (a journal written whole, pretty).
std::optional<Json> firstLineObject(std::string_view text) {
    // A pretty-printed journal has just "{" on its first line, which does not parse and so yields
    // nothing. Text without a newline is parsed whole, because substr takes npos as "to the end".
    try {
        Json first = json::parse(text.substr(0, text.find('\n')));
        if (first.is_object()) return first;
    } catch (const json::JsonError&) {
    }
    return std::nullopt;
}

// Device and inode together identify a file. A path that is gone fails the stat and counts as a
// different file.
bool sameFile(int fd, const std::filesystem::path& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

} // namespace

MergeJournalStore::MergeJournalStore(std::filesystem::path directory, WriteObserver observer)
    : directory_(std::move(directory)), observer_(std::move(observer)) {}

MergeJournalStore::~MergeJournalStore() { release(); }

std::filesystem::path MergeJournalStore::journalURL(const Uuid& id) const {
    return directory_ / (id.text() + std::string(kJournalExtension));
}

std::filesystem::path MergeJournalStore::lockURL(const Uuid& id) const {
    return directory_ / (id.text() + std::string(kLockExtension));
}

std::string MergeJournalStore::firstRecord(const MergeJournal& journal) { return json::dump(Json(journal)) + "\n"; }

// The observer hears of the growth of bytesWritten() even when the write throws, since part of the
// data may be out by then. A call that wrote nothing is not reported.
void MergeJournalStore::write(const std::function<void()>& writing) {
    const std::uint64_t before = bytesWritten();
    try {
        writing();
    } catch (...) {
        if (observer_ && bytesWritten() > before) observer_(bytesWritten() - before);
        throw;
    }
    if (observer_ && bytesWritten() > before) observer_(bytesWritten() - before);
}

void MergeJournalStore::save(const MergeJournal& journal) {
    std::error_code error;
    if (privateFolder::make(directory_, error)) syncParentFolder(directory_);
    if (error) throw std::filesystem::filesystem_error("create the journal folder", directory_, error);
    // The lock comes before the journal file is touched, so a store that fails to get it has
    // changed nothing in that journal.
    if ((!lock_ || lock_->first != journal.id) && !claim(journal.id)) {
        throw std::system_error(EWOULDBLOCK, std::generic_category(), "lock " + lockURL(journal.id).string());
    }
    if (!file_ || writtenId_ != journal.id) {
        // The total has to be taken before emplace drops the old file and its count: 300 bytes
        // from earlier files plus 500 in this one make 800 to go on from.
        bytesBefore_ = bytesWritten();
        file_.emplace(journalURL(journal.id), 0600);
    }
    const std::string text = firstRecord(journal);
    write([&] { file_->replace(text); });
    // Noted only once the write has returned, because record() takes these values for what the
    // file holds.
    writtenId_ = journal.id;
    writtenPhase_ = journal.phase;
    writtenOperationCount_ = journal.operations.size();
    writtenProgress_ = journal.progress();
}

void MergeJournalStore::record(const MergeJournal& journal) {
    // A step record can add entries but not take them away: with 3 committed operations written
    // and 2 in the journal, only a whole journal can express the change. The phase and the
    // operations are not part of a step record at all, so a change there leads to save() too.
    const bool continues = file_ && writtenId_ == journal.id && writtenPhase_ == journal.phase &&
                           writtenOperationCount_ == journal.operations.size() &&
                           journal.committedOperationIndices.size() >= writtenProgress_.committedCount &&
                           journal.tagBackups.size() >= writtenProgress_.tagBackupCount;
    if (!continues) return save(journal);
    const Json step = journal.progressRecordSince(writtenProgress_);
    if (step.is_null()) return;
    const std::string line = json::dump(step) + "\n";
    bool appended = false;
    write([&] { appended = file_->rewriteFrom(file_->size(), line); });
    // The whole journal contains the steps of the line that was not appended, so nothing is lost
    // by falling back.
    if (!appended) return save(journal);
    // Moved on only after the line is written: if the write throws, the next record still contains
    // these steps.
    writtenProgress_ = journal.progress();
}

// A lock this store holds on the journal goes last, so a recovery cannot claim it while its files
// are being removed. A journal file that is already gone is no error, as std::filesystem::remove
// tells that by its return value.
void MergeJournalStore::remove(const MergeJournal& journal) {
    const auto file = journalURL(journal.id);
    std::error_code error;
    std::filesystem::remove(file, error);
    if (error) throw std::filesystem::filesystem_error("remove the journal", file, error);
    const std::string temporaryPrefix = journal.id.text() + std::string(kTemporaryMark);
    // An error in this sweep ends it without a throw; removeLeftovers() can still find the files
    // by their names.
    for (std::filesystem::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with(temporaryPrefix)) std::filesystem::remove(it->path(), error);
    }
    if (file_ && writtenId_ == journal.id) {
        bytesBefore_ = bytesWritten();
        file_.reset();
    }
    if (lock_ && lock_->first == journal.id) release();
}

bool MergeJournalStore::claim(const Uuid& id) {
    // The earlier lock is given up even when the new one cannot be had, so after a false result
    // the store holds none.
    release();
    const auto path = lockURL(id);
    // Store B may open the file while A holds it; A then removes the name and unlocks, and B locks
    // a file that C, opening the name afresh, does not see. Comparing the open file with the name
    // catches this, and the next round opens the current file.
    for (;;) {
        LockFile lock(path);
        if (!lock.tryLock(LockFile::Mode::exclusive)) return false;
        // A lock taken on a file that was removed meanwhile protects nothing: take the new one.
        if (!sameFile(lock.descriptor(), path)) continue;
        lock_.emplace(id, std::move(lock));
        return true;
    }
}

void MergeJournalStore::release() {
    if (!lock_) return;
    // Removed while held: whoever opened it meanwhile finds it gone once they have the lock, and
    // takes a new one (see claim).
    std::error_code error;
    // A failed removal is ignored, as the destructor comes through here too. The lock is given up
    // all the same, and removeLeftovers() can take the file later.
    std::filesystem::remove(lockURL(lock_->first), error);
    lock_.reset();
}

std::vector<std::filesystem::path> MergeJournalStore::journalFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // symlink_status does not follow links, so a folder path that is a dangling link counts as
    // present, and the listing below throws instead of reporting no journals.
    if (!std::filesystem::exists(std::filesystem::symlink_status(directory_, error))) return files;
    for (std::filesystem::directory_iterator it(directory_), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.')) continue;
        if (it->path().extension() == kJournalExtension) files.push_back(it->path());
    }
    return files;
}

MergeJournal MergeJournalStore::read(const std::filesystem::path& file) {
    const std::string text = contents(file);
    const auto first = firstLineObject(text);
    if (!first) return json::parse(text).get<MergeJournal>(); // written whole by an earlier version
    MergeJournal journal = first->get<MergeJournal>();
    // Without any newline, npos + 1 wraps to 0 and the search from there finds no line end, so the
    // first record stands alone.
    for (std::size_t at = text.find('\n') + 1; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // A line without its end, or a damaged last line, is a step record torn by a crash: the step
        // it announced had not begun.
        if (end == std::string::npos) break;
        const bool last = end + 1 == text.size();
        try {
            journal.apply(json::parse(std::string_view(text).substr(at, end - at)));
        } catch (const json::JsonError&) {
            // Later lines build on the steps of earlier ones, so damage before the last line fails
            // the read. A failed apply() changes nothing, so skipping the last line leaves the
            // state of the step before it.
            if (!last) throw;
        }
        at = end + 1;
    }
    return journal;
}

MergeJournal MergeJournalStore::readFirstRecord(const std::filesystem::path& file) {
    const std::string text = contents(file);
    if (auto first = firstLineObject(text)) return first->get<MergeJournal>();
    return json::parse(text).get<MergeJournal>();
}

std::filesystem::path MergeJournalStore::setAside(const std::filesystem::path& file) const {
    std::filesystem::path aside = file;
    // The new name no longer has the extension ".json", so journalFiles() passes over it, and the
    // random UUID keeps apart files set aside under one name.
    aside += ".unreadable-" + Uuid::random().text();
    moveItemNoReplace(file, aside);
    return aside;
}

void MergeJournalStore::removeLeftovers() {
    // The ids are collected before any cleaning, because claim() and release() change the lock
    // files in the folder being listed. The set handles a merge with two temporary files and a
    // lock just once.
    std::set<std::string> ids;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (const auto mark = name.find(kTemporaryMark); mark != std::string::npos) {
            ids.insert(name.substr(0, mark));
        } else if (name.ends_with(kLockExtension)) {
            ids.insert(name.substr(0, name.size() - kLockExtension.size()));
        }
    }
    for (const auto& text : ids) {
        const auto id = Uuid::parse(text);
        if (!id || (lock_ && lock_->first == *id)) continue;
        try {
            // A lock that is taken means the merge is still running, so its files stay.
            if (!claim(*id)) continue;
        } catch (const std::system_error&) {
            continue; // a folder that takes no lock files has no leftovers of this kind to clean
        }
        const std::string temporaryPrefix = id->text() + std::string(kTemporaryMark);
        for (std::filesystem::directory_iterator it(directory_, error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().filename().string().starts_with(temporaryPrefix)) {
                std::filesystem::remove(it->path(), error);
            }
        }
        // This also removes the lock file, which is how a leftover lock without temporary files
        // gets cleared.
        release();
    }
}

} // namespace veradon
