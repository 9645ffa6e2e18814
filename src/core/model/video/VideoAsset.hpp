#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/video/BundleContext.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "core/model/tags/FinderTag.hpp"
#include "core/base/JsonDateForm.hpp"
#include "core/model/library/LibraryFileStatus.hpp"
#include "core/model/video/VideoMetadata.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "platform/base/Json.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One indexed video: its identity, metadata, tags, bundle context, cache status, exact hash and
// visual fingerprints. A plain value.
struct VideoAsset {
    using FileIdentitySnapshot = veradon::FileIdentitySnapshot;

    enum class ProbeFingerprintAvailability { missing, available, notApplicable };

    std::string id;         // lower-case SHA-256 hex of path, size and modification time
    FileURL url;
    VideoMetadata metadata;
    std::string exactHash;  // lower-case SHA-256 hex of the bytes; "" while not computed
    VisualFingerprint fastFingerprint; // probe (5) or fast (24) fingerprint, or an empty one
    std::optional<VisualFingerprint> verificationFingerprint = std::nullopt;
    std::vector<FinderTag> finderTags{};
    std::optional<BundleContext> bundleContext = std::nullopt;
    LibraryFileStatus libraryStatus = LibraryFileStatus::metadataOK;
    std::int64_t fingerprintVersion = VisualFingerprint::kCurrentAlgorithmVersion;
    bool isIgnored = false;
    bool isProtected = false;
    std::optional<FileIdentitySnapshot> fileIdentitySnapshot = std::nullopt;
    // Sample points at which the scan saw no intact picture of this copy (decode errors, nothing
    // readable) or one plainly unlike the other copies' at that moment: a damaged copy, never the
    // one to keep over an intact copy. Outlives the fingerprints in a result snapshot.
    std::int64_t damagedSamples = 0;
    // Sample points at which this copy and the one other copy it was compared with are plainly
    // unlike, with nothing to tell which of the two is broken: neither is blamed, and only a person
    // who looks decides which stays. Outlives the fingerprints in a result snapshot.
    std::int64_t disputedSamples = 0;
    // The scan ran out of time reading this copy (a machine too busy to decode it within its
    // budgets): it was not checked through, and what its pairs say rests on less than a whole
    // reading. Only a person who looks decides what goes in its group; the next scan reads it
    // again. Outlives the fingerprints in a result snapshot; never stored with the file.
    bool ranOutOfTime = false;
    // Seconds from the video's first picture to the end of its last one that the file holds, as its
    // fingerprint measured them (`VisualFingerprint::pictureLength`). Outlives the fingerprints in a
    // result snapshot; none when not measured.
    std::optional<double> pictureLength = std::nullopt;
    // As `pictureLength`, less the black pictures at either end (`VisualFingerprint::contentLength`).
    // Outlives the fingerprints in a result snapshot; none when not measured.
    std::optional<double> contentLength = std::nullopt;
    // Where the picture lies inside black bars, as its fingerprint measured it
    // (`VisualFingerprint::picture`). Outlives the fingerprints in a result snapshot; none when not
    // measured.
    std::optional<PictureBounds> picture = std::nullopt;
    // The share of its frame's width and height at which its picture still shows all it shows, as
    // its fingerprint measured it (`VisualFingerprint::detailScale`). Outlives the fingerprints in a
    // result snapshot; none when not measured.
    std::optional<double> detailScale = std::nullopt;
    // The pictures a second it shows where it moves, as its fingerprint measured them
    // (`VisualFingerprint::pictureRate`). Outlives the fingerprints in a result snapshot; none when
    // not measured.
    std::optional<double> pictureRate = std::nullopt;
    // How its content comes to its start and to its end, measured with `contentLength`
    // (`VisualFingerprint::startSettling`, `VisualFingerprint::endSettling`). Outlive the fingerprints
    // in a result snapshot; none when not measured.
    std::optional<EdgeSettling> startSettling = std::nullopt;
    std::optional<EdgeSettling> endSettling = std::nullopt;

    // The identifier of the file at `path` with that size and modification time: SHA-256 (lower-case
    // hex) of "path|size|mtime", the size in decimal and the time in seconds since 1970 in shortest
    // form with ".0" for whole values (0.0 when absent). Distinct paths never share one: size and
    // time hold no "|", so the text splits back into its parts.
    static std::string identifier(std::string_view path, std::int64_t fileSize, std::optional<Date> modified);

    std::string displayName() const { return url.lastPathComponent(); }
    // The folder's decoded path without trailing "/".
    std::string folderPath() const;
    bool hasExactHash() const { return !exactHash.empty(); }
    // `pictureLength`, else the one its verification or fast fingerprint measured; none when none did.
    std::optional<double> measuredPictureLength() const;
    // `contentLength`, else the one its verification or fast fingerprint measured; none when none did.
    std::optional<double> measuredContentLength() const;
    // The settling at each end measured with `measuredContentLength`: `startSettling` or
    // `endSettling` beside `contentLength`, else that of the fingerprint whose content length it is;
    // none when that one kept none.
    std::optional<EdgeSettling> measuredStartSettling() const;
    std::optional<EdgeSettling> measuredEndSettling() const;
    // `picture`, else the one its verification or fast fingerprint measured; none when none did.
    std::optional<PictureBounds> measuredPicture() const;
    // The pixels of its picture: width × height inside the black bars `measuredPicture` found, of
    // the whole frame where none were measured.
    std::int64_t picturePixels() const;
    // `detailScale`, else the one its verification or fast fingerprint measured; none when none did.
    std::optional<double> measuredDetailScale() const;
    // `pictureRate`, else the one its verification or fast fingerprint measured; none when none did.
    std::optional<double> measuredPictureRate() const;

    bool hasProbeFingerprint() const;
    bool hasFastFingerprint() const;
    bool hasVerificationFingerprint() const;
    bool shouldSkipVisualFingerprinting() const;
    ProbeFingerprintAvailability probeFingerprintAvailability() const;

    // The copy a finished scan's result and an incoming duplicate event carry: no frame data (an
    // empty fast fingerprint of the asset's duration, no verification fingerprint), the unreadable
    // sample points of its fingerprints counted in `damagedSamples`, everything else unchanged.
    VideoAsset resultSnapshot() const;

    bool operator==(const VideoAsset&) const = default;
};

Json toJson(const VideoAsset& asset, JsonDateForm dateForm);
VideoAsset videoAssetFromJson(const Json& object, JsonDateForm dateForm); // throws json::JsonError

void to_json(Json& out, const VideoAsset& asset);
void from_json(const Json& in, VideoAsset& asset);

} // namespace veradon

template <>
struct std::hash<veradon::VideoAsset> {
    std::size_t operator()(const veradon::VideoAsset& a) const noexcept;
};
