#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/model/library/LibraryFileState.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The fingerprint cache's answer for one unchanged file: usable cached metadata (an asset), or the
// stored state of a file that has none (skipped by its status or flags, or an unreadable row). An
// asset answer also carries the quick exact signature the row holds, when it holds a current one,
// and the sampled content signature stored with the row, when it holds one.
class MetadataCacheEntry {
public:
    static MetadataCacheEntry asset(VideoAsset asset, std::optional<std::string> quickSignature = std::nullopt,
                                    std::optional<std::string> sampleSignature = std::nullopt) {
        MetadataCacheEntry entry(std::move(asset));
        entry.quickSignature_ = std::move(quickSignature);
        entry.sampleSignature_ = std::move(sampleSignature);
        return entry;
    }
    static MetadataCacheEntry state(LibraryFileState state) { return MetadataCacheEntry(std::move(state)); }

    // The asset, or nullptr for a state answer (and the other way round).
    const VideoAsset* asset() const { return std::get_if<VideoAsset>(&value_); }
    VideoAsset* asset() { return std::get_if<VideoAsset>(&value_); }
    const LibraryFileState* state() const { return std::get_if<LibraryFileState>(&value_); }
    // The row's current-version quick exact signature (never with a state answer).
    const std::optional<std::string>& quickSignature() const { return quickSignature_; }
    // The sampled content signature (FileIdentitySnapshot::sampleSignature) of the file as it was
    // when the row's content values were taken from it (never with a state answer).
    const std::optional<std::string>& sampleSignature() const { return sampleSignature_; }

    bool operator==(const MetadataCacheEntry&) const = default;

private:
    explicit MetadataCacheEntry(std::variant<VideoAsset, LibraryFileState> value) : value_(std::move(value)) {}
    std::variant<VideoAsset, LibraryFileState> value_;
    std::optional<std::string> quickSignature_;
    std::optional<std::string> sampleSignature_;
};

} // namespace veradon
