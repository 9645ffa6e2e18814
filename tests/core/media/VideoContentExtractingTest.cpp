/*
 * Checks the file hashing that back ends inherit from their shared base: the full SHA-256 of a
 * file and a quick signature read from a few slices of it. A back end that decodes nothing is
 * enough to reach both. Expected values are worked out separately, from the bytes in memory, from
 * the sha256sum tool where it is installed, or from a stream rebuilt by the test. The failure
 * tests cover files that are missing or changing and work that is cancelled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <stop_token>
#include <thread>

#include "core/model/video/VideoMetadata.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "core/media/VideoContentExtracting.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/image/Bitmap.hpp"
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// The shared operations need no media: a back end that decodes nothing.
class NoMedia : public VideoContentExtracting {
public:
    std::string decoderName() const override { return "none"; }
    VideoMetadata metadata(const FileURL&) override { return {}; }
    VisualFingerprint fingerprint(const FileURL&, VisualFingerprintMode, const std::optional<VisualFingerprint>&) override {
        return VisualFingerprint::empty(0);
    }
    Bitmap thumbnail(const FileURL&, double, Size) override { return {}; }
};

// Deterministic content whose every slice differs from the others.
std::string patternBytes(std::size_t size, unsigned seed = 1) {
    // The generator relies on unsigned 32-bit wrap-around, so the same size and seed give the same
    // bytes on each call; the tests use this to build the expected content again. The top byte is
    // used because the low bits of such a generator repeat after short periods.
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

// The tool prints the digest first and the file name after it; 64 characters are the 32 bytes of a
// SHA-256 in hex.
std::string sha256sumOf(const std::filesystem::path& path) {
    return test::runProgram("/usr/bin/sha256sum", {path.string()}).standardOutput.substr(0, 64);
}

TEST(ExactHashTest, EqualsSha256sumAcrossReadBoundaries) {
    test::TempDir dir;
    NoMedia backEnd;
    const std::size_t mebibyte = 1 << 20;
    // The sizes lie just below, at and just above one mebibyte, and at three with a remainder,
    // where a loop reading in blocks could drop or repeat bytes. Zero covers a file with nothing
    // to read.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, mebibyte - 1, mebibyte, mebibyte + 1, 3 * mebibyte + 17}) {
        SCOPED_TRACE(size);
        const auto path = dir.write("file-" + std::to_string(size), patternBytes(size));
        const std::string hash = backEnd.exactHash(FileURL::fromPath(path));
        EXPECT_EQ(hash, Sha256::hexDigest(patternBytes(size)));
        if (std::filesystem::exists("/usr/bin/sha256sum")) {
            EXPECT_EQ(hash, sha256sumOf(path));
        }
    }
    EXPECT_EQ(backEnd.exactHash(FileURL::fromPath(dir.write("empty", ""))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ExactHashTest, FailsForMissingChangedAndCancelled) {
    test::TempDir dir;
    NoMedia backEnd;
    EXPECT_THROW(backEnd.exactHash(FileURL::fromPath(dir / "missing")), FileError);

    // A file that grows while it is hashed gives no hash.
    const auto path = dir.write("growing", patternBytes(64 << 20));
    std::atomic<bool> done = false;
    std::atomic<int> appends = 0;
    // Adds a byte about every millisecond until told to stop. The main thread waits for the first
    // append, so the file is known to be changing before hashing starts, and 64 MiB keeps the hash
    // busy long enough to meet another one.
    std::thread writer([&] {
        while (!done) {
            std::ofstream(path, std::ios::app | std::ios::binary).put('x');
            ++appends;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (appends == 0) std::this_thread::yield();
    try {
        backEnd.exactHash(FileURL::fromPath(path));
        ADD_FAILURE() << "a changing file was hashed";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileReadUnknown);
    }
    // The writer must be stopped and joined before the test ends: it uses local variables by
    // reference, and destroying a thread that is still joinable ends the program.
    done = true;
    writer.join();

    // `exactHash` takes no token; it finds the stop request through the scope set on this thread.
    // The file exists and is readable, so the error can only come from the cancellation. The scope
    // comes last because it holds until the end of the test.
    std::stop_source stop;
    stop.request_stop();
    cancellation::Scope scope(stop.get_token());
    EXPECT_THROW(backEnd.exactHash(FileURL::fromPath(dir.write("small", "abc"))), CancellationError);
}

// The stream the signature hashes, built from the slices it is documented to read.
std::string signatureOf(const std::string& content, std::int64_t size, const std::vector<std::int64_t>& offsets,
                        std::int64_t chunk) {
    // For a 5-byte file the stream is "quick-exact-v1:5:0:5:" followed by the five bytes: the
    // size, then for each slice its offset, its real length and its content.
    std::string stream = "quick-exact-v1:" + numbers::decimal(size) + ":";
    for (const std::int64_t offset : offsets) {
        // An offset beyond the content gives an empty slice, as `substr` throws when it starts
        // past the end. A slice that runs over the end is cut short, and the length written is the
        // shortened one.
        const std::string slice = offset < static_cast<std::int64_t>(content.size())
                                      ? content.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(chunk))
                                      : std::string();
        stream += numbers::decimal(offset) + ":" + numbers::decimal(static_cast<std::int64_t>(slice.size())) + ":" + slice;
    }
    return Sha256::hexDigest(stream);
}

TEST(QuickExactSignatureTest, ReadsAtMostThreeSlicesOf256KiB) {
    test::TempDir dir;
    NoMedia backEnd;
    const std::int64_t k = 262144;
    struct Case {
        std::int64_t size;
        std::vector<std::int64_t> offsets;
        std::int64_t chunk;
    };
    // The slices start at 0, at half of size - k, and at size - k, with repeated offsets dropped.
    // For k + 1 the middle is 1 / 2 = 0, the same as the first, so two remain; for 2k they are 0,
    // k / 2 and k. Up to k the whole file is one slice.
    const std::vector<Case> cases{
        {5, {0}, 5},
        {k, {0}, k},
        {k + 1, {0, 1}, k},
        {2 * k, {0, k / 2, k}, k},
        {10 * k + 3, {0, (9 * k + 3) / 2, 9 * k + 3}, k},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string content = patternBytes(static_cast<std::size_t>(c.size), 7);
        const auto url = FileURL::fromPath(dir.write("f", content));
        const std::string signature = backEnd.quickExactSignature(url, std::nullopt);
        EXPECT_EQ(signature, signatureOf(content, c.size, c.offsets, c.chunk));
        // The given size does not override the file's own.
        EXPECT_EQ(backEnd.quickExactSignature(url, c.size + 100), signature);
    }

    // Bytes outside the three slices do not enter the signature; the path does not either.
    std::string content = patternBytes(static_cast<std::size_t>(10 * k), 3);
    const std::string before = backEnd.quickExactSignature(FileURL::fromPath(dir.write("a", content)), std::nullopt);
    // With 10k bytes the slices cover 0 to k, 4.5k to 5.5k and 9k to 10k, ends excluded. Byte 2k
    // lies in a gap, so flipping it changes nothing.
    content[static_cast<std::size_t>(2 * k)] ^= 1;
    EXPECT_EQ(backEnd.quickExactSignature(FileURL::fromPath(dir.write("b", content)), std::nullopt), before);
    // Byte k - 1 is the last one of the first slice, so this flip must show.
    content[static_cast<std::size_t>(k - 1)] ^= 1;
    EXPECT_NE(backEnd.quickExactSignature(FileURL::fromPath(dir.write("c", content)), std::nullopt), before);
}

TEST(QuickExactSignatureTest, EmptyFilesAndMissingFiles) {
    test::TempDir dir;
    NoMedia backEnd;
    const auto empty = FileURL::fromPath(dir.write("empty", ""));
    EXPECT_EQ(backEnd.quickExactSignature(empty, std::nullopt), "quick-exact-v1:empty");
    EXPECT_EQ(backEnd.quickExactSignature(empty, 0), "quick-exact-v1:empty");
    // A stale size of 10 is used for an empty file: one sample at 0 that reads nothing.
    EXPECT_EQ(backEnd.quickExactSignature(empty, 10), Sha256::hexDigest("quick-exact-v1:10:0:0:"));
    // A size given by the caller does not stand in for the file: it must still be opened, and a
    // missing one is an error.
    EXPECT_THROW(backEnd.quickExactSignature(FileURL::fromPath(dir / "missing"), 10), FileError);
}

} // namespace
} // namespace veradon
