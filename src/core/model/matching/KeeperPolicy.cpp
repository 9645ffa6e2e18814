#include "core/model/matching/KeeperPolicy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/FolderContainment.hpp"
#include "core/model/matching/SameVideoLinks.hpp"
#include "core/model/tags/DuplicateTag.hpp"
#include "core/model/video/RankingDate.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/media/LumaGrid.hpp"
#include "platform/media/PictureRate.hpp"
#include "platform/text/CaseMapping.hpp"
#include "platform/text/Text.hpp"

namespace veradon {

namespace {

using Pool = std::vector<const VideoAsset*>;

// Bars are found on frames decoded at most 360 pixels across, each edge to a pixel or two of that
// frame (a scaled frame blends the bar's edge into the picture): pictures found inside bars that
// differ by less than this share of pixels may be the same picture.
constexpr double kBarMeasure = 0.04;
// Bar shares of one frame measured on two copies of a picture without bars (a dark edge a frame
// shows may pass for a bar) lie within this share of the frame of each other.
constexpr double kBarMargin = 0.03;
// Frame rates count apart from this ratio on (and a frame a second).
constexpr double kMaterialRate = 1.1;

// The picture each copy of a group shows inside its black bars (`VideoAsset::measuredPicture`) and
// the detail it holds (`VideoAsset::measuredDetailScale`), a byte-identical copy's standing in for
// one never measured (the scan reads one of them only).
class Pictures {
public:
    explicit Pictures(std::span<const VideoAsset* const> assets) {
        std::unordered_map<std::string_view, Measured> byHash;
        for (const VideoAsset* asset : assets) {
            const Measured own = ownOf(*asset);
            if ((own.picture || own.detailScale || own.pictureRate) && asset->hasExactHash()) byHash.try_emplace(asset->exactHash, own);
        }
        for (const VideoAsset* asset : assets) {
            Measured measured = ownOf(*asset);
            if (asset->hasExactHash()) {
                if (const auto twin = byHash.find(asset->exactHash); twin != byHash.end()) {
                    if (!measured.picture) measured.picture = twin->second.picture;
                    if (!measured.detailScale) measured.detailScale = twin->second.detailScale;
                    if (!measured.pictureRate) measured.pictureRate = twin->second.pictureRate;
                }
            }
            measured_.emplace(asset, measured);
        }
    }

    // The pixels of the detail its picture holds: width × height inside the bars, at the share of
    // its frame's size that its detail fills, so that a copy enlarged from another counts as that one.
    std::int64_t pixels(const VideoAsset& asset) const {
        const Measured measured = of(asset);
        const double scale = detail(asset);
        const std::int64_t width = numbers::roundedInt64(static_cast<double>(asset.metadata.width) * scale);
        const std::int64_t height = numbers::roundedInt64(static_cast<double>(asset.metadata.height) * scale);
        return measured.picture ? measured.picture->pixelsOf(width, height) : numbers::saturatingMultiply(width, height);
    }
    // The share of the frame that is black bars; 0 where none were measured.
    double bars(const VideoAsset& asset) const {
        const auto picture = of(asset).picture;
        return picture ? picture->barShare() : 0.0;
    }
    // The share of its frame's width and height its detail fills; 1 where not measured.
    double detail(const VideoAsset& asset) const { return of(asset).detailScale.value_or(1.0); }
    // The pictures a second it shows: its frame rate, but for a copy whose frames repeat its pictures
    // (`media::kRepeatingShare`) the pictures it was measured to show; 0 where its rate is unknown.
    double shownRate(const VideoAsset& asset) const {
        const double frameRate = asset.metadata.frameRate > 0 ? asset.metadata.frameRate : 0.0;
        const std::optional<double> measured = of(asset).pictureRate;
        return measured && *measured < media::kRepeatingShare * frameRate ? *measured : frameRate;
    }
    // Whether two pictures are alike in size: of as many pixels, or within what bars are measured
    // to where either copy has bars.
    bool alike(const VideoAsset& a, const VideoAsset& b) const {
        const std::int64_t pa = pixels(a);
        const std::int64_t pb = pixels(b);
        if (pa == pb) return true;
        if (!(bars(a) > 0) && !(bars(b) > 0)) return false;
        const auto [low, high] = std::minmax(pa, pb);
        return static_cast<double>(high) <= static_cast<double>(low) * (1 + kBarMeasure);
    }
    // KeeperPolicy::comparePictures, over these pictures.
    int compare(const VideoAsset& a, const VideoAsset& b) const {
        if (!alike(a, b)) return pixels(a) > pixels(b) ? 1 : -1;
        const double barsA = bars(a);
        const double barsB = bars(b);
        if (std::fabs(barsA - barsB) >= kBarMargin) return barsA < barsB ? 1 : -1;
        // Of pictures alike in detail, one whose frame holds more pixels than its detail was enlarged
        // from the other's size, a generation after it.
        if (detail(a) != detail(b)) return detail(a) > detail(b) ? 1 : -1;
        return 0;
    }

private:
    struct Measured {
        std::optional<PictureBounds> picture;
        std::optional<double> detailScale;
        std::optional<double> pictureRate;
    };
    static Measured ownOf(const VideoAsset& asset) {
        return Measured{asset.measuredPicture(), asset.measuredDetailScale(), asset.measuredPictureRate()};
    }
    Measured of(const VideoAsset& asset) const {
        const auto found = measured_.find(&asset);
        return found != measured_.end() ? found->second : ownOf(asset);
    }

