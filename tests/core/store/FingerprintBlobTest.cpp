#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <thread>

#include "core/store/FingerprintBlob.hpp"
#include "platform/base/Deflate.hpp"
#include "platform/base/Json.hpp"
#include "support/FingerprintFixtures.hpp"

using namespace veradon;
using veradon::test::fingerprintOf;
using veradon::test::verificationAround;

namespace {

std::vector<std::uint8_t> textOf(const VisualFingerprint& fingerprint) {
    const std::string text = json::dump(Json(fingerprint));
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(FingerprintBlob, RecordsAndOlderTextGiveTheSameFingerprint) {
    struct Case {
        const char* name;
        VisualFingerprint fingerprint;
    };
    auto unversioned = fingerprintOf(5, 2, 30.5);
    unversioned.algorithmVersion.reset();
    unversioned.onVideoTimeline = false;
    auto damaged = fingerprintOf(3, 3);
    damaged.damage = VisualFingerprint::Damage{3, 24};
    damaged.unreadableSamples = 2;
    auto damagedByTheOlderCount = damaged;
    damagedByTheOlderCount.damage->withinPictures = false;
    auto pictureless = fingerprintOf(2, 4);
    pictureless.frames[0].grayBytes.reset();
    pictureless.frames[1].grayBytes = std::vector<std::uint8_t>{1, 2, 3}; // not a full picture: kept as it is
    pictureless.frames[1].lumaMean = 0.1f;
    pictureless.frames[1].hash = std::numeric_limits<std::uint64_t>::max();
    auto measured = fingerprintOf(24, 5, 30.2);
    measured.pictureLength = 30.16;
    measured.contentLength = 29.96;
    measured.lengthsDecoded = true;
    auto lookedFor = fingerprintOf(24, 8, 30.2);
    lookedFor.pictureLength = 30.2;
    lookedFor.lengthsLookedFor = true; // its ends could not be measured
    auto barred = fingerprintOf(24, 9, 30.2);
    barred.pictureLength = 30.2;
    barred.picture = PictureBounds{0.125, 0.0625, 0.875, 0.9375};
    auto enlarged = barred;
    enlarged.detailScale = 2.0 / 3.0;
    enlarged.bars = BarCrop{10, 53, 0, 63};
    auto detailOnly = fingerprintOf(24, 10);
    detailOnly.detailScale = 1.0;
    auto letterboxed = fingerprintOf(24, 10, 30.2);
    letterboxed.bars = BarCrop{10, 53, 0, 63};
    auto cutOneByOne = fingerprintOf(24, 11, 30.2);
    cutOneByOne.bars.reset(); // stored while each frame was cut on its own
    auto contentOnly = fingerprintOf(24, 6);
    contentOnly.contentLength = 4.5;
    auto settled = measured;
    settled.endSettling = EdgeSettling{29.96, true, {29.96, 29.5, 29.0, 28.0}, {}};
    for (std::size_t i = 0; i < settled.endSettling->picture.size(); ++i)
        settled.endSettling->picture[i] = static_cast<std::uint8_t>(i * 3);
    auto settledAtBothEnds = settled;
    settledAtBothEnds.startSettling = EdgeSettling{1.5, true, {0.1, 0.5, 1.5, 1.6}, {}};
    settledAtBothEnds.startSettling->picture.fill(77);
    auto settledAtTheStart = contentOnly;
    settledAtTheStart.startSettling = settledAtBothEnds.startSettling;
    auto settledBarred = barred;
    settledBarred.endSettling = EdgeSettling{30.2, false, {30.2, 30.2, 30.2, 30.2}, {}};
    auto repeating = enlarged;
    repeating.pictureRate = 23.976;
    auto rateOnly = fingerprintOf(24, 12);
    rateOnly.pictureRate = 60.0;
    auto everything = repeating;
    everything.endSettling = settled.endSettling;
    auto coloured = fingerprintOf(4, 7);
    for (std::size_t f = 0; f < coloured.frames.size(); ++f) {
        std::vector<std::uint8_t> colour(FrameHash::kColourByteCount);
        for (std::size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<std::uint8_t>((i * 7 + f) & 0xFF);
        coloured.frames[f].colourBytes = std::move(colour);
    }
    coloured.frames[1].grayBytes.reset();  // colour without gray
    coloured.frames[2].colourBytes.reset(); // gray without colour, as frames sampled before colour was kept
    coloured.frames[3].colourBytes = std::vector<std::uint8_t>{}; // empty: kept as it is
    const Case cases[] = {
        {"empty", VisualFingerprint::empty(12.25)},
        {"lengths of the pictures and of what they show, decoded", measured},
        {"ends looked for but not measured", lookedFor},
        {"the length of what the pictures show alone", contentOnly},
        {"the picture inside black bars", barred},
        {"the picture inside black bars, the bars' cells and the detail it holds", enlarged},
        {"the detail the picture holds", detailOnly},
        {"the detail and the pictures a second", repeating},
        {"the pictures a second alone", rateOnly},
        {"frames cut to the video's bars", letterboxed},
        {"frames each cut on its own", cutOneByOne},
        {"how the content settles at its end", settled},
        {"bars, and an end at black pictures", settledBarred},
        {"bars' cells, the detail, the pictures a second and the end's settling together", everything},
        {"how the content settles at its start and at its end", settledAtBothEnds},
        {"how the content settles at its start, its lengths not decoded", settledAtTheStart},
        {"fast", fingerprintOf(24, 1)},
        {"no version, old timeline", unversioned},
        {"damaged", damaged},
        {"damaged, counted with the points after a shorter video's end", damagedByTheOlderCount},
        {"frames without full pictures", pictureless},
        {"frames with and without colour pictures", coloured},
    };
    for (const auto& c : cases) {
        const auto record = FingerprintBlob::encode(c.fingerprint);
        EXPECT_FALSE(FingerprintBlob::isText(record)) << c.name;
        EXPECT_FALSE(FingerprintBlob::refersToShared(record)) << c.name;
        EXPECT_EQ(FingerprintBlob::decode(record), c.fingerprint) << c.name;
        const auto text = textOf(c.fingerprint);
        EXPECT_TRUE(FingerprintBlob::isText(text)) << c.name;
        EXPECT_EQ(FingerprintBlob::decode(text), c.fingerprint) << c.name;
    }
}

TEST(FingerprintBlob, AVerificationRecordHoldsTheFastFramesOnlyByReference) {
    const VisualFingerprint fast = fingerprintOf(24, 1);
    const VisualFingerprint verification = verificationAround(fast, 9);
    const auto record = FingerprintBlob::encode(verification, &fast);
    EXPECT_TRUE(FingerprintBlob::refersToShared(record));
    // Its own 24 frames, and for each shared one its index, position and hash, 21 bytes.
    VisualFingerprint own = verification;
    std::erase_if(own.frames, [&](const FrameHash& frame) { return std::ranges::find(fast.frames, frame) != fast.frames.end(); });
    ASSERT_EQ(own.frames.size(), 24u);
    EXPECT_EQ(record.size(), FingerprintBlob::encode(own).size() + 24 * 21);
    EXPECT_EQ(FingerprintBlob::decode(record, &fast), verification);
    EXPECT_EQ(FingerprintBlob::decode(record, FingerprintBlob::encode(fast)), verification);

    // Without the fast fingerprint, or with another one in its place, the record does not decode.
    EXPECT_THROW(FingerprintBlob::decode(record), json::JsonError);
    EXPECT_THROW(FingerprintBlob::decode(record, std::optional<std::vector<std::uint8_t>>{}), json::JsonError);
    const VisualFingerprint otherFast = fingerprintOf(24, 2);
    EXPECT_THROW(FingerprintBlob::decode(record, &otherFast), json::JsonError);
    VisualFingerprint shorter = fast;
    shorter.frames.resize(10);
    EXPECT_THROW(FingerprintBlob::decode(record, &shorter), json::JsonError);

    // A frame that differs from the fast one in any part is stored whole.
    VisualFingerprint retimed = verification;
    retimed.frames[1].time += 0.5;
    EXPECT_EQ(FingerprintBlob::decode(FingerprintBlob::encode(retimed, &fast), &fast), retimed);
}

// Records written before frames carried colour (a frame's picture flag 0 or 1), before colour
// pictures had a section of their own (flag 3: the 512 colour bytes in the frame as they are) and
// before gray pictures had one (flag 5: the 1,024 gray bytes in the frame, the colour in the colour
// section) decode to the fingerprint they always gave; written again, they take the compact form,
// which gives the same fingerprint.
TEST(FingerprintBlob, RecordsWrittenBeforePictureSectionsDecodeAsBefore) {
    std::vector<std::uint8_t> record = {0x00, 'V', 'F', 0x01, 0x00};
    const auto add = [&](std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) record.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto addDouble = [&](double value) { add(std::bit_cast<std::uint64_t>(value), 8); };
    const auto addFloat = [&](float value) { add(std::bit_cast<std::uint32_t>(value), 4); };
    add(48, 8);      // requested samples
    addDouble(12.0); // duration
    add(0, 8);       // unreadable samples
    add(4, 4);       // frames
    std::vector<std::uint8_t> colour(FrameHash::kColourByteCount);
    for (std::size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<std::uint8_t>(i * 5);
    const std::vector<std::uint8_t> gray(FrameHash::kGrayByteCount, 77);
    const struct {
        double position;
        std::uint8_t pictures;
    } frames[] = {{0.25, 1}, {0.5, 0}, {0.75, 3}, {0.875, 5}};
    for (const auto& frame : frames) {
        record.push_back(0); // inline
        addDouble(frame.position);
        addDouble(frame.position * 12);
        add(42, 8);
        addFloat(100.5f);
        addFloat(900.25f);
        record.push_back(frame.pictures);
        if (frame.pictures & 1) {
            add(FrameHash::kGrayByteCount, 4);
            record.insert(record.end(), gray.begin(), gray.end());
        }
        if (frame.pictures & 2) {
            add(FrameHash::kColourByteCount, 4);
            record.insert(record.end(), colour.begin(), colour.end());
        }
    }
    // The colour section of the last frame: its one picture as its difference from 128, deflated.
    std::vector<std::uint8_t> difference(colour.size());
    for (std::size_t i = 0; i < colour.size(); ++i) difference[i] = static_cast<std::uint8_t>(colour[i] - 128);
    const auto section = Deflate::compress(difference);
    add(section.size(), 4);
    record.insert(record.end(), section.begin(), section.end());

    VisualFingerprint expected = VisualFingerprint::empty(12.0);
    expected.requestedSamples = 48;
    expected.algorithmVersion.reset();
    expected.onVideoTimeline = false;
    expected.bars.reset(); // its frames were each cut on their own
    expected.frames = {FrameHash{0.25, 3.0, 42, 100.5f, 900.25f, gray},
                       FrameHash{0.5, 6.0, 42, 100.5f, 900.25f, std::nullopt},
                       FrameHash{0.75, 9.0, 42, 100.5f, 900.25f, gray, colour},
                       FrameHash{0.875, 10.5, 42, 100.5f, 900.25f, gray, colour}};
    const VisualFingerprint decoded = FingerprintBlob::decode(record);
    EXPECT_EQ(decoded, expected);
    EXPECT_FALSE(decoded.frames[0].colourBytes.has_value());
    EXPECT_FALSE(decoded.frames[1].colourBytes.has_value());
    EXPECT_EQ(decoded.frames[2].colourBytes, colour);
    EXPECT_EQ(decoded.frames[2].colourBytes.storedSet(), nullptr);
    EXPECT_NE(decoded.frames[3].colourBytes.storedSet(), nullptr);
    const auto rewritten = FingerprintBlob::encode(expected);
    EXPECT_LT(rewritten.size(), record.size() - 2 * FrameHash::kGrayByteCount);
    const VisualFingerprint compact = FingerprintBlob::decode(rewritten);
    EXPECT_NE(compact.frames[2].colourBytes.storedSet(), nullptr);
    EXPECT_EQ(compact, expected);

    // A frame flag beyond the two forms of gray and of colour, or with both forms of either, is refused.
    for (const std::uint8_t flag : {16, 7, 6, 9, 13}) {
        auto unknownPicture = record;
        unknownPicture[5 + 8 + 8 + 8 + 4 + 1 + 8 + 8 + 8 + 4 + 4] = flag;
        EXPECT_THROW(FingerprintBlob::decode(unknownPicture), json::JsonError) << int{flag};
    }
}

// A smooth colour picture that changes a little from frame to frame, as a video's do.
std::vector<std::uint8_t> smoothColourPicture(int frame) {
    std::vector<std::uint8_t> chroma(FrameHash::kColourByteCount);
    for (std::size_t cell = 0; cell < 256; ++cell) {
        const auto x = static_cast<int>(cell % 16);
        const auto y = static_cast<int>(cell / 16);
        chroma[cell] = static_cast<std::uint8_t>(90 + 4 * x + frame);
        chroma[256 + cell] = static_cast<std::uint8_t>(170 - 3 * y + 2 * frame);
    }
    return chroma;
}

// Colour pictures lie in one compressed section after the frames: far smaller than their bytes, and
// made only when a frame's colour is first read (once for the whole record, whichever frame and
// thread reads it first). A verification record's frames shared with the fast fingerprint carry the
// fast record's pictures.
TEST(FingerprintBlob, ColoursAreStoredCompactlyAndMadeOnFirstRead) {
    VisualFingerprint fast = fingerprintOf(24, 3);
    for (std::size_t f = 0; f < fast.frames.size(); ++f) fast.frames[f].colourBytes = smoothColourPicture(static_cast<int>(f));
    fast.frames[5].colourBytes.reset(); // a gray frame
    VisualFingerprint gray = fast;
    for (FrameHash& frame : gray.frames) frame.colourBytes.reset();
    const auto record = FingerprintBlob::encode(fast);
    const auto grayRecord = FingerprintBlob::encode(gray);
    // 23 pictures of 512 bytes in a few hundred bytes.
    EXPECT_LT(record.size(), grayRecord.size() + 23 * 64) << record.size() - grayRecord.size();

    const std::uint64_t madeBefore = ColourPictures::madeSoFar();
    const VisualFingerprint decoded = FingerprintBlob::decode(record);
    ASSERT_EQ(decoded.frames.size(), fast.frames.size());
    const auto& pictures = decoded.frames[0].colourBytes.storedSet();
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->count(), 23u);
    EXPECT_FALSE(decoded.frames[5].colourBytes.has_value());
    EXPECT_TRUE(decoded.frames[6].colourBytes.has_value()); // known without making the pictures
    // Copies of a decoded fingerprint share its pictures, and the record decoded again has equal
    // ones: they compare equal without making them (a rescan compares what it reads with what the
    // scan before read).
    const VisualFingerprint copy = decoded;
    EXPECT_EQ(copy, decoded);
    EXPECT_EQ(FingerprintBlob::decode(record), decoded);
    EXPECT_FALSE(pictures->isMade());
    EXPECT_EQ(ColourPictures::madeSoFar(), madeBefore);

    std::vector<std::thread> readers;
    for (std::size_t f : {1u, 7u, 23u, 1u}) {
        readers.emplace_back([&decoded, &fast, f] { EXPECT_EQ(*decoded.frames[f].colourBytes, *fast.frames[f].colourBytes); });
    }
    for (auto& reader : readers) reader.join();
    EXPECT_TRUE(pictures->isMade());
    EXPECT_EQ(ColourPictures::madeSoFar(), madeBefore + 1);
    EXPECT_EQ(decoded, fast);
    EXPECT_EQ(ColourPictures::madeSoFar(), madeBefore + 1);

    // The verification record: its own frames' pictures in a section of its own, the shared frames'
    // from the fast record's.
    VisualFingerprint verification = verificationAround(fast, 4);
    for (std::size_t f = 0; f < verification.frames.size(); ++f) {
        if (!verification.frames[f].colourBytes) verification.frames[f].colourBytes = smoothColourPicture(30 + static_cast<int>(f));
    }
    const auto verificationRecord = FingerprintBlob::encode(verification, &fast);
    const VisualFingerprint fastAgain = FingerprintBlob::decode(record);
    const VisualFingerprint verificationAgain = FingerprintBlob::decode(verificationRecord, &fastAgain);
    std::size_t fromFast = 0;
    for (const FrameHash& frame : verificationAgain.frames) {
        if (frame.colourBytes && frame.colourBytes.storedSet() == fastAgain.frames[0].colourBytes.storedSet()) ++fromFast;
    }
    EXPECT_EQ(fromFast, 23u);
    EXPECT_EQ(verificationAgain, verification);
}

// A record's colour section that no longer opens leaves its frames without colour, as frames sampled
// before colour was kept are, instead of failing whoever reads the colour; a record cut inside it
// ends early, as any other.
TEST(FingerprintBlob, ADamagedColourSectionLeavesItsFramesWithoutColour) {
    VisualFingerprint fingerprint = fingerprintOf(4, 8);
    for (std::size_t f = 0; f < fingerprint.frames.size(); ++f) {
        fingerprint.frames[f].colourBytes = smoothColourPicture(static_cast<int>(f));
    }
    const auto record = FingerprintBlob::encode(fingerprint);
    auto damaged = record;
    damaged[damaged.size() - 6] ^= 0x5A; // inside the compressed bytes
    const VisualFingerprint decoded = FingerprintBlob::decode(damaged);
    for (const FrameHash& frame : decoded.frames) {
        EXPECT_TRUE(frame.colourBytes.has_value());
        EXPECT_FALSE(frame.hasColourBytes());
        EXPECT_TRUE(frame.hasGrayBytes());
    }
    const std::vector<std::uint8_t> cut(record.begin(), record.end() - 1);
    EXPECT_THROW(FingerprintBlob::decode(cut), json::JsonError);
}

// A gray picture as a video's are: smooth, with a little grain, moving a little from one sample to
// the next.
std::vector<std::uint8_t> videoGrayPicture(int frame) {
    std::vector<std::uint8_t> gray(FrameHash::kGrayByteCount);
    std::uint32_t grain = 2166136261u + static_cast<std::uint32_t>(frame);
    for (std::size_t cell = 0; cell < gray.size(); ++cell) {
        grain = grain * 1664525u + 1013904223u;
        const auto x = static_cast<int>(cell % 32);
        const auto y = static_cast<int>(cell / 32);
        gray[cell] = static_cast<std::uint8_t>(40 + 4 * x + 2 * y + frame + static_cast<int>(grain >> 31));
    }
    return gray;
}

// Gray pictures lie in one compressed section after the frames, which gives back every byte of every
// picture: pictures of any content (noise whose differences wrap around, all black, all white) beside
// frames without gray, with gray that is not a full picture and with colour.
TEST(FingerprintBlob, GrayPicturesAreStoredCompactlyAndGivenBackExactly) {
    VisualFingerprint video = fingerprintOf(24, 1);
    for (std::size_t f = 0; f < video.frames.size(); ++f) video.frames[f].grayBytes = videoGrayPicture(static_cast<int>(f));
    const auto record = FingerprintBlob::encode(video);
    // 24 pictures of 1,024 bytes in less than a third of their bytes.
    EXPECT_LT(record.size(), 24 * FrameHash::kGrayByteCount / 3) << record.size();
    EXPECT_EQ(FingerprintBlob::decode(record), video);

    VisualFingerprint mixed = fingerprintOf(8, 2);
    std::uint32_t noise = 7;
    for (std::uint8_t& byte : *mixed.frames[0].grayBytes) {
        noise = noise * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(noise >> 24);
    }
    mixed.frames[1].grayBytes = std::vector<std::uint8_t>(FrameHash::kGrayByteCount, 0);
    mixed.frames[2].grayBytes = std::vector<std::uint8_t>(FrameHash::kGrayByteCount, 255);
    mixed.frames[3].grayBytes.reset();
    mixed.frames[4].grayBytes = std::vector<std::uint8_t>(FrameHash::kGrayByteCount - 1, 9); // kept as it is
    mixed.frames[5].colourBytes = smoothColourPicture(5);
    mixed.frames[6].colourBytes = smoothColourPicture(6);
    mixed.frames[6].grayBytes.reset();
    const VisualFingerprint decoded = FingerprintBlob::decode(FingerprintBlob::encode(mixed));
    ASSERT_EQ(decoded.frames.size(), mixed.frames.size());
    for (std::size_t f = 0; f < mixed.frames.size(); ++f) {
        EXPECT_EQ(decoded.frames[f].grayBytes, mixed.frames[f].grayBytes) << f;
        EXPECT_EQ(decoded.frames[f].colourBytes, mixed.frames[f].colourBytes) << f;
    }
    EXPECT_EQ(decoded, mixed);
}

// A record's gray section that no longer opens as it was written refuses the record, as any other
// damage does: no frame is given pictures other than its own.
TEST(FingerprintBlob, ADamagedGraySectionRefusesTheRecord) {
    VisualFingerprint gray = fingerprintOf(6, 9);
    for (std::size_t f = 0; f < gray.frames.size(); ++f) gray.frames[f].grayBytes = videoGrayPicture(static_cast<int>(f));
    VisualFingerprint coloured = gray;
    for (std::size_t f = 0; f < coloured.frames.size(); ++f) coloured.frames[f].colourBytes = smoothColourPicture(static_cast<int>(f));
    const auto grayRecord = FingerprintBlob::encode(gray);
    const auto colouredRecord = FingerprintBlob::encode(coloured);
    ASSERT_EQ(FingerprintBlob::decode(grayRecord), gray);
    ASSERT_EQ(FingerprintBlob::decode(colouredRecord), coloured);
    // The gray section ends the record without colour; in the other, the colour section follows it.
    const std::size_t grayEnd = grayRecord.size();
    for (const auto* record : {&grayRecord, &colouredRecord}) {
        for (const std::size_t fromEnd : {1u, 4u, 6u, 40u}) { // its checksum, its last byte, inside
            auto damaged = *record;
            damaged[grayEnd - fromEnd] ^= 0x20;
            EXPECT_THROW(FingerprintBlob::decode(damaged), json::JsonError) << fromEnd;
        }
    }
}

// A record names its version in its fourth byte: one that holds where the picture lies inside black
// bars is version 2, with a second byte of flags; any other is written as version 1 was, byte for
// byte, so the records of fingerprints without it stay as they were stored.
// Records of frames cut alike to the video's bars are of the second version too (one more byte of
// flags, and four for bars that are not the whole grid), so that the records of frames each cut on
// its own, written before, read as such.
TEST(FingerprintBlob, OnlyARecordWithThePictureInsideBarsOrOfBarsJudgedIsOfTheSecondVersion) {
    VisualFingerprint plain = fingerprintOf(24, 3, 12);
    plain.bars.reset();
    VisualFingerprint barred = plain;
    barred.picture = PictureBounds{0, 0.125, 1, 0.875};
    const auto plainRecord = FingerprintBlob::encode(plain);
    const auto barredRecord = FingerprintBlob::encode(barred);
    ASSERT_GT(plainRecord.size(), 5u);
    EXPECT_EQ(plainRecord[3], 1);
    EXPECT_EQ(barredRecord[3], 2);
    EXPECT_EQ(barredRecord.size(), plainRecord.size() + 1 + 4 * sizeof(double));
    EXPECT_EQ(FingerprintBlob::decode(barredRecord), barred);
    VisualFingerprint whole = plain;
    whole.bars = BarCrop{};
    VisualFingerprint letterboxed = plain;
    letterboxed.bars = BarCrop{10, 53, 0, 63};
    const auto wholeRecord = FingerprintBlob::encode(whole);
    const auto letterboxedRecord = FingerprintBlob::encode(letterboxed);
    EXPECT_EQ(wholeRecord[3], 2);
    EXPECT_EQ(wholeRecord.size(), plainRecord.size() + 1);
    EXPECT_EQ(letterboxedRecord.size(), plainRecord.size() + 1 + 4);
    EXPECT_EQ(FingerprintBlob::decode(wholeRecord), whole);
    EXPECT_EQ(FingerprintBlob::decode(letterboxedRecord), letterboxed);
    // Bar cells without the mark of bars judged, or outside the grid, refuse the record.
    auto cellsAlone = letterboxedRecord;
    cellsAlone[5] &= static_cast<std::uint8_t>(~2);
    EXPECT_THROW(FingerprintBlob::decode(cellsAlone), json::JsonError);
    auto outside = letterboxedRecord;
    const std::array<std::uint8_t, 4> cellBytes{10, 53, 0, 63};
    const auto cells = std::search(outside.begin(), outside.end(), cellBytes.begin(), cellBytes.end());
    ASSERT_NE(cells, outside.end());
    cells[3] = 64;
    EXPECT_THROW(FingerprintBlob::decode(outside), json::JsonError);
    // An unknown version is no record: read as text, which it is not either.
    auto unknownVersion = plainRecord;
    unknownVersion[3] = 4;
    EXPECT_THROW(FingerprintBlob::decode(unknownVersion), json::JsonError);
    // Cut anywhere, a version-2 record ends early.
    for (std::size_t length = 4; length < barredRecord.size(); ++length) {
        const std::vector<std::uint8_t> cut(barredRecord.begin(), barredRecord.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(FingerprintBlob::decode(cut), json::JsonError) << length;
    }
}

// Lengths decoded while black was one level for every video are decoded again at the next scan, as
// lengths read from the index are: a record written before the mark of black judged by the video's
// own reads as awaiting its decoded lengths, its other measures kept. Ends looked for in vain are
// not looked for again.
TEST(FingerprintBlob, LengthsDecodedBeforeBlackWasJudgedByTheVideosOwnAwaitDecodingAgain) {
    VisualFingerprint measured = fingerprintOf(24, 5, 30.2);
    measured.pictureLength = 30.16;
    measured.contentLength = 29.96;
    measured.lengthsDecoded = true;
    measured.lengthsLookedFor = true;
    VisualFingerprint lookedFor = fingerprintOf(24, 8, 30.2);
    lookedFor.lengthsLookedFor = true;
    // Both carry the mark of bars judged, as every record since bars were judged does; the measured
    // one keeps every later mark, so that only the one for black tells.
    for (const VisualFingerprint& fingerprint : {measured, lookedFor}) {
        auto record = FingerprintBlob::encode(fingerprint);
        ASSERT_EQ(record[3], fingerprint.lengthsDecoded ? 3 : 2);
        EXPECT_EQ(FingerprintBlob::decode(record), fingerprint);
        record[5] &= static_cast<std::uint8_t>(~32); // as written before black was judged by the video's own
        VisualFingerprint expected = fingerprint;
        if (fingerprint.lengthsDecoded) expected.lengthsDecoded = expected.lengthsLookedFor = false;
        const VisualFingerprint older = FingerprintBlob::decode(record);
        EXPECT_EQ(older, expected);
        EXPECT_EQ(older.awaitsDecodedLengths(), fingerprint.lengthsDecoded);
    }
}

// Lengths decoded before the start's settling was kept are decoded again at the next scan, their
// other measures kept; lengths decoded since, whether or not the start's settling was found, are not.
TEST(FingerprintBlob, LengthsDecodedBeforeTheStartsSettlingWasKeptAwaitDecodingAgain) {
    VisualFingerprint measured = fingerprintOf(24, 5, 30.2);
    measured.pictureLength = 30.16;
    measured.contentLength = 29.96;
    measured.endSettling = EdgeSettling{29.96, true, {29.96, 29.5, 29.0, 28.0, 27.0, 26.0}, {}};
    measured.lengthsDecoded = measured.lengthsLookedFor = true;
    VisualFingerprint found = measured;
    found.startSettling = EdgeSettling{0.5, true, {0.5, 0.6, 0.7, 0.8, 0.9, 1.0}, {}};
    for (const VisualFingerprint& fingerprint : {measured, found}) {
        const VisualFingerprint decoded = FingerprintBlob::decode(FingerprintBlob::encode(fingerprint));
        EXPECT_EQ(decoded, fingerprint);
        EXPECT_FALSE(decoded.awaitsDecodedLengths());
    }
    // As written before: the marks of decoded lengths and of black judged by the video's own, and
    // no byte for the start. The marks of later rules are kept, so that only the start tells.
    VisualFingerprint awaiting = measured;
    awaiting.lengthsDecoded = awaiting.lengthsLookedFor = false;
    auto older = FingerprintBlob::encode(awaiting);
    ASSERT_EQ(older[3], 3);
    older[4] |= 64 | 128;
    older[5] |= 32;
    const VisualFingerprint decoded = FingerprintBlob::decode(older);
    EXPECT_EQ(decoded, awaiting);
    EXPECT_TRUE(decoded.awaitsDecodedLengths());
}

// Settling written before the looser likenesses were looked for holds the levels up to coding's
// only: such a record reads each looser level as that one, and its lengths are decoded again.
TEST(FingerprintBlob, SettlingWrittenBeforeTheLooserLevelsReadsAsTheCodingLevelAndAwaitsDecoding) {
    VisualFingerprint measured = fingerprintOf(24, 5, 30.2);
    measured.pictureLength = 30.16;
    measured.contentLength = 29.96;
    measured.startSettling = EdgeSettling{0.5, true, {0.5, 0.6, 0.7, 0.8, 0.9, 1.0}, {}};
    measured.endSettling = EdgeSettling{29.96, true, {29.96, 29.5, 29.0, 28.0, 27.0, 26.0}, {}};
    measured.lengthsDecoded = measured.lengthsLookedFor = true;
    auto older = FingerprintBlob::encode(measured);
    ASSERT_EQ(older[3], 3); // the marks of later rules kept
    older[5] &= static_cast<std::uint8_t>(~128);
    // Each settling's two looser levels, after the coding level's.
    for (const double coding : {0.8, 28.0}) {
        const auto bytes = std::bit_cast<std::array<std::uint8_t, 8>>(coding);
        const auto at = std::search(older.begin(), older.end(), bytes.begin(), bytes.end());
        ASSERT_NE(at, older.end()) << coding;
        older.erase(at + 8, at + 24);
    }
    VisualFingerprint expected = measured;
    expected.startSettling->settled = {0.5, 0.6, 0.7, 0.8, 0.8, 0.8};
    expected.endSettling->settled = {29.96, 29.5, 29.0, 28.0, 28.0, 28.0};
    expected.lengthsDecoded = expected.lengthsLookedFor = false;
    const VisualFingerprint decoded = FingerprintBlob::decode(older);
    EXPECT_EQ(decoded, expected);
    EXPECT_TRUE(decoded.awaitsDecodedLengths());
}

// A record's bytes written field by field, the numbers little-endian, as a record of an earlier
// version was written.
struct RecordBytes {
    std::vector<std::uint8_t> bytes;

    void u8(std::uint8_t value) { bytes.push_back(value); }
    void little(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void f64(double value) { little(std::bit_cast<std::uint64_t>(value), 8); }
    void f32(float value) { little(std::bit_cast<std::uint32_t>(value), 4); }
    void settling(const EdgeSettling& settling) {
        f64(settling.contentEdge);
        u8(settling.held ? 1 : 0);
        for (const double time : settling.settled) f64(time);
        bytes.insert(bytes.end(), settling.picture.begin(), settling.picture.end());
    }
};

// A fingerprint with lengths and settling at both ends, and two frames whose pictures the record
// holds in the frame (no full picture; none).
VisualFingerprint measuredAtBothEnds() {
    VisualFingerprint f = VisualFingerprint::empty(30.2);
    f.requestedSamples = 24;
    f.pictureLength = 30.16;
    f.contentLength = 29.96;
    f.lengthsDecoded = f.lengthsLookedFor = true;
    f.startSettling = EdgeSettling{0.5, true, {0.5, 0.6, 0.7, 0.8, 2.4, 2.9}, {}};
    f.startSettling->picture.fill(77);
    f.endSettling = EdgeSettling{29.96, false, {29.96, 29.5, 29.0, 28.0, 27.0, 26.0}, {}};
    f.endSettling->picture.fill(12);
    f.frames = {FrameHash{0.25, 7.55, 42, 100.5f, 900.25f, std::vector<std::uint8_t>{1, 2, 3}},
                FrameHash{0.75, 22.65, 43, 101.5f, 800.25f, std::nullopt}};
    return f;
}

// The record of `f` (as measuredAtBothEnds makes it) at `version`, written field by field: its
// lengths decoded or only looked for, and from version 3 on a third byte of flags, `third`.
std::vector<std::uint8_t> writtenByHand(const VisualFingerprint& f, std::uint8_t version, bool decoded,
                                        std::uint8_t third) {
    RecordBytes r{{0x00, 'V', 'F', version}};
    // The version, the timeline and both lengths; decoded, or looked for only.
    r.u8(decoded ? 0xF3 : 0xB3);
    // Bars judged, the end's settling, the start looked for and the looser levels; black judged by
    // the video's own with decoded lengths.
    r.u8(decoded ? 0xF2 : 0xD2);
    if (version >= 3) r.u8(third);
    r.little(static_cast<std::uint64_t>(*f.algorithmVersion), 8);
    r.little(static_cast<std::uint64_t>(f.requestedSamples), 8);
    r.f64(f.duration);
    r.little(0, 8); // unreadable samples
    r.f64(*f.pictureLength);
    r.f64(*f.contentLength);
    r.settling(*f.endSettling);
    r.u8(1); // the start's settling follows
    r.settling(*f.startSettling);
    r.little(f.frames.size(), 4);
    for (const FrameHash& frame : f.frames) {
        r.u8(0); // inline
        r.f64(frame.position);
        r.f64(frame.time);
        r.little(frame.hash, 8);
        r.f32(frame.lumaMean);
        r.f32(frame.lumaVariance);
        r.u8(frame.grayBytes ? 1 : 0);
        if (frame.grayBytes) {
            r.little(frame.grayBytes->size(), 4);
            r.bytes.insert(r.bytes.end(), frame.grayBytes->begin(), frame.grayBytes->end());
        }
    }
    return r.bytes;
}

// Lengths decoded while a held start's first pictures were followed only 2 s past where they first
// changed, or while the end's settling was looked for only 4 s back (records before the third byte
// of flags, or without both its marks), are decoded again at the next scan, everything else in the
// record read as before; lengths looked for in vain are not looked for again. A version-3 record of
// lengths decoded since is what the encoder writes, byte for byte, and reads back whole. Versions
// past 3 and flags of the third byte not known refuse the record.
TEST(FingerprintBlob, LengthsDecodedBeforeTheHeldEndsWereFollowedThroughAwaitDecodingAgain) {
    const VisualFingerprint measured = measuredAtBothEnds();
    struct Case {
        const char* name;
        std::uint8_t version;
        bool decoded; // the record's lengths were decoded; else only looked for
        std::uint8_t third;
        bool refused;
        bool readDecoded;
        bool readLookedFor;
    };
    const Case cases[] = {
        {"version 2, lengths decoded", 2, true, 0, false, false, false},
        {"version 2, ends looked for in vain", 2, false, 0, false, false, true},
        {"version 3, both ends followed over their held stretches", 3, true, 1 | 2, false, true, true},
        {"version 3, the start followed over its held stretch alone", 3, true, 1, false, false, false},
        {"version 3, the end settled over its held run alone", 3, true, 2, false, false, false},
        {"version 3 without either mark", 3, true, 0, false, false, false},
        {"version 3, a flag not known", 3, true, 1 | 2 | 32, true, false, false},
        {"version 4", 4, true, 1 | 2, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = writtenByHand(measured, c.version, c.decoded, c.third);
        if (c.refused) {
            EXPECT_THROW(FingerprintBlob::decode(record), json::JsonError);
            continue;
        }
        VisualFingerprint expected = measured;
        expected.lengthsDecoded = c.readDecoded;
        expected.lengthsLookedFor = c.readLookedFor;
        const VisualFingerprint decoded = FingerprintBlob::decode(record);
        EXPECT_EQ(decoded, expected);
        EXPECT_EQ(decoded.awaitsDecodedLengths(), !c.readLookedFor);
    }
    EXPECT_EQ(FingerprintBlob::encode(measured), writtenByHand(measured, 3, true, 1 | 2));
}

TEST(FingerprintBlob, ADetailOfOneMeasuredBeforeFramesWereScaledAcrossAwaitsMeasuringAgain) {
    struct Case {
        const char* name;
        double detail;
        bool markedAcross; // the third byte's mark of a detail scaled across too
        std::optional<double> readDetail;
        bool readLengthsDecoded;
    };
    const Case cases[] = {
        {"a detail of 1 measured both ways alone", 1.0, false, std::nullopt, false},
        {"a detail of 1 measured across too", 1.0, true, 1.0, true},
        {"an enlargement measured both ways alone", 0.5, false, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VisualFingerprint measured = measuredAtBothEnds();
        measured.detailScale = c.detail;
        std::vector<std::uint8_t> record = FingerprintBlob::encode(measured);
        // The magic and version (4 bytes), the first and second bytes of flags, then the third.
        ASSERT_EQ(record[3], 3);
        ASSERT_EQ(record[6] & 8, 8);
        if (!c.markedAcross) record[6] &= static_cast<std::uint8_t>(~8);
        const VisualFingerprint decoded = FingerprintBlob::decode(record);
        EXPECT_EQ(decoded.detailScale, c.readDetail);
        EXPECT_EQ(decoded.lengthsDecoded, c.readLengthsDecoded);
        EXPECT_EQ(decoded.awaitsDecodedLengths(), !c.readLengthsDecoded);
        EXPECT_EQ(decoded.frames, measured.frames);
    }
}

TEST(FingerprintBlob, DamagedRecordsThrow) {
    VisualFingerprint fingerprint = fingerprintOf(2, 5);
    fingerprint.damage = VisualFingerprint::Damage{2, 5};
    const auto record = FingerprintBlob::encode(fingerprint);
    // Every shorter record ends early, however it is cut.
    for (std::size_t length = 0; length < record.size(); ++length) {
        const std::vector<std::uint8_t> cut(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(FingerprintBlob::decode(cut), json::JsonError) << length;
    }
    auto longer = record;
    longer.push_back(0);
    EXPECT_THROW(FingerprintBlob::decode(longer), json::JsonError);
    // A frame count far beyond the bytes is refused before anything is reserved for it.
    auto hugeCount = FingerprintBlob::encode(VisualFingerprint::empty(1));
    for (std::size_t i = hugeCount.size() - 4; i < hugeCount.size(); ++i) hugeCount[i] = 0xFF;
    EXPECT_THROW(FingerprintBlob::decode(hugeCount), json::JsonError);
    const std::string notJSON = "not json";
    EXPECT_THROW(FingerprintBlob::decode(std::vector<std::uint8_t>(notJSON.begin(), notJSON.end())), json::JsonError);
    const std::string wrongShape = R"({"frames": 5})";
    EXPECT_THROW(FingerprintBlob::decode(std::vector<std::uint8_t>(wrongShape.begin(), wrongShape.end())),
                 json::JsonError);
}

} // namespace
