/*
 * Checks how a file's identity is captured, compared and stored as JSON, using real files in a
 * temporary folder. Most tests write patterned bytes, pin the modification time and capture
 * through a file URL, so that one property varies at a time. The comparison rests on size, time
 * within a tolerance, a signature over sampled windows, and volume and file identifiers that count
 * only in some combinations. The incoming-file identity is captured from the same paths, to show
 * that it reads the same identifiers but compares time exactly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/model/library/FileIdentitySnapshot.hpp"
#include "core/incoming/IncomingFileIdentity.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/handles/FileError.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

// Deterministic bytes from a linear congruential generator, taking the top byte of each state;
// seed 1 starts with byte 60. A longer result begins with the shorter one of the same seed, so
// patternBytes(40'001) is patternBytes(40'000) plus one byte.
std::string patternBytes(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Returns void because ASSERT_EQ needs that; a failed assertion leaves this helper, not the
// calling test.
void setModificationTime(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
    // UTIME_OMIT keeps the access time as it is, so only the modification time moves.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The time is set just before the capture because writing the file would otherwise leave the
// current time on it.
FileIdentitySnapshot captureAt(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
    setModificationTime(path, seconds, nanoseconds);
    return FileIdentitySnapshot::capture(FileURL::fromPath(path));
}

} // namespace

TEST(FileIdentitySnapshot, SignatureOverSampledWindows) {
    struct Case {
        std::size_t size;
        // Windows of 16,384 bytes start at 0, at half the last offset, and at the last offset,
        // with repeats dropped. For 1,000,000 bytes the last is 1,000,000 − 16,384 = 983,616 and
        // the middle 491,808. For 16,385 the last is 1 and the middle 1 / 2 = 0, which merges with
        // the first.
        std::vector<std::size_t> offsets; // worked out by hand from the window rule
    };
    const Case cases[] = {
        {0, {0}},
        {16384, {0}},
        {16385, {0, 1}},
        {1'000'000, {0, 491'808, 983'616}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::string content = patternBytes(c.size);
        const auto path = dir.write("f" + std::to_string(c.size), content);

        // Rebuilds the hashed bytes independently of the class: prefix and file size, then offset,
        // length and raw bytes for each window. An empty file still contributes one window,
        // "0:0:", with no bytes after it.
        std::string input = "tessalin-file-identity-v1:" + std::to_string(c.size) + ":";
        for (const std::size_t offset : c.offsets) {
            const std::string sample = content.substr(offset, 16384);
            input += std::to_string(offset) + ":" + std::to_string(sample.size()) + ":" + sample;
        }
        const auto digest = Sha256::digest(input);
        const std::string expected = base64::encode(std::span<const std::uint8_t>(digest.data(), digest.size()));

        const auto snapshot = FileIdentitySnapshot::capture(FileURL::fromPath(path));
        EXPECT_EQ(snapshot.sampleSignature, expected) << c.size;
        // A SHA-256 digest has 32 bytes, which padded Base64 writes as 44 characters.
        EXPECT_EQ(snapshot.sampleSignature.size(), 44u);
        EXPECT_EQ(snapshot.fileSize, static_cast<std::int64_t>(c.size));
    }
}

TEST(FileIdentitySnapshot, SignatureSeesOnlyTheWindows) {
    test::TempDir dir;
    const std::string base = patternBytes(1'000'000);
    auto changedAt = [&](std::size_t index) {
        std::string copy = base;
        // Flipping all eight bits guarantees a different byte, whatever the pattern holds there.
        copy[index] = static_cast<char>(copy[index] ^ 0xFF);
        return copy;
    };
    // Each variant gets its own file name; the name is no part of the signature, so only content
    // can change the result.
    auto signature = [&](const std::string& name, const std::string& content) {
        return FileIdentitySnapshot::capture(FileURL::fromPath(dir.write(name, content))).sampleSignature;
    };
    const auto original = signature("original", base);
    EXPECT_NE(signature("middle", changedAt(500'000)), original);   // inside 491808..508191
    EXPECT_NE(signature("last", changedAt(999'999)), original);
    EXPECT_EQ(signature("outside", changedAt(100'000)), original);  // between the windows
    // One byte before the middle window, which pins its lower bound exactly.
    EXPECT_EQ(signature("justBefore", changedAt(491'807)), original);
}

TEST(FileIdentitySnapshot, MatchesAfterTimeChanges) {
    test::TempDir dir;
    const auto path = dir.write("a.mov", patternBytes(40'000));
    struct Case {
        std::int64_t seconds;
        long baseNanoseconds;
        long laterNanoseconds;
        bool matches;
    };
    // Times match when they differ by strictly less than 0.001 s. The boundary rows use second 0
    // because near 1,700,000,000 neighbouring doubles lie about 0.00000024 s apart, too coarse to
    // express exactly one millisecond.
    const Case cases[] = {
        {1'700'000'000, 0, 0, true},
        {1'700'000'000, 0, 500'000, true},        // 0.0005 s
        {1'700'000'000, 250'000'000, 252'000'000, false},
        {0, 0, 1'000'000, false},                 // exactly 0.001 s apart
        {0, 0, 999'000, true},
    };
    for (const auto& c : cases) {
        // Both captures read the same unchanged file, so the time alone decides the match.
        const auto scanned = captureAt(path, c.seconds, c.baseNanoseconds);
        const auto now = captureAt(path, c.seconds, c.laterNanoseconds);
        EXPECT_EQ(scanned.matches(now), c.matches) << c.seconds << " " << c.laterNanoseconds;
        EXPECT_DOUBLE_EQ(now.modifiedAt, static_cast<double>(c.seconds) + c.laterNanoseconds / 1e9);
    }

    // Same time, other content of the same size.
    const auto before = captureAt(path, 1'700'000'000, 0);
    dir.write("a.mov", patternBytes(40'000, 2));
    // Restoring the same time leaves the signature to tell the contents apart. At 40,000 bytes the
    // windows start at 0, 11,808 and 23,616 and overlap, so together they cover the whole file.
    const auto after = captureAt(path, 1'700'000'000, 0);
    EXPECT_FALSE(before.matches(after));
    // Other size.
    dir.write("a.mov", patternBytes(40'001));
    EXPECT_FALSE(before.matches(captureAt(path, 1'700'000'000, 0)));
}

TEST(FileIdentitySnapshot, IdentifierDecisionTable) {
    using Id = std::optional<std::string>;
    // File identifiers are compared only when the volume identifiers are equal, two missing ones
    // included, and the scan recorded a file identifier. Then the current one must be equal, and a
    // missing one counts as different. In the other rows size, time and signature decide alone.
    struct Case {
        Id scanVolume, nowVolume, scanFile, nowFile;
        bool matches;
    };
    const Id none;
    const Case cases[] = {
        {"uuid:A", none, "number:1", "number:2", true},
        {none, "uuid:A", "number:1", "number:2", true},
        {"uuid:A", "uuid:B", "number:1", "number:2", true},
        {"uuid:A", "uuid:A", none, "number:2", true},
        {none, none, none, none, true},
        {"uuid:A", "uuid:A", "number:1", none, false},
        {none, none, "number:1", none, false},
        {"uuid:A", "uuid:A", "number:1", "number:1", true},
        {"uuid:A", "uuid:A", "number:1", "number:2", false},
        {none, none, "number:1", "number:2", false},
    };
    for (const auto& c : cases) {
        // Size, time and signature are the same on both sides, so the identifiers alone decide the
        // first expectation.
        const FileIdentitySnapshot scan{c.scanVolume, c.scanFile, 10, 5.0, "sig"};
        const FileIdentitySnapshot now{c.nowVolume, c.nowFile, 10, 5.0, "sig"};
        EXPECT_EQ(scan.matches(now), c.matches)
            << c.scanVolume.value_or("-") << " " << c.nowVolume.value_or("-") << " " << c.scanFile.value_or("-") << " "
            << c.nowFile.value_or("-");
        auto changed = now;
        changed.sampleSignature = "other";
        EXPECT_FALSE(scan.matches(changed)); // the identifiers never rescue a content change
    }
}

TEST(FileIdentitySnapshot, CaptureFailures) {
    test::TempDir dir;
    const auto file = dir.write("a.mov", "abc");
    // The link points to a readable regular file, so the expected error can come only from the
    // link itself.
    std::filesystem::create_symlink(file, dir / "link.mov");
    struct Case {
        std::filesystem::path path;
        FileError::Code code;
    };
    const Case cases[] = {
        {dir.path(), FileError::Code::fileReadUnknown},     // a folder
        {dir / "link.mov", FileError::Code::fileReadUnknown}, // the final link is not followed
        {dir / "missing.mov", FileError::Code::fileReadNoSuchFile},
    };
    for (const auto& c : cases) {
        // Full capture, attributes alone and the incoming identity must all report the same error
        // code for the same path.
        for (int kind = 0; kind < 3; ++kind) {
            try {
                if (kind == 0) FileIdentitySnapshot::capture(FileURL::fromPath(c.path));
                else if (kind == 1) FileIdentitySnapshot::captureAttributes(FileURL::fromPath(c.path));
                else IncomingFileIdentity::capture(FileURL::fromPath(c.path));
                // Without this, a capture that returned normally would let the row pass unnoticed.
                ADD_FAILURE() << "no error for " << c.path;
            } catch (const FileError& e) {
                EXPECT_EQ(e.code(), c.code) << c.path;
            }
        }
    }
}

TEST(FileIdentitySnapshot, CapturedIdentifiers) {
    test::TempDir dir;
    const auto path = dir.write("a.mov", "abc");
    setModificationTime(path, 1'700'000'000, 0);
    const auto snapshot = FileIdentitySnapshot::capture(FileURL::fromPath(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The file identifier is the inode number in decimal behind a "number:" tag.
    EXPECT_EQ(snapshot.fileResourceIdentifier, "number:" + numbers::decimal(static_cast<std::uint64_t>(st.st_ino)));
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(snapshot.volumeIdentifier);
    // The tag depends on what the file system offers, so any of the three forms is accepted.
    EXPECT_TRUE(snapshot.volumeIdentifier->starts_with("uuid:") || snapshot.volumeIdentifier->starts_with("string:") ||
                snapshot.volumeIdentifier->starts_with("number:"))
        << *snapshot.volumeIdentifier;
    EXPECT_EQ(snapshot.modifiedAt, 1'700'000'000.0);
    EXPECT_TRUE(snapshot.matches(FileIdentitySnapshot::capture(FileURL::fromPath(path))));

    const auto identity = IncomingFileIdentity::capture(FileURL::fromPath(path));
    EXPECT_EQ(identity.volumeIdentifier, snapshot.volumeIdentifier);
    EXPECT_EQ(identity.fileResourceIdentifier, snapshot.fileResourceIdentifier);
    EXPECT_EQ(identity.fileSize, 3);
    EXPECT_EQ(identity.modifiedAt, Date::fromSecondsSince1970(1'700'000'000.0));
    EXPECT_EQ(identity, IncomingFileIdentity::capture(FileURL::fromPath(path)));
    // Moves the time by 1000 ns, one microsecond: far within the tolerance of matches, yet enough
    // to make two incoming identities unequal.
    setModificationTime(path, 1'700'000'000, 1000);
    EXPECT_NE(identity, IncomingFileIdentity::capture(FileURL::fromPath(path))); // exact, no tolerance

    // In two steps: the attributes alone, then the signature of the content the file has then.
    const auto attributes = FileIdentitySnapshot::captureAttributes(FileURL::fromPath(path));
    EXPECT_TRUE(attributes.sampleSignature.empty());
    // Taking the attributes first and the signature later must equal a single capture while the
    // file stays unchanged.
    EXPECT_EQ(attributes.withSignature(FileURL::fromPath(path)),
              FileIdentitySnapshot::capture(FileURL::fromPath(path)));
    {
        // The inner scope closes the stream, so the new bytes are flushed before the signature is
        // read. Truncating in place keeps the inode, and "xyz" is as long as "abc", so only the
        // content differs.
        std::ofstream rewrite(path, std::ios::binary | std::ios::trunc);
        rewrite << "xyz";
    }
    // The signature comes from the file as it is now, while identifiers and size stay those of the
    // earlier attributes.
    const auto rewritten = attributes.withSignature(FileURL::fromPath(path));
    EXPECT_NE(rewritten.sampleSignature, snapshot.sampleSignature);
    EXPECT_EQ(rewritten.fileResourceIdentifier, snapshot.fileResourceIdentifier);
    EXPECT_EQ(rewritten.fileSize, 3);
}

TEST(FileIdentitySnapshot, JsonForm) {
    const FileIdentitySnapshot full{"uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "number:42", 7, 1700000000.5, "c2ln"};
    const Json encoded = full;
    // Compared as text, which fixes key names, their alphabetical order and the number format;
    // 1700000000.5 is exact in binary, so no rounding digits appear.
    EXPECT_EQ(json::dump(encoded),
              R"({"fileResourceIdentifier":"number:42","fileSize":7,"modifiedAt":1700000000.5,)"
              R"("sampleSignature":"c2ln","volumeIdentifier":"uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    EXPECT_EQ(encoded.get<FileIdentitySnapshot>(), full);

    // Both identifiers may be absent, and a whole number is accepted as the modification time.
    const auto bare = json::parse(R"({"fileSize": 7, "modifiedAt": 1700000000, "sampleSignature": "c2ln"})")
                          .get<FileIdentitySnapshot>();
    EXPECT_FALSE(bare.volumeIdentifier);
    EXPECT_FALSE(bare.fileResourceIdentifier);
    // An absent identifier is left out when written, not stored as null.
    EXPECT_FALSE(Json(bare).contains("volumeIdentifier"));
    for (const char* key : {"fileSize", "modifiedAt", "sampleSignature"}) {
        // A fresh copy for each key, so exactly one required field is missing at a time.
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(missing.get<FileIdentitySnapshot>(), json::JsonError) << key;
    }
    Json mistyped = encoded;
    // An optional field may be absent, but one present with the wrong type is an error and is not
    // read as absent.
    mistyped["volumeIdentifier"] = 5;
    EXPECT_THROW(mistyped.get<FileIdentitySnapshot>(), json::JsonError);
}