    std::unordered_map<const VideoAsset*, Measured> measured_;
};

// The date a keeper ordering reads (`rankingDate`); a copy without one (undated, or dated later than
// now) ranks behind every dated copy.
double keeperDate(const VideoAsset& asset) {
    if (const auto date = rankingDate(asset.metadata)) return date->secondsSince2001();
    return -std::numeric_limits<double>::infinity();
}

// Each comparison tells whether a comes before b.
bool compareNewest(const VideoAsset& a, const VideoAsset& b) {
    const double da = keeperDate(a);
    const double db = keeperDate(b);
    if (da == db) return text::compareNormalized(a.url.path(), b.url.path()) < 0;
    return da > db;
}

bool compareLargest(const VideoAsset& a, const VideoAsset& b) {
    if (a.metadata.fileSize != b.metadata.fileSize) return a.metadata.fileSize > b.metadata.fileSize;
    return compareNewest(a, b);
}

bool compareHighestResolution(const Pictures& pictures, const VideoAsset& a, const VideoAsset& b) {
    if (const int order = pictures.compare(a, b); order != 0) return order > 0;
    return compareLargest(a, b);
}

std::int64_t folderRank(const VideoAsset& asset, const std::vector<std::string>& folders) {
    const std::string folder = asset.folderPath();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (isAtOrBelowFolder(folder, folders[i])) return static_cast<std::int64_t>(i);
    }
    return std::numeric_limits<std::int64_t>::max();
}

// The first element a stable sort by `before` would put first: the earliest of the best.
template <typename Before>
const VideoAsset* firstBy(const Pool& pool, Before before) {
    const VideoAsset* best = nullptr;
    for (const VideoAsset* asset : pool) {
        if (best == nullptr || before(*asset, *best)) best = asset;
    }
    return best;
}

// Keeps the assets that pass `test`, or the whole pool when none does.
template <typename Test>
Pool prefer(const Pool& pool, Test test) {
    Pool kept;
    for (const VideoAsset* asset : pool) {
        if (test(*asset)) kept.push_back(asset);
    }
    return kept.empty() ? pool : kept;
}

bool isExactDuplicateSet(std::span<const MatchDecision> decisions) {
    return !decisions.empty() &&
           std::all_of(decisions.begin(), decisions.end(), [](const MatchDecision& d) { return d.kind == MatchKind::exact; });
}

Pool materiallyBestPrimaryQualityCandidates(Pool pool, const Pictures& pictures) {
    if (pool.empty()) return pool;
    // Resolution, of the picture inside any black bars: only a difference of at least 10 % between
    // non-zero resolutions counts.
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    const VideoAsset* largest = nullptr;
    for (const VideoAsset* asset : pool) {
        smallest = std::min(smallest, pictures.pixels(*asset));
        if (largest == nullptr || pictures.pixels(*asset) > pictures.pixels(*largest)) largest = asset;
    }
    if (smallest >= 1 && static_cast<double>(pictures.pixels(*largest)) / static_cast<double>(smallest) >= 1.1) {
        std::erase_if(pool, [&](const VideoAsset* a) { return !pictures.alike(*a, *largest); });
    }
    // Bars: of pictures that differ in nothing that counts, a copy with more of its frame in bars
    // had them added, a generation after the one without.
    double leastBars = 1;
    for (const VideoAsset* asset : pool) leastBars = std::min(leastBars, pictures.bars(*asset));
    std::erase_if(pool, [&](const VideoAsset* a) { return pictures.bars(*a) - leastBars >= kBarMargin; });
    // Detail: of pictures alike in what they hold, a copy whose frame holds more pixels than its
    // detail was enlarged from a smaller copy, a generation after it.
    double fullestDetail = 0;
    for (const VideoAsset* asset : pool) fullestDetail = std::max(fullestDetail, pictures.detail(*asset));
    std::erase_if(pool, [&](const VideoAsset* a) { return pictures.detail(*a) < fullestDetail; });
    // Frame rate: a copy goes before another whose frame rate lies at least 1 frame a second and
    // 10 % below its own, where it also shows that many more pictures a second: a copy made at a
    // higher rate by repeating its source's pictures shows no more than its source, and a copy whose
    // coding noise stirs a picture its source holds still (a screen recording's) shows nothing more.
    const auto materiallyAbove = [](double higher, double lower) { return higher - lower >= 1.0 && higher >= kMaterialRate * lower; };
    const auto outranked = [&](const VideoAsset* a) {
        const double rate = a->metadata.frameRate;
        return rate > 0 && std::any_of(pool.begin(), pool.end(), [&](const VideoAsset* b) {
                   return materiallyAbove(b->metadata.frameRate, rate) &&
                          materiallyAbove(pictures.shownRate(*b), pictures.shownRate(*a));
               });
    };
    if (std::any_of(pool.begin(), pool.end(), outranked)) {
        // A copy that states no frame rate goes after one that states it.
        Pool kept;
        for (const VideoAsset* asset : pool) {
            if (asset->metadata.frameRate > 0 && !outranked(asset)) kept.push_back(asset);
        }
        pool = std::move(kept);
    }
    return pool;
}

std::string normalizedCodec(std::string_view codec) { return text::lowercased(text::trimmed(codec)); }

// The generation of a video codec (by its normalized label): each codes a picture in about half the
// bits of the one before, give or take. None for a codec not listed.
std::optional<int> codecGeneration(std::string_view codec) {
    static const std::pair<std::string_view, int> generations[] = {
        {"mpeg1video", 1}, {"mpeg2video", 1}, {"h261", 1}, {"h263", 1},  {"h263p", 1},     {"mpeg4", 1},
        {"msmpeg4v2", 1},  {"msmpeg4v3", 1},  {"wmv1", 1}, {"wmv2", 1},  {"theora", 1},    {"flv1", 1},
        {"vp6f", 1},       {"mjpeg", 1},      {"h264", 2}, {"avc1", 2},  {"vc1", 2},       {"wmv3", 2},
        {"vp8", 2},        {"hevc", 3},       {"hvc1", 3}, {"hev1", 3},  {"vp9", 3},       {"av1", 4},
    };
    for (const auto& [label, generation] : generations) {
        if (label == codec) return generation;
    }
    return std::nullopt;
}

// Of copies coded with different codecs, those no other copy plainly betters: a copy betters another
// where its bit rate is at least 1.1 times the other's and, for each generation the other's codec
// lies ahead of its own, 4 times that more (twice what a generation saves, so that no codec's
// efficiency could reverse the verdict). The whole pool where some copy states no bit rate or a
// codec not known. A newer re-encode in another codec never wins on its date alone over an original
// of many times its bits: the original CRF-16 H.264 copy over its q-31 MPEG-4 copy, a VP9 original
// over an H.264 CRF-32 copy of a third of its bits.
Pool plainlyBestAcrossCodecs(Pool pool) {
    struct Coding {
        double rate;
        int generation;
    };
    std::vector<Coding> codings;
    for (const VideoAsset* asset : pool) {
        const auto generation = codecGeneration(normalizedCodec(asset->metadata.codec));
        const double rate = asset->metadata.bitrate.value_or(0);
        if (!generation || !(rate > 0)) return pool;
        codings.push_back({rate, *generation});
    }
    const auto betters = [](const Coding& a, const Coding& b) {
        const int behind = std::max(0, b.generation - a.generation);
        return a.rate >= 1.1 * b.rate * std::pow(4.0, behind);
    };
    Pool kept;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        bool bettered = false;
        for (std::size_t j = 0; j < pool.size() && !bettered; ++j) bettered = j != i && betters(codings[j], codings[i]);
        if (!bettered) kept.push_back(pool[i]);
    }
    return kept;
}

