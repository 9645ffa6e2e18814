#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon::frames {

// The key under which sampled frames are stored and aligned, VisualFingerprintExtractor::positionKey
// (round(position × 1,000,000), halves away from zero); nothing when the product is not finite or
// does not fit 64 bits (fingerprints made by the system never hold such positions).
std::optional<std::int64_t> positionKey(double position);

struct KeyedFrame {
    std::int64_t key;
    const FrameHash* frame; // points into the fingerprint it came from
};

// The side of a frame's square gray picture, its size in pixels, and the divisor of the sum of
// absolute differences of two.
inline constexpr int grayImageSide = 32;
inline constexpr std::size_t grayImageSize = grayImageSide * grayImageSide;
inline constexpr double grayDistanceDivisor = 262'144.0;
// A frame pair at least this similar counts as a strong pair of a score.
inline constexpr double strongFrameSimilarity = 0.96;

// The informative frames of a fingerprint, one per position key in ascending key order: of the
// frames sharing a key the one with the highest luma variance, the earliest on a tie.
std::vector<KeyedFrame> keyedUsefulFrames(const VisualFingerprint& fingerprint);

// Whether a frame carries a full gray picture (compared by pictures; otherwise by hashes).
bool hasGrayImage(const FrameHash& frame);

// The similarity of two frames, 0...1: from their gray pictures when both have one, else from the
// share of equal bits of their hashes.
double frameSimilarity(const FrameHash& left, const FrameHash& right);

// As frameSimilarity, or, where one frame's gray picture is darker than the other's all over (its
// level sum lower), the similarity with the darker picture's levels multiplied by the ratio of the
// two sums, whichever is higher: a fade to or from black scales every level toward black by one
// factor, so two pictures of one fade a few frames apart (a copy at a lower frame rate shows the
// picture it held from a frame earlier) differ by that factor alone, while other pictures differ
// after it too. Only a ratio up to fadeStepGain is undone, so that what a copy's noise adds is
// never multiplied more than that, and only in a picture with something to compare (its levels
// depart from their mean by a sixteenth of it on average): pictures of nearly one level all over
// are of other levels, not of one fade.
double fadeLevelledSimilarity(const FrameHash& left, const FrameHash& right);
inline constexpr double fadeStepGain = 2.0;
// Whether a frame carries a gray picture with something to compare for a fade step, as
// fadeLevelledSimilarity asks of the brighter frame.
bool showsAFadeStep(const FrameHash& frame);

// As frameSimilarity, or, for two frames decoded more than heldFrameMinGap and at most heldFrameMaxGap
// seconds apart, the similarity of what lies beyond a shift of a pixel each way, whichever is higher:
// each pixel differs by how far its level lies outside the levels of the other picture's 3×3 pixels
// around it, the larger of the two ways. A copy at a lower frame rate shows, at a sample's moment,
// the picture it held from up to a frame earlier, in which what moves fast lies a pixel or so from
// where the other video shows it; what one picture shows and the other does not show there or next
// to it still counts in full. Frames decoded at one moment are compared plainly.
double heldFrameSimilarity(const FrameHash& left, const FrameHash& right);
// Decoded times closer than this show one moment (the rounding of one frame's time in two
// containers); further apart than heldFrameMaxGap, more than a held frame of a 12-fps copy lies
// between them.
inline constexpr double heldFrameMinGap = 0.01;
inline constexpr double heldFrameMaxGap = 0.1;

// A gray picture of grayImageSize levels, as the frames carry.
using GrayPicture = std::array<std::uint8_t, grayImageSize>;

// The still picture of a run of frames that all carry a gray picture (at least one): for each pixel
// the median of the frames' levels (of an even count, the lower of the middle two). What stays in
// place for most of the run is in it; what moves or comes and goes is not.
GrayPicture stillPicture(const std::vector<const FrameHash*>& frames);

