/*
 * Supplies the parts of the interface that need no decoder: two content hashes and a test for
 * time-outs. The full hash is left to FileContentHash, while the quick one opens the file, settles
 * on a size and feeds that size and up to three slices into a single SHA-256. No state is kept
 * between calls.
 */
#include "core/media/VideoContentExtracting.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/process/ProcessRunnerError.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/io/FileContentHash.hpp"
#include "platform/files/io/FileReading.hpp"
#include "platform/media/MediaError.hpp"

namespace veradon {
namespace {

constexpr std::int64_t kQuickSampleSize = 262144;   // 256 KiB

struct stat statusOf(const ReadableFile& file, const std::string& path) {
    struct stat st {};
    if (::fstat(file.descriptor(), &st) != 0) throw FileError::fromErrno(errno, path);
    return st;
}

} // namespace

std::string VideoContentExtracting::exactHash(const FileURL& url) const { return FileContentHash::sha256(url.fsPath()); }

std::string VideoContentExtracting::quickExactSignature(const FileURL& url, std::optional<std::int64_t> fileSize) const {
    ReadableFile file(url.fsPath());
    // The attributes of the open file itself, so that the size belongs to the bytes read.
    const struct stat st = statusOf(file, url.path());

    std::int64_t size = 0;
    if (st.st_size >= 1) {
        size = static_cast<std::int64_t>(st.st_size);
    } else if (fileSize && *fileSize >= 1) {
        size = *fileSize;
    } else {
        return "quick-exact-v1:empty";
    }

    const std::int64_t chunk = std::min(size, kQuickSampleSize);
    // Ascending order puts equal offsets side by side, which std::unique needs. A file of up to
    // 262144 bytes gives 0 three times and is read once; one of 300000 bytes gives 0, 18928 and
    // 37856, so its slices overlap.
    std::vector<std::int64_t> offsets{0, std::max<std::int64_t>(0, (size - chunk) / 2), std::max<std::int64_t>(0, size - chunk)};
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

    Sha256 sha;
    sha.update("quick-exact-v1:" + numbers::decimal(size) + ":");
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk));
    for (const std::int64_t offset : offsets) {
        const auto wanted = static_cast<std::size_t>(std::min(chunk, size - offset));
        const std::size_t n = file.readAt(static_cast<std::uint64_t>(offset), std::span(buffer.data(), wanted));
        // Offset and length go in ahead of the bytes, so the count really read, even a short one,
        // is part of the signature.
        sha.update(numbers::decimal(offset) + ":" + numbers::decimal(static_cast<std::int64_t>(n)) + ":");
        sha.update(std::span<const std::uint8_t>(buffer.data(), n));
    }
    return Sha256::hex(sha.finish());
}

// Rethrowing is how the type behind the pointer is found; a null pointer or another type gives
// false.
bool VideoContentExtracting::ranOutOfTime(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const MediaError& e) {
        return e.kind() == MediaError::Kind::timedOut;
    } catch (const ProcessRunnerError& e) {
        return e.kind() == ProcessRunnerError::Kind::timedOut;
    } catch (...) {
    }
    return false;
}

} // namespace veradon
