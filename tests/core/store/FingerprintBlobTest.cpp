#include <gtest/gtest.h>

#include <bit>
#include <limits>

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

// A record written before frames carried colour: its frames' picture flag is 0 or 1, and it decodes
// to the fingerprint it always gave, without colour.
TEST(FingerprintBlob, ARecordWithoutColourDecodesAsBefore) {
    std::vector<std::uint8_t> record = {0x00, 'V', 'F', 0x01, 0x00};
    const auto add = [&](std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) record.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto addDouble = [&](double value) { add(std::bit_cast<std::uint64_t>(value), 8); };
    const auto addFloat = [&](float value) { add(std::bit_cast<std::uint32_t>(value), 4); };
    add(48, 8);      // requested samples
    addDouble(12.0); // duration
    add(0, 8);       // unreadable samples
    add(2, 4);       // frames
    for (const bool withGray : {true, false}) {
        record.push_back(0); // inline
        addDouble(withGray ? 0.25 : 0.75);
        addDouble(withGray ? 3.0 : 9.0);
        add(withGray ? 42 : 43, 8);
        addFloat(100.5f);
        addFloat(900.25f);
        record.push_back(withGray ? 1 : 0);
        if (withGray) {
            add(FrameHash::kGrayByteCount, 4);
            record.insert(record.end(), FrameHash::kGrayByteCount, 77);
        }
    }
    VisualFingerprint expected = VisualFingerprint::empty(12.0);
    expected.requestedSamples = 48;
    expected.algorithmVersion.reset();
    expected.onVideoTimeline = false;
    expected.frames = {FrameHash{0.25, 3.0, 42, 100.5f, 900.25f, std::vector<std::uint8_t>(FrameHash::kGrayByteCount, 77)},
                       FrameHash{0.75, 9.0, 43, 100.5f, 900.25f, std::nullopt}};
    ASSERT_EQ(FingerprintBlob::encode(expected), record); // the record such a fingerprint always had
    const VisualFingerprint decoded = FingerprintBlob::decode(record);
    EXPECT_EQ(decoded, expected);
    for (const FrameHash& frame : decoded.frames) EXPECT_FALSE(frame.colourBytes.has_value());

    // A frame flag beyond gray and colour is refused.
    auto unknownPicture = record;
    unknownPicture[5 + 8 + 8 + 8 + 4 + 1 + 8 + 8 + 8 + 4 + 4] = 4;
    EXPECT_THROW(FingerprintBlob::decode(unknownPicture), json::JsonError);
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
    auto unknownFlag = record;
    unknownFlag[4] |= 0x80;
    EXPECT_THROW(FingerprintBlob::decode(unknownFlag), json::JsonError);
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
