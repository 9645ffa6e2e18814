/*
 * Keeps a JSON object file and a copy of it in memory in step. Lookups go through refreshLocked,
 * which compares the file's signature with the remembered one and reads the file again only when
 * they differ. Writes go through writeKey, which reads, changes and replaces the file under the
 * lock file and then adopts the result as the new copy. Methods ending in "Locked" that touch the
 * copy need mutex_ held by the caller. Where both locks are needed, mutex_ is taken first and the
 * file lock second.
 */
#include "platform/defaults/DefaultsSuite.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <charconv>
#include <limits>
#include <sstream>
#include <system_error>

#include "platform/base/Date.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/files/handles/FileDescriptor.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/io/DurableFile.hpp"
#include "platform/files/io/FileReading.hpp"
#include "platform/files/paths/PrivateFolder.hpp"
#include "platform/log/Log.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "defaults";

// Takes the reason from errno, so it must follow the failed system call with no other call in
// between that could change errno.
std::system_error systemError(const std::string& what) { return {errno, std::generic_category(), what}; }

using Descriptor = FileDescriptor;

// An exclusive flock on the suite's lock file, held for the object's lifetime.
class ExclusiveFileLock {
public:
    // Creates the lock file when it is missing and then waits without a time limit until no other
    // descriptor holds the lock. A signal can interrupt the wait, hence the retry on EINTR; other
    // errors throw.
    explicit ExclusiveFileLock(const std::filesystem::path& path)
        : descriptor_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (descriptor_.get() < 0) throw systemError("open " + path.string());
        while (::flock(descriptor_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) throw systemError("flock " + path.string());
        }
    }
private:
    Descriptor descriptor_; // closing the descriptor releases the lock
};

// One count of nanoseconds compares more simply than a timespec. Saturating arithmetic pins an
// extreme file time to the limit instead of overflowing.
std::int64_t nanoseconds(const timespec& t) {
    return numbers::saturatingAdd(numbers::saturatingMultiply(static_cast<std::int64_t>(t.tv_sec), 1'000'000'000),
                                  static_cast<std::int64_t>(t.tv_nsec));
}



// Text-to-number readings of stored texts: leading white space, an optional sign, then
// the longest decimal prefix; no number gives 0.
std::string_view afterWhiteSpace(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    return text;
}

// Each digit is added with the sign already applied, so the most negative 64-bit value is reached
// without first forming its positive counterpart, which does not fit. "-42abc" goes 0, -4, -42 and
// stops at "a"; a number too large stays at the limit.
std::int64_t leadingInteger(std::string_view text) {
    text = afterWhiteSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        const std::int64_t digit = c - '0';
        value = numbers::saturatingAdd(numbers::saturatingMultiply(value, 10), negative ? -digit : digit);
    }
    return value;
}

double leadingReal(std::string_view text) {
    text = afterWhiteSpace(text);
    // std::from_chars takes a minus sign but refuses a leading plus, so the plus is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Only decimal forms: "inf", "nan" and hexadecimal are not numbers here.
    size_t end = 0;
    if (end < text.size() && text[end] == '-') ++end;
    const size_t digitsStart = end;
    // Collects the characters a decimal number may hold. A further sign counts only right after an
    // exponent letter: "1e-3" is taken whole, while "1-3" stops after "1".
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.' || text[end] == 'e' ||
                                 text[end] == 'E' || ((text[end] == '-' || text[end] == '+') && end > digitsStart &&
                                                      (text[end - 1] == 'e' || text[end - 1] == 'E')))) {
        ++end;
    }
    // Shorten until the prefix parses completely ("1.5e" -> "1.5").
    while (end > digitsStart) {
        double value = 0;
        // Success needs the whole prefix to be used up: "1.2.3" parses only as far as "1.2", so
        // the end moves back until the prefix is exactly "1.2".
        const auto result = std::from_chars(text.data(), text.data() + end, value, std::chars_format::general);
        if (result.ec == std::errc() && result.ptr == text.data() + end) return value;
        // A number outside the range of double, such as "1e999", gives 0; shortening it further
        // would yield "1e99", a different number.
        if (result.ec == std::errc::result_out_of_range) break;
        --end;
    }
    return 0;
}

