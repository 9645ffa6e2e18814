/*
 * Keeps rendered pictures as PNG files whose names are computed from the asset, time and width, so
 * that saving and loading meet at the same path without an index. Saving encodes in memory first
 * and then replaces the file in one step; loading decodes the file and deletes it when that gives
 * no usable picture, which lets a later save fill the place again.
 */
#include "core/store/ProofThumbnailStore.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "core/model/video/VideoAsset.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/files/paths/PrivateFolder.hpp"
#include "platform/image/Png.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Writes `bytes` to a new temporary file beside `target` and renames it over `target`. The
// temporary file is removed when anything fails; false then.
bool writeAtomically(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool written = true;
    // A write may take only part of the bytes, so the loop continues from `done`: after 4096 of
    // 10000 bytes, the next call offers 5904.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The close stands first in the condition so that the descriptor is released even after a
    // failed write; an error it reports also counts as a failure.
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

ProofThumbnailStore::ProofThumbnailStore(std::optional<fs::path> directory)
    : directory_(directory ? std::move(*directory) : defaultDirectory()) {
    std::error_code ignored;
    privateFolder::make(directory_, ignored);
}

fs::path ProofThumbnailStore::defaultDirectory() { return containerPaths::cachesDirectory() / "ProofThumbnails"; }

std::string ProofThumbnailStore::fileName(const std::string& assetID, double seconds, std::int64_t width) {
    // For 1.5 seconds and width 320 the key ends in "|1500|320". A time of 1.5001 seconds rounds
    // to the same millisecond and shares the file.
    const std::string key = assetID + "|" + numbers::decimal(numbers::roundedInt64(seconds * 1000)) + "|" + numbers::decimal(width);
    return Sha256::hexDigest(key) + ".png";
}

fs::path ProofThumbnailStore::fileURL(const VideoAsset& asset, double seconds, std::int64_t width) const {
    return directory_ / fileName(asset.id, seconds, width);
}

std::optional<Bitmap> ProofThumbnailStore::image(const VideoAsset& asset, double seconds, std::int64_t width) const {
    const fs::path path = fileURL(asset, seconds, width);
    try {
        Bitmap picture = image::readPngFile(path);
        if (picture.width() > 0 && picture.height() > 0) return picture;
    } catch (const std::exception&) {
        // Missing, truncated or not a PNG: a miss.
    }
    std::error_code ignored;
    fs::remove(path, ignored);
    return std::nullopt;
}

void ProofThumbnailStore::save(const Bitmap& image, const VideoAsset& asset, double seconds, std::int64_t width) const {
    if (image.empty()) return;
    std::vector<std::uint8_t> png;
    try {
        png = image::encodePng(image);
    } catch (const std::exception&) {
        return;
    }
    writeAtomically(fileURL(asset, seconds, width), png);
}

} // namespace veradon