// As stillPicture, made once for frames whose gray pictures equal, in order, those of one of the last
// few calls on this thread (an exact comparison, so the result never differs). Runs of more than 64
// frames are made anew each time.
GrayPicture cachedStillPicture(const std::vector<const FrameHash*>& frames);

// Whether what moves in two frames agrees: each frame is taken as its departure from its own
// video's still picture, and over the pixels where one of them departs noticeably the other must
// depart alike (the two departures correlate), or the two differ by no more than a few stray
// pixels' worth. The other frame may show more that moves elsewhere, as burned-in subtitles or a
// logo that comes and goes add to a copy. Frames that hardly depart from their still pictures
// agree; a frame that departs does not agree with one that shows only its still picture, except
// where the two frames differ noticeably across a line of the caption band's columns (burned-in
// words over a scene that hardly moves): then what departs above the words must agree (the band,
// and the rows above it that differ across as many columns, up to the lowest three eighths of the
// picture: a second line of large words on a small picture). Both frames must carry a gray
// picture.
//
// Where one still background fills most of the picture, two different videos have nearly equal
// pictures in every frame, and only this tells them apart: what moves over the background is
// elsewhere, or absent, in the other video. A copy keeps what moves in place.
bool movingPartsAgree(const FrameHash& left, const GrayPicture& leftStill, const FrameHash& right,
                      const GrayPicture& rightStill);

// The pixels at which two frames show plainly different things (their levels differ by more than
// compression, scaling or noise leave in a 32×32 picture), counted by which frame is the brighter
// there. Something shown over a picture in one frame only, as burned-in text or a logo, mostly
// differs one way (white letters brighten it); two different things shown over one picture, as two
// lines of different text or a figure in two places, differ both ways. Both frames must carry a
// gray picture.
struct ForegroundDifference {
    int leftBrighter = 0;
    int rightBrighter = 0;

    // Whether each frame shows something of its own, not a stray pixel or two: both counts reach
    // a few pixels and the smaller is at least 40 % of the larger.
    bool bothWays() const;
    // Whether both counts reach a few pixels, however unequal.
    bool eachWay() const;
};
ForegroundDifference foregroundDifference(const FrameHash& left, const FrameHash& right);

// The pixels at which one frame shows a small figure where the other shows only its still picture:
// the frame departs plainly from its own still picture and from the other frame there, while the
// other frame departs from its still picture neither there nor at any of the eight pixels around.
// A figure of a pixel or two (an 8×12 sprite in a 320×240 picture) counts, where
// foregroundDifference needs more. Something shown over one side only (a logo), or lost on one side
// by heavy compression, counts one way; where the two frames show burned-in words low in the picture
// (subtitles, in one or in each, whose words end here and there; as movingPartsAgree finds them),
// only what lies above them counts; a figure a sample later, a little further on,
// has the other's figure beside it and does not count. Over a picture that moves all over (a
// panning background) nothing counts. Both frames must carry a gray picture.
struct FiguresOverStill {
    int leftOnly = 0;
    int rightOnly = 0;

    // Whether each frame shows a figure of its own.
    bool bothWays() const { return leftOnly > 0 && rightOnly > 0; }
};
FiguresOverStill figuresOverStill(const FrameHash& left, const GrayPicture& leftStill, const FrameHash& right,
                                  const GrayPicture& rightStill);

// The pixels at which two frames of scenes that stay put depart plainly from their still pictures
// the opposite ways and differ from each other by more than both departures' least: one thing,
// moving in both videos, darker than the scene in one and brighter in the other. Over a scene that
// moves all over (more than an eighth of either frame departs plainly from its still picture),
// what one video shows over the other (subtitles) departs one way where the other's background
// happens to depart the other way, and nothing counts. Burned-in words low in the picture, other
// words in each (as movingPartsAgree finds them), depart the opposite ways where one shows white
// letters and the other their black outline: only the pixels above them count. Both frames must
// carry a gray picture.
int oppositeDepartures(const FrameHash& left, const GrayPicture& leftStill, const FrameHash& right,
                       const GrayPicture& rightStill);
