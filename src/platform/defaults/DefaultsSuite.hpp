#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Json.hpp"
#include "platform/base/JsonStreamReader.hpp"

namespace veradon {

// A defaults suite: keys with JSON values in one JSON object file, shared between processes.
//
// Reads come from memory. The file is looked at again at most every 100 ms (by device, inode,
// size and change times) and re-read when it changed, so that a lookup on every call stays cheap.
// A value that was never written falls back to the registered default of its key; registered
// defaults live in this object's memory only and are never written.
//
// Every write holds an exclusive `flock` on a separate lock file ("<file>.lock": the data file's
// inode changes with each write), re-reads the file, changes only its own key and replaces the file
// with a fsync'ed temporary file renamed into place. Two processes writing different keys therefore
// never lose each other's values. A file that is not a JSON object is moved aside as
// "<file>.corrupt-<seconds>[-n]" with a log line, never silently overwritten; so is one that is no
// regular file (a FIFO, a device, a folder, a link: never opened for a wait or read), one over
// kMaximumFileSize, and one that breaks the limits of JsonStreamReader's default reading. A file that
// cannot be read at all (no permission, an input/output error) is neither: it stays as it is, every
// write is refused while it cannot be read, and readError() says why.
//
// The typed reads convert between stored kinds (a number read as a Bool, a text read as a number, ...): see each function.
//
// Threading: every member may be called from any thread.
class DefaultsSuite {
public:
    explicit DefaultsSuite(std::filesystem::path file);
    DefaultsSuite(const DefaultsSuite&) = delete;
    DefaultsSuite& operator=(const DefaultsSuite&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // The stored value of the key, else its registered default, else none.
    std::optional<Json> object(std::string_view key) const;
    // The stored value only (registered defaults are not consulted).
    std::optional<Json> storedObject(std::string_view key) const;
    // All stored values as one JSON object.
    Json storedValues() const;

    // Bools as they are; numbers: non-zero; texts: true when, after leading white space, a sign and
    // zeros, they begin with "Y", "y", "T", "t" or a digit 1-9; anything else (and none): false.
    bool boolean(std::string_view key) const;
    // Integers as they are; reals truncated toward zero (saturated); Bools 1/0; texts: their leading
    // decimal integer after white space and an optional sign (saturated), else 0; anything else: 0.
    std::int64_t integer(std::string_view key) const;
    // Numbers as reals; Bools 1/0; texts: their leading decimal number, else 0; anything else: 0.
    double real(std::string_view key) const;
    // Texts as they are; numbers as their decimal text ("5", "2.5"); Bools "1"/"0"; else none.
    std::optional<std::string> string(std::string_view key) const;
    // An array made only of texts; none for anything else (an array holding a non-text included).
    std::optional<std::vector<std::string>> stringList(std::string_view key) const;

    // Writes a value (a null value removes the key). Returns false, after a log line, when the file
    // could not be written; the suite then still holds what the file holds.
    bool set(std::string_view key, Json value);
    bool remove(std::string_view key);
    // A read-modify-write of one key under the file lock: `change` receives the stored value (none
    // when absent) as it is in the file at that moment, and returns the new value (none removes it).
    bool modify(std::string_view key, const std::function<std::optional<Json>(std::optional<Json>)>& change);

    // Why the file could not be read at the last look (no permission, an input/output error, a
    // corrupt file that could not be moved aside); null when it was read or does not exist. Reads
    // then answer what was read before, the registered defaults when nothing was.
    std::exception_ptr readError() const;
    // Why the last write of this suite failed; null when it succeeded.
    std::exception_ptr lastWriteError() const;

    // Adds registered defaults (an object of key -> value); later registrations of a key win.
    void registerDefaults(const Json& defaults);

    // Makes the next read look at the file again, without waiting for the refresh interval.
    void synchronize();

    static constexpr std::chrono::milliseconds kRefreshInterval{100};
    // The largest file read: as much text as any document the programs keep may hold.
    static constexpr std::uint64_t kMaximumFileSize = JsonStreamReader::kDefaultLimits.maximumTextBytes;

private:
    struct FileSignature {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedNanoseconds = 0;
        bool operator==(const FileSignature&) const = default;
    };
    struct Loaded {
        Json values;
        std::optional<FileSignature> signature; // none when the file does not exist
        bool corrupt = false;
        std::string problem; // why a corrupt file is, where told
    };

    void refreshLocked() const;
    Loaded readFile() const;
    Loaded readRecoveringLocked() const; // the caller holds the file lock
    void moveCorruptAside(const std::string& problem) const;
    std::optional<Json> lookUpLocked(std::string_view key, bool includeRegistered) const;
    bool writeKey(std::string_view key, const std::function<std::optional<Json>(std::optional<Json>)>& change);

    std::filesystem::path file_;
    std::filesystem::path lockFile_;
    mutable std::mutex mutex_;
    mutable Json values_ = Json::object();
    mutable std::optional<FileSignature> signature_;
    mutable bool loaded_ = false;
    mutable std::chrono::steady_clock::time_point lastCheck_{};
    mutable std::exception_ptr readError_;
    mutable std::string lastReadError_; // the read error last logged
    std::exception_ptr writeError_;
    Json registered_ = Json::object();
};

} // namespace veradon