// Skips white space, one sign and leading zeros, then judges by the next character alone: "007" is
// true because of the 7, "0" is false because nothing is left, and "0.5" is false because it meets
// the point.
bool textBool(std::string_view text) {
    text = afterWhiteSpace(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    while (!text.empty() && text.front() == '0') text.remove_prefix(1);
    if (text.empty()) return false;
    const char c = text.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string numberText(const Json& value) {
    // Unsigned is asked first so that a value above the signed 64-bit range keeps its digits.
    if (value.is_number_unsigned()) return numbers::decimal(value.get<std::uint64_t>());
    if (value.is_number_integer()) return numbers::decimal(value.get<std::int64_t>());
    std::string text = numbers::shortestDecimal(value.get<double>());
    // A whole real reads like an integer: "5.0" becomes "5".
    if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

} // namespace

DefaultsSuite::DefaultsSuite(std::filesystem::path file)
    : file_(std::move(file)), lockFile_(file_.string() + ".lock") {}

// --- Reading the file ---

DefaultsSuite::Loaded DefaultsSuite::readFile() const {
    // Has three outcomes: values with a signature, an empty object without one when there is no
    // file, or an empty object marked corrupt. Errors that say nothing about the contents, such as
    // a missing permission, are thrown instead, so that the caller does not take the file for
    // empty or move it away.
    Loaded loaded;
    std::string contents;
    struct stat st {};
    try {
        // The suite replaces the file by renaming a new one over it, so it never made a link there.
        ReadableFile file = ReadableFile::regularFile(file_, kMaximumFileSize, ReadableFile::Links::refuse);
        // Asks the open descriptor rather than the path, so the signature belongs to the very file
        // being read even if another process renames a new one into place meanwhile.
        if (::fstat(file.descriptor(), &st) != 0) throw systemError("fstat " + file_.string());
        contents = file.readToEnd(kMaximumFileSize);
    } catch (const FileError& error) {
        if (error.code() == FileError::Code::fileReadNoSuchFile) return Loaded{Json::object(), std::nullopt, false, {}};
        if (!error.isUnsuitable()) throw;
        return Loaded{Json::object(), std::nullopt, true, error.what()};
    }
    loaded.signature = FileSignature{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                     static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim),
                                     nanoseconds(st.st_ctim)};
    try {
        std::stringbuf text(std::move(contents));
        loaded.values = JsonStreamReader().read(text);
        // Valid JSON of another kind, such as an array, is corrupt too; problem then stays empty.
        loaded.corrupt = !loaded.values.is_object();
    } catch (const json::JsonError& error) {
        loaded.corrupt = true;
        loaded.problem = error.what();
    }
    if (loaded.corrupt) loaded.values = Json::object();
    return loaded;
}

// Renames the file to the first free name: with base "x.corrupt-1700000000" it tries that, then
// "-1", "-2" and so on. The caller holds the file lock, which keeps other suites from picking the
// same name at the same time. A failed check or rename throws, so a write does not go on to
// replace a file that is still there.
void DefaultsSuite::moveCorruptAside(const std::string& problem) const {
    const std::string base = file_.string() + ".corrupt-" +
                             numbers::decimal(numbers::truncatedInt64(Date::now().secondsSince1970()));
    std::string aside = base;
    std::error_code ec;
    for (int n = 1; std::filesystem::exists(aside, ec) || ec; ++n) {
        if (ec) throw std::system_error(ec, "exists " + aside);
        aside = base + "-" + numbers::decimal(static_cast<std::int64_t>(n));
    }
    if (::rename(file_.c_str(), aside.c_str()) != 0) {
        if (errno == ENOENT) return; // someone else already moved it
        throw systemError("rename " + file_.string());
    }
    Log::error(kLogCategory, "The defaults file " + file_.string() + " could not be read and was moved to " + aside +
                                 (problem.empty() ? "" : ": " + problem));
}

// Reads the file while holding the lock; a corrupt file is moved aside and reads as empty.
DefaultsSuite::Loaded DefaultsSuite::readRecoveringLocked() const {
    Loaded loaded = readFile();
    if (!loaded.corrupt) return loaded;
    moveCorruptAside(loaded.problem);
    return Loaded{Json::object(), std::nullopt, false, {}};
}

// Brings the copy in memory up to date, and reports failure through readError_ rather than by
// throwing. The usual read takes no file lock: writers rename a finished file into place, so a
// reader sees either the old contents or the new.
void DefaultsSuite::refreshLocked() const {
    const auto now = std::chrono::steady_clock::now();
    if (loaded_ && now - lastCheck_ < kRefreshInterval) return;
    // Set before the attempt, so a file that keeps failing is also tried only once per interval.
    lastCheck_ = now;
    try {
        struct stat st {};
        if (::stat(file_.c_str(), &st) != 0) {
            if (errno != ENOENT) throw systemError("stat " + file_.string());
            // A missing file is a normal state: it empties the copy and clears an earlier error.
            values_ = Json::object();
            signature_.reset();
            loaded_ = true;
            readError_ = nullptr;
            lastReadError_.clear();
            return;
        }
        const FileSignature current{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                    static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim),
                                    nanoseconds(st.st_ctim)};
        if (loaded_ && signature_ == current) return;
        Loaded loaded = readFile();
        if (loaded.corrupt) {
            // The lock is taken only now, and the file is read again under it, because another
            // process may have repaired or replaced it since the first read. Only a file that is
            // still corrupt is moved.
            const ExclusiveFileLock lock(lockFile_);
            loaded = readRecoveringLocked();
        }
        values_ = std::move(loaded.values);
        signature_ = loaded.signature;
        loaded_ = true;
        readError_ = nullptr;
        lastReadError_.clear();
    } catch (const std::exception& e) {
        // Keep what was read before; the next check tries again. One log line per distinct error,
        // since lookups may run many times a second.
        if (lastReadError_ != e.what()) {
            lastReadError_ = e.what();
            Log::error(kLogCategory, "The defaults file " + file_.string() + " could not be read: " + lastReadError_);
        }
        readError_ = std::current_exception();
        // Counts as loaded even after a failure; otherwise the interval test above would be passed
        // over and each lookup would go to the file.
        loaded_ = true;
    }
}

