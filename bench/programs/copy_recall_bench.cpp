// Recall of everyday copies of fast-moving videos, next to the verdicts on look-alikes. Makes its
// clips with ffmpeg in a temporary folder: sources in which most of the picture changes every frame
// (fast pans, cuts every 4 frames, moving lines of words, cells reborn every frame, and all of them
// at once), and an 11-s film trailer graded dark and cut every second or so (MPEG-4 Part 2 in AVI),
// each with its everyday copies (half and quarter size, HEVC, WebM, Matroska, AVI, WMV,
// MPEG program stream, 12 frames per second, muted) and edited copies (black bars added above and
// below or at the sides, subtitles burned in as text in one language and in two, tone or colour
// changed: a tone curve, a milder one, 4000 K, 6500 K, a colour balance, washed out and letterboxed,
// vivid, vintage, tagged full range); clips of fine
// cells that change all over with every frame, 160×120, each with re-encodes at 120×90 and 80×60;
// a phone's HDR clips (HEVC, 10 bits, HLG: a landscape, and each source above as a phone
// records it), each with its tone-mapped SDR export; and different videos alike in every sample
// (two lyric videos, two plays of one level with large and with small figures, three cuts of one
// edit and one with another shot put in over 8 s, and some of them at another frame rate; two recordings of one editor with other words typed,
// at one and at two frame rates; one still camera with a far walker at other times; a ball yellow
// in one animation and navy, or lilac of the yellow's brightness, in the other; two lyric videos
// with one intro, lengths 1 s apart; two whiteboard lessons with other words written; two matches on
// one pitch with other players). Scans each source with its copies, and each set of
// look-alikes, as a whole-library scan does, then prints:
//   - per copy kind, the copies grouped with their source / all copies of that kind, and the
//     verdicts on the source-copy pairs, with the explanation and scores of each different one;
//   - all pairs of each source's family found in one group / all such pairs, and the number of
//     groups each family fell into;
//   - per look-alike pair, the verdict and its explanation ("not compared" when the screens left it
//     out), which should all be different or not compared.
//
//   copy_recall_bench [seconds-per-source]   (default 4)

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSandbox.hpp"
#include "core/matching/MatchEngine.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "support/EditedCopyClips.hpp"
#include "support/FastMotionClips.hpp"
#include "support/FfmpegClips.hpp"
#include "support/LookalikeClips.hpp"
#include "support/SceneLookalikeClips.hpp"
#include "support/StretchEditClips.hpp"
#include "support/TempDir.hpp"
#include "support/TrailerClips.hpp"

using namespace veradon;
namespace fs = std::filesystem;

