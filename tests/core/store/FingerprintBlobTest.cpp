#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <thread>

#include "core/store/FingerprintBlob.hpp"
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
    auto contentOnly = fingerprintOf(24, 6);
    contentOnly.contentLength = 4.5;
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
        {"fast", fingerprintOf(24, 1)},
        {"no version, old timeline", unversioned},
        {"damaged", damaged},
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
    // Its own 24 pictures and a few bytes a frame; as text its 48 pictures took a third more each.
    EXPECT_GT(record.size(), 24 * FrameHash::kGrayByteCount);
    EXPECT_LT(record.size(), 24 * FrameHash::kGrayByteCount + 2048);
    EXPECT_GT(textOf(verification).size(), 48 * FrameHash::kGrayByteCount * 4 / 3);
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

// Records written before frames carried colour (a frame's picture flag 0 or 1) and before colour
// pictures had a section of their own (flag 3: the 512 colour bytes in the frame as they are)
// decode to the fingerprint they always gave. Without colour, a fingerprint is written as it always
// was; with it, in the compact form, which gives the same fingerprint.
TEST(FingerprintBlob, RecordsWithoutColourOrWithColourAsItWasDecodeAsBefore) {
    std::vector<std::uint8_t> record = {0x00, 'V', 'F', 0x01, 0x00};
    const auto add = [&](std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) record.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto addDouble = [&](double value) { add(std::bit_cast<std::uint64_t>(value), 8); };
    const auto addFloat = [&](float value) { add(std::bit_cast<std::uint32_t>(value), 4); };
    add(48, 8);      // requested samples
    addDouble(12.0); // duration
    add(0, 8);       // unreadable samples
    add(3, 4);       // frames
    std::vector<std::uint8_t> colour(FrameHash::kColourByteCount);
    for (std::size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<std::uint8_t>(i * 5);
    const struct {
        double position;
        std::uint8_t pictures;
    } frames[] = {{0.25, 1}, {0.5, 0}, {0.75, 3}};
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
            record.insert(record.end(), FrameHash::kGrayByteCount, 77);
        }
        if (frame.pictures & 2) {
            add(FrameHash::kColourByteCount, 4);
            record.insert(record.end(), colour.begin(), colour.end());
        }
    }
    VisualFingerprint expected = VisualFingerprint::empty(12.0);
    expected.requestedSamples = 48;
    expected.algorithmVersion.reset();
    expected.onVideoTimeline = false;
    const std::vector<std::uint8_t> gray(FrameHash::kGrayByteCount, 77);
    expected.frames = {FrameHash{0.25, 3.0, 42, 100.5f, 900.25f, gray},
                       FrameHash{0.5, 6.0, 42, 100.5f, 900.25f, std::nullopt},
                       FrameHash{0.75, 9.0, 42, 100.5f, 900.25f, gray, colour}};
    const VisualFingerprint decoded = FingerprintBlob::decode(record);
    EXPECT_EQ(decoded, expected);
    EXPECT_FALSE(decoded.frames[0].colourBytes.has_value());
    EXPECT_FALSE(decoded.frames[1].colourBytes.has_value());
    EXPECT_EQ(decoded.frames[2].colourBytes, colour);
    EXPECT_EQ(decoded.frames[2].colourBytes.storedSet(), nullptr);
    const auto rewritten = FingerprintBlob::encode(expected);
    EXPECT_LT(rewritten.size(), record.size());
    const VisualFingerprint compact = FingerprintBlob::decode(rewritten);
    EXPECT_NE(compact.frames[2].colourBytes.storedSet(), nullptr);
    EXPECT_EQ(compact, expected);
    VisualFingerprint withoutColour = expected;
    withoutColour.frames.pop_back();
    const std::size_t thirdFrame = record.size() - (1 + 8 + 8 + 8 + 4 + 4 + 1 + 4 + FrameHash::kGrayByteCount + 4 +
                                                    FrameHash::kColourByteCount);
    std::vector<std::uint8_t> twoFrames(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(thirdFrame));
    twoFrames[5 + 8 + 8 + 8] = 2; // the frame count
    EXPECT_EQ(FingerprintBlob::encode(withoutColour), twoFrames); // the record such a fingerprint always had

    // A frame flag beyond gray and the two forms of colour, or with both forms of colour, is refused.
    for (const std::uint8_t flag : {8, 7, 6}) {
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