// Where two frames differ: the pixels at which they differ plainly (as foregroundDifference counts
// them, either way), and the pixels at which they differ noticeably (by more than compression leaves
// of a still picture) with no plain difference among the 3×3 pixels around. Something shown in one
// frame only differs plainly with a few weaker pixels along its edges, over a picture otherwise
// alike; a copy of fine detail that changes every frame, resampled to another size or compressed
// harder, differs a little nearly everywhere and plainly only here and there in that noise.
struct DifferenceSpread {
    int plain = 0;
    int elsewhere = 0;

    // Whether the plain differences stand out from the rest of the picture: the noticeable
    // differences away from them make up at most a quarter of their number.
    bool standsOut() const { return 4 * elsewhere <= plain; }
};
DifferenceSpread differenceSpread(const FrameHash& left, const FrameHash& right);

// Where two frames differ above burned-in words low in the picture (as movingPartsAgree finds them):
// the pixels at which they differ noticeably (by more than compression leaves of a still picture),
// counted by which frame is the brighter there, those at which they differ by more than noise, and
// of those the ones more than two pixels from any noticeable difference. Two videos of one template
// showing other lines of words, or other figures, over one picture differ noticeably both ways in a
// part of the picture, by less than plainly where the words are small, while the rest of their
// pictures agrees to within noise. A copy differs nowhere noticeably, or one way where it shows
// something over the other's picture (a logo), or all over where it resized fine detail: a copy at a
// quarter of the size of a picture that changes every frame differs noticeably at its sharpest edges
// and by more than noise all around, far from them too.
struct NoticeableDifference {
    int leftBrighter = 0;
    int rightBrighter = 0;
    int beyondNoise = 0;
    int farFromThem = 0;

    // Whether each frame shows something of its own in a part of a picture otherwise alike: both
    // counts reach a few pixels, the two frames differ beyond noise over at most an eighth of the
    // picture, and far from the noticeable differences at no more than half as many pixels as those.
    bool eachWayInAPart() const;
};
NoticeableDifference noticeableDifference(const FrameHash& left, const FrameHash& right);

// Whether one frame shows a strip of black bar along an edge of its picture where the other shows
// its picture: all along the outermost row or column on one side, that frame shows the other's
// picture blended with black (darker by a quarter or more everywhere, and plainly at most pixels). Black bars are cut away in steps of 1/64 of the picture, so a
// copy with bars added may keep a strip of them, its picture then squeezed by a fraction of a pixel.
bool barStripOnOneSide(const FrameHash& left, const FrameHash& right);

// Whether what two frames each show of their own lies low in the picture, where subtitles are burned
// in: above the lowest quarter of its rows they do not each show something (as
// ForegroundDifference::bothWays counts it) and differ plainly at fewer pixels than in that quarter,
// where they differ plainly over at least a quarter of the columns. Two subtitled copies of one
// video showing other lines, or one line in another language, or white letters and their black
// outline over a picture cut from dark to bright; samples a frame apart add a few pixels where
// things move. A figure moving low in the picture spans a column or two; a line of words spans many.
// Two videos whose only difference is other words low in the picture cannot be told apart by it.
bool differsOnlyAlongTheCaptionBand(const FrameHash& left, const FrameHash& right);

// Whether two frames show other pictures all over: in the top, middle and bottom thirds of the
// picture alike, at least a quarter of the pixels differ plainly. Another shot shows so, where a copy
// adds something over part of the picture (subtitles, a logo) or keeps part of it whole where its
// decoding went wrong.
bool otherPicturesAllOver(const FrameHash& left, const FrameHash& right);

