/*
 * Pins down the rules for single frames and for the fingerprints that hold them. A frame's own
 * checks (identifier, informative bounds, picture size) decide which frames count as useful, and
 * the fingerprint's answer about its pictures rests on those frames. The remaining tests fix the
 * JSON form: what is written, what may be missing, what is refused, and which decoded fingerprints
 * count as current.
 */
#include <gtest/gtest.h>

#include "support/GrayBytesPrinting.hpp"
#include "support/ModelFixtures.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "core/model/fingerprint/VisualFingerprintMode.hpp"

using namespace veradon;

// The identifier is the position times 10000 with its fraction cut off, a dash, then the hash in
// decimal: 0.99999 gives 9999.9 and so "9999-7". The last row uses the largest 64-bit hash, which
// a signed conversion would print as -1.
TEST(FrameHash, Identifier) {
    struct Case {
        double position;
        std::uint64_t hash;
        const char* id;
    };
    const Case cases[] = {
        {0.27, 42, "2700-42"},
        {0.99999, 7, "9999-7"},
        {0.57, 1, "5699-1"}, // 0.57 * 10000 is 5699.999999999999: truncated, not rounded
        {0.0, 18446744073709551615ULL, "0-18446744073709551615"},
    };
    for (const auto& c : cases) {
        FrameHash frame{c.position, 0, c.hash, 0, 0, std::nullopt};
        EXPECT_EQ(frame.id(), c.id) << c.position;
    }
}

// The rows sit on the edges. A mean of exactly 5 or 250 is refused even with a variance of 100,
// while 5.5 and 249.9 pass. A variance of 18 is enough and 17.99 is not, even at a middling mean
// of 128.
TEST(FrameHash, InformativeBounds) {
    struct Case {
        float mean;
        float variance;
        bool informative;
    };
    const Case cases[] = {
        {5.0f, 100.0f, false},  {250.0f, 100.0f, false}, {5.5f, 18.0f, true},
        {249.9f, 18.0f, true},  {128.0f, 17.99f, false}, {0.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        FrameHash frame{0.5, 1, 1, c.mean, c.variance, std::nullopt};
        EXPECT_EQ(frame.isInformative(), c.informative) << c.mean << " " << c.variance;
    }
}

TEST(VisualFingerprint, GrayBytesOfUsefulFramesOnly) {
    // Gives an informative frame a picture of n bytes, so that only the picture's size varies
    // between the checks.
    auto withBytes = [](std::size_t n) {
        auto frame = test::informativeFrame(0.5, false);
        frame.grayBytes = std::vector<std::uint8_t>(n, 1);
        return frame;
    };
    FrameHash black{0.1, 1, 0, 0.0f, 0.0f, std::nullopt};
    FrameHash white{0.2, 2, 0, 255.0f, 0.0f, std::nullopt};

    EXPECT_TRUE(withBytes(1024).hasGrayBytes());
    // The size has to match exactly: one byte too few or too many counts as having no picture.
    EXPECT_FALSE(withBytes(1023).hasGrayBytes());
    EXPECT_FALSE(withBytes(1025).hasGrayBytes());

    struct Case {
        const char* name;
        std::vector<FrameHash> frames;
        bool hasGrayBytes;
        std::size_t useful;
    };
    // Usefulness does not depend on the picture: the frame with 1023 bytes is still counted,
    // giving 2, and its wrong size makes the whole fingerprint answer false. With no useful frame
    // the answer is false too, not true for want of a counterexample.
    const Case cases[] = {
        {"all black or white", {black, white}, false, 0},
        {"uninformative frame without bytes does not spoil", {black, withBytes(1024)}, true, 1},
        {"useful frame with 1023 bytes", {withBytes(1024), withBytes(1023)}, false, 2},
        {"no frames", {}, false, 0},
    };
    for (const auto& c : cases) {
        const auto f = test::fingerprint(24, c.frames);
        EXPECT_EQ(f.hasGrayBytes(), c.hasGrayBytes) << c.name;
        EXPECT_EQ(f.usefulFrames().size(), c.useful) << c.name;
    }
}

TEST(VisualFingerprint, EmptyAndModes) {
    const auto empty = VisualFingerprint::empty(12.5);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.isCurrentAlgorithm());
    // Compared as text, so the key names, their alphabetical order and the number format are all
    // part of the check.
    EXPECT_EQ(empty.requestedSamples, 0);
    // A new fingerprint's frames are cut alike, to the whole grid until bars are told.
    EXPECT_EQ(Json(empty).dump(), R"({"algorithmVersion":6,"bars":{"firstColumn":0,"firstRow":0,"lastColumn":63,"lastRow":63},)"
                                  R"("duration":12.5,"frames":[],"requestedSamples":0,"videoSpan":true})");

    EXPECT_EQ(sampleCount(VisualFingerprintMode::probe), 5);
    EXPECT_EQ(sampleCount(VisualFingerprintMode::fast), 24);
    EXPECT_EQ(sampleCount(VisualFingerprintMode::verification), 48);
}