// A stored null counts as absent and falls through to the registered default. The result is a
// copy, so it stays valid once the caller gives up mutex_.
std::optional<Json> DefaultsSuite::lookUpLocked(std::string_view key, bool includeRegistered) const {
    refreshLocked();
    if (const auto it = values_.find(key); it != values_.end() && !it->is_null()) return *it;
    if (includeRegistered) {
        if (const auto it = registered_.find(key); it != registered_.end() && !it->is_null()) return *it;
    }
    return std::nullopt;
}

std::optional<Json> DefaultsSuite::object(std::string_view key) const {
    std::lock_guard guard(mutex_);
    return lookUpLocked(key, true);
}

std::optional<Json> DefaultsSuite::storedObject(std::string_view key) const {
    std::lock_guard guard(mutex_);
    return lookUpLocked(key, false);
}

Json DefaultsSuite::storedValues() const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    return values_;
}

// --- Typed reads ---

bool DefaultsSuite::boolean(std::string_view key) const {
    const auto value = object(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number_integer()) return value->get<std::int64_t>() != 0;
    if (value->is_number_float()) return value->get<double>() != 0.0;
    if (value->is_string()) return textBool(value->get_ref<const std::string&>());
    return false;
}

std::int64_t DefaultsSuite::integer(std::string_view key) const {
    const auto value = object(key);
    if (!value) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    // Handled before the signed case so that a value above the signed maximum is held at
    // 9223372036854775807 instead of turning negative.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) return numbers::truncatedInt64(value->get<double>());
    if (value->is_string()) return leadingInteger(value->get_ref<const std::string&>());
    return 0;
}