// As foregroundDifference, counting only the pixels that differ plainly from every pixel of the other
// frame around them (the 3×3 pixels centred on them): a brighter pixel of one frame is brighter than
// all of them, or a darker pixel of the other frame is darker than all of the first frame's. What
// moved by up to a pixel between the two frames, as it has between frames of one video taken a
// fraction of a frame's time apart, counts nowhere; what one frame shows and the other does not
// show there or next to it still counts.
ForegroundDifference foregroundDifferenceBeyondAShift(const FrameHash& left, const FrameHash& right);
// As foregroundDifferenceBeyondAShift, above the lowest quarter of the rows, where subtitles are
// burned in: one copy's words, beside a copy without them whose samples lie a frame apart over a
// moving picture, differ beyond a shift there alone.
ForegroundDifference foregroundDifferenceBeyondAShiftAboveTheCaptionBand(const FrameHash& left, const FrameHash& right);

// A change of tone: a pixel's new gray level for gray and for each sixth of the hue circle, by the
// colour of the cell of the frame's colour picture over it (all gray without one), and the shift of
// every cell's two chroma (blue, red).
struct ToneCurve {
    static constexpr std::size_t colours = 7;
    using Levels = std::array<std::uint8_t, 256>; // one entry per level
    std::array<Levels, colours> byColour{};
    std::array<std::int16_t, 2> chromaShift{};
};

// The tone curve that brings the levels of the right frames' gray pictures to those of the left
// frames, where the two videos differ by a global change of tone (contrast, gamma, a tone map, a
// colour temperature, a washed-out capture): each level of the right pictures is mapped to the
// median of the levels the left pictures show at the same pixels, kept in order. Nothing when that
// curve, for all pixels together, moves the right pictures' levels by less than a few levels on
// average, as between copies of one tone or videos over one background; when it leaves more than
// half of the difference between the pictures of two pairs in three, as what one video shows over
// the other does; or when a quarter of the pairs or more show one picture (a stretch graded darker
// is another edit); or when the colours of the two do not follow from one another as a change of
// tone moves them, by one modest factor of saturation and a small shift (two colour gradients of one
// shape): their pictures are then compared as they are. Otherwise each colour of the right
// pictures that covers a sixteenth of their cells or more gets a curve of its own (a tone map from
// HDR, or more saturation, brightens some colours more than others), the rest the curve of all
// pixels; and the chroma of the colour pictures are shifted by their median difference, so that
// the colours of a tone map or a colour temperature are brought together while a thing of another
// colour still shows as one. Frames without a gray picture are left out; lists of unequal length
// pair up to the shorter.
std::optional<ToneCurve> toneCurve(const std::vector<const FrameHash*>& left, const std::vector<const FrameHash*>& right);

// A copy of `frame` whose gray and colour pictures have gone through `curve`, each pixel by the
// colour of its cell (the frame itself, shared, when it has no gray picture).
FrameHash withToneCurve(const FrameHash& frame, const ToneCurve& curve);

// The 16×16 colour picture of a frame (FrameHash::colourBytes): the blue-difference chroma of each
// cell, top row first, then the red-difference chroma. A cell covers 2×2 pixels of the gray picture.
inline constexpr std::size_t colourImageSide = 16;
inline constexpr std::size_t colourImageSize = 2 * colourImageSide * colourImageSide;

// Whether a frame carries a full colour picture. Frames sampled before colour was kept carry none.
bool hasColourImage(const FrameHash& frame);

// A colour picture of colourImageSize bytes, as the frames carry.
using ColourPicture = std::array<std::uint8_t, colourImageSize>;

// The still colour picture of a run of frames that all carry a colour picture (at least one): for
// each chroma byte the median of the frames' (of an even count, the lower of the middle two), as
// stillPicture makes the gray one.
ColourPicture colourStillPicture(const std::vector<const FrameHash*>& frames);

// What stays in place over a video's frames: its still gray and colour pictures.
struct StillScene {
    GrayPicture gray{};
    ColourPicture colour{};
};