Pool materiallyBestEncodingCandidates(Pool pool) {
    if (pool.empty()) return pool;
    std::set<std::string> codecs;
    for (const VideoAsset* asset : pool) codecs.insert(normalizedCodec(asset->metadata.codec));
    if (codecs.size() != 1) return plainlyBestAcrossCodecs(std::move(pool));

    std::vector<double> rates;
    for (const VideoAsset* asset : pool) {
        if (asset->metadata.bitrate && *asset->metadata.bitrate > 0) rates.push_back(*asset->metadata.bitrate);
    }
    if (rates.size() == pool.size()) {
        const auto [low, high] = std::minmax_element(rates.begin(), rates.end());
        const double highest = *high;
        if (highest / *low >= 1.1) {
            std::erase_if(pool, [&](const VideoAsset* a) { return *a->metadata.bitrate != highest; });
        }
        return pool;
    }
    if (!rates.empty()) return pool;

    // No bit rates at all: fall back to file sizes, which must differ by at least 15 %.
    std::vector<std::int64_t> sizes;
    for (const VideoAsset* asset : pool) {
        if (asset->metadata.fileSize >= 1) sizes.push_back(asset->metadata.fileSize);
    }
    if (sizes.empty()) return pool;
    const auto [low, high] = std::minmax_element(sizes.begin(), sizes.end());
    const std::int64_t largest = *high;
    if (static_cast<double>(largest) / static_cast<double>(*low) >= 1.15) {
        std::erase_if(pool, [&](const VideoAsset* a) { return a->metadata.fileSize != largest; });
    }
    return pool;
}

