#include "core/store/FingerprintBlob.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

#include "platform/base/Deflate.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

namespace {

// A record starts with a zero byte, which JSON text never does. The last byte is the record's
// version: a version-2 record has a second byte of flags (`MoreFlag`) after the first, a version-3
// record a third (`ThirdFlag`) after the second. A record is written at the first version that holds
// its flags: one without any of the later ones is written as before they were.
constexpr std::uint8_t kMagic[] = {0x00, 'V', 'F', 0x01};
constexpr std::uint8_t kMoreFlagsVersion = 0x02;
constexpr std::uint8_t kThirdFlagsVersion = 0x03;

enum Flag : std::uint8_t {
    hasAlgorithmVersion = 1,
    onVideoTimeline = 2,
    hasDamage = 4,
    refersToShared = 8,
    hasPictureLength = 16,
    hasContentLength = 32,
    lengthsDecoded = 64,
    lengthsLookedFor = 128,
};
// The flags take every bit of their byte: a further one needs a new record version (kMagic's last byte).
static_assert((hasAlgorithmVersion | onVideoTimeline | hasDamage | refersToShared | hasPictureLength | hasContentLength |
               lengthsDecoded | lengthsLookedFor) == 0xFF);

enum MoreFlag : std::uint8_t {
    hasPicture = 1,
    // The frames were cut alike to the video's bars (BarCrop); records without it were written while
    // each frame was cut on its own.
    barsJudged = 2,
    // With barsJudged: the bars are no whole grid, and their four cells follow.
    hasBarCells = 4,
    // The detail the picture holds (VisualFingerprint::detailScale) follows the bars' cells.
    hasDetailScale = 8,
    // How the content comes to its end (VisualFingerprint::endSettling) follows the detail.
    hasEndSettling = 16,
    // With lengthsDecoded: black at either end was judged by the video's own black (BlackEdges).
    // Lengths decoded without it were judged by one level for every video, and are decoded again.
    blackJudgedByItsOwn = 32,
    // With lengthsDecoded: how the content comes to its start was looked for, and a byte follows
    // the end's settling, 1 when the start's (VisualFingerprint::startSettling) follows it. Lengths
    // decoded without it were decoded before the start's settling was kept, and are decoded again.
    startSettlingLookedFor = 64,
    // With lengthsDecoded: each settling holds every one of `LumaGrid::kSettleLevels`. Settling
    // written without it stops at `LumaGrid::kCodingLevel`; its lengths are decoded again.
    settlingAtLooserLevels = 128,
};
// The flags take every bit of their byte: a further one needs a new record version (kMagic's last byte).
static_assert((hasPicture | barsJudged | hasBarCells | hasDetailScale | hasEndSettling | blackJudgedByItsOwn |
               startSettlingLookedFor | settlingAtLooserLevels) == 0xFF);

enum ThirdFlag : std::uint8_t {
    // With lengthsDecoded: the first pictures were followed at the looser levels over the whole
    // stretch a held first picture is looked for (`VideoFile::pictureEnds`). Lengths decoded without
    // it followed them only 2 s past where they first changed by `LumaGrid::kCodingLevel`, too short
    // for a starved copy's drift over a long held start, and are decoded again.
    startFollowedOverHeldStretch = 1,
    // With lengthsDecoded: the end was judged over its last 8 s alone, wherever decoding from the
    // keyframe before began, and where the last pictures settle within the coding level over all
    // that was decoded it was decoded again from up to 8 s back. Lengths decoded without it looked
    // for that settling only 4 s back, too short for a starved copy whose noise flickers over a
    // longer held end, and read a held end further back where keyframes lie further apart; they
    // are decoded again.
    endSettledOverHeldRun = 2,
    // With hasDamage: VisualFingerprint::Damage::withinPictures.
    damageWithinPictures = 4,
    // With hasDetailScale: a picture that showed no scale both ways was scaled across alone too
    // (`media::detailScale`). A detail of 1 written without it may be a frame stretched across, and
    // is measured again with the lengths.
    detailScaledAcross = 8,
    // The pictures a second the video shows (VisualFingerprint::pictureRate) follow the detail.
    hasPictureRate = 16,
};
constexpr std::uint8_t kLengthThirdFlags = startFollowedOverHeldStretch | endSettledOverHeldRun;
constexpr std::uint8_t kKnownThirdFlags = kLengthThirdFlags | damageWithinPictures | detailScaledAcross | hasPictureRate;

enum FrameKind : std::uint8_t { inlineFrame = 0, sharedFrame = 1 };

// Which pictures an inline frame carries; records written before colour was kept hold 0 or 1.
// A full gray picture lies in the record's gray section and a full colour picture in its colour
// section, both after the frames. Records written before those sections hold their pictures in the
// frame (withGray, withColour), as does a frame whose picture is not a full one.
enum FramePicture : std::uint8_t { withGray = 1, withColour = 2, withColourInSection = 4, withGrayInSection = 8 };

bool inGraySection(const GrayBytes& gray) { return gray && gray->size() == FrameHash::kGrayByteCount; }
bool inColourSection(const ColourBytes& colour) { return colour && colour->size() == FrameHash::kColourByteCount; }

// A picture section holds full pictures of the record's inline frames, in their order, compressed as
// one, each picture as its byte-wise difference (modulo 256) from the one before (the first from
// mid-gray, 128): a video changes little from one sample to the next, and the differences compress
// far better than the pictures do. Nothing of a picture is lost. Over the scan-cost benchmark's
// library, a gray picture takes about 300 of its 1,024 bytes, a colour picture 185 of its 512.
constexpr std::uint8_t kMidLevel = 128;

// `out` = `picture` - `before`, byte for byte (modulo 256); `before` null stands for mid-gray. A
// picture's size known here lets the compiler take the bytes many at a time.
template <std::size_t size>
void subtract(std::uint8_t* __restrict out, const std::uint8_t* __restrict picture, const std::uint8_t* __restrict before) {
    if (!before) {
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(picture[i] - kMidLevel);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(picture[i] - before[i]);
}

// `inOut` += `before`, byte for byte (modulo 256): subtract() undone in place.
template <std::size_t size>
void add(std::uint8_t* __restrict inOut, const std::uint8_t* __restrict before) {
    if (!before) {
        for (std::size_t i = 0; i < size; ++i) inOut[i] = static_cast<std::uint8_t>(inOut[i] + kMidLevel);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) inOut[i] = static_cast<std::uint8_t>(inOut[i] + before[i]);
}

template <std::size_t size>
std::vector<std::uint8_t> pictureSection(const std::vector<const GrayBytes::Bytes*>& pictures) {
    std::vector<std::uint8_t> differences(pictures.size() * size);
    const std::uint8_t* before = nullptr;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        subtract<size>(differences.data() + k * size, pictures[k]->data(), before);
        before = pictures[k]->data();
    }
    return Deflate::compress(differences);
}

// The `count` pictures of `size` bytes a picture section holds, one after the other; nullopt when
// the section is damaged.
template <std::size_t size>
std::optional<std::vector<std::uint8_t>> sectionPictures(std::span<const std::uint8_t> section, std::size_t count) {
    auto bytes = Deflate::decompress(section, count * size);
    if (!bytes) return std::nullopt;
    // Each picture's bytes in place of its differences, in order.
    std::uint8_t* const data = bytes->data();
    for (std::size_t k = 0; k < count; ++k) add<size>(data + k * size, k == 0 ? nullptr : data + (k - 1) * size);
    return bytes;
}

// Picture `index` of the pictures of `size` bytes that `bytes` holds one after the other.
GrayBytes::Bytes pictureAt(const std::vector<std::uint8_t>& bytes, std::size_t index, std::size_t size) {
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(index * size);
    return GrayBytes::Bytes(first, first + static_cast<std::ptrdiff_t>(size));
}

// The pictures of a colour section of `count` pictures; empty ones when the section is damaged.
std::vector<GrayBytes> colourPictures(std::span<const std::uint8_t> section, std::size_t count) {
    constexpr std::size_t size = FrameHash::kColourByteCount;
    const auto bytes = sectionPictures<size>(section, count);
    if (!bytes) return std::vector<GrayBytes>(count, GrayBytes(GrayBytes::Bytes{}));
    std::vector<GrayBytes> pictures;
    pictures.reserve(count);
    for (std::size_t k = 0; k < count; ++k) pictures.emplace_back(pictureAt(*bytes, k, size));
    return pictures;
}

// The pictures that go in a record's sections rather than in its frames.
struct SectionPictures {
    std::vector<const GrayBytes::Bytes*> gray;
    std::vector<const GrayBytes::Bytes*> colour;
};

// The inline frames whose pictures lie in a record's sections, by their index in the record.
struct SectionFrames {
    std::vector<std::size_t> gray;
    std::vector<std::size_t> colour;
};

class Writer {
public:
    void bytes(std::span<const std::uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
    void u8(std::uint8_t value) { out_.push_back(value); }
    void u32(std::uint32_t value) { little(value, 4); }
    void u64(std::uint64_t value) { little(value, 8); }
    void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
    void f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
    void f32(float value) { u32(std::bit_cast<std::uint32_t>(value)); }
    std::vector<std::uint8_t> take() && { return std::move(out_); }
    void reserve(std::size_t size) { out_.reserve(size); }

private:
    void little(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    std::vector<std::uint8_t> out_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    std::span<const std::uint8_t> bytes(std::size_t count) {
        need(count);
        const auto part = data_.subspan(position_, count);
        position_ += count;
        return part;
    }
    std::uint8_t u8() { return bytes(1)[0]; }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    std::uint64_t u64() { return little(8); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    double f64() { return std::bit_cast<double>(u64()); }
    float f32() { return std::bit_cast<float>(u32()); }
    bool atEnd() const { return position_ == data_.size(); }
    std::size_t remaining() const { return data_.size() - position_; }

private:
    void need(std::size_t count) const {
        if (count > data_.size() - position_) throw json::JsonError("fingerprint record ends early");
    }
    std::uint64_t little(int width) {
        const auto part = bytes(static_cast<std::size_t>(width));
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(part[static_cast<std::size_t>(i)]) << (8 * i);
        return value;
    }

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

// The record's version (1 to 3), or 0 for bytes that are no record.
std::uint8_t recordVersion(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t versionAt = sizeof kMagic - 1;
    if (bytes.size() < sizeof kMagic || !std::equal(std::begin(kMagic), std::begin(kMagic) + versionAt, bytes.begin()))
        return 0;
    const std::uint8_t version = bytes[versionAt];
    return version >= kMagic[versionAt] && version <= kThirdFlagsVersion ? version : 0;
}

bool isRecord(std::span<const std::uint8_t> bytes) { return recordVersion(bytes) != 0; }

// The index of the frame of `shared` equal to `frame`, or -1.
std::int64_t sharedIndex(const FrameHash& frame, const VisualFingerprint* shared) {
    if (!shared) return -1;
    for (std::size_t i = 0; i < shared->frames.size(); ++i) {
        const FrameHash& candidate = shared->frames[i];
        if (candidate.hash == frame.hash && candidate.position == frame.position && candidate == frame) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

// Writes an inline frame; its full pictures go to `sections` instead.
void writeFrame(Writer& out, const FrameHash& frame, SectionPictures& sections) {
    out.f64(frame.position);
    out.f64(frame.time);
    out.u64(frame.hash);
    out.f32(frame.lumaMean);
    out.f32(frame.lumaVariance);
    const bool grayInSection = inGraySection(frame.grayBytes);
    const bool ownGray = frame.grayBytes && !grayInSection;
    const bool colourInSection = inColourSection(frame.colourBytes);
    const bool ownColour = frame.colourBytes && !colourInSection;
    out.u8(static_cast<std::uint8_t>((ownGray ? withGray : 0) | (ownColour ? withColour : 0) |
                                     (colourInSection ? withColourInSection : 0) |
                                     (grayInSection ? withGrayInSection : 0)));
    if (ownGray) {
        out.u32(static_cast<std::uint32_t>(frame.grayBytes->size()));
        out.bytes(*frame.grayBytes);
    }
    if (ownColour) {
        out.u32(static_cast<std::uint32_t>(frame.colourBytes->size()));
        out.bytes(*frame.colourBytes);
    }
    if (grayInSection) sections.gray.push_back(&*frame.grayBytes);
    if (colourInSection) sections.colour.push_back(&*frame.colourBytes);
}

// Reads inline frame `index`; whether its pictures lie in the record's sections goes to `sections`.
FrameHash readFrame(Reader& in, std::size_t index, SectionFrames& sections) {
    FrameHash frame;
    frame.position = in.f64();
    frame.time = in.f64();
    frame.hash = in.u64();
    frame.lumaMean = in.f32();
    frame.lumaVariance = in.f32();
    const std::uint8_t pictures = in.u8();
    if ((pictures & ~(withGray | withColour | withColourInSection | withGrayInSection)) != 0 ||
        (pictures & (withColour | withColourInSection)) == (withColour | withColourInSection) ||
        (pictures & (withGray | withGrayInSection)) == (withGray | withGrayInSection)) {
        throw json::JsonError("fingerprint record has an unknown frame flag");
    }
    const auto picture = [&] {
        const auto bytes = in.bytes(in.u32());
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    if (pictures & withGray) frame.grayBytes = picture();
    if (pictures & withColour) frame.colourBytes = picture();
    if (pictures & withGrayInSection) sections.gray.push_back(index);
    if (pictures & withColourInSection) sections.colour.push_back(index);
    return frame;
}

FrameHash readSharedFrame(Reader& in, const VisualFingerprint* shared) {
    const std::uint32_t index = in.u32();
    const double position = in.f64();
    const std::uint64_t hash = in.u64();
    // The position and hash guard against a fast fingerprint replaced after this record was written.
    if (!shared || index >= shared->frames.size() || shared->frames[index].position != position ||
        shared->frames[index].hash != hash) {
        throw json::JsonError("fingerprint record refers to a frame its row does not hold");
    }
    return shared->frames[index];
}

} // namespace

std::vector<std::uint8_t> FingerprintBlob::encode(const VisualFingerprint& fingerprint, const VisualFingerprint* shared) {
    std::vector<std::int64_t> references;
    references.reserve(fingerprint.frames.size());
    bool anyShared = false;
    for (const auto& frame : fingerprint.frames) {
        references.push_back(sharedIndex(frame, shared));
        anyShared = anyShared || references.back() >= 0;
    }

    Writer out;
    // About what a frame takes: its numbers and its pictures compressed (500 bytes together, as a rule).
    out.reserve(64 + fingerprint.frames.size() * 512);
    std::uint8_t moreFlags = 0;
    if (fingerprint.picture) moreFlags |= hasPicture;
    if (fingerprint.detailScale) moreFlags |= hasDetailScale;
    if (fingerprint.bars) moreFlags |= barsJudged;
    if (fingerprint.bars && !fingerprint.bars->isWhole()) moreFlags |= hasBarCells;
    if (fingerprint.endSettling) moreFlags |= hasEndSettling;
    if (fingerprint.lengthsDecoded || fingerprint.startSettling) moreFlags |= startSettlingLookedFor;
    if (fingerprint.lengthsDecoded) moreFlags |= blackJudgedByItsOwn;
    // Settling is measured with the lengths: a record of either carries the marks of the rules they were measured by.
    const bool measured = fingerprint.lengthsDecoded || fingerprint.startSettling || fingerprint.endSettling;
    if (measured) moreFlags |= settlingAtLooserLevels;
    std::uint8_t thirdFlags = measured ? kLengthThirdFlags : 0;
    if (fingerprint.damage && fingerprint.damage->withinPictures) thirdFlags |= damageWithinPictures;
    if (fingerprint.detailScale) thirdFlags |= detailScaledAcross;
    if (fingerprint.pictureRate) thirdFlags |= hasPictureRate;
    const std::uint8_t version = thirdFlags != 0  ? kThirdFlagsVersion
                                 : moreFlags != 0 ? kMoreFlagsVersion
                                                  : kMagic[sizeof kMagic - 1];
    out.bytes(std::span(kMagic, sizeof kMagic - 1));
    out.u8(version);
    std::uint8_t flags = 0;
    if (fingerprint.algorithmVersion) flags |= hasAlgorithmVersion;
    if (fingerprint.onVideoTimeline) flags |= onVideoTimeline;
    if (fingerprint.damage) flags |= hasDamage;
    if (anyShared) flags |= Flag::refersToShared;
    if (fingerprint.pictureLength) flags |= hasPictureLength;
    if (fingerprint.contentLength) flags |= hasContentLength;
    if (fingerprint.lengthsDecoded) flags |= lengthsDecoded;
    if (fingerprint.lengthsLookedFor) flags |= lengthsLookedFor;
    out.u8(flags);
    if (version >= kMoreFlagsVersion) out.u8(moreFlags);
    if (version >= kThirdFlagsVersion) out.u8(thirdFlags);
    if (fingerprint.algorithmVersion) out.i64(*fingerprint.algorithmVersion);
    out.i64(fingerprint.requestedSamples);
    out.f64(fingerprint.duration);
    if (fingerprint.damage) {
        out.i64(fingerprint.damage->readCount);
        out.i64(fingerprint.damage->requestedCount);
    }
    out.i64(fingerprint.unreadableSamples);
    if (fingerprint.pictureLength) out.f64(*fingerprint.pictureLength);
    if (fingerprint.contentLength) out.f64(*fingerprint.contentLength);
    if (fingerprint.picture) {
        out.f64(fingerprint.picture->left);
        out.f64(fingerprint.picture->top);
        out.f64(fingerprint.picture->right);
        out.f64(fingerprint.picture->bottom);
    }
    if (moreFlags & hasBarCells) {
        for (const int cell : {fingerprint.bars->firstRow, fingerprint.bars->lastRow, fingerprint.bars->firstColumn,
                               fingerprint.bars->lastColumn}) {
            out.u8(static_cast<std::uint8_t>(cell));
        }
    }
    if (fingerprint.detailScale) out.f64(*fingerprint.detailScale);
    if (fingerprint.pictureRate) out.f64(*fingerprint.pictureRate);
    const auto writeSettling = [&out](const EdgeSettling& settling) {
        out.f64(settling.contentEdge);
        out.u8(settling.held ? 1 : 0);
        for (const double time : settling.settled) out.f64(time);
        out.bytes(settling.picture);
    };
    if (fingerprint.endSettling) writeSettling(*fingerprint.endSettling);
    if (moreFlags & startSettlingLookedFor) {
        out.u8(fingerprint.startSettling ? 1 : 0);
        if (fingerprint.startSettling) writeSettling(*fingerprint.startSettling);
    }
    out.u32(static_cast<std::uint32_t>(fingerprint.frames.size()));
    SectionPictures sections;
    for (std::size_t i = 0; i < fingerprint.frames.size(); ++i) {
        const FrameHash& frame = fingerprint.frames[i];
        if (references[i] >= 0) {
            out.u8(sharedFrame);
            out.u32(static_cast<std::uint32_t>(references[i]));
            out.f64(frame.position);
            out.u64(frame.hash);
        } else {
            out.u8(inlineFrame);
            writeFrame(out, frame, sections);
        }
    }
    const auto writeSection = [&out](const std::vector<std::uint8_t>& compressed) {
        out.u32(static_cast<std::uint32_t>(compressed.size()));
        out.bytes(compressed);
    };
    if (!sections.gray.empty()) writeSection(pictureSection<FrameHash::kGrayByteCount>(sections.gray));
    if (!sections.colour.empty()) writeSection(pictureSection<FrameHash::kColourByteCount>(sections.colour));
    return std::move(out).take();
}

VisualFingerprint FingerprintBlob::decode(std::span<const std::uint8_t> bytes, const VisualFingerprint* shared) {
    if (!isRecord(bytes)) {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        try {
            return json::parse(text).get<VisualFingerprint>();
        } catch (const nlohmann::json::exception& error) {
            throw json::JsonError(error.what());
        }
    }
    Reader in(bytes.subspan(sizeof kMagic));
    VisualFingerprint fingerprint;
    const std::uint8_t version = recordVersion(bytes);
    const std::uint8_t flags = in.u8(); // every bit is a flag
    const std::uint8_t moreFlags = version >= kMoreFlagsVersion ? in.u8() : 0;
    const std::uint8_t thirdFlags = version >= kThirdFlagsVersion ? in.u8() : 0;
    if ((thirdFlags & ~kKnownThirdFlags) != 0) throw json::JsonError("fingerprint record has an unknown flag");
    if ((moreFlags & (barsJudged | hasBarCells)) == hasBarCells) throw json::JsonError("fingerprint record has cells of no bars");
    fingerprint.algorithmVersion = std::nullopt;
    if (flags & hasAlgorithmVersion) fingerprint.algorithmVersion = in.i64();
    fingerprint.requestedSamples = in.i64();
    fingerprint.duration = in.f64();
    fingerprint.onVideoTimeline = (flags & onVideoTimeline) != 0;
    if (flags & hasDamage) {
        VisualFingerprint::Damage damage;
        damage.readCount = in.i64();
        damage.requestedCount = in.i64();
        damage.withinPictures = (thirdFlags & damageWithinPictures) != 0;
        fingerprint.damage = damage;
    }
    fingerprint.unreadableSamples = in.i64();
    if (flags & hasPictureLength) fingerprint.pictureLength = in.f64();
    if (flags & hasContentLength) fingerprint.contentLength = in.f64();
    if (moreFlags & hasPicture) {
        const double left = in.f64();
        const double top = in.f64();
        const double right = in.f64();
        const double bottom = in.f64();
        fingerprint.picture = PictureBounds{left, top, right, bottom};
    }
    fingerprint.bars = std::nullopt;
    if (moreFlags & barsJudged) fingerprint.bars = BarCrop{};
    if (moreFlags & hasBarCells) {
        const int firstRow = in.u8();
        const int lastRow = in.u8();
        const int firstColumn = in.u8();
        const int lastColumn = in.u8();
        if (!(firstRow <= lastRow && lastRow < BarCrop::kGridSize && firstColumn <= lastColumn &&
              lastColumn < BarCrop::kGridSize)) {
            throw json::JsonError("fingerprint record has bars outside the grid");
        }
        fingerprint.bars = BarCrop{firstRow, lastRow, firstColumn, lastColumn};
    }
    if (moreFlags & hasDetailScale) fingerprint.detailScale = in.f64();
    if (thirdFlags & hasPictureRate) fingerprint.pictureRate = in.f64();
    // Settling written before the looser levels were looked for stops at the coding level; each
    // looser one reads as that level, as its record in a snapshot does (`from_json`).
    const std::size_t levels = (moreFlags & settlingAtLooserLevels) ? EdgeSettling::kLevels : LumaGrid::kCodingLevel + 1;
    const auto settling = [&in, levels] {
        EdgeSettling read;
        read.contentEdge = in.f64();
        read.held = in.u8() != 0;
        for (std::size_t level = 0; level < EdgeSettling::kLevels; ++level)
            read.settled[level] = level < levels ? in.f64() : read.settled[levels - 1];
        for (std::uint8_t& cell : read.picture) cell = in.u8();
        return read;
    };
    if (moreFlags & hasEndSettling) fingerprint.endSettling = settling();
    if (moreFlags & startSettlingLookedFor) {
        const std::uint8_t follows = in.u8();
        if (follows > 1) throw json::JsonError("fingerprint record has an unknown start");
        if (follows == 1) fingerprint.startSettling = settling();
    }
    // Lengths decoded under the former rule for black, before the start's settling was kept, before
    // the looser levels were looked for, while they were followed only a little way into a held
    // start or while the end was judged by its own keyframes and its settling looked for only 4 s
    // back wait to be decoded again, as those read from the index do.
    constexpr std::uint8_t kCurrentLengths = blackJudgedByItsOwn | startSettlingLookedFor | settlingAtLooserLevels;
    const bool decodedLengthsCurrent =
        (flags & lengthsDecoded) == 0 ||
        ((moreFlags & kCurrentLengths) == kCurrentLengths && (thirdFlags & kLengthThirdFlags) == kLengthThirdFlags);
    // A detail of 1 measured before frames were scaled across alone waits for the next pass that
    // decodes the lengths, which measures a detail the fingerprint lacks.
    const bool detailCurrent = !(fingerprint.detailScale == 1.0) || (thirdFlags & detailScaledAcross) != 0;
    if (!detailCurrent) fingerprint.detailScale.reset();
    fingerprint.lengthsDecoded = (flags & lengthsDecoded) != 0 && decodedLengthsCurrent && detailCurrent;
    fingerprint.lengthsLookedFor = (flags & lengthsLookedFor) != 0 && decodedLengthsCurrent && detailCurrent;
    const std::uint32_t count = in.u32();
    // Every frame takes at least 21 bytes: a count beyond what is left is damage, not a size to reserve.
    if (count > in.remaining() / 21) throw json::JsonError("fingerprint record ends early");
    fingerprint.frames.reserve(count);
    SectionFrames sections;
    for (std::uint32_t i = 0; i < count; ++i) {
        switch (in.u8()) {
        case inlineFrame: fingerprint.frames.push_back(readFrame(in, i, sections)); break;
        case sharedFrame: fingerprint.frames.push_back(readSharedFrame(in, shared)); break;
        default: throw json::JsonError("fingerprint record has an unknown frame kind");
        }
    }
    if (!sections.gray.empty()) {
        // Every decision reads the gray pictures: they are made now. A section that does not open
        // refuses the record, as any other damage does.
        constexpr std::size_t size = FrameHash::kGrayByteCount;
        const auto pictures = sectionPictures<size>(in.bytes(in.u32()), sections.gray.size());
        if (!pictures) throw json::JsonError("fingerprint record has damaged gray pictures");
        for (std::size_t k = 0; k < sections.gray.size(); ++k) {
            fingerprint.frames[sections.gray[k]].grayBytes = pictureAt(*pictures, k, size);
        }
    }
    if (!sections.colour.empty()) {
        // The section is kept as it is, and opened only when a frame's colour is first read.
        const auto stored = in.bytes(in.u32());
        auto section = std::make_shared<const std::vector<std::uint8_t>>(stored.begin(), stored.end());
        const std::size_t pictureCount = sections.colour.size();
        auto pictures = std::make_shared<const ColourPictures>(
            pictureCount, [section, pictureCount] { return colourPictures(*section, pictureCount); }, section);
        for (std::size_t k = 0; k < pictureCount; ++k) {
            fingerprint.frames[sections.colour[k]].colourBytes = ColourBytes(pictures, k);
        }
    }
    if (!in.atEnd()) throw json::JsonError("fingerprint record has trailing bytes");
    return fingerprint;
}

VisualFingerprint FingerprintBlob::decode(std::span<const std::uint8_t> bytes,
                                          std::optional<std::span<const std::uint8_t>> sharedBytes) {
    if (!refersToShared(bytes) || !sharedBytes) return decode(bytes);
    const VisualFingerprint shared = decode(*sharedBytes);
    return decode(bytes, &shared);
}

bool FingerprintBlob::isText(std::span<const std::uint8_t> bytes) { return !isRecord(bytes); }

bool FingerprintBlob::refersToShared(std::span<const std::uint8_t> bytes) {
    return isRecord(bytes) && bytes.size() > sizeof kMagic && (bytes[sizeof kMagic] & Flag::refersToShared) != 0;
}

} // namespace veradon
