/*
 * Checks how a video asset and its metadata are encoded to JSON and decoded again, which
 * fingerprints count as ready, when visual fingerprinting is skipped, and what a result snapshot
 * keeps. Two fixtures feed most tests: a JSON text with just the required keys, and an asset with
 * most optional fields filled in. The tests copy one of them, change a field or two, and compare
 * the outcome with a table of cases. The later tests follow one path: a measurement is looked up
 * on the asset itself, then in its verification fingerprint, then in its fast one, is copied into
 * the snapshot, and must survive a JSON round trip.
 */
#include <gtest/gtest.h>

#include "support/ModelFixtures.hpp"
#include "core/model/library/LibraryFileState.hpp"
#include "core/base/TrailingPathSlash.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "platform/base/Numbers.hpp"

using namespace veradon;

namespace {

// Holds the five top-level keys that decoding demands and no others, so StrictDecoding can erase
// any one of them and expect a failure. The %20 in the URL lets the tests see the path unescaped
// on reading and escaped again on writing.
constexpr const char* kMinimalAsset = R"({
    "id": "abc",
    "url": "file:///Volumes/Disk/Movies/a%20b.mov",
    "metadata": {"duration": 10.5, "width": 640, "height": 480, "codec": "avc1", "frameRate": 25,
                 "fileSize": 1000},
    "exactHash": "",
    "fastFingerprint": {"algorithmVersion": 6, "requestedSamples": 0, "duration": 10.5, "frames": []}
})";

// The measured lengths, picture, detail scale, picture rate and edge settlings stay unset here.
// Later tests rely on that: the "none measured" case for lengths uses this asset unchanged, and
// the key list in the round-trip test has no entry for them.
VideoAsset fullAsset() {
    auto a = test::asset("0123abcd", 123456789, "/Users/me/Pictures/Lib.photoslibrary/originals/x y.mov");
    a.metadata.bitrate = 2'500'000;
    a.metadata.contentModificationDate = Date::fromSecondsSince1970(1700000000.0);
    // Date counts seconds from the start of 2001, so this is a quarter past the twelfth second of
    // that year. The fraction shows up the difference between the two JSON date forms.
    a.metadata.creationDate = Date(12.25);
    a.exactHash = std::string(64, 'f');
    a.fastFingerprint = test::fingerprint(24, {test::informativeFrame(0.5)});
    a.verificationFingerprint = test::fingerprint(48, {test::informativeFrame(0.25)});
    a.finderTags = {{"Urgent", FinderTagColor::red}, {"Plain", std::nullopt}};
    a.bundleContext = BundleContext::context(a.url);
    a.libraryStatus = LibraryFileStatus::protected_;
    a.fingerprintVersion = 5;
    a.isIgnored = true;
    a.isProtected = true;
    a.fileIdentitySnapshot = FileIdentitySnapshot{"uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "number:42", 123456789,
                                                  1700000000.123, std::string(43, 'A') + "="};
    return a;
}

} // namespace