// The folder read as a directory URL and standardized ("." and ".." resolved without touching the
// disk), counted in non-empty components: "/" has depth 0, "/Users/ana/Movies" depth 3.
std::int64_t folderDepth(std::string_view folderPath) {
    std::int64_t depth = 0;
    std::size_t start = 0;
    while (start <= folderPath.size()) {
        std::size_t end = folderPath.find('/', start);
        if (end == std::string_view::npos) end = folderPath.size();
        const std::string_view component = folderPath.substr(start, end - start);
        if (component == "..") {
            if (depth > 0) --depth;
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return depth;
}

Pool preferMostSpecificFolders(Pool pool) {
    if (pool.empty()) return pool;
    std::vector<std::int64_t> depths;
    depths.reserve(pool.size());
    for (const VideoAsset* asset : pool) depths.push_back(folderDepth(asset->folderPath()));
    const std::int64_t deepest = *std::max_element(depths.begin(), depths.end());
    Pool kept;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        if (depths[i] == deepest) kept.push_back(pool[i]);
    }
    return kept;
}

Pool narrowedPool(Pool pool, std::span<const MatchDecision> decisions, const Pictures& pictures) {
    const bool exactSet = isExactDuplicateSet(decisions);
    pool = prefer(pool, [](const VideoAsset& a) { return a.isProtected; });
    pool = prefer(pool, [](const VideoAsset& a) { return DuplicateTag::holdsUserTag(a.finderTags); });
    pool = prefer(pool, [](const VideoAsset& a) { return !a.bundleContext.has_value(); });
    if (!exactSet) {
        pool = materiallyBestPrimaryQualityCandidates(std::move(pool), pictures);
        // A materially better encoding goes before the folder: a low-bit-rate export kept deep in
        // the tree is still the worse copy. Folder depth decides among equal encodings.
        pool = materiallyBestEncodingCandidates(std::move(pool));
    }
    return preferMostSpecificFolders(std::move(pool));
}

// Seconds a copy may lack against the longest one and still count as complete: a frame or two of
// it, as container lengths of faithful copies differ by, but never below 0.1 s.
double completenessTolerance(const VideoAsset& copy) {
    const double rate = copy.metadata.frameRate > 0 ? copy.metadata.frameRate : 25.0;
    return std::max(0.1, 2.5 / rate);
}

double frameOf(const VideoAsset& copy) { return 1.0 / (copy.metadata.frameRate > 0 ? copy.metadata.frameRate : 25.0); }

// Seconds by which the measured lengths of two copies of one span of pictures may differ. Each end
// of a length is placed to within a frame of its own copy: the start at its first picture, the end
// where its index or its stream states the last picture to end (a container rounds that to its own
// ticks, which lie within a frame) or, for a black end, at the black picture found within a frame of
// the last one that is not. So one span reads up to two frames long or short in each copy, and two
// copies of it differ by up to two frames of each. Never below a tenth of a second, the step some
// containers state their lengths in.
double lengthMargin(const VideoAsset& copy, const VideoAsset& longest) {
    return std::max(0.1, 2 * (frameOf(copy) + frameOf(longest)));
}

// The end of the content a settling tells of.
enum class Edge { start, end };

std::optional<EdgeSettling> settlingAt(const VideoAsset& copy, Edge edge) {
    return edge == Edge::start ? copy.measuredStartSettling() : copy.measuredEndSettling();
}

// Seconds by which `longer`'s content (settling `l`) reaches past `shorter`'s (settling `s`) at
// `edge` over which `shorter`'s pictures run on: all of that stretch where they run on to its end
// (give or take a frame of each copy), else as far as they run.
double reachPast(const VideoAsset& shorter, const VideoAsset& longer, const EdgeSettling& s, const EdgeSettling& l, Edge edge) {
    const bool atStart = edge == Edge::start;
    const double reach = atStart ? s.contentEdge - l.contentEdge : l.contentEdge - s.contentEdge;
    if (!(reach > 0)) return 0;
    // A video's own timeline begins with its first picture; its pictures may end before `longer`'s content.
    if (!atStart) {
        const auto pictures = shorter.measuredPictureLength();
        if (!pictures) return 0;
        if (*pictures + frameOf(shorter) + frameOf(longer) < l.contentEdge) return std::max(0.0, *pictures - s.contentEdge);
    }
    return reach;
}

// The likeness (an index into `LumaGrid::kSettleLevels`) within which `longer`'s pictures must stay
// of its own picture at `edge` for `shorter`'s held picture to stand for them; none where the two
// pictures at that edge are not one. At the end, the coding level: a frozen tail shows a picture
// from before the end, a few levels of motion off the last one. At the start, the copies' own
// noise sets it: a starved copy's first picture, coded from nothing, may lie further off a better
// copy's than coding otherwise sets two copies apart; as its coding refines it, its next pictures
// come to show the better copy's held picture, as far as coding sets two copies apart, so they lie
// off its own first picture by up to as far as the two first pictures lie apart and that coding
// more. The likeness is the loosest level within that, never finer than the coding level; none
// where the first pictures lie further apart than the loosest level and that coding (another picture).
std::optional<std::size_t> heldLikeness(const EdgeSettling& shorter, const EdgeSettling& longer, Edge edge) {
    if (edge == Edge::end) return EdgeSettling::onOnePicture(shorter, longer) ? std::optional(LumaGrid::kCodingLevel) : std::nullopt;
    constexpr float kCoding = LumaGrid::kSettleLevels[LumaGrid::kCodingLevel];
    const auto apart = static_cast<float>(EdgeSettling::levelsApart(shorter, longer));
    if (apart > LumaGrid::kSettleLevels.back() + kCoding) return std::nullopt;
    const float reach = apart + kCoding;
    std::size_t level = LumaGrid::kCodingLevel;
    while (level + 1 < EdgeSettling::kLevels && LumaGrid::kSettleLevels[level + 1] <= reach) ++level;
    return level;
}

// Seconds by which `longer`'s content reaches past `shorter`'s at `edge` where `shorter`'s held
// picture there stands for that stretch, else 0: `shorter`'s pictures run on over that stretch, the
// two copies show one picture at that edge as far as their coding tells (`heldLikeness`), and
// `longer`'s pictures lie within that likeness of its own picture at that edge up to where
// `shorter`'s content begins or ends. So `longer` shows nothing there but its own coding on the held
// picture: a copy starved of bits lags behind motion that has stopped, refines a still picture
// frame after frame, or reads a held first picture as moving, by a few levels or by more than its
// picture differs from a better copy's. A cut, a frozen or damaged tail or a copy at another pace
// leaves `shorter` without pictures there, with another picture at that edge, or with pictures that
// still move where `shorter`'s have stopped.
double heldReach(const VideoAsset& shorter, const VideoAsset& longer, Edge edge) {
    const auto s = settlingAt(shorter, edge);
    const auto l = settlingAt(longer, edge);
    if (!s || !l || !s->held || !l->held) return 0;
    const double reach = reachPast(shorter, longer, *s, *l, edge);
    const auto likeness = reach > 0 ? heldLikeness(*s, *l, edge) : std::nullopt;
    if (!likeness) return 0;
    const double margin = frameOf(shorter) + frameOf(longer);
    const double settled = l->settled[*likeness];
    return (edge == Edge::start ? settled >= s->contentEdge - margin : settled <= s->contentEdge + margin) ? reach : 0;
}

// Seconds by which `longer`'s content reaches past `shorter`'s at `edge` where `shorter`'s tone alone
// turned that stretch of a fade to black, else 0: both copies' content meets that edge at black
// pictures, `shorter`'s pictures run on over that stretch, and they still show something (stand
// more than the finest of `LumaGrid::kSettleLevels` above its own black) where `longer`'s pictures
// stand no more than `kCrushedLevels` above theirs. A grade with a strong curve in the shadows (a
// vintage look) crushes the dim end of a fade that much: its pictures reach its black a few frames
// sooner, though they show what the other copy's do. A copy cut within the fade has no pictures
// there, and one whose black starts sooner where the other's pictures are brighter shows less.
double fadeReach(const VideoAsset& shorter, const VideoAsset& longer, Edge edge) {
    constexpr std::size_t kCrushedLevels = 2; // 8 levels of 255
    const auto s = settlingAt(shorter, edge);
    const auto l = settlingAt(longer, edge);
    if (!s || !l || s->held || l->held) return 0;
    const double reach = reachPast(shorter, longer, *s, *l, edge);
    const double shows = s->settled.front();
    const double dim = l->settled[kCrushedLevels];
    return reach > 0 && (edge == Edge::start ? shows <= dim : shows >= dim) ? reach : 0;
}

// `lengths` (content lengths, in the order of `assets`) with each copy's content carried at either
// end as far as the furthest among the copies whose edge it holds (`heldReach`) or whose fade its
// tone crushed sooner to black (`fadeReach`).
std::vector<double> withHeldEnds(std::span<const VideoAsset* const> assets, std::vector<double> lengths) {
    std::vector<double> extended = lengths;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        for (const Edge edge : {Edge::start, Edge::end}) {
            double furthest = 0;
            for (std::size_t j = 0; j < assets.size(); ++j) {
                if (i != j) furthest = std::max({furthest, heldReach(*assets[i], *assets[j], edge), fadeReach(*assets[i], *assets[j], edge)});
            }
            extended[i] += furthest;
        }
    }
    return extended;
}

