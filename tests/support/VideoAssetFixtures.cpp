/*
 * Fills one VideoAsset step by step, each setter writing straight into it and returning the
 * builder so that calls chain. Nothing is checked for consistency or derived from other fields,
 * except in inBundle and fileNumber, which read what is already set. Calling a setter again
 * replaces its value, while tag adds to a list. A separate helper makes match decisions between
 * asset ids.
 */
#include "support/VideoAssetFixtures.hpp"

#include <stdexcept>
#include <utility>

#include "platform/base/Date.hpp"

namespace veradon::test {

AssetBuilder::AssetBuilder(std::string id, std::string path) {
    asset_.id = std::move(id);
    asset_.url = FileURL(std::move(path));
}

AssetBuilder& AssetBuilder::resolution(std::int64_t width, std::int64_t height) {
    asset_.metadata.width = width;
    asset_.metadata.height = height;
    return *this;
}

AssetBuilder& AssetBuilder::size(std::int64_t bytes) {
    asset_.metadata.fileSize = bytes;
    return *this;
}

AssetBuilder& AssetBuilder::frameRate(double fps) {
    asset_.metadata.frameRate = fps;
    return *this;
}

// The duration in the metadata stands apart from the measured pictureLength and contentLength:
// setting one leaves the others alone, so a test can make them disagree.
AssetBuilder& AssetBuilder::duration(double seconds) {
    asset_.metadata.duration = seconds;
    return *this;
}

AssetBuilder& AssetBuilder::pictureLength(double seconds) {
    asset_.pictureLength = seconds;
    return *this;
}

// The values are the positions of the four edges, not bar widths: picture(0, 0.15, 1, 0.85) leaves
// bars of 15 % at the top and at the bottom.
AssetBuilder& AssetBuilder::picture(double left, double top, double right, double bottom) {
    asset_.picture = PictureBounds{left, top, right, bottom};
    return *this;
}

AssetBuilder& AssetBuilder::detail(double scale) {
    asset_.detailScale = scale;
    return *this;
}

// Kept apart from the metadata's frameRate, so a test can give a file of 60 frames a second that
// shows only 24 pictures.
AssetBuilder& AssetBuilder::pictureRate(double perSecond) {
    asset_.pictureRate = perSecond;
    return *this;
}

AssetBuilder& AssetBuilder::contentLength(double seconds) {
    asset_.contentLength = seconds;
    return *this;
}

AssetBuilder& AssetBuilder::startSettling(const EdgeSettling& settling) {
    asset_.startSettling = settling;
    return *this;
}

AssetBuilder& AssetBuilder::endSettling(const EdgeSettling& settling) {
    asset_.endSettling = settling;
    return *this;
}

AssetBuilder& AssetBuilder::damagedSamples(std::int64_t count) {
    asset_.damagedSamples = count;
    return *this;
}

// An empty optional is stored as given, which keeps an unknown sound distinct from a known absence
// of it.
AssetBuilder& AssetBuilder::sound(std::optional<bool> hasSound) {
    asset_.metadata.hasSound = hasSound;
    return *this;
}

AssetBuilder& AssetBuilder::bitrate(std::optional<double> bitsPerSecond) {
    asset_.metadata.bitrate = bitsPerSecond;
    return *this;
}

AssetBuilder& AssetBuilder::codec(std::string label) {
    asset_.metadata.codec = std::move(label);
    return *this;
}

AssetBuilder& AssetBuilder::modified(double seconds) {
    asset_.metadata.contentModificationDate = Date(seconds);
    return *this;
}

AssetBuilder& AssetBuilder::created(double seconds) {
    asset_.metadata.creationDate = Date(seconds);
    return *this;
}

AssetBuilder& AssetBuilder::protectedFlag(bool value) {
    asset_.isProtected = value;
    return *this;
}

AssetBuilder& AssetBuilder::tag(std::string name) {
    asset_.finderTags.push_back(FinderTag{std::move(name), std::nullopt});
    return *this;
}

// Throws when the path gives no bundle, so a mistyped path stops the test at once instead of
// letting it go on with an asset outside any bundle.
AssetBuilder& AssetBuilder::inBundle() {
    asset_.bundleContext = BundleContext::context(asset_.url);
    if (!asset_.bundleContext) throw std::logic_error("test asset path holds no bundle: " + asset_.url.path());
    return *this;
}

AssetBuilder& AssetBuilder::exactHash(std::string hash) {
    asset_.exactHash = std::move(hash);
    return *this;
}

// The snapshot takes the file size as it stands now, so size() must come before this call; a later
// size() changes the metadata and leaves the snapshot behind.
AssetBuilder& AssetBuilder::fileNumber(std::string volume, std::string number) {
    FileIdentitySnapshot snapshot;
    snapshot.volumeIdentifier = std::move(volume);
    snapshot.fileResourceIdentifier = std::move(number);
    snapshot.fileSize = asset_.metadata.fileSize;
    asset_.fileIdentitySnapshot = std::move(snapshot);
    return *this;
}

// The id is joined before the two names are moved away; in the other order it could be built from
// emptied strings. It depends on the order of the sides: "a" and "b" give "a::b", swapped they
// give "b::a".
MatchDecision decision(std::string left, std::string right, MatchKind kind, double confidence) {
    MatchDecision d;
    d.id = left + "::" + right;
    d.leftAssetID = std::move(left);
    d.rightAssetID = std::move(right);
    d.kind = kind;
    d.confidence = confidence;
    return d;
}

} // namespace veradon::test
