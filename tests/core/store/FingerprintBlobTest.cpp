#include <gtest/gtest.h>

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
    auto contentOnly = fingerprintOf(24, 6);
    contentOnly.contentLength = 4.5;
    const Case cases[] = {
        {"empty", VisualFingerprint::empty(12.25)},
        {"lengths of the pictures and of what they show", measured},
        {"the length of what the pictures show alone", contentOnly},
        {"fast", fingerprintOf(24, 1)},
        {"no version, old timeline", unversioned},
        {"damaged", damaged},
        {"frames without full pictures", pictureless},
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