// Each copy's length by the finest measure every copy has, a byte-identical copy's standing in for
// one without: the pictures less their black ends (a held end judged across the copies,
// `withHeldEnds`), else the pictures, else the stated length.
std::vector<double> comparableLengths(std::span<const VideoAsset* const> assets) {
    using Measure = std::optional<double> (VideoAsset::*)() const;
    for (const Measure measure : {&VideoAsset::measuredContentLength, &VideoAsset::measuredPictureLength}) {
        std::unordered_map<std::string_view, double> measuredByHash;
        for (const VideoAsset* asset : assets) {
            if (const auto length = (asset->*measure)(); length && asset->hasExactHash())
                measuredByHash.try_emplace(asset->exactHash, *length);
        }
        std::vector<double> lengths;
        lengths.reserve(assets.size());
        for (const VideoAsset* asset : assets) {
            std::optional<double> length = (asset->*measure)();
            if (!length && asset->hasExactHash()) {
                if (const auto twin = measuredByHash.find(asset->exactHash); twin != measuredByHash.end()) length = twin->second;
            }
            if (!length) break;
            lengths.push_back(*length);
        }
        if (lengths.size() == assets.size())
            return measure == &VideoAsset::measuredContentLength ? withHeldEnds(assets, std::move(lengths)) : lengths;
    }
    std::vector<double> stated;
    stated.reserve(assets.size());
    for (const VideoAsset* asset : assets) stated.push_back(asset->metadata.duration);
    return stated;
}