namespace {

// One allVisual scan of `folder` with a fresh store.
ScanResult scanFolder(const fs::path& folder) {
    const test::TempDir storeFolder("copy-recall-store");
    auto store = std::make_shared<FingerprintStore>(storeFolder.path() / "fingerprints.sqlite");
    const VideoScanner scanner(store, VideoContentExtractorFactory::makeDefault());
    ThreadExecutor mainExecutor;
    ScanPipeline pipeline(scanner, MatchEngine{}, mainExecutor);
    ScanSession session;
    session.roots = {FileURL::fromPath(folder, true)};
    session.resultPrecision = ResultPrecision::allVisual;
    return pipeline.run(session, [](const ScanEvent&) {}, [] {});
}

std::string fileName(const VideoAsset& asset) { return fs::path(asset.url.path()).filename().string(); }

// The scan's groups and decisions by file name; its decisions point into the scan's result.
struct Outcome {
    std::map<std::string, int> groupOf;                          // file name -> group index
    std::map<std::set<std::string>, const MatchDecision*> decided; // {left, right} -> decision
    std::size_t groups = 0;
};

Outcome outcomeOf(const ScanResult& result) {
    Outcome outcome;
    std::map<std::string, std::string> names;
    for (const auto& asset : result.assets) names[asset.id] = fileName(asset);
    for (std::size_t g = 0; g < result.groups.size(); ++g) {
        for (const auto& asset : result.groups[g].assets) outcome.groupOf[fileName(asset)] = static_cast<int>(g);
    }
    for (const auto& decision : result.decisions) {
        outcome.decided[{names[decision.leftAssetID], names[decision.rightAssetID]}] = &decision;
    }
    outcome.groups = result.groups.size();
    return outcome;
}

bool together(const Outcome& outcome, const std::string& a, const std::string& b) {
    const auto i = outcome.groupOf.find(a);
    const auto j = outcome.groupOf.find(b);
    return i != outcome.groupOf.end() && j != outcome.groupOf.end() && i->second == j->second;
}

std::string verdictOf(const Outcome& outcome, const std::string& a, const std::string& b) {
    const auto it = outcome.decided.find({a, b});
    if (it == outcome.decided.end()) return "not compared";
    return std::string(rawValue(it->second->kind));
}

// A copy made by an editor or a player's export rather than by a converter.
struct EditedCopy {
    std::string name;
    std::function<bool(const fs::path& source, const fs::path& output)> make;
};

std::vector<EditedCopy> editedCopies(double seconds) {
    using enum test::SubtitleLanguage;
    return {
        {"letterboxed", [](const fs::path& in, const fs::path& out) { return test::makeCopyWithBars(in, out, test::AddedBars::letterbox); }},
        {"pillarboxed", [](const fs::path& in, const fs::path& out) { return test::makeCopyWithBars(in, out, test::AddedBars::pillarbox); }},
        {"subtitled", [=](const fs::path& in, const fs::path& out) { return test::makeCopyWithTextSubtitles(in, out, {spanish}, seconds); }},
        {"subtitled-2", [=](const fs::path& in, const fs::path& out) {
             return test::makeCopyWithTextSubtitles(in, out, {spanish, english}, seconds);
         }},
        {"tone-curve", [](const fs::path& in, const fs::path& out) { return test::makeToneChangedCopy(in, out, test::ToneChange::curve); }},
        {"mild-curve", [](const fs::path& in, const fs::path& out) { return test::makeToneChangedCopy(in, out, test::ToneChange::mildCurve); }},
        {"4000K", [](const fs::path& in, const fs::path& out) { return test::makeToneChangedCopy(in, out, test::ToneChange::warm); }},
        {"6500K", [](const fs::path& in, const fs::path& out) { return test::makeToneChangedCopy(in, out, test::ToneChange::daylight); }},
        {"balanced", [](const fs::path& in, const fs::path& out) { return test::makeToneChangedCopy(in, out, test::ToneChange::balanced); }},
        {"washed-out", [](const fs::path& in, const fs::path& out) { return test::makeToneChangedCopy(in, out, test::ToneChange::washedOut); }},
        {"vivid", [](const fs::path& in, const fs::path& out) { return test::makeToneChangedCopy(in, out, test::ToneChange::vivid); }},
        {"vintage", [](const fs::path& in, const fs::path& out) { return test::makeToneChangedCopy(in, out, test::ToneChange::vintage); }},
        {"full-range", [](const fs::path& in, const fs::path& out) { return test::makeToneChangedCopy(in, out, test::ToneChange::fullRange); }},
    };
}

// A source a family of copies is made of: its family's name, its file name and what makes it.
struct Source {
    std::string name;
    std::string file;
    std::function<bool(const fs::path& output)> make;
};

// Each fast-moving source of `seconds`, and a dark, fast-cut trailer.
std::vector<Source> sourcesOf(double seconds) {
    std::vector<Source> sources;
    for (const auto motion : {test::FastMotion::pans, test::FastMotion::cuts, test::FastMotion::movingText,
                              test::FastMotion::particles, test::FastMotion::everything}) {
        sources.push_back({test::fastMotionName(motion), "source.mp4",
                           [=](const fs::path& output) { return test::makeFastMotionSource(output, motion, seconds); }});
    }
    sources.push_back({"dark-trailer", "trailer.avi", [](const fs::path& output) { return test::makeDarkTrailer(output); }});
    return sources;
}

struct Tally {
    int found = 0;
    int all = 0;
    std::map<std::string, int> verdicts;
    std::vector<std::string> differences; // "<source>: <explanation> (visual, temporal)" per different verdict
};

// Scans the family of `source` (files[0]) and its copies files[1...] of the kinds `kinds`, adds the
// source-copy verdicts to `byKind` and the pairs found in one group to `families`, and prints them.
void scanFamily(const fs::path& folder, const std::string& name, const std::vector<std::string>& files,
                const std::vector<std::string>& kinds, std::map<std::string, Tally>& byKind, Tally& families) {
    const std::string& source = files[0];
    const ScanResult result = scanFolder(folder);
    const Outcome outcome = outcomeOf(result); // points into `result`
    for (std::size_t k = 1; k < files.size(); ++k) {
        Tally& tally = byKind[kinds[k - 1]];
        ++tally.all;
        if (together(outcome, source, files[k])) ++tally.found;
        ++tally.verdicts[verdictOf(outcome, source, files[k])];
        if (const auto it = outcome.decided.find({source, files[k]});
            it != outcome.decided.end() && it->second->kind == MatchKind::different) {
            std::ostringstream line;
            line << name << ": " << it->second->explanation << " (visual " << std::setprecision(3)
                 << it->second->visualScore << ", temporal " << it->second->temporalConsistency << ")";
            tally.differences.push_back(line.str());
        }
    }
    int found = 0;
    int all = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            ++all;
            if (together(outcome, files[i], files[j])) ++found;
        }
    }
    families.found += found;
    families.all += all;
    std::cout << "  " << std::left << std::setw(14) << name << " pairs in one group " << found << "/" << all
              << ", groups " << outcome.groups << "\n";
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4;
    if (test::ffmpegProgram().empty()) {
        std::cerr << "ffmpeg is needed to make the clips\n";
        return 1;
    }
    const test::TempDir work("veradon-copy-recall-bench");
    useSandbox(work.path() / "sandbox");

    const std::vector<Source> sources = sourcesOf(seconds);
    std::map<std::string, Tally> byKind;
    Tally families;
    const std::vector<EditedCopy> edited = editedCopies(seconds);
    std::cout << "fast-moving sources of " << seconds << " s and a dark trailer of 11 s, each with "
              << test::everydayCopies().size() << " everyday copies and " << edited.size() << " edited ones\n";
    for (const auto& source : sources) {
        const fs::path folder = work.path() / source.name;
        fs::create_directories(folder);
        std::vector<std::string> files{source.file};
        std::vector<std::string> kinds; // of files[1...]
        bool made = source.make(folder / source.file);
        for (const auto& copy : test::everydayCopies()) {
            files.push_back(copy.name + copy.extension);
            kinds.push_back(copy.name);
            made = made && test::makeEverydayCopy(folder / source.file, folder / files.back(), copy);
        }
        for (const auto& copy : edited) {
            files.push_back(copy.name + ".mp4");
            kinds.push_back(copy.name);
            made = made && copy.make(folder / source.file, folder / files.back());
        }
        if (!made) {
            std::cerr << "could not make the clips of " << source.name << "\n";
            return 1;
        }
        scanFamily(folder, source.name, files, kinds, byKind, families);
    }
    // Fine cells, each clip with its smaller re-encodes.
    for (int clip = 0; clip < 3; ++clip) {
        const std::string name = "fine-cells-" + std::to_string(clip);
        const fs::path folder = work.path() / name;
        fs::create_directories(folder);
        const std::string source = "source.mp4";
        bool made = test::makeFineCellsClip(folder / source, 2.36 + clip, 9 + 12 * clip);
        std::vector<std::string> files{source};
        std::vector<std::string> kinds;
        for (const std::string size : {"120:90", "80:60"}) {
            files.push_back("scaled-" + size.substr(0, size.find(':')) + ".mp4");
            kinds.push_back("fine-" + files.back().substr(0, files.back().size() - 4));
            made = made && test::runFfmpeg({"-i", (folder / source).string(), "-vf", "scale=" + size, "-c:v", "libx264",
                                            "-preset", "veryfast", "-pix_fmt", "yuv420p", (folder / files.back()).string()});
        }
        if (!made) {
            std::cerr << "could not make the clips of " << name << "\n";
            return 1;
        }
        scanFamily(folder, name, files, kinds, byKind, families);
    }
    // A phone's HDR clips, each with its SDR export: a landscape, and each source as a phone records
    // it.
    for (std::size_t clip = 0; clip <= sources.size(); ++clip) {
        const bool recorded = clip < sources.size();
        const std::string name = recorded ? "hdr-" + sources[clip].name : "hdr-landscape";
        const fs::path folder = work.path() / name;
        fs::create_directories(folder);
        const std::vector<std::string> files{"phone.mp4", "sdr-export.mp4"};
        const fs::path sdrSource = folder / ("sdr-" + (recorded ? sources[clip].file : std::string{}));
        bool made = recorded ? sources[clip].make(sdrSource) && test::makeHdrCopy(sdrSource, folder / files[0])
                             : test::makeHdrPhoneClip(folder / files[0], seconds);
        if (recorded) fs::remove(sdrSource);
        made = made && test::makeToneChangedCopy(folder / files[0], folder / files[1], test::ToneChange::sdrExport);
        if (!made) {
            std::cerr << "could not make the clips of " << name << "\n";
            return 1;
        }
        scanFamily(folder, name, files, {"hdr-to-sdr"}, byKind, families);
    }
    std::vector<std::string> kindNames;
    for (const auto& copy : test::everydayCopies()) kindNames.push_back(copy.name);
    for (const auto& copy : edited) kindNames.push_back(copy.name);
    kindNames.insert(kindNames.end(), {"fine-scaled-120", "fine-scaled-80", "hdr-to-sdr"});
    std::cout << "\ncopy kind      grouped with source   verdicts on source-copy pairs\n";
    for (const auto& kind : kindNames) {
        const Tally& tally = byKind[kind];
        std::cout << "  " << std::left << std::setw(14) << kind << std::setw(22)
                  << (std::to_string(tally.found) + "/" + std::to_string(tally.all));
        for (const auto& [verdict, count] : tally.verdicts) std::cout << verdict << " " << count << "  ";
        std::cout << "\n";
        for (const auto& difference : tally.differences) std::cout << "      different, " << difference << "\n";
    }
    std::cout << "  all pairs of each family in one group: " << families.found << "/" << families.all << "\n";

    // The look-alikes, scanned in the sets the whole-library tests scan.
    const fs::path lookalikes = work.path() / "lookalikes";
    const fs::path smallSprites = work.path() / "small-sprites";
    const fs::path rates = work.path() / "rates";
    const fs::path scenes = work.path() / "scenes";
    for (const auto& folder : {lookalikes, smallSprites, rates, scenes}) fs::create_directories(folder);
    bool made = true;
    for (int i = 0; i < 2; ++i) {
        made = made && test::makeLyricVideo(lookalikes / ("song-" + std::to_string(i) + ".mp4"), i);
        made = made && test::makeGameLevelPlay(lookalikes / ("play-" + std::to_string(i) + ".mp4"), i);
        made = made && test::makeGameLevelPlay(smallSprites / ("small-play-" + std::to_string(i) + ".mp4"), i,
                                               test::SpriteSize::small);
    }
    for (int take = 0; take < 3; ++take) made = made && test::makeEditCut(lookalikes / ("cut-" + std::to_string(take) + ".mp4"), take);
    made = made && test::makeEditWithOtherFootage(lookalikes / "cut-0.mp4", lookalikes / "cut-0-other-shot.mp4", 60, 68);
    if (!made) {
        std::cerr << "could not make the look-alikes\n";
        return 1;
    }
    for (const char* name : {"song-0.mp4", "play-0.mp4", "cut-0.mp4"}) fs::copy_file(lookalikes / name, rates / name);
    made = test::makeCopyAtFrameRate(lookalikes / "song-1.mp4", rates / "song-1-25fps.mp4", 25) &&
           test::makeCopyAtFrameRate(lookalikes / "play-1.mp4", rates / "play-1-25fps.mp4", 25) &&
           test::makeCopyAtFrameRate(lookalikes / "cut-2.mp4", rates / "cut-2-25fps.mp4", 25);
    if (!made) {
        std::cerr << "could not make the look-alikes at another rate\n";
        return 1;
    }
    made = test::makeEditorRecording(scenes / "editor-0-25fps.mp4", 0, 25) &&
           test::makeEditorRecording(scenes / "editor-1-25fps.mp4", 1, 25) &&
           test::makeEditorRecording(scenes / "editor-1-30fps.mp4", 1, 30) &&
           test::makeStillCameraWalk(scenes / "camera-0.mp4", 0) && test::makeStillCameraWalk(scenes / "camera-1.mp4", 1) &&
           test::makeBouncingBall(scenes / "ball-yellow.mp4", test::kYellowBall) &&
           test::makeBouncingBall(scenes / "ball-navy.mp4", test::kNavyBall) &&
           test::makeBouncingBall(scenes / "ball-lilac.mp4", test::kLilacBall) &&
           test::makeLyricVideoWithIntro(scenes / "lyrics-60s.mp4", 0, 60) &&
           test::makeLyricVideoWithIntro(scenes / "lyrics-61s.mp4", 1, 61) &&
           test::makeWhiteboardLesson(scenes / "lesson-0.mp4", 0) && test::makeWhiteboardLesson(scenes / "lesson-1.mp4", 1) &&
           test::makeFootballMatch(scenes / "match-0.mp4", 0) && test::makeFootballMatch(scenes / "match-1.mp4", 1);
    if (!made) {
        std::cerr << "could not make the look-alikes of one scene\n";
        return 1;
    }
    std::cout << "\nlook-alike pairs decided (the others were left out by the screens)\n";
    for (const auto& folder : {lookalikes, smallSprites, rates, scenes}) {
        const ScanResult result = scanFolder(folder);
        const Outcome outcome = outcomeOf(result);
        int notCompared = 0;
        for (const auto& [pair, decision] : outcome.decided) {
            const std::string a = *pair.begin();
            const std::string b = *pair.rbegin();
            // In the set at two rates, only the pairs of two rates are new.
            if (folder == rates && a.find("fps") == std::string::npos && b.find("fps") == std::string::npos) continue;
            std::cout << "  " << std::left << std::setw(38) << (a + " / " + b) << std::setw(10)
                      << rawValue(decision->kind) << (together(outcome, a, b) ? "GROUPED " : "") << std::setprecision(4)
                      << decision->visualScore << "/" << decision->temporalConsistency << " (" << decision->explanation
                      << ")\n";
        }
        const std::size_t n = result.assets.size();
        notCompared = static_cast<int>(n * (n - 1) / 2) - static_cast<int>(outcome.decided.size());
        std::cout << "  " << folder.filename().string() << ": " << notCompared << " pairs not compared, "
                  << outcome.groups << " groups\n";
    }
    return 0;
}
