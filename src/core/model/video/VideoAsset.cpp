/*
 * Derives a video's id, decides which of its fingerprints are usable, and turns the record into a
 * result snapshot, JSON or a hash. The measured getters look at the asset's own field first, then
 * at the verification fingerprint, then at the fast one. The snapshot stores what they find in its
 * own fields, because its fingerprints are dropped. In JSON an empty optional field is left out,
 * and the reader takes a missing key as empty.
 */
#include "core/model/video/VideoAsset.hpp"

#include <algorithm>

#include "core/base/HashCombine.hpp"
#include "core/base/TrailingPathSlash.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/crypto/Sha256.hpp"

namespace veradon {
namespace {

// Every readiness test: frames present, current algorithm, not of a damaged file, enough samples,
// and every useful frame (at least one) with its gray bytes.
bool isReady(const VisualFingerprint& fingerprint, std::int64_t minimumSamples) {
    // The count compared is the requested one, not the number of frames held, and a damaged
    // fingerprint fails whatever its count.
    return !fingerprint.isEmpty() && fingerprint.isCurrentAlgorithm() && !fingerprint.damage &&
           fingerprint.requestedSamples >= minimumSamples && fingerprint.hasGrayBytes();
}

// How the content settles at one edge, as measured with the content length the asset reads: its
// own, else the verification fingerprint's, else the fast one's.
std::optional<EdgeSettling> settlingBesideContentLength(const VideoAsset& asset, std::optional<EdgeSettling> VideoAsset::*own,
                                                        std::optional<EdgeSettling> VisualFingerprint::*measured) {
    // The source is chosen by who has the content length, and its settling is returned even when
    // empty. Falling through to another source would pair an edge with a length measured in a
    // different reading.
    if (asset.contentLength) return asset.*own;
    if (asset.verificationFingerprint && asset.verificationFingerprint->contentLength) return (*asset.verificationFingerprint).*measured;
    return asset.fastFingerprint.*measured;
}

} // namespace

std::string VideoAsset::identifier(std::string_view path, std::int64_t fileSize, std::optional<Date> modified) {
    // A file without a date gets the same id as one modified exactly at the start of 1970.
    const double seconds = modified ? modified->secondsSince1970() : 0.0;
    std::string text(path);
    // Path "/a.mov", 1000 bytes and no date give "/a.mov|1000|0.0". Any change to this text
    // changes the ids, so ids stored earlier would no longer match.
    text += "|" + numbers::decimal(fileSize) + "|" + numbers::shortestDecimal(seconds);
    return Sha256::hexDigest(text);
}

// The trailing slash is removed so that one folder has one spelling when paths are compared.
std::string VideoAsset::folderPath() const { return withoutTrailingPathSlash(url.deletingLastPathComponent().path()); }

// Probe and fast readiness test the same fingerprint with different minimums: 5 requested samples
// pass only the probe test, 24 pass both.
bool VideoAsset::hasProbeFingerprint() const { return isReady(fastFingerprint, 5); }
bool VideoAsset::hasFastFingerprint() const { return isReady(fastFingerprint, 24); }
bool VideoAsset::hasVerificationFingerprint() const {
    // The fast fingerprint never stands in here, however many samples it has.
    return verificationFingerprint && isReady(*verificationFingerprint, 48);
}

bool VideoAsset::shouldSkipVisualFingerprinting() const {
    if (isIgnored) return true;
    // A file marked too dark under an older algorithm is fingerprinted again.
    if (libraryStatus == LibraryFileStatus::tooDark) return fingerprintVersion > 5;
    // The namespace is needed: inside the class the plain name finds this member, which takes no
    // argument, and hides the free function.
    return veradon::shouldSkipVisualFingerprinting(libraryStatus);
}

VideoAsset::ProbeFingerprintAvailability VideoAsset::probeFingerprintAvailability() const {
    // Asked first, so a skipped file reports notApplicable even when it still holds a usable
    // fingerprint, and is not counted as missing one.
    if (shouldSkipVisualFingerprinting()) return ProbeFingerprintAvailability::notApplicable;
    return hasProbeFingerprint() ? ProbeFingerprintAvailability::available : ProbeFingerprintAvailability::missing;
}

std::optional<double> VideoAsset::measuredPictureLength() const {
    // The own value wins over both fingerprints. Each source is tested for the value itself, so a
    // verification fingerprint that did not measure it still lets the fast one answer.
    if (pictureLength) return pictureLength;
    if (verificationFingerprint && verificationFingerprint->pictureLength) return verificationFingerprint->pictureLength;
    return fastFingerprint.pictureLength;
}

std::optional<double> VideoAsset::measuredContentLength() const {
    if (contentLength) return contentLength;
    if (verificationFingerprint && verificationFingerprint->contentLength) return verificationFingerprint->contentLength;
    return fastFingerprint.contentLength;
}

std::optional<EdgeSettling> VideoAsset::measuredStartSettling() const {
    // Hands over the matching pair of member pointers, so both edges follow one rule for choosing
    // the source.
    return settlingBesideContentLength(*this, &VideoAsset::startSettling, &VisualFingerprint::startSettling);
}

std::optional<EdgeSettling> VideoAsset::measuredEndSettling() const {
    return settlingBesideContentLength(*this, &VideoAsset::endSettling, &VisualFingerprint::endSettling);
}

std::optional<PictureBounds> VideoAsset::measuredPicture() const {
    if (picture) return picture;
    if (verificationFingerprint && verificationFingerprint->picture) return verificationFingerprint->picture;
    return fastFingerprint.picture;
}

std::int64_t VideoAsset::picturePixels() const {
    // The bars are taken off the stored frame size; without measured bounds the whole frame
    // counts, and its product stops at the type's limit instead of overflowing.
    if (const auto measured = measuredPicture()) return measured->pixelsOf(metadata.width, metadata.height);
    return numbers::saturatingMultiply(metadata.width, metadata.height);
}

std::optional<double> VideoAsset::measuredDetailScale() const {
    if (detailScale) return detailScale;
    if (verificationFingerprint && verificationFingerprint->detailScale) return verificationFingerprint->detailScale;
    return fastFingerprint.detailScale;
}

std::optional<double> VideoAsset::measuredPictureRate() const {
    if (pictureRate) return pictureRate;
    if (verificationFingerprint && verificationFingerprint->pictureRate) return verificationFingerprint->pictureRate;
    return fastFingerprint.pictureRate;
}

VideoAsset VideoAsset::resultSnapshot() const {
    // Changes go to the copy while the getters below read this asset, whose fingerprints stay in
    // place, so clearing the copy's cannot disturb them.
    VideoAsset copy = *this;
    // The verification fingerprint covers the fast one's points; only a fast one tells alone.
    const std::int64_t unreadable =
        verificationFingerprint ? verificationFingerprint->unreadableSamples : fastFingerprint.unreadableSamples;
    // The larger count is taken, not the sum, as both may count the same points: 3 stored and 2
    // unreadable give 3. Taking a snapshot of a snapshot therefore does not inflate it.
    copy.damagedSamples = std::max(damagedSamples, unreadable);
    copy.pictureLength = measuredPictureLength();
    copy.contentLength = measuredContentLength();
    // The settling is chosen by the content length of this asset, not by the one just stored in
    // the copy, so the two stay from one source.
    copy.startSettling = measuredStartSettling();
    copy.endSettling = measuredEndSettling();
    copy.picture = measuredPicture();
    copy.detailScale = measuredDetailScale();
    copy.pictureRate = measuredPictureRate();
    copy.fastFingerprint = VisualFingerprint::empty(metadata.duration);
    copy.verificationFingerprint.reset();
    return copy;
}

Json toJson(const VideoAsset& a, JsonDateForm dateForm) {
    // The keys written without a condition include the five the reader requires: id, url,
    // metadata, exactHash and fastFingerprint.
    Json out = Json::object();
    out["id"] = a.id;
    out["url"] = a.url.absoluteString();
    out["metadata"] = toJson(a.metadata, dateForm);
    out["exactHash"] = a.exactHash;
    out["fastFingerprint"] = a.fastFingerprint;
    if (a.verificationFingerprint) out["verificationFingerprint"] = *a.verificationFingerprint;
    Json tags = Json::array();
    for (const auto& tag : a.finderTags) tags.push_back(tag);
    out["finderTags"] = std::move(tags);
    if (a.bundleContext) out["bundleContext"] = *a.bundleContext;
    out["libraryStatus"] = a.libraryStatus;
    out["fingerprintVersion"] = a.fingerprintVersion;
    out["isIgnored"] = a.isIgnored;
    out["isProtected"] = a.isProtected;
    if (a.fileIdentitySnapshot) out["fileIdentitySnapshot"] = *a.fileIdentitySnapshot;
    // A zero count is left out, and the reader's default of 0 restores it; ranOutOfTime likewise
    // appears only when true.
    if (a.damagedSamples > 0) out["damagedSamples"] = a.damagedSamples;
    if (a.disputedSamples > 0) out["disputedSamples"] = a.disputedSamples;
    if (a.ranOutOfTime) out["ranOutOfTime"] = true;
    if (a.pictureLength) out["pictureLength"] = json::number(*a.pictureLength);
    if (a.contentLength) out["contentLength"] = json::number(*a.contentLength);
    if (a.picture) out["picture"] = *a.picture;
    if (a.detailScale) out["detailScale"] = json::number(*a.detailScale);
    if (a.pictureRate) out["pictureRate"] = json::number(*a.pictureRate);
    if (a.startSettling) out["startSettling"] = *a.startSettling;
    if (a.endSettling) out["endSettling"] = *a.endSettling;
    return out;
}

VideoAsset videoAssetFromJson(const Json& in, JsonDateForm dateForm) {
    VideoAsset a;
    a.id = json::requireString(in, "id");
    const std::string urlText = json::requireString(in, "url");
    auto url = FileURL::fromAbsoluteString(urlText);
    // An unusable URL fails the whole record, and the message carries the text that was rejected.
    if (!url) throw json::JsonError("invalid file URL \"" + urlText + "\" for key \"url\"");
    a.url = std::move(*url);
    a.metadata = videoMetadataFromJson(json::require(in, "metadata"), dateForm);
    a.exactHash = json::requireString(in, "exactHash");
    a.fastFingerprint = json::require(in, "fastFingerprint").get<VisualFingerprint>();
    if (json::has(in, "verificationFingerprint")) {
        a.verificationFingerprint = json::require(in, "verificationFingerprint").get<VisualFingerprint>();
    }
    if (json::has(in, "finderTags")) {
        for (const auto& tag : json::requireArray(in, "finderTags")) a.finderTags.push_back(tag.get<FinderTag>());
    }
    if (json::has(in, "bundleContext")) a.bundleContext = json::require(in, "bundleContext").get<BundleContext>();
    if (json::has(in, "libraryStatus")) a.libraryStatus = json::require(in, "libraryStatus").get<LibraryFileStatus>();
    // Without the key the field keeps its default, the current algorithm version, so such a record
    // counts as up to date.
    if (auto version = json::optionalInt(in, "fingerprintVersion")) a.fingerprintVersion = *version;
    if (auto ignored = json::optionalBool(in, "isIgnored")) a.isIgnored = *ignored;
    if (auto isProtected = json::optionalBool(in, "isProtected")) a.isProtected = *isProtected;
    if (json::has(in, "fileIdentitySnapshot")) {
        a.fileIdentitySnapshot = json::require(in, "fileIdentitySnapshot").get<FileIdentitySnapshot>();
    }
    // Negative counts are raised to 0: -3 reads as 0, which keeps a bad record from lowering later
    // maximums or comparisons.
    if (auto damaged = json::optionalInt(in, "damagedSamples")) a.damagedSamples = std::max<std::int64_t>(0, *damaged);
    if (auto disputed = json::optionalInt(in, "disputedSamples")) a.disputedSamples = std::max<std::int64_t>(0, *disputed);
    if (auto outOfTime = json::optionalBool(in, "ranOutOfTime")) a.ranOutOfTime = *outOfTime;
    a.pictureLength = json::optionalDouble(in, "pictureLength");
    a.contentLength = json::optionalDouble(in, "contentLength");
    if (json::has(in, "picture")) a.picture = json::require(in, "picture").get<PictureBounds>();
    a.detailScale = json::optionalDouble(in, "detailScale");
    a.pictureRate = json::optionalDouble(in, "pictureRate");
    if (json::has(in, "startSettling")) a.startSettling = json::require(in, "startSettling").get<EdgeSettling>();
    if (json::has(in, "endSettling")) a.endSettling = json::require(in, "endSettling").get<EdgeSettling>();
    return a;
}

// The generic conversions fix the date form to seconds since 2001; a caller that needs another
// form calls toJson and videoAssetFromJson itself, with the same form for both.
void to_json(Json& out, const VideoAsset& asset) { out = toJson(asset, JsonDateForm::secondsSince2001); }
// The record is parsed in full before the assignment, so an exception leaves the target as it was.
void from_json(const Json& in, VideoAsset& asset) { asset = videoAssetFromJson(in, JsonDateForm::secondsSince2001); }

} // namespace veradon

std::size_t std::hash<veradon::VideoAsset>::operator()(const veradon::VideoAsset& a) const noexcept {
    // Equal assets must hash equally, so this uses nothing that equality ignores. The picture
    // enters only by its bar share and each settling by its content edge; assets that differ
    // elsewhere in them may collide, and equality then tells them apart. An absent measurement
    // counts as -1.
    return veradon::hashValues(a.id, a.url, a.metadata, a.exactHash, a.fastFingerprint, a.verificationFingerprint,
                               a.finderTags, a.bundleContext, a.libraryStatus, a.fingerprintVersion, a.isIgnored,
                               a.isProtected, a.fileIdentitySnapshot, a.damagedSamples, a.disputedSamples,
                               a.ranOutOfTime, a.pictureLength.value_or(-1), a.contentLength.value_or(-1),
                               a.picture ? a.picture->barShare() : -1, a.detailScale.value_or(-1), a.pictureRate.value_or(-1),
                               a.startSettling ? a.startSettling->contentEdge : -1,
                               a.endSettling ? a.endSettling->contentEdge : -1);
}
