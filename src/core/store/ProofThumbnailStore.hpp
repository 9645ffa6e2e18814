#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/image/Bitmap.hpp"

namespace veradon {

struct VideoAsset;

// The on-disk cache of proof thumbnails: one PNG file per (asset, frame time, width) directly in
// one folder, named by the SHA-256 of "<asset id>|<time in whole milliseconds>|<width>". It never
// renders anything; it reads back what was saved. No operation reports an error: a missing or
// unreadable file is a miss (and an unreadable one is removed), a failed write leaves no file.
//
// Threading: no lock and no state besides the folder; any number of callers may read and write at
// once. Writes go to a temporary file that is renamed into place, so a reader sees no file, the old
// file or the complete new one.
class ProofThumbnailStore {
public:
    // `directory` absent means <cache home>/veradon/ProofThumbnails. The folder and its missing
    // parents are created; a failure is ignored (reads then miss and writes fail silently).
    explicit ProofThumbnailStore(std::optional<std::filesystem::path> directory = std::nullopt);

    const std::filesystem::path& directory() const { return directory_; }

    // The cached picture, or nothing when there is none with a width and height above 0.
    std::optional<Bitmap> image(const VideoAsset& asset, double seconds, std::int64_t width) const;
    // Writes the picture as PNG under the key; an empty picture writes nothing.
    void save(const Bitmap& image, const VideoAsset& asset, double seconds, std::int64_t width) const;

    // "<64 lower-case hex digits>.png" of the key.
    static std::string fileName(const std::string& assetID, double seconds, std::int64_t width);

private:
    std::filesystem::path fileURL(const VideoAsset& asset, double seconds, std::int64_t width) const;
    static std::filesystem::path defaultDirectory();

    std::filesystem::path directory_;
};

} // namespace veradon