// Whether `keeper` holds as many tracks as `copy` where both were counted (`VideoMetadata::
// soundTracks`, `VideoMetadata::subtitleTracks`): a copy with a track of another language, a
// commentary or subtitles holds something a copy without them lacks.
bool holdsTracksOf(const VideoMetadata& keeper, const VideoMetadata& copy) {
    const auto asMany = [](const std::optional<std::int64_t>& kept, const std::optional<std::int64_t>& other) {
        return !kept || !other || *kept >= *other;
    };
    return asMany(keeper.soundTracks, copy.soundTracks) && asMany(keeper.subtitleTracks, copy.subtitleTracks);
}

// Whether `keeper`, of `keeperLength` seconds, holds all `copy` of `copyLength` seconds holds: its
// intact pictures, its span, its sound (a sound not known to be there is none) and its tracks.
bool holdsAllOf(const VideoAsset& keeper, double keeperLength, const VideoAsset& copy, double copyLength) {
    return keeper.damagedSamples <= copy.damagedSamples &&
           (!copy.metadata.hasSound.value_or(false) || keeper.metadata.hasSound.value_or(false)) &&
           holdsTracksOf(keeper.metadata, copy.metadata) && copyLength - keeperLength <= lengthMargin(keeper, copy);
}

// The pairs of copies among `assets` that some decision found each to lack pictures at one end that
// the other shows (`MatchDecision::endsApart`), a byte-identical copy's decision standing for it.
// Few decisions find so, and most groups have none.
class EndsApart {
public:
    EndsApart(std::span<const VideoAsset* const> assets, std::span<const MatchDecision> decisions) : assets_(assets) {
        for (const MatchDecision& d : decisions) {
            if (d.endsApart && d.kind == MatchKind::same) pairs_.emplace_back(d.leftAssetID, d.rightAssetID);
        }
    }

