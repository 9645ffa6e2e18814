/*
 * Hashes a file through one open descriptor and hands out the digest only if the file held still.
 * Its status is taken before the first read and again after the last, and a difference between the
 * two throws instead.
 */
#include "platform/files/io/FileContentHash.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>

#include "platform/concurrency/Cancellation.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/io/FileReading.hpp"

namespace veradon {
namespace {

constexpr std::size_t kReadSize = 1 << 20; // 1 MiB

struct stat statusOf(const ReadableFile& file, const std::filesystem::path& path) {
    struct stat st {};
    if (::fstat(file.descriptor(), &st) != 0) throw FileError::fromErrno(errno, path.string());
    return st;
}

// Size alone would miss an overwrite of equal length, and the change time still moves when a
// writer sets the modification time back.
bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

std::string FileContentHash::sha256(const std::filesystem::path& path, const ReadProgress& progress) {
    ReadableFile file(path);
    const struct stat before = statusOf(file, path);
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(before.st_size, 0));
    Sha256 sha;
    std::vector<std::uint8_t> buffer(kReadSize);
    std::uint64_t read = 0;
    cancellation::checkCancellation();
    for (;;) {
        const std::size_t n = file.read(buffer);
        // A read is short only at the end of the file: 2.5 MiB arrives as 1 MiB, 1 MiB and 0.5
        // MiB, then 0 ends the loop.
        if (n == 0) break;
        sha.update(std::span<const std::uint8_t>(buffer.data(), n));
        read += n;
        if (progress) progress(read, size);
        cancellation::checkCancellation();
    }
    // A file rewritten or touched while it was read gives the hash of no single state of the file.
    if (!sameState(before, statusOf(file, path))) throw FileError::readUnknown();
    return Sha256::hex(sha.finish());
}

} // namespace veradon