// The cells at which two frames show one thing in plainly other colours: the cell's chroma differs by
// far more than compression, scaling, chroma subsampling, a copy converted with the other colour
// matrix (BT.601 for BT.709) or range (limited for full) leave, and each frame shows something of its
// own there, departing from its own video's still scene (`leftStill`, `rightStill`) in gray or in
// colour. Counted by how the gray pixels under the cell and the eight cells around it differ: none
// by more than compression and scaling leave (one brightness: a yellow ball where the other video
// has a lilac one as bright), or, over scenes that stay put in frames that lie on one another (no
// strip of black bar on one side, barStripOnOneSide), those that do all one way and by less than a
// plain difference (a lilac ball a little lighter or darker than the yellow, a shirt red in one
// video and blue in the other). Burned-in letters (white with a black outline) or a picture
// blurred by a smaller copy differ both ways in gray around, or over a scene that moves all over;
// letters too small for the gray picture leave, in the caption band, a colour of one hue paler or
// nearly gray beside it, which does not count there;
// a block a damaged copy shows over the other's still scene, or something drawn over one frame
// alone, departs on one side only. Both frames must carry gray and colour pictures.
struct RecolouredCells {
    int ofOneBrightness = 0;
    int lighterOrDarker = 0;
};
RecolouredCells recolouredCells(const FrameHash& left, const StillScene& leftStill, const FrameHash& right,
                                const StillScene& rightStill);

// Whether two videos' still scenes show one picture: their gray levels, and their colours, lie
// within a quarter of a noticeable difference of one another on average. Two animations of one scene
// with other things moving over it share their still scene; a copy whose tone or colours were
// changed all over and could not be brought back (a vintage look, a colour temperature) does not,
// and the colours of the things it shows change with it in ways the scene alone cannot foretell.
bool oneStillScene(const StillScene& left, const StillScene& right);

// Whether two frames of scenes that stay put (no more than an eighth of either departs plainly from
// its still picture) show one moving thing looking otherwise: a patch where either frame departs
// from its own video's still scene (a gray pixel beyond a noticeable difference, or the colour of
// its cell as far as a thing's), in which each frame shows something, departs by another amount in
// all, while away from the patch and the pixels around it the frames differ beyond noise at no
// more than a few pixels. Summed over the patch and the pixels around it, the departures of one
// frame lie a plain difference's worth of levels from the other's and a quarter of the larger
// apart, or the chroma departures of their cells differ by more than compression and scaling leave
// and by a third of the larger: a ball darker, lighter or of another colour, wherever it lies over
// the scene. A copy's compression, scaling or blur moves a thing's levels about within the patch but
// keeps their sum, and where it loses fine detail it differs all over; subtitles, a logo or a
// damaged block show in one frame alone, and burned-in words low in the picture, other words in
// each (as movingPartsAgree finds them), are left out. Both frames must carry gray and colour
// pictures.
//
// The right frame's chroma departures are taken times `rightColourGain` (colourDepartureGain), so
// that a copy made more or less vivid, whose things all depart from its scene by one factor more or
// less in colour, shows its things as the other video does. Without a gain the chroma departures
// are not compared: where one video shows gray alone, a tinted copy of it (a colour temperature, a
// sepia look) shows every bright thing in the tint, and colour says nothing of what a thing is.
bool thingLooksOtherwise(const FrameHash& left, const StillScene& leftStill, const FrameHash& right,
                         const StillScene& rightStill, std::optional<double> rightColourGain);

// The one factor that takes the chroma departures of the right frames (second of each pair) from
// their still scene to the left frames' from theirs, over every cell of the pairs and both chroma
// (fitted by least squares): a copy made more vivid or duller moves each colour from gray, and so
// each thing's colour from the scene's, by one factor, in both chroma and in every frame. 1 where
// one factor does not explain the left departures up to a small residual (things of another hue,
// or hardly any colour), or where it lies outside what a copy's saturation does (half to double).
// The frames of each side come in pair order, and all carry colour pictures.
double colourDepartureGain(const std::vector<const FrameHash*>& leftFrames, const StillScene& leftStill,
                           const std::vector<const FrameHash*>& rightFrames, const StillScene& rightStill);

} // namespace veradon::frames