    bool between(const VideoAsset& a, const VideoAsset& b) const {
        return std::any_of(pairs_.begin(), pairs_.end(), [&](const auto& pair) {
            return (isOrTwinOf(pair.first, a) && isOrTwinOf(pair.second, b)) || (isOrTwinOf(pair.first, b) && isOrTwinOf(pair.second, a));
        });
    }

private:
    // Whether the copy named `id` is `asset` or a byte-identical copy of it.
    bool isOrTwinOf(std::string_view id, const VideoAsset& asset) const {
        if (id == asset.id) return true;
        return asset.hasExactHash() && std::any_of(assets_.begin(), assets_.end(), [&](const VideoAsset* other) {
                   return other->id == id && other->exactHash == asset.exactHash;
               });
    }

    std::span<const VideoAsset* const> assets_;
    std::vector<std::pair<std::string_view, std::string_view>> pairs_;
};

Pool poolOf(std::span<const VideoAsset> assets) {
    Pool pool;
    pool.reserve(assets.size());
    for (const VideoAsset& asset : assets) pool.push_back(&asset);
    return pool;
}

} // namespace

KeeperPolicy KeeperPolicy::keepFolderPriority(std::vector<std::string> preferredFolderPaths) {
    KeeperPolicy policy(Kind::keepFolderPriority);
    policy.folders_ = std::move(preferredFolderPaths);
    return policy;
}

const VideoAsset* KeeperPolicy::preferredAsset(std::span<const VideoAsset> assets,
                                               std::span<const MatchDecision> decisions) const {
    const Pool pool = poolOf(assets);
    return preferredAsset(std::span<const VideoAsset* const>(pool), decisions);
}

int KeeperPolicy::comparePictures(const VideoAsset& a, const VideoAsset& b) {
    const VideoAsset* const pair[] = {&a, &b};
    return Pictures(pair).compare(a, b);
}

bool KeeperPolicy::isShortened(const VideoAsset& copy, double longestDuration) {
    return longestDuration - copy.metadata.duration > completenessTolerance(copy);
}

bool KeeperPolicy::sampledAtSameMoments(const VideoAsset& a, const VideoAsset& b) {
    const double longest = std::max(a.metadata.duration, b.metadata.duration);
    if (isShortened(a, longest) || isShortened(b, longest)) return false;
    const double rateA = a.metadata.frameRate;
    const double rateB = b.metadata.frameRate;
    if (!(rateA > 0) || !(rateB > 0)) return true;
    constexpr double kMostFramesApart = 0.25;
    return std::fabs(rateA - rateB) * longest <= kMostFramesApart;
}

std::vector<double> KeeperPolicy::shortfalls(std::span<const VideoAsset* const> assets,
                                             std::span<const MatchDecision> decisions) {
    const std::vector<double> measured = comparableLengths(assets);
    std::vector<double> lengths = measured;
    // Only a decision that found a change of pace joins lengths; most groups have none.
    if (std::any_of(decisions.begin(), decisions.end(), [](const MatchDecision& d) { return d.paceChanged; })) {
        const SameVideoLinks spans(assets, decisions, SameVideoLinks::Span::samePictures);
        for (std::size_t i = 0; i < assets.size(); ++i) {
            for (std::size_t j = 0; j < assets.size(); ++j) {
                if (spans.linked(assets[i]->id, assets[j]->id)) lengths[i] = std::max(lengths[i], measured[j]);
            }
        }
    }
    std::vector<double> lacking;
    lacking.reserve(assets.size());
    if (assets.empty()) return lacking;
    const std::size_t longest = static_cast<std::size_t>(std::max_element(lengths.begin(), lengths.end()) - lengths.begin());
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const double missing = lengths[longest] - lengths[i];
        lacking.push_back(missing > lengthMargin(*assets[i], *assets[longest]) ? missing : 0.0);
    }
    return lacking;
}

bool KeeperPolicy::holdsAll(const VideoAsset& keeper, const VideoAsset& copy, std::span<const VideoAsset* const> assets,
                           std::span<const MatchDecision> decisions) {
    if (EndsApart(assets, decisions).between(keeper, copy)) return false;
    const std::vector<double> lengths = comparableLengths(assets);
    std::optional<double> keeperLength;
    std::optional<double> copyLength;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        if (assets[i] == &keeper) keeperLength = lengths[i];
        if (assets[i] == &copy) copyLength = lengths[i];
    }
    return keeperLength && copyLength && holdsAllOf(keeper, *keeperLength, copy, *copyLength);
}

