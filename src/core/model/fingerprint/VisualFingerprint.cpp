/*
 * Makes the empty fingerprint, picks out the informative frames, and turns fingerprints into JSON
 * and hashes. When writing, absent optionals and false flags are left out; when reading, a missing
 * key gets a fixed meaning, which for some fields differs from the member's default. The writer
 * and the reader list the fields by hand, so a new stored field has to be added to both, while the
 * defaulted equality takes it in by itself.
 */
#include "core/model/fingerprint/VisualFingerprint.hpp"

#include "core/base/HashCombine.hpp"

namespace veradon {

VisualFingerprint VisualFingerprint::empty(double duration) {
    // The members not set below keep their defaults. As onVideoTimeline is true among them,
    // isCurrentAlgorithm() holds for the result even though it has no frames.
    VisualFingerprint fingerprint;
    fingerprint.algorithmVersion = kCurrentAlgorithmVersion;
    fingerprint.requestedSamples = 0;
    fingerprint.duration = duration;
    return fingerprint;
}

std::vector<FrameHash> VisualFingerprint::usefulFrames() const {
    std::vector<FrameHash> useful;
    for (const auto& frame : frames) {
        if (frame.isInformative()) useful.push_back(frame);
    }
    return useful;
}

bool VisualFingerprint::hasGrayBytes() const {
    bool anyUseful = false;
    for (const auto& frame : frames) {
        if (!frame.isInformative()) continue;
        // One informative frame without its bytes settles the answer for the whole fingerprint;
        // uninformative ones are passed over above and may lack them.
        if (!frame.hasGrayBytes()) return false;
        anyUseful = true;
    }
    // False when no frame was informative: the loop then found nothing missing, but there is
    // nothing to compare either.
    return anyUseful;
}

void to_json(Json& out, const VisualFingerprint& f) {
    out = Json::object();
    // Left out rather than written as some default number, so that reading gives back no version
    // and the fingerprint stays not current.
    if (f.algorithmVersion) out["algorithmVersion"] = *f.algorithmVersion;
    out["requestedSamples"] = f.requestedSamples;
    out["duration"] = json::number(f.duration);
    Json frames = Json::array();
    for (const auto& frame : f.frames) frames.push_back(frame);
    out["frames"] = std::move(frames);
    // The key differs from the member's name. It is written only when true, because the reader
    // takes its absence as false.
    if (f.onVideoTimeline) out["videoSpan"] = true;
    if (f.damage) {
        out["damage"] = Json{{"read", f.damage->readCount}, {"requested", f.damage->requestedCount}};
        if (f.damage->withinPictures) out["damage"]["withinPictures"] = true;
    }
    if (f.unreadableSamples > 0) out["unreadableSamples"] = f.unreadableSamples;
    if (f.pictureLength) out["pictureLength"] = json::number(*f.pictureLength);
    if (f.contentLength) out["contentLength"] = json::number(*f.contentLength);
    if (f.lengthsDecoded) out["lengthsDecoded"] = true;
    if (f.lengthsLookedFor) out["lengthsLookedFor"] = true;
    if (f.picture) out["picture"] = *f.picture;
    if (f.detailScale) out["detailScale"] = json::number(*f.detailScale);
    if (f.pictureRate) out["pictureRate"] = json::number(*f.pictureRate);
    if (f.bars) out["bars"] = *f.bars;
    if (f.startSettling) out["startSettling"] = *f.startSettling;
    if (f.endSettling) out["endSettling"] = *f.endSettling;
}

void from_json(const Json& in, VisualFingerprint& f) {
    // Decoded into a local value, so that f stays untouched when a required key is missing or a
    // nested value throws.
    VisualFingerprint decoded;
    decoded.algorithmVersion = json::optionalInt(in, "algorithmVersion");
    decoded.requestedSamples = json::requireInt(in, "requestedSamples");
    decoded.duration = json::requireDouble(in, "duration");
    for (const auto& frame : json::requireArray(in, "frames")) decoded.frames.push_back(frame.get<FrameHash>());
    // Missing means false although the member's default is true; otherwise a fingerprint stored
    // without the key could pass as current.
    decoded.onVideoTimeline = json::optionalBool(in, "videoSpan").value_or(false);
    if (json::has(in, "damage")) {
        const Json& damage = in.at("damage");
        // Here too a missing withinPictures is read as false against the member's default of true,
        // which keeps older damage counts apart from those made within the pictures.
        decoded.damage = VisualFingerprint::Damage{json::requireInt(damage, "read"), json::requireInt(damage, "requested"),
                                                   json::optionalBool(damage, "withinPictures").value_or(false)};
    }
    decoded.unreadableSamples = json::optionalInt(in, "unreadableSamples").value_or(0);
    decoded.pictureLength = json::optionalDouble(in, "pictureLength");
    decoded.contentLength = json::optionalDouble(in, "contentLength");
    decoded.lengthsDecoded = json::optionalBool(in, "lengthsDecoded").value_or(false);
    decoded.lengthsLookedFor = json::optionalBool(in, "lengthsLookedFor").value_or(false);
    if (json::has(in, "picture")) decoded.picture = json::require(in, "picture").get<PictureBounds>();
    decoded.detailScale = json::optionalDouble(in, "detailScale");
    decoded.pictureRate = json::optionalDouble(in, "pictureRate");
    // The default is a present BarCrop{}, so it has to be cleared first. Without this, a
    // fingerprint stored without bars would look as if all its frames had been cut to one known
    // crop.
    decoded.bars = std::nullopt;
    if (json::has(in, "bars")) decoded.bars = json::require(in, "bars").get<BarCrop>();
    if (json::has(in, "startSettling")) decoded.startSettling = json::require(in, "startSettling").get<EdgeSettling>();
    if (json::has(in, "endSettling")) decoded.endSettling = json::require(in, "endSettling").get<EdgeSettling>();
    f = std::move(decoded);
}

} // namespace veradon

// Absent measurements go in as -1, so an absent length and a stored -1 hash alike, and each
// settling adds only its contentEdge. Such collisions are allowed, since the defaulted equality
// compares the full fields.
std::size_t std::hash<veradon::VisualFingerprint>::operator()(const veradon::VisualFingerprint& f) const noexcept {
    return veradon::hashValues(f.algorithmVersion, f.requestedSamples, f.duration, f.frames, f.onVideoTimeline,
                                 f.damage ? f.damage->readCount : -1, f.damage ? f.damage->requestedCount : -1,
                                 f.damage && f.damage->withinPictures, f.unreadableSamples,
                                 f.pictureLength.value_or(-1), f.contentLength.value_or(-1), f.lengthsDecoded,
                                 f.lengthsLookedFor, f.picture ? f.picture->left : -1, f.picture ? f.picture->top : -1,
                                 f.picture ? f.picture->right : -1, f.picture ? f.picture->bottom : -1, f.bars ? f.bars->firstRow : -1,
                                 f.bars ? f.bars->lastRow : -1, f.bars ? f.bars->firstColumn : -1,
                                 f.bars ? f.bars->lastColumn : -1, f.detailScale.value_or(-1),
                                 f.pictureRate.value_or(-1), f.startSettling ? f.startSettling->contentEdge : -1,
                                 f.endSettling ? f.endSettling->contentEdge : -1);
}
