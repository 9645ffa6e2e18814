#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/matching/MatchDecision.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon::test {

// Builds a `VideoAsset` for tests of the keeper and cleanup rules: only the fields those rules
// read are set; everything else keeps its default.
class AssetBuilder {
public:
    AssetBuilder(std::string id, std::string path);

    AssetBuilder& resolution(std::int64_t width, std::int64_t height);
    AssetBuilder& size(std::int64_t bytes);
    AssetBuilder& frameRate(double fps);
    AssetBuilder& duration(double seconds);
    // Sample points the scan found broken, frozen or unreadable in this copy.
    AssetBuilder& damagedSamples(std::int64_t count);
    // Seconds from the first picture to the end of the last one the file holds, as measured.
    AssetBuilder& pictureLength(double seconds);
    // As pictureLength, less the black pictures at either end.
    AssetBuilder& contentLength(double seconds);
    // How the content comes to its start and to its end, measured with contentLength.
    AssetBuilder& startSettling(const EdgeSettling& settling);
    AssetBuilder& endSettling(const EdgeSettling& settling);
    // Where the picture lies inside black bars, as fractions of the frame (left, top, right, bottom).
    AssetBuilder& picture(double left, double top, double right, double bottom);
    // The share of the frame's width and height its detail fills, as measured.
    AssetBuilder& detail(double scale);
    // The pictures a second it shows where it moves, as measured.
    AssetBuilder& pictureRate(double perSecond);
    AssetBuilder& bitrate(std::optional<double> bitsPerSecond);
    AssetBuilder& sound(std::optional<bool> hasSound);
    AssetBuilder& codec(std::string label);
    // Dates as seconds since 2001.
    AssetBuilder& modified(double seconds);
    AssetBuilder& created(double seconds);
    AssetBuilder& protectedFlag(bool value = true);
    AssetBuilder& tag(std::string name);
    // Sets the bundle context that the asset's path gives (the path must pass through a bundle).
    AssetBuilder& inBundle();
    // The hash of the file's bytes: assets with one hash are byte-identical copies.
    AssetBuilder& exactHash(std::string hash);
    // The scan-time identity's volume and file number: assets with the same pair are names of one file.
    AssetBuilder& fileNumber(std::string volume, std::string number);

    VideoAsset build() const { return asset_; }
    operator VideoAsset() const { return asset_; } // NOLINT: lets tables list builders as assets

private:
    VideoAsset asset_;
};

// A decision between two asset ids.
MatchDecision decision(std::string left, std::string right, MatchKind kind, double confidence = 0.9);

} // namespace veradon::test