std::vector<const VideoAsset*> KeeperPolicy::fullestCopies(std::span<const VideoAsset* const> assets,
                                                           std::span<const MatchDecision> decisions) {
    const std::vector<double> lengths = comparableLengths(assets);
    const EndsApart endsApart(assets, decisions);
    Pool fullest;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const VideoAsset& keeper = *assets[i];
        bool holdsEveryCopy = true;
        for (std::size_t j = 0; j < assets.size() && holdsEveryCopy; ++j) {
            holdsEveryCopy = holdsAllOf(keeper, lengths[i], *assets[j], lengths[j]) &&
                             !endsApart.between(keeper, *assets[j]);
        }
        if (holdsEveryCopy) fullest.push_back(&keeper);
    }
    return fullest;
}

bool KeeperPolicy::someCopyHoldsAll(std::span<const VideoAsset* const> assets, std::span<const MatchDecision> decisions) {
    const Pool known = SameVideoLinks(assets, decisions).largestSets();
    return known.empty() || !fullestCopies(known, decisions).empty();
}

std::vector<const VideoAsset*> KeeperPolicy::soundestCopies(std::span<const VideoAsset* const> assets,
                                                            std::span<const MatchDecision> decisions) {
    Pool fullest = fullestCopies(assets, decisions);
    if (!fullest.empty() || assets.empty()) return fullest;
    // No copy holds all: the one shown as keeper while the group waits for review. Damage first: a
    // complete copy with broken pictures holds less than an intact one a second short.
    Pool pool;
    std::int64_t leastDamage = std::numeric_limits<std::int64_t>::max();
    for (const VideoAsset* asset : assets) leastDamage = std::min(leastDamage, asset->damagedSamples);
    for (const VideoAsset* asset : assets) {
        if (asset->damagedSamples == leastDamage) pool.push_back(asset);
    }
    const std::vector<double> lacking = shortfalls(pool, decisions);
    Pool complete;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        if (lacking[i] == 0) complete.push_back(pool[i]);
    }
    return complete.empty() ? pool : complete;
}

std::vector<const VideoAsset*> KeeperPolicy::keeperPool(std::span<const VideoAsset* const> assets,
                                                        std::span<const MatchDecision> decisions) {
    const Pool known = SameVideoLinks(assets, decisions).largestSets();
    return soundestCopies(known, decisions);
}

const VideoAsset* KeeperPolicy::preferredAsset(std::span<const VideoAsset* const> assets,
                                               std::span<const MatchDecision> decisions) const {
    const Pool pool = keeperPool(assets, decisions);
    switch (kind_) {
    case Kind::smart:
    case Kind::exactOnly:
        return firstBy(narrowedPool(pool, decisions, Pictures(assets)), compareNewest);
    case Kind::keepLargest:
        return firstBy(pool, compareLargest);
    case Kind::keepNewest:
        return firstBy(pool, compareNewest);
    case Kind::keepHighestResolution:
        return firstBy(pool, [pictures = Pictures(assets)](const VideoAsset& a, const VideoAsset& b) {
            return compareHighestResolution(pictures, a, b);
        });
    case Kind::keepFolderPriority:
        return firstBy(pool, [this](const VideoAsset& a, const VideoAsset& b) {
            const std::int64_t ra = folderRank(a, folders_);
            const std::int64_t rb = folderRank(b, folders_);
            if (ra != rb) return ra < rb;
            return compareLargest(a, b);
        });
    }
    return nullptr;
}

std::vector<const VideoAsset*> KeeperPolicy::equivalentKeeperCandidates(std::span<const VideoAsset> assets,
                                                                        std::span<const MatchDecision> decisions) const {
    const Pool pool = poolOf(assets);
    return equivalentKeeperCandidates(std::span<const VideoAsset* const>(pool), decisions);
}

std::vector<const VideoAsset*> KeeperPolicy::equivalentKeeperCandidates(std::span<const VideoAsset* const> assets,
                                                                        std::span<const MatchDecision> decisions) const {
    if (kind_ == Kind::smart || kind_ == Kind::exactOnly)
        return narrowedPool(keeperPool(assets, decisions), decisions, Pictures(assets));
    const VideoAsset* keeper = preferredAsset(assets, decisions);
    return keeper ? Pool{keeper} : Pool{};
}

std::optional<std::string> KeeperPolicy::suggestedKeepAssetID(std::span<const VideoAsset> assets,
                                                              std::span<const MatchDecision> decisions) const {
    const VideoAsset* keeper = preferredAsset(assets, decisions);
    if (keeper == nullptr) return std::nullopt;
    return keeper->id;
}

} // namespace veradon
