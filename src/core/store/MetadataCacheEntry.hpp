#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/model/library/LibraryFileState.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The fingerprint cache's answer for one unchanged file: usable cached metadata (an asset), or the
// stored state of a file that has none (skipped by its status or flags, or an unreadable row). An
// asset answer also carries the quick exact signature the row holds, when it holds a current one.
class MetadataCacheEntry {
public:
    static MetadataCacheEntry asset(VideoAsset asset, std::optional<std::string> quickSignature = std::nullopt) {
        MetadataCacheEntry entry(std::move(asset));
        entry.quickSignature_ = std::move(quickSignature);
        return entry;
    }
    static MetadataCacheEntry state(LibraryFileState state) { return MetadataCacheEntry(std::move(state)); }

    // The asset, or nullptr for a state answer (and the other way round).
    const VideoAsset* asset() const { return std::get_if<VideoAsset>(&value_); }
    VideoAsset* asset() { return std::get_if<VideoAsset>(&value_); }
    const LibraryFileState* state() const { return std::get_if<LibraryFileState>(&value_); }
    // The row's current-version quick exact signature (never with a state answer).
    const std::optional<std::string>& quickSignature() const { return quickSignature_; }

    bool operator==(const MetadataCacheEntry&) const = default;

private:
    explicit MetadataCacheEntry(std::variant<VideoAsset, LibraryFileState> value) : value_(std::move(value)) {}
    std::variant<VideoAsset, LibraryFileState> value_;
    std::optional<std::string> quickSignature_;
};

} // namespace veradon
