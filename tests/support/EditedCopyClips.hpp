#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veradon::test {

// Generated videos in which only a small part moves over a still picture, and copies of them that
// an editor or a player's export gives: burned-in subtitles, or a second less at the end. H.264,
// 320×240, 10 frames per second.

// `seconds` of colour bars with a dark 20×30 box moving over them: crossing once in 4 s, bouncing
// from side to side and up and down in longer videos. True on success.
bool makeMovingBoxClip(const std::filesystem::path& output, double seconds);

// ffmpeg filters (each starting with a comma) drawing one line of words, `widths` wide, centred on a
// 320-pixel row at `top` while `shown` (an ffmpeg expression of t) holds: each word a white box
// on a black outline, so that no font is needed.
std::string wordLineFilters(int top, const std::string& shown, const std::vector<int>& widths);

// A copy of `input` with two lines of burned-in subtitles low in the picture (white words on a
// black outline, drawn as boxes so that no font is needed): one from 0.3 to 1.6 s, another from
// 2.2 to 3.5 s. True on success.
bool makeSubtitledCopy(const std::filesystem::path& input, const std::filesystem::path& output);

// The languages of subtitles drawn as text.
enum class SubtitleLanguage { spanish, english };

// The font subtitles are drawn in (DejaVu Sans), or an empty path when it is not installed (tests
// that draw text then skip).
const std::filesystem::path& subtitleFont();

// Where subtitles are drawn, in pixels: the letters' size and outline, the first language's line's
// top, and how far each next language's line lies above the one before. The defaults suit a 320×240
// picture (the letters end 19 pixels above the bottom).
struct SubtitleLayout {
    int fontSize = 16;
    int outline = 2;
    int firstLineTop = 205;
    int lineSpacing = 22;
};

// A copy of `input`, `seconds` long, with burned-in subtitles drawn as text in subtitleFont(): white
// letters on a black outline low in the picture, four lines one after the other, the last until the
// end; a second language's lines above the first's, as `layout` places them. True on success.
bool makeCopyWithTextSubtitles(const std::filesystem::path& input, const std::filesystem::path& output,
                               const std::vector<SubtitleLanguage>& languages, double seconds,
                               const SubtitleLayout& layout = {});

// Black bars added to a 320×240 picture: letterboxed, the picture squeezed to 320×180 between bars
// above and below; pillarboxed, the picture whole between bars at its sides in a 426×240 frame.
enum class AddedBars { letterbox, pillarbox };

// A copy of `input` (320×240) with black `bars` added. True on success.
bool makeCopyWithBars(const std::filesystem::path& input, const std::filesystem::path& output, AddedBars bars);

// Global changes of tone or colour an export or a capture makes to every picture alike.
enum class ToneChange {
    curve,      // contrast 1.15, saturation 1.1, gamma 0.9
    mildCurve,  // contrast 1.08, gamma 0.93
    warm,       // a colour temperature of 4000 K
    daylight,   // a colour temperature of 6500 K
    balanced,   // a colour balance: shadows bluer, highlights warmer
    washedOut,  // contrast 0.7, brightness +0.1, letterboxed (a TV capture)
    vivid,      // saturation 1.6, contrast 1.2
    vintage,    // the "vintage" curves preset
    fullRange,  // the pixels kept, the stream tagged full range (players stretch its levels)
    sdrExport,  // an HDR (HLG) input tone-mapped to SDR (BT.709, hable), then contrast 1.15,
                // saturation 1.1, gamma 0.9: a phone clip's export
};

// `seconds` of a soft scene at 320×240 whose tone and colours vary smoothly all over (waves of gray,
// faint blue and red), H.264. True on success.
bool makeSoftScene(const std::filesystem::path& output, double seconds);

// A phone's HDR clip: `seconds` of a landscape (a textured blue sky over a wavy horizon, textured
// grass below, both drifting), portrait 270×480, HEVC at 10 bits with the HLG transfer and BT.2020
// colours. True on success.
bool makeHdrPhoneClip(const std::filesystem::path& output, double seconds);

// The picture of `input` (BT.709, SDR) as a phone records it: converted to the HLG transfer and
// BT.2020 colours, HEVC at 10 bits. True on success.
bool makeHdrCopy(const std::filesystem::path& input, const std::filesystem::path& output);

// A copy of `input` (320×240, or an HDR clip of makeHdrPhoneClip for sdrExport) with its tone
// changed, H.264 at 8 bits. True on success.
bool makeToneChangedCopy(const std::filesystem::path& input, const std::filesystem::path& output, ToneChange change);

// A re-encode of `input` (H.264, CRF 28) with a watermark that moves all along: a mostly opaque
// white 64×32 box that crosses the picture from side to side every 1.5 s while it drifts down it
// (320×240). True on success.
bool makeCopyWithMovingLogo(const std::filesystem::path& input, const std::filesystem::path& output);

// A re-encoded copy of the first `seconds` of `input`. True on success.
bool makeCopyCutShort(const std::filesystem::path& input, const std::filesystem::path& output, double seconds);

} // namespace veradon::test
