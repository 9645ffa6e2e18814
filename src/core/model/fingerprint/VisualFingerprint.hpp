#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/fingerprint/BarCrop.hpp"
#include "core/model/fingerprint/EdgeSettling.hpp"
#include "core/model/fingerprint/FrameHash.hpp"
#include "core/model/fingerprint/PictureBounds.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The frames sampled from one video at fixed fractions of its duration.
struct VisualFingerprint {
    static constexpr std::int64_t kCurrentAlgorithmVersion = 6;

    // Absent when stored without a version: such a fingerprint is never current.
    std::optional<std::int64_t> algorithmVersion = kCurrentAlgorithmVersion;
    std::int64_t requestedSamples = 0; // 5, 24 or 48; 0 for an empty fingerprint
    double duration = 0;               // seconds
    std::vector<FrameHash> frames;     // in the extractor's order
    // Sampled over the video stream's own span: its first picture is time 0, its length ends with
    // its last picture ("videoSpan"). Fingerprints stored before sampling worked so counted from the
    // file's first timestamp, or spread their samples over the container's length less the video's
    // start ("videoTimeline" without "videoSpan"): they are not current, and their frames are reused
    // only for a file whose video starts with the file, where both timelines and lengths are one.
    bool onVideoTimeline = true;

    // How many of how many sample points to decode gave a picture of the file's own, for a file
    // that looked damaged or incomplete.
    struct Damage {
        std::int64_t readCount = 0;
        std::int64_t requestedCount = 0;
        // The points counted were those within the video's pictures. Damage judged before counted
        // the points after the end of a video whose sound runs on as unread, and is judged again.
        bool withinPictures = true;
        bool operator==(const Damage&) const = default;
    };
    // Present when the file looked damaged or incomplete: the fingerprint then holds only the frames
    // read, is kept so that the unchanged file is never decoded again, and is never compared.
    std::optional<Damage> damage = std::nullopt;
    // Sample points of a file that passed as readable which still gave no intact picture there
    // (decode errors, no picture): too few to stop the comparison, but the mark of a damaged copy.
    std::int64_t unreadableSamples = 0;
    // Seconds from the video's first picture to the end of its last one that the file holds, as
    // measured when the fingerprint was read (decoded to the end of the data from 24 samples up,
    // `VideoFile::pictureEnds`; a probe's from the index, `VideoFile::pictureLength`): shorter than
    // `duration` for a longer sound track or a file whose data stops early. None when not measured.
    std::optional<double> pictureLength = std::nullopt;
    // `pictureLength` less the black or merely held pictures at either end (a fade, black padding, a
    // last picture held on screen): from the first picture that moves and is not black to the end of
    // the last one, as measured when the fingerprint was read (`BlackEdges`). None when not measured (probe fingerprints, or read before it was measured).
    std::optional<double> contentLength = std::nullopt;
    // Both lengths were read from the decoded pictures (`VideoFile::pictureEnds`): the end of the
    // data decoded to, and held pictures at either end left out. Lengths stored before were read
    // from the container's index and are measured again when the fingerprint is handed back.
    bool lengthsDecoded = false;
    // The ends were looked for (a fast or verification fingerprint was made since lengths are
    // decoded), whether or not they could be measured: a file past the picture cap, with decode
    // errors at its end or read by a back end that measures no lengths keeps what it has, and is
    // not decoded again for its lengths at every scan.
    bool lengthsLookedFor = false;
    // Where the picture lies inside black bars the video carries throughout: what the frames decoded
    // for this fingerprint (and for the one it took frames from) show together, each frame's picture
    // as `ImageHasher::pictureBounds` finds it. The whole frame when some frame fills it; none when
    // not measured (no frame told, or stored before bars were measured).
    std::optional<PictureBounds> picture = std::nullopt;
    // The share of its frame's width and height at which the picture inside `picture` still shows
    // all it shows (`media::detailScale` of a frame decoded at the file's own size): below 1 for a
    // copy enlarged from a smaller one, whose pixels hold no more than that one's. None when not
    // measured (probe fingerprints, pictures too plain to tell, or stored before it was measured).
    std::optional<double> detailScale = std::nullopt;
    // The pictures a second the video shows where it moves (`media::pictureRate` over runs of
    // frames measured with `detailScale`): below its frame rate for a copy made at a higher rate by
    // repeating its source's pictures, which shows no more of them than that one. None when not
    // measured (as `detailScale`, and for pictures that stand still or hardly change).
    std::optional<double> pictureRate = std::nullopt;
    // The cells every frame was cut to before it was hashed: the video's black bars, judged over
    // the frames it decoded first (a fingerprint that takes frames of another keeps that one's, so
    // that all its frames are framed alike). None for a fingerprint stored while each frame was cut
    // on its own: its frames are not taken into a new fingerprint.
    std::optional<BarCrop> bars = BarCrop{};
    // How the content comes to its start and to its end, measured with `contentLength`; none when
    // not measured (probe fingerprints, lengths not decoded, a first or last picture whose luma could
    // not be read, or an end measured before its settling was kept: such a copy is judged by its
    // lengths alone there, as before).
    std::optional<EdgeSettling> startSettling = std::nullopt;
    std::optional<EdgeSettling> endSettling = std::nullopt;

    // The version-6 fingerprint with no frames that stands for "none".
    static VisualFingerprint empty(double duration);

    std::vector<FrameHash> usefulFrames() const;
    bool isEmpty() const { return frames.empty(); }
    // A fingerprint stored before its ends were looked for, whose lengths came from the index.
    bool awaitsDecodedLengths() const { return !lengthsDecoded && !lengthsLookedFor; }
    bool isCurrentAlgorithm() const { return algorithmVersion == kCurrentAlgorithmVersion && onVideoTimeline; }
    // At least one useful frame, and every useful frame has its 1024 gray bytes.
    bool hasGrayBytes() const;

    bool operator==(const VisualFingerprint&) const = default;
};

void to_json(Json& out, const VisualFingerprint& fingerprint);
void from_json(const Json& in, VisualFingerprint& fingerprint); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::VisualFingerprint> {
    std::size_t operator()(const veradon::VisualFingerprint& f) const noexcept;
};