TEST(VisualFingerprint, JsonRoundTripAndGolden) {
    auto withoutBytes = test::informativeFrame(0.25, false);
    withoutBytes.lumaMean = 0.1f; // a 32-bit real keeps its own shortest text
    auto withColour = test::informativeFrame(0.75);
    withColour.colourBytes = std::vector<std::uint8_t>(FrameHash::kColourByteCount, 128);
    const auto original = test::fingerprint(24, {test::informativeFrame(0.5), withoutBytes, withColour});
    const Json encoded = original;
    // The round trip covers a frame with a gray picture, one without and one that also has a
    // colour picture. The hash of the second, 18364758544493064720, is above the signed 64-bit
    // range and beyond what a double holds exactly, so it has to travel as an unsigned integer.
    EXPECT_EQ(encoded.get<VisualFingerprint>(), original);
    // A picture that is absent leaves its key out altogether; it is not written as null.
    EXPECT_FALSE(encoded["frames"][0].contains("colourBytes"));
    EXPECT_FALSE(encoded["frames"][1].contains("grayBytes"));
    EXPECT_TRUE(encoded["frames"][2].contains("colourBytes"));
    EXPECT_EQ(encoded["frames"][1].dump(),
              R"({"hash":18364758544493064720,"lumaMean":0.1,"lumaVariance":300.25,"position":0.25,"time":2.5})");

    // Written by hand rather than encoded here, so a change made alike to the encoder and the
    // decoder still shows up. Whole numbers such as 3 and 20 are accepted for real-valued fields.
    const auto golden = json::parse(R"({
        "requestedSamples": 5, "duration": 3,
        "frames": [{"position": 0.1, "time": 0.3, "hash": 9, "lumaMean": 10.5, "lumaVariance": 20,
                    "grayBytes": "AAEC"},
                   {"position": 0.2, "time": 0.6, "hash": 8, "lumaMean": 10.5, "lumaVariance": 20,
                    "colourBytes": "gIA="}]})");
    const auto decoded = golden.get<VisualFingerprint>();
    EXPECT_FALSE(decoded.algorithmVersion); // missing means absent, never 6
    EXPECT_FALSE(decoded.isCurrentAlgorithm());
    // Decoding keeps pictures of any length: these 3 bytes are read as they are, although
    // hasGrayBytes() asks for 1024.
    EXPECT_EQ(decoded.frames.at(0).grayBytes, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_FALSE(decoded.frames.at(0).colourBytes.has_value());
    EXPECT_EQ(decoded.frames.at(1).colourBytes, (std::vector<std::uint8_t>{128, 128}));
    EXPECT_FALSE(decoded.frames.at(1).grayBytes.has_value());
    EXPECT_EQ(decoded.frames.at(0).hash, 9u);
    // Encoding again does not fill in a version, so an undated fingerprint can't become current
    // just by being read and saved.
    EXPECT_FALSE(Json(decoded).contains("algorithmVersion"));
}

// Version-6 fingerprints stored before samples were spread over the video's own span carry no
// "videoSpan" (the oldest no "videoTimeline" either; the later ones spread their samples over the
// container's length less the video's start): they are not current, so they are checked against
// their file before use.
TEST(VisualFingerprint, OnlyFingerprintsSampledOverTheVideosOwnSpanAreCurrent) {
    for (const char* stored : {R"({"algorithmVersion": 6, "requestedSamples": 5, "duration": 3, "frames": []})",
                               R"({"algorithmVersion": 6, "requestedSamples": 5, "duration": 3, "frames": [],
                                   "videoTimeline": true})"}) {
        // The flag onVideoTimeline is stored under "videoSpan". The second text's "videoTimeline"
        // key is accepted but does not set it.
        const auto before = json::parse(stored).get<VisualFingerprint>();
        EXPECT_FALSE(before.onVideoTimeline) << stored;
        EXPECT_FALSE(before.isCurrentAlgorithm()) << stored;
        // A false flag is left out, not written as false, so the stored form stays without the
        // key.
        EXPECT_FALSE(Json(before).contains("videoSpan"));

        auto now = before;
        // Setting this one flag is enough to make a version 6 fingerprint current. It also takes
        // part in equality and survives the round trip, so two fingerprints that differ only in it
        // are not interchangeable.
        now.onVideoTimeline = true;
        EXPECT_TRUE(now.isCurrentAlgorithm());
        EXPECT_NE(now, before);
        EXPECT_EQ(Json(now).get<VisualFingerprint>(), now);
    }
}

// Each text is well-formed JSON with one fault, so the error has to come from the conversion and
// not from parsing. Required keys get no default when missing, unlike "algorithmVersion" and the
// pictures, and values are not bent to fit: a hash of -1 must not wrap round to
// 18446744073709551615, nor 5.5 samples be cut to 5.
TEST(VisualFingerprint, StrictDecoding) {
    const char* bad[] = {
        R"({"duration": 1, "frames": []})",                             // requestedSamples missing
        R"({"requestedSamples": 5, "frames": []})",                     // duration missing
        R"({"requestedSamples": 5, "duration": 1})",                    // frames missing
        R"({"requestedSamples": 5.5, "duration": 1, "frames": []})",    // not an integer
        R"({"requestedSamples": 5, "duration": "1", "frames": []})",    // not a number
        R"({"requestedSamples": 5, "duration": 1, "frames": [{"position": 0, "time": 0, "hash": -1,
            "lumaMean": 1, "lumaVariance": 1}]})",                      // negative hash
        R"({"requestedSamples": 5, "duration": 1, "frames": [{"position": 0, "time": 0, "hash": 1,
            "lumaMean": 1}]})",                                         // lumaVariance missing
        R"({"requestedSamples": 5, "duration": 1, "frames": [{"position": 0, "time": 0, "hash": 1,
            "lumaMean": 1, "lumaVariance": 1, "grayBytes": "A"}]})",    // bad base64
    };
    for (const char* text : bad) {
        EXPECT_THROW(json::parse(text).get<VisualFingerprint>(), json::JsonError) << text;
    }
}