// Covers both date forms and the rule that an unset optional writes no key, while the six basic
// fields are required on reading.
TEST(VideoMetadata, JsonKeysAndOptionals) {
    VideoMetadata m;
    m.duration = 1.5;
    m.width = 2;
    m.height = 3;
    m.codec = "hevc";
    m.frameRate = 30;
    m.fileSize = 4;
    // Comparing the whole text also pins the number types: frameRate is a floating-point value and
    // prints as 30.0, while fileSize, width and height stay integers. Keys come out in
    // alphabetical order.
    EXPECT_EQ(Json(m).dump(), R"({"codec":"hevc","duration":1.5,"fileSize":4,"frameRate":30.0,"height":3,"width":2})");

    m.bitrate = 5e6;
    // False and zero are real measurements, not absence. They must be written as keys, or a silent
    // video would read back as one whose sound is unknown.
    m.hasSound = false;
    m.soundTracks = 0;
    m.subtitleTracks = 2;
    // In the default form a date is stored as its plain number of seconds since 2001, so fractions
    // survive and a time before 2001 is negative.
    m.contentModificationDate = Date(100.5);
    m.creationDate = Date(-7.0);
    const Json full = m;
    EXPECT_EQ(full["hasSound"], false);
    EXPECT_EQ(full["soundTracks"], 0);
    EXPECT_EQ(full["subtitleTracks"], 2);
    EXPECT_EQ(full["contentModificationDate"], 100.5);
    EXPECT_EQ(full["creationDate"], -7.0);
    EXPECT_EQ(full.get<VideoMetadata>(), m);

    // ISO 8601 form for the archive: whole seconds.
    m.contentModificationDate = Date::fromSecondsSince1970(1700000000.0);
    const Json iso = toJson(m, JsonDateForm::iso8601);
    EXPECT_EQ(iso["contentModificationDate"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(videoMetadataFromJson(iso, JsonDateForm::iso8601).contentModificationDate, m.contentModificationDate);
    // The two forms are not interchangeable: full holds its dates as numbers, and the ISO 8601
    // reader refuses them instead of guessing the form.
    EXPECT_THROW(videoMetadataFromJson(full, JsonDateForm::iso8601), json::JsonError);

    // Erasing from a fresh copy on each pass leaves one key missing at a time, so a failure names
    // the key that was wrongly tolerated.
    for (const char* key : {"duration", "width", "height", "codec", "frameRate", "fileSize"}) {
        Json missing = full;
        missing.erase(key);
        EXPECT_THROW(missing.get<VideoMetadata>(), json::JsonError) << key;
    }
    // A width of 2.5 must be refused, not cut down to 2.
    Json fractionalWidth = full;
    fractionalWidth["width"] = 2.5;
    EXPECT_THROW(fractionalWidth.get<VideoMetadata>(), json::JsonError);
}

// Storage moves the time to the 2001 epoch and back: 1700000000 minus 978307200 is stored as
// 721692800. Both are whole numbers that a double holds exactly, so the sum on reading restores
// the same value.
TEST(VideoMetadata, WholeSecondTimesSurviveStorage) {
    // The asset identifier writes the modification time as "1700000000.0": the stored date must
    // come back as exactly the same double.
    VideoMetadata m;
    m.contentModificationDate = Date::fromSecondsSince1970(1700000000.0);
    const auto decoded = json::parse(json::dump(Json(m))).get<VideoMetadata>();
    // Stops the test here if the date is absent, because the next line dereferences it.
    ASSERT_TRUE(decoded.contentModificationDate);
    EXPECT_EQ(numbers::shortestDecimal(decoded.contentModificationDate->secondsSince1970()), "1700000000.0");
}

// A resolution needs both sides to be positive and a bitrate must be above zero; anything else
// reads "Unknown". The bitrate is shown in millions: 2,500,000 becomes 2.5 Mbps.
TEST(VideoMetadata, Labels) {
    struct Case {
        std::int64_t width, height;
        std::optional<double> bitrate;
        const char* resolution;
        const char* bitrateText;
    };
    const Case cases[] = {
        {1920, 1080, 2'500'000, "1920x1080", "2.5 Mbps"},
        {1920, 0, 0, "Unknown", "Unknown"},
        {0, 1080, std::nullopt, "Unknown", "Unknown"},
        {-1, -1, -5, "Unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        VideoMetadata m;
        m.width = c.width;
        m.height = c.height;
        m.bitrate = c.bitrate;
        EXPECT_EQ(m.resolutionLabel(), c.resolution);
        EXPECT_EQ(m.bitrateLabel(), c.bitrateText);
    }
}

// Pins the value that decoding supplies for each key the minimal text leaves out, then checks
// which of those defaults are written back.
TEST(VideoAsset, MinimalJsonTakesDefaults) {
    const auto a = json::parse(kMinimalAsset).get<VideoAsset>();
    EXPECT_EQ(a.url.path(), "/Volumes/Disk/Movies/a b.mov");
    EXPECT_TRUE(a.finderTags.empty());
    EXPECT_FALSE(a.bundleContext);
    EXPECT_EQ(a.libraryStatus, LibraryFileStatus::metadataOK);
    EXPECT_EQ(a.fingerprintVersion, 6);
    EXPECT_FALSE(a.isIgnored);
    EXPECT_FALSE(a.isProtected);
    EXPECT_FALSE(a.verificationFingerprint);
    EXPECT_FALSE(a.fileIdentitySnapshot);

    const Json encoded = a;
    // An empty tag list is written as an empty array, unlike the unset optionals below, which
    // leave no key behind.
    EXPECT_EQ(encoded["finderTags"], Json::array());
    for (const char* key : {"verificationFingerprint", "bundleContext", "fileIdentitySnapshot"}) {
        EXPECT_FALSE(encoded.contains(key)) << key;
    }
    // Defaulted values are written out in full, so a stored asset states its own status and
    // version and does not depend on later defaults.
    for (const char* key : {"libraryStatus", "fingerprintVersion", "isIgnored", "isProtected"}) {
        EXPECT_TRUE(encoded.contains(key)) << key;
    }
    EXPECT_EQ(encoded["url"], "file:///Volumes/Disk/Movies/a%20b.mov");
}

TEST(VideoAsset, FullRoundTripKeepsEveryStoredKey) {
    const auto original = fullAsset();
    const Json encoded = original;
    // Goes through text, not just the Json object, so number formatting and string escaping are
    // part of the check.
    EXPECT_EQ(json::parse(json::dump(encoded)).get<VideoAsset>(), original);
    std::vector<std::string> keys;
    for (const auto& item : encoded.items()) keys.push_back(item.key());
    // The exact key list makes a newly added key fail here if it is written for this asset. An
    // optional field should write its key just when it is set, as the measured fields do.
    EXPECT_EQ(keys, (std::vector<std::string>{"bundleContext", "exactHash", "fastFingerprint", "fileIdentitySnapshot",
                                              "finderTags", "fingerprintVersion", "id", "isIgnored", "isProtected",
                                              "libraryStatus", "metadata", "url", "verificationFingerprint"}));
    EXPECT_EQ(encoded["libraryStatus"], "protected");
    // Tags keep their order, and a tag without a colour omits the color key instead of writing
    // null.
    EXPECT_EQ(encoded["finderTags"].dump(), R"([{"color":"red","name":"Urgent"},{"name":"Plain"}])");
    // The software name was derived from the .photoslibrary folder in the fixture's URL by
    // BundleContext::context, not set by hand.
    EXPECT_EQ(encoded["bundleContext"]["software"], "Photos");

    const Json iso = toJson(original, JsonDateForm::iso8601);
    // Whole seconds are all this form keeps, so 12.25 becomes second 12 and the quarter is lost.
    // That is why the check below compares the modification date, a whole second, and not the
    // complete asset.
    EXPECT_EQ(iso["metadata"]["creationDate"], "2001-01-01T00:00:12Z");
    EXPECT_EQ(videoAssetFromJson(iso, JsonDateForm::iso8601).metadata.contentModificationDate,
              original.metadata.contentModificationDate);
}

// Missing required keys and values of the wrong type or spelling must throw, so damaged data is
// not quietly read as defaults. Unknown keys are the exception.
TEST(VideoAsset, StrictDecoding) {
    const Json minimal = json::parse(kMinimalAsset);
    for (const char* key : {"id", "url", "metadata", "exactHash", "fastFingerprint"}) {
        Json missing = minimal;
        missing.erase(key);
        EXPECT_THROW(missing.get<VideoAsset>(), json::JsonError) << key;
    }
    struct Case {
        const char* key;
        Json value;
    };
    // Each entry is wrong in one way: letter case, an unknown status, a fractional version, a
    // number or string in place of a boolean, an object in place of an array, a URL that is not a
    // file, a broken percent escape, and a bundle context with just one of its keys.
    const Case bad[] = {
        {"libraryStatus", "MetadataOK"}, {"libraryStatus", "deleted"}, {"fingerprintVersion", 6.5},
        {"isIgnored", 1},                {"isProtected", "true"},      {"finderTags", Json::object()},
        {"url", "https://example.org/a.mov"}, {"url", "file:///a%zz.mov"},
        {"bundleContext", Json::object({{"software", "Photos"}})},
    };
    for (const auto& c : bad) {
        // Starting again from the valid asset keeps the faults apart; otherwise the first bad
        // value would make all later cases throw as well.
        Json wrong = minimal;
        wrong[c.key] = c.value;
        EXPECT_THROW(wrong.get<VideoAsset>(), json::JsonError) << c.key << " " << c.value.dump();
    }
    // Extra keys are ignored, so data carrying a field this decoder does not know can still be
    // read.
    Json unknownKey = minimal;
    unknownKey["somethingElse"] = 1;
    EXPECT_NO_THROW(unknownKey.get<VideoAsset>());
}

// Readiness depends on the size of the fingerprint, its algorithm version and its frames. The
// sizes used are 5, 24 and 48, and a larger one also satisfies the smaller demands: 24 passes as
// probe and fast, but not as verification.
TEST(VideoAsset, ReadinessTests) {
    const auto probe = test::fingerprint(5, {test::informativeFrame(0.5)});
    const auto fast = test::fingerprint(24, {test::informativeFrame(0.5)});
    const auto verification = test::fingerprint(48, {test::informativeFrame(0.5)});
    auto noVersion = fast;
    noVersion.algorithmVersion.reset();
    // Used in the verification slot beside a current fast fingerprint, to show that an outdated
    // one fails its own check without spoiling the other two.
    auto oldVersion = verification;
    oldVersion.algorithmVersion = 5;
    // The first frame is complete, the second is useful but has no bytes. One such frame is enough
    // to make the whole fingerprint unready.
    const auto missingBytes = test::fingerprint(24, {test::informativeFrame(0.1), test::informativeFrame(0.5, false)});
    const auto blank = test::fingerprint(24, {FrameHash{0.5, 1, 1, 0.0f, 0.0f, std::nullopt}});

    struct Case {
        const char* name;
        VisualFingerprint fastFingerprint;
        std::optional<VisualFingerprint> verificationFingerprint;
        bool probeReady, fastReady, verificationReady;
    };
    // In "verification as fast" the larger fingerprint sits in the fast slot and the smaller in
    // the verification slot. Verification is then not ready: the check reads its own slot and does
    // not borrow from the fast one.
    const Case cases[] = {
        {"probe only", probe, std::nullopt, true, false, false},
        {"fast passes probe", fast, std::nullopt, true, true, false},
        {"verification", fast, verification, true, true, true},
        {"verification as fast", verification, test::fingerprint(24, fast.frames), true, true, false},
        {"no version", noVersion, noVersion, false, false, false},
        {"old version", fast, oldVersion, true, true, false},
        {"useful frame without bytes", missingBytes, std::nullopt, false, false, false},
        {"only blank frames", blank, std::nullopt, false, false, false},
        {"empty", VisualFingerprint::empty(3), std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        auto a = test::asset("x", 1);
        a.fastFingerprint = c.fastFingerprint;
        a.verificationFingerprint = c.verificationFingerprint;
        EXPECT_EQ(a.hasProbeFingerprint(), c.probeReady) << c.name;
        EXPECT_EQ(a.hasFastFingerprint(), c.fastReady) << c.name;
        EXPECT_EQ(a.hasVerificationFingerprint(), c.verificationReady) << c.name;
    }
}

// Skipping follows from the status, the fingerprint version and the ignored flag together, and the
// availability answer must agree with it.
TEST(VideoAsset, SkipRulesAndProbeAvailability) {
    using Availability = VideoAsset::ProbeFingerprintAvailability;
    struct Case {
        LibraryFileStatus status;
        std::int64_t version;
        bool ignored;
        bool skips;
    };
    // A tooDark verdict skips at version 6 but not at version 5, so a verdict reached with the
    // older version is tried again. Corrupt skips even at version 1, and the ignored flag skips
    // whatever the status.
    const Case cases[] = {
        {LibraryFileStatus::tooDark, 5, false, false},   {LibraryFileStatus::tooDark, 6, false, true},
        {LibraryFileStatus::metadataOK, 6, true, true},  {LibraryFileStatus::protected_, 6, true, true},
        {LibraryFileStatus::metadataOK, 6, false, false}, {LibraryFileStatus::protected_, 6, false, false},
        {LibraryFileStatus::corrupt, 1, false, true},    {LibraryFileStatus::noVideo, 6, false, true},
        {LibraryFileStatus::ignored, 6, false, true},
    };
    for (const auto& c : cases) {
        auto a = test::asset("x", 1);
        a.libraryStatus = c.status;
        a.fingerprintVersion = c.version;
        a.isIgnored = c.ignored;
        EXPECT_EQ(a.shouldSkipVisualFingerprinting(), c.skips) << rawValue(c.status) << " " << c.version;
        // These assets have no usable probe fingerprint, so the two answers differ by reason:
        // notApplicable where none will be made, missing where one is still to be made.
        EXPECT_EQ(a.probeFingerprintAvailability(), c.skips ? Availability::notApplicable : Availability::missing);
    }
    auto ready = test::asset("x", 1);
    ready.fastFingerprint = test::fingerprint(5, {test::informativeFrame(0.5)});
    EXPECT_EQ(ready.probeFingerprintAvailability(), Availability::available);

    // The status vocabulary itself.
    for (auto status : kAllLibraryFileStatuses) {
        // The stored spelling of each status must parse back to the same status, since assets are
        // saved with that text.
        EXPECT_EQ(parse<LibraryFileStatus>(rawValue(status)), status);
        const bool skipsIndexing = status == LibraryFileStatus::corrupt || status == LibraryFileStatus::noVideo ||
                                   status == LibraryFileStatus::ignored;
        EXPECT_EQ(shouldSkipIndexing(status), skipsIndexing);
        // The free functions look at the status alone, without a version. A tooDark file is still
        // indexed; it is just its pictures that are passed over.
        EXPECT_EQ(shouldSkipVisualFingerprinting(status), skipsIndexing || status == LibraryFileStatus::tooDark);
    }
    // Parsing is case-sensitive: the stored spelling is "protected".
    EXPECT_FALSE(parse<LibraryFileStatus>("Protected"));
    // Here the ignored flag is the reason to skip. The steps below clear it and then set a bad
    // status, showing that either reason is enough by itself.
    LibraryFileState state{LibraryFileStatus::metadataOK, 6, true, false, std::nullopt};
    EXPECT_TRUE(state.shouldSkipIndexing());
    state.isIgnored = false;
    EXPECT_FALSE(state.shouldSkipIndexing());
    state.status = LibraryFileStatus::noVideo;
    EXPECT_TRUE(state.shouldSkipIndexing());
}

// A snapshot swaps the fast fingerprint for an empty one that keeps the duration, and drops the
// verification fingerprint. Comparing against a changed copy of the original proves that the other
// fields the fixture sets are untouched.
TEST(VideoAsset, ResultSnapshotDropsFramesOnly) {
    const auto original = fullAsset();
    const auto snapshot = original.resultSnapshot();
    EXPECT_EQ(snapshot.fastFingerprint, VisualFingerprint::empty(original.metadata.duration));
    EXPECT_FALSE(snapshot.verificationFingerprint);
    auto expected = original;
    expected.fastFingerprint = snapshot.fastFingerprint;
    expected.verificationFingerprint.reset();
    EXPECT_EQ(snapshot, expected);
}

// The mark of a copy the scan ran out of time on stays with its result, also one saved and read
// back, so that a result loaded again still leaves its group for review; a copy without it writes
// no key.
TEST(VideoAsset, TheMarkOfACopyOutOfTimeOutlivesTheSnapshotAndItsJson) {
    for (const bool outOfTime : {false, true}) {
        VideoAsset original = fullAsset();
        original.ranOutOfTime = outOfTime;
        const VideoAsset snapshot = original.resultSnapshot();
        EXPECT_EQ(snapshot.ranOutOfTime, outOfTime);
        const Json encoded = snapshot;
        // The key is written when the mark is true and left out when it is false, so reading must
        // take a missing key as false.
        EXPECT_EQ(encoded.contains("ranOutOfTime"), outOfTime);
        EXPECT_EQ(json::parse(json::dump(encoded)).get<VideoAsset>(), snapshot);
    }
}

// A result snapshot keeps the lengths its fingerprints measured, the verification's before the
// fast one's and its own before either, and a snapshot read back from JSON keeps them too.
TEST(VideoAsset, ASnapshotKeepsTheMeasuredLengths) {
    // Builds a fast-sized fingerprint even for the verification slot. That is enough here, because
    // the lengths are read without asking whether the fingerprint is ready.
    const auto measured = [](std::optional<double> pictures, std::optional<double> content) {
        VisualFingerprint fingerprint = test::fingerprint(24, {test::informativeFrame(0.5)});
        fingerprint.pictureLength = pictures;
        fingerprint.contentLength = content;
        return fingerprint;
    };
    struct Case {
        std::string name;
        VideoAsset asset;
        std::optional<double> pictures;
        std::optional<double> content;
    };
    VideoAsset fastOnly = fullAsset();
    fastOnly.fastFingerprint = measured(30.2, 30);
    fastOnly.verificationFingerprint.reset();
    VideoAsset both = fullAsset();
    both.fastFingerprint = measured(30.2, 30);
    both.verificationFingerprint = measured(30.16, 29.96);
    // Each length is looked up separately: the picture length 30.16 comes from the verification,
    // while the content length falls back to the fast fingerprint's 30.
    VideoAsset verificationWithoutContent = both;
    verificationWithoutContent.verificationFingerprint = measured(30.16, std::nullopt);
    VideoAsset own = both;
    own.pictureLength = 12;
    own.contentLength = 11;
    const std::vector<Case> cases = {
        {"the fast fingerprint's", fastOnly, 30.2, 30},
        {"the verification's before the fast one's", both, 30.16, 29.96},
        {"each length from the fingerprint that measured it", verificationWithoutContent, 30.16, 30},
        {"its own before its fingerprints'", own, 12, 11},
        {"none measured", fullAsset(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const VideoAsset snapshot = c.asset.resultSnapshot();
        EXPECT_EQ(snapshot.pictureLength, c.pictures) << c.name;
        EXPECT_EQ(snapshot.contentLength, c.content) << c.name;
        // The snapshot's fingerprints no longer hold these lengths, so an equal result shows they
        // were stored in the asset's own fields.
        EXPECT_EQ(Json(snapshot).get<VideoAsset>(), snapshot) << c.name;
    }
}

// The detail a picture holds and the pictures a second it shows are taken as its bars are: the
// asset's own, else the verification fingerprint's, else the fast one's; they outlive the
// fingerprints in a snapshot and in JSON.
TEST(VideoAsset, TheDetailAndThePicturesASecondOutliveTheFingerprints) {
    // The pictures a second stand at 48 times the detail, so that each case tells both apart.
    const auto rateOf = [](std::optional<double> scale) { return scale ? std::optional(*scale * 48) : std::nullopt; };
    // A null scale gives a null rate too, so the fallback is tested for both values at once.
    const auto withDetail = [&](std::optional<double> scale) {
        VisualFingerprint fingerprint = test::fingerprint(24, {test::informativeFrame(0.5)});
        fingerprint.detailScale = scale;
        fingerprint.pictureRate = rateOf(scale);
        return fingerprint;
    };
    VideoAsset fastOnly = fullAsset();
    fastOnly.fastFingerprint = withDetail(0.5);
    fastOnly.verificationFingerprint.reset();
    VideoAsset verified = fastOnly;
    verified.verificationFingerprint = withDetail(2.0 / 3.0);
    VideoAsset verificationWithout = verified;
    verificationWithout.verificationFingerprint = withDetail(std::nullopt);
    VideoAsset own = verified;
    // The asset's own values must differ from both fingerprints' values, or the case could not
    // show which source was used.
    own.detailScale = 1.0;
    own.pictureRate = 48.0;
    VideoAsset none = fastOnly;
    none.fastFingerprint = withDetail(std::nullopt);
    struct Case {
        std::string name;
        VideoAsset asset;
        std::optional<double> scale;
    };
    const std::vector<Case> cases = {
        {"the fast fingerprint's", fastOnly, 0.5},
        {"the verification's before the fast one's", verified, 2.0 / 3.0},
        {"the fast one's where the verification measured none", verificationWithout, 0.5},
        {"its own before its fingerprints'", own, 1.0},
        {"none measured", none, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.asset.measuredDetailScale(), c.scale) << c.name;
        // Scales of 0.5, two thirds and 1.0 give rates of 24, 32 and 48. Exact comparison works
        // because both sides come from the same multiplication.
        EXPECT_EQ(c.asset.measuredPictureRate(), rateOf(c.scale)) << c.name;
        const VideoAsset snapshot = c.asset.resultSnapshot();
        EXPECT_EQ(snapshot.detailScale, c.scale) << c.name;
        EXPECT_EQ(snapshot.pictureRate, rateOf(c.scale)) << c.name;
        EXPECT_EQ(Json(snapshot).get<VideoAsset>(), snapshot) << c.name;
    }
}

// The picture inside black bars is taken as the lengths are: the asset's own, else the
// verification fingerprint's, else the fast one's; it outlives the fingerprints in a snapshot and in
// JSON, and counts the asset's pixels. Bounds outside the frame are refused.
TEST(VideoAsset, ThePictureInsideBarsIsMeasuredOnceAndCountsThePixels) {
    const auto withPicture = [](std::optional<PictureBounds> picture) {
        VisualFingerprint fingerprint = test::fingerprint(24, {test::informativeFrame(0.5)});
        fingerprint.picture = picture;
        return fingerprint;
    };
    // Bounds are fractions of the frame in the order left, top, right, bottom. From 0.125 to 0.875
    // is three quarters of the width, so 640 by 360 counts 480 by 360 pixels.
    const PictureBounds pillarboxed{0.125, 0, 0.875, 1};
    // Three quarters of the height remain here: 640 by 270 pixels.
    const PictureBounds letterboxed{0, 0.125, 1, 0.875};
    VideoAsset fastOnly = fullAsset();
    fastOnly.metadata.width = 640;
    fastOnly.metadata.height = 360;
    fastOnly.fastFingerprint = withPicture(pillarboxed);
    fastOnly.verificationFingerprint.reset();
    VideoAsset verified = fastOnly;
    verified.verificationFingerprint = withPicture(letterboxed);
    VideoAsset verificationWithout = verified;
    verificationWithout.verificationFingerprint = withPicture(std::nullopt);
    VideoAsset own = verified;
    // The full frame is a measured answer, "no bars", and differs from no measurement at all. It
    // must win over the letterboxed verification, although it gives the same pixel count as the
    // unmeasured case.
    own.picture = PictureBounds{0, 0, 1, 1};
    VideoAsset none = fastOnly;
    none.fastFingerprint = withPicture(std::nullopt);
    struct Case {
        std::string name;
        VideoAsset asset;
        std::optional<PictureBounds> picture;
        std::int64_t pixels;
    };
    const std::vector<Case> cases = {
        {"the fast fingerprint's", fastOnly, pillarboxed, 480 * 360},
        {"the verification's before the fast one's", verified, letterboxed, 640 * 270},
        {"the fast one's where the verification measured none", verificationWithout, pillarboxed, 480 * 360},
        {"its own before its fingerprints'", own, PictureBounds{}, 640 * 360},
        {"none measured: the whole frame", none, std::nullopt, 640 * 360},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.asset.measuredPicture(), c.picture) << c.name;
        EXPECT_EQ(c.asset.picturePixels(), c.pixels) << c.name;
        const VideoAsset snapshot = c.asset.resultSnapshot();
        EXPECT_EQ(snapshot.picture, c.picture) << c.name;
        EXPECT_EQ(snapshot.picturePixels(), c.pixels) << c.name;
        EXPECT_EQ(Json(snapshot).get<VideoAsset>(), snapshot) << c.name;
    }
    // The refused bounds are an empty width where left equals right, a top below 0, a right edge
    // beyond 1, and an object lacking three of its sides.
    for (const Json& bad : {Json{{"left", 0.5}, {"top", 0}, {"right", 0.5}, {"bottom", 1}},
                            Json{{"left", 0}, {"top", -0.1}, {"right", 1}, {"bottom", 1}},
                            Json{{"left", 0}, {"top", 0}, {"right", 1.5}, {"bottom", 1}}, Json{{"left", 0}}}) {
        Json encoded = own;
        encoded["picture"] = bad;
        EXPECT_THROW(encoded.get<VideoAsset>(), json::JsonError) << bad.dump();
    }
}

// How the content settles at its start and at its end is read with the content length it was measured with: from
// the fingerprint whose length that is, never one fingerprint's length with another's settling. It
// outlives the fingerprints in a result snapshot and its JSON; settling of another number of levels
// or picture size does not decode, but for a snapshot's saved before the looser levels were looked
// for, whose looser levels read as the coding level.
TEST(VideoAsset, TheEdgeSettlingsGoWithTheContentLength) {
    // Six levels step back from the end: for 20 they are 20, 19, 19, 18, 17 and 16. Building them
    // from the end makes settlings with different lengths unequal.
    const auto settling = [](double end) { return EdgeSettling{end, true, {end, end - 1, end - 1, end - 2, end - 3, end - 4}, {}}; };
    // The start's settling measured beside an end's.
    const auto atStart = [](std::optional<EdgeSettling> end) {
        // Moves the edge to 18 before the last level, so an end of 20 gives a start edge of 16 -
        // 18 = -2. Start and end then differ, and a mix-up of the two fields fails. The argument
        // is a copy, so the caller's settling is unchanged.
        if (end) end->contentEdge = end->settled.back() - 18;
        return end;
    };
    const auto withContent = [&](std::optional<double> length, std::optional<EdgeSettling> end) {
        VisualFingerprint fingerprint = test::fingerprint(24, {test::informativeFrame(0.5)});
        fingerprint.contentLength = length;
        fingerprint.startSettling = atStart(end);
        fingerprint.endSettling = end;
        return fingerprint;
    };
    VideoAsset fastOnly = fullAsset();
    fastOnly.fastFingerprint = withContent(20, settling(20));
    fastOnly.verificationFingerprint.reset();
    VideoAsset verified = fastOnly;
    verified.verificationFingerprint = withContent(19.9, settling(19.9));
    // The verification supplies the length 19.9 but no settling. The fast fingerprint's settling
    // belongs to the length 20, so the answer must be null; unlike the detail scale, this value
    // does not fall back on its own.
    VideoAsset verifiedWithout = verified;
    verifiedWithout.verificationFingerprint = withContent(19.9, std::nullopt);
    VideoAsset own = verified;
    // Length and both settlings are set together, because the lookup treats them as one
    // measurement.
    own.contentLength = 19.8;
    own.startSettling = atStart(settling(19.8));
    own.endSettling = settling(19.8);
    struct Case {
        std::string name;
        VideoAsset asset;
        std::optional<EdgeSettling> settling;
    };
    const std::vector<Case> cases = {
        {"the fast fingerprint's", fastOnly, settling(20)},
        {"the verification's before the fast one's", verified, settling(19.9)},
        {"none where the verification's length came without", verifiedWithout, std::nullopt},
        {"its own before its fingerprints'", own, settling(19.8)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.asset.measuredEndSettling(), c.settling) << c.name;
        EXPECT_EQ(c.asset.measuredStartSettling(), atStart(c.settling)) << c.name;
        const VideoAsset snapshot = c.asset.resultSnapshot();
        EXPECT_EQ(snapshot.endSettling, c.settling) << c.name;
        EXPECT_EQ(snapshot.startSettling, atStart(c.settling)) << c.name;
        EXPECT_EQ(Json(snapshot).get<VideoAsset>(), snapshot) << c.name;
    }
    // Five levels are left, which is neither the full six nor the four of an earlier snapshot, so
    // decoding must throw.
    Json fewerLevels = own;
    fewerLevels["endSettling"]["settled"].erase(0);
    Json smallerPicture = own;
    smallerPicture["startSettling"]["picture"] = json::data(std::vector<std::uint8_t>(16, 0));
    for (const Json& bad : {fewerLevels, smallerPicture}) EXPECT_THROW(bad.get<VideoAsset>(), json::JsonError);
    // Index 5 is erased before index 4, since erasing 4 first would shift the last level down and
    // leave nothing at 5. Four levels remain, the count that the decoder still accepts.
    Json earlierLevels = own;
    earlierLevels["endSettling"]["settled"].erase(5);
    earlierLevels["endSettling"]["settled"].erase(4);
    EdgeSettling atCodingLevel = *own.endSettling;
    // The two looser levels take the value of the fourth. For an end of 19.8 the levels read 19.8,
    // 18.8, 18.8 and then 17.8 three times.
    atCodingLevel.settled[4] = atCodingLevel.settled[5] = atCodingLevel.settled[3];
    EXPECT_EQ(earlierLevels.get<VideoAsset>().endSettling, atCodingLevel);

    // A snapshot saved while only the end was settled named its fields after the end.
    Json endOnly = own;
    endOnly.erase("startSettling");
    // A reference into endOnly, so the edits below change the document that is decoded later.
    Json& end = endOnly["endSettling"];
    // Values are copied to the earlier names first and the present names are erased afterwards,
    // leaving the same data under the old keys alone.
    end["contentEnd"] = end["contentEdge"];
    end["settledFrom"] = end["settled"];
    end["lastPicture"] = end["picture"];
    for (const char* key : {"contentEdge", "settled", "picture"}) end.erase(key);
    // The earlier form has no start settling, so it must read as unset, while the renamed end
    // fields restore the full settling.
    VideoAsset expected = own;
    expected.startSettling.reset();
    EXPECT_EQ(endOnly.get<VideoAsset>(), expected);
}

TEST(VideoAsset, PathsAndHashing) {
    EXPECT_EQ(test::asset("x", 1, "/Volumes/Disk/Movies/a.mov").folderPath(), "/Volumes/Disk/Movies");
    // A file directly below the root has the folder "/", not an empty string.
    EXPECT_EQ(test::asset("x", 1, "/a.mov").folderPath(), "/");
    EXPECT_EQ(test::asset("x", 1, "/Volumes/Disk/Movies/a.mov").displayName(), "a.mov");
    // All trailing slashes go, but the root keeps one, even when written as "//". An empty path
    // stays empty and does not turn into the root.
    EXPECT_EQ(withoutTrailingPathSlash("/a/b///"), "/a/b");
    EXPECT_EQ(withoutTrailingPathSlash("/"), "/");
    EXPECT_EQ(withoutTrailingPathSlash("//"), "/");
    EXPECT_EQ(withoutTrailingPathSlash(""), "");

    const auto a = fullAsset();
    auto b = a;
    // Equal assets must hash alike. Nothing is claimed about the hashes of unequal ones below,
    // because collisions are allowed.
    EXPECT_EQ(std::hash<VideoAsset>{}(a), std::hash<VideoAsset>{}(b));
    b.isProtected = false;
    EXPECT_NE(a, b);
    b = a;
    // Times are compared exactly, without tolerance. Near 1.7 billion a double can step by about
    // 0.00000024, so adding a microsecond does change the stored value.
    b.fileIdentitySnapshot->modifiedAt += 1e-6;
    EXPECT_NE(a, b);
}
