#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/matching/SampleFlaws.hpp"

namespace veradon {
namespace {

// One picture of a scene: a gradient with a bright 12×12 square at column `square`, and optionally
// a white bar low in the picture (burned-in text) or the levels turned over (a broken picture).
struct Picture {
    int square = 0;
    bool bar = false;
    bool inverted = false;
    std::optional<int> logo = std::nullopt; // the column of a light 6×4 logo high in the picture
};

FrameHash frameOf(const Picture& picture, int sample, int samples) {
    FrameHash frame;
    frame.position = (sample + 0.5) / samples;
    frame.time = frame.position * 60;
    frame.lumaMean = 100;
    frame.lumaVariance = 900;
    std::vector<std::uint8_t> gray(FrameHash::kGrayByteCount);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            int level = 40 + 3 * x + y;
            if (y >= 2 && y < 14 && x >= picture.square && x < picture.square + 12) level = 240;
            if (picture.bar && y >= 20 && y < 28 && x >= 4 && x < 28) level = 250;
            if (picture.logo && y < 4 && x >= *picture.logo && x < *picture.logo + 6) level = 200;
            if (picture.inverted) level = 255 - level;
            gray[static_cast<std::size_t>(y * 32 + x)] = static_cast<std::uint8_t>(level);
        }
    }
    frame.grayBytes = std::move(gray);
    return frame;
}

// Where the square stands at a sample: 5 columns on at each sample (wrapping), standing still over
// samples 30 to 35.
int squareAt(int sample) { return 5 * (sample < 30 ? sample : sample <= 35 ? 30 : sample - 5) % 21; }

// 48 samples of the scene; `edit` changes the picture of a copy at a sample.
VisualFingerprint copyOf(const std::function<void(int, Picture&)>& edit = {}) {
    constexpr int samples = 48;
    VisualFingerprint fingerprint = VisualFingerprint::empty(60);
    fingerprint.requestedSamples = samples;
    for (int i = 0; i < samples; ++i) {
        Picture picture{.square = squareAt(i)};
        if (edit) edit(i, picture);
        fingerprint.frames.push_back(frameOf(picture, i, samples));
    }
    return fingerprint;
}

const VisualFingerprint kOriginal = copyOf();
// Samples 10 to 13 show sample 9's picture.
const VisualFingerprint kFrozen = copyOf([](int i, Picture& p) {
    if (i >= 10 && i <= 13) p.square = squareAt(9);
});
// Samples 10 to 13 answered by sample 9's picture itself, as a copy at a lower frame rate answers
// samples closer than its frames.
const VisualFingerprint kHeld = [] {
    VisualFingerprint fingerprint = kFrozen;
    for (int i = 10; i <= 13; ++i) fingerprint.frames[static_cast<std::size_t>(i)].time = fingerprint.frames[9].time;
    return fingerprint;
}();
// Samples 20 to 22 broken.
const VisualFingerprint kBroken = copyOf([](int i, Picture& p) { p.inverted = i >= 20 && i <= 22; });
// The same broken stretch in a copy whose fingerprint has samples it could not read.
const VisualFingerprint kBrokenUnreadable = [] {
    VisualFingerprint fingerprint = kBroken;
    fingerprint.unreadableSamples = 1;
    return fingerprint;
}();
// Sample 20 alone broken.
const VisualFingerprint kBrokenOnce = copyOf([](int i, Picture& p) { p.inverted = i == 20; });
// An intact copy whose fingerprint lost a sample point elsewhere.
const VisualFingerprint kIntactUnreadable = [] {
    VisualFingerprint fingerprint = kOriginal;
    fingerprint.unreadableSamples = 1;
    return fingerprint;
}();
// Text over the picture while the scene stands still.
const VisualFingerprint kTexted = copyOf([](int i, Picture& p) { p.bar = i >= 32 && i <= 34; });
// A logo that moves 7 columns on at each sample, all along.
const VisualFingerprint kLogo = copyOf([](int i, Picture& p) { p.logo = 7 * i % 26; });

TEST(SampleFlaws, BlamesACopyOnlyForWhatItShowsAgainstEveryOtherMember) {
    struct Copy {
        std::string key;
        const VisualFingerprint* fingerprint;
        std::int64_t damaged;
        std::int64_t disputed = 0;
    };
    struct Case {
        std::string name;
        std::vector<Copy> copies;
    };
    const std::vector<Case> cases = {
        {"a frozen stretch against the original", {{"original", &kOriginal, 0}, {"frozen", &kFrozen, 4}}},
        {"one picture answering several samples is no frozen stretch", {{"original", &kOriginal, 0}, {"held", &kHeld, 0}}},
        {"a broken stretch with one partner blames neither and disputes both",
         {{"original", &kOriginal, 0, 3}, {"broken", &kBroken, 0, 3}}},
        {"a broken stretch with one partner, both with unreadable samples, blames neither",
         {{"original", &kIntactUnreadable, 0, 3}, {"broken", &kBrokenUnreadable, 0, 3}}},
        {"a broken stretch with one partner blames the one with unreadable samples",
         {{"original", &kOriginal, 0}, {"broken", &kBrokenUnreadable, 3}}},
        {"one broken sample with one partner tells nothing", {{"original", &kOriginal, 0}, {"broken", &kBrokenOnce, 0}}},
        {"a broken stretch against two that agree",
         {{"original", &kOriginal, 0}, {"copy", &kOriginal, 0}, {"broken", &kBroken, 3}}},
        {"text over a still scene is no frozen original", {{"original", &kOriginal, 0}, {"texted", &kTexted, 0}}},
        {"a logo moving over a still scene is no frozen original", {{"original", &kOriginal, 0}, {"logo", &kLogo, 0}}},
        {"a frozen stretch against a copy with a moving logo", {{"logo", &kLogo, 0}, {"frozen", &kFrozen, 4}}},
        {"frozen in one copy, broken in another",
         {{"original", &kOriginal, 0}, {"frozen", &kFrozen, 4}, {"broken", &kBroken, 3}}},
    };
    for (const Case& c : cases) {
        SampleFlaws flaws;
        std::set<std::string> members;
        for (std::size_t a = 0; a < c.copies.size(); ++a) {
            members.insert(c.copies[a].key);
            for (std::size_t b = a + 1; b < c.copies.size(); ++b) {
                flaws.record(c.copies[a].key, *c.copies[a].fingerprint, c.copies[b].key, *c.copies[b].fingerprint, true);
            }
        }
        for (const Copy& copy : c.copies) {
            EXPECT_EQ(flaws.damagedSamples(copy.key, members), copy.damaged) << c.name << ": " << copy.key;
            EXPECT_EQ(flaws.disputedSamples(copy.key, members), copy.disputed) << c.name << ": " << copy.key;
        }
    }
}

// Pictures of other moments (copies of other lengths) are not compared as one moment; a copy never
// compared with the others of a group is blamed for nothing.
TEST(SampleFlaws, OnlyCopiesOfTheSameMomentsAreComparedPictureByPicture) {
    SampleFlaws flaws;
    flaws.record("original", kOriginal, "broken", kBroken, false);
    flaws.record("copy", kOriginal, "broken", kBroken, false);
    flaws.record("original", kOriginal, "copy", kOriginal, true);
    const std::set<std::string> members = {"original", "copy", "broken", "unseen"};
    EXPECT_EQ(flaws.damagedSamples("broken", members), 0);
    EXPECT_EQ(flaws.damagedSamples("unseen", members), 0);
}

} // namespace
} // namespace veradon
