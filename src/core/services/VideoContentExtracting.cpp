/*
 * Computes two SHA-256 digests of a file: one over all its bytes, and a quick one over its size
 * and up to three samples. Both open the file for the length of the call and read it through one
 * shared loop, so failures to open, examine or read it surface as std::system_error carrying the
 * path. The full hash also compares the file's state before and after reading, and throws rather
 * than return a digest of mixed content.
 */
#include "core/services/VideoContentExtracting.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "core/services/FileChangedError.hpp"
#include "core/support/CancellationError.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/crypto/Sha256.hpp"

namespace veradon {
namespace {

constexpr std::size_t kExactHashReadSize = 1 << 20;   // 1 MiB
constexpr std::int64_t kQuickSampleSize = 262144;      // 256 KiB

// A read-only descriptor closed on every path; an error while closing is ignored.
class ReadOnlyFile {
public:
    // A failed open throws before the object exists, so the destructor never sees an invalid
    // descriptor.
    explicit ReadOnlyFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path);
    }
    ~ReadOnlyFile() { ::close(fd_); }
    // A copy would close the same descriptor number twice, and the second close could hit a file
    // opened meanwhile.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    struct stat status(const std::string& path) const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw std::system_error(errno, std::generic_category(), path);
        return st;
    }

    // Reads until `size` bytes or the end of the file (short reads happen on network file systems);
    // `offset` < 0 reads at the current position.
    std::size_t readFully(std::uint8_t* buffer, std::size_t size, std::int64_t offset, const std::string& path) const {
        // Counts the bytes read so far; it moves both the buffer position and the pread offset, so
        // a short read resumes where it stopped.
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = offset < 0 ? ::read(fd_, buffer + done, size - done)
                                         : ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), path);
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int fd_;
};

// The change time is compared too, since a writer can set the modification time back. Access time
// is left out because reading may itself alter it.
bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

std::string VideoContentExtracting::exactHash(const FileURL& url) const {
    const std::string& path = url.path();
    ReadOnlyFile file(path);
    const struct stat before = file.status(path);
    Sha256 sha;
    std::vector<std::uint8_t> buffer(kExactHashReadSize);
    CancellationError::throwIfCancelled();
    for (;;) {
        // A file of 2.5 MiB gives reads of 1, 1 and 0.5 MiB, then 0, which ends the loop.
        // Cancellation is checked after each one.
        const std::size_t n = file.readFully(buffer.data(), buffer.size(), -1, path);
        if (n == 0) break;
        sha.update(std::span<const std::uint8_t>(buffer.data(), n));
        CancellationError::throwIfCancelled();
    }
    // A file rewritten or touched while it was read gives a hash of no single state of the file.
    if (!sameState(before, file.status(path))) throw FileChangedError(url);
    return Sha256::hex(sha.finish());
}

std::string VideoContentExtracting::quickExactSignature(const FileURL& url, std::optional<std::int64_t> fileSize) const {
    const std::string& path = url.path();
    ReadOnlyFile file(path);
    const struct stat st = file.status(path);

    std::int64_t size = 0;
    if (st.st_size >= 1) {
        size = static_cast<std::int64_t>(st.st_size);
    } else if (fileSize && *fileSize >= 1) {
        // The caller's size counts only when the file reports none; with neither positive, a fixed
        // text is returned and nothing is read.
        size = *fileSize;
    } else {
        return "quick-exact-v1:empty";
    }

    const std::int64_t chunk = std::min(size, kQuickSampleSize);
    // Start, middle and end: 1,000,000 bytes give offsets 0, 368,928 and 737,856. Up to 262,144
    // bytes all three are 0, and removing duplicates leaves one sample covering the whole file.
    std::vector<std::int64_t> offsets{0, std::max<std::int64_t>(0, (size - chunk) / 2), std::max<std::int64_t>(0, size - chunk)};
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

    Sha256 sha;
    // The size, and below each sample's offset and actual length, go into the digest with the
    // bytes. Changing this text or the sampling changes the signatures, so stored ones would no
    // longer match.
    sha.update("quick-exact-v1:" + numbers::decimal(size) + ":");
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk));
    for (const std::int64_t offset : offsets) {
        const auto wanted = static_cast<std::size_t>(std::min(chunk, size - offset));
        const std::size_t n = file.readFully(buffer.data(), wanted, offset, path);
        sha.update(numbers::decimal(offset) + ":" + numbers::decimal(static_cast<std::int64_t>(n)) + ":");
        sha.update(std::span<const std::uint8_t>(buffer.data(), n));
    }
    return Sha256::hex(sha.finish());
}

} // namespace veradon