double DefaultsSuite::real(std::string_view key) const {
    const auto value = object(key);
    if (!value) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return leadingReal(value->get_ref<const std::string&>());
    return 0;
}

std::optional<std::string> DefaultsSuite::string(std::string_view key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return std::string(value->get<bool>() ? "1" : "0");
    if (value->is_number()) return numberText(*value);
    return std::nullopt;
}

std::optional<std::vector<std::string>> DefaultsSuite::stringList(std::string_view key) const {
    const auto value = object(key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> list;
    list.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_string()) return std::nullopt;
        list.push_back(element.get<std::string>());
    }
    return list;
}

// --- Writing ---

bool DefaultsSuite::writeKey(std::string_view key,
                             const std::function<std::optional<Json>(std::optional<Json>)>& change) {
    // Held until the end, including while `change` runs, so `change` must not call back into this
    // suite: mutex_ is not recursive.
    std::lock_guard guard(mutex_);
    try {
        // The folder comes first because the lock file is opened in it.
        privateFolder::make(file_.parent_path());
        const ExclusiveFileLock lock(lockFile_);
        // Starts from the file, not from values_, which may lack keys that other processes have
        // written since the last refresh.
        Loaded current = readRecoveringLocked();
        std::optional<Json> existing;
        if (const auto it = current.values.find(key); it != current.values.end() && !it->is_null()) existing = *it;
        // `change` gets a copy, which keeps `existing` intact for the comparison below. If it
        // throws a std::exception, nothing is written and the call returns false.
        std::optional<Json> next = change(existing);
        if (next && next->is_null()) next.reset();
        // Setting the value already stored, or removing an absent key, leaves the file and its
        // signature alone, so other processes need not read it again.
        if (next != existing) {
            Json values = std::move(current.values);
            if (next) {
                values[std::string(key)] = std::move(*next);
            } else {
                values.erase(std::string(key));
            }
            replaceFileDurably(file_, json::dump(values, 2) + "\n", 0600);
            // The replacement is a new file with its own inode and times. Reading it back while
            // the lock is still held gives the signature that the next refresh will compare.
            current = readFile();
        }
        values_ = std::move(current.values);
        signature_ = current.signature;
        loaded_ = true;
        lastCheck_ = std::chrono::steady_clock::now();
        writeError_ = nullptr;
        return true;
    } catch (const std::exception& e) {
        Log::error(kLogCategory, "The default \"" + std::string(key) + "\" could not be written to " +
                                     file_.string() + ": " + e.what());
        loaded_ = false; // read the file again before the next answer
        writeError_ = std::current_exception();
        return false;
    }
}

bool DefaultsSuite::set(std::string_view key, Json value) {
    return writeKey(key, [&value](std::optional<Json>) -> std::optional<Json> {
        if (value.is_null()) return std::nullopt;
        return value;
    });
}

bool DefaultsSuite::remove(std::string_view key) {
    return writeKey(key, [](std::optional<Json>) -> std::optional<Json> { return std::nullopt; });
}

bool DefaultsSuite::modify(std::string_view key,
                           const std::function<std::optional<Json>(std::optional<Json>)>& change) {
    return writeKey(key, change);
}

// Refreshes first, so the answer describes a recent look at the file; lastWriteError only returns
// what the last write left behind.
std::exception_ptr DefaultsSuite::readError() const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    return readError_;
}

std::exception_ptr DefaultsSuite::lastWriteError() const {
    std::lock_guard guard(mutex_);
    return writeError_;
}

void DefaultsSuite::registerDefaults(const Json& defaults) {
    if (!defaults.is_object()) return;
    std::lock_guard guard(mutex_);
    // Merges key by key: earlier registrations of other keys stay, and a registered null reads as
    // none.
    for (const auto& [key, value] : defaults.items()) registered_[key] = value;
}

void DefaultsSuite::synchronize() {
    std::lock_guard guard(mutex_);
    // Reads nothing itself. With the flag down, the next refresh skips both the interval test and
    // the signature test, so the file is read even if it looks unchanged.
    loaded_ = false;
}

} // namespace veradon
