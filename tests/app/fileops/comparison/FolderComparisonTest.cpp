/*
 * Compares pairs of real folders in a temporary directory and checks the outcome of
 * FolderComparisonService: a status for every file, the totals, the recommended merge target, and
 * the error raised for pairs that cannot be compared. The service() helper builds a fresh service
 * for each call. The last test covers contentSignature by itself, rebuilding the expected hash by
 * hand from the size and the bytes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/fileops/comparison/ContentSignature.hpp"
#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "app/fileops/comparison/FolderComparisonService.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Sha256.hpp"
#include "app/fileops/FolderFixtures.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Kind = FolderComparisonError::Kind;

FileURL folderURL(const std::filesystem::path& path) { return FileURL::fromPath(path, true); }

// Sets the journal directory to a place inside the test's own folder and leaves the other
// collaborators at their defaults.
FolderComparisonService service(const test::TempDir& dir) {
    FolderComparisonService::Collaborators collaborators;
    collaborators.journalDirectory = dir / "journals";
    return FolderComparisonService(std::move(collaborators));
}

TEST(FolderComparison, ClassifiesEveryFileInBrowserOrder) {
    test::TempDir dir;
    // Same content, different dates: equal. Same size, other bytes: changed.
    dir.write("in/Clip 10.mov", "same");
    dir.write("ex/Clip 10.mov", "same");
    ::utimensat(AT_FDCWD, (dir / "ex/Clip 10.mov").c_str(), std::array<timespec, 2>{{{1, 0}, {1, 0}}}.data(), 0);
    // Equal sizes force the comparison to look at the bytes; the size alone would call these two
    // equal.
    dir.write("in/Clip 2.mov", "abcd");
    dir.write("ex/Clip 2.mov", "abce");
    dir.write("in/sub/only-in.mov", "12345");
    dir.write("in/.hidden", "h");
    dir.write("ex/.hidden", "h");
    dir.write("ex/Clip.mov", "x");
    dir.write("in/clip.mov", "x"); // letter case makes two items
    std::filesystem::create_directories(dir / "ex/empty");
    // The file's content and the link's target are the same six characters, so neither size nor
    // text sets them apart. The item is changed because one side is a link.
    dir.write("in/link-or-file", "target");
    std::filesystem::create_directories(dir / "ex");
    std::filesystem::create_symlink("target", dir / "ex/link-or-file");

    const auto result = service(dir).compare(folderURL(dir / "in"), folderURL(dir / "ex"));

    std::vector<std::pair<std::string, FolderDifferenceStatus>> items;
    for (const auto& item : result.items) items.emplace_back(item.relativePath, item.status);
    using S = FolderDifferenceStatus;
    const std::vector<std::pair<std::string, FolderDifferenceStatus>> expected = {
        {".hidden", S::equal},
        {"Clip 2.mov", S::changed},
        {"Clip 10.mov", S::equal},
        {"Clip.mov", S::onlyExisting},
        {"clip.mov", S::onlyIncoming},
        {"link-or-file", S::changed},
        {"sub/only-in.mov", S::onlyIncoming},
    };
    // "clip.mov" and "Clip.mov" compare equal in the browser's order; their relative order is open.
    auto sortedClips = [](auto v) {
        // Positions 3 and 4 hold the two clips. Sorting just those two in both lists removes the
        // open order while the rest is still compared in sequence.
        std::sort(v.begin() + 3, v.begin() + 5);
        return v;
    };
    EXPECT_EQ(sortedClips(items), sortedClips(expected));

    const auto& s = result.summary;
    // Equal are .hidden and Clip 10.mov; changed are Clip 2.mov and link-or-file. Each of these
    // four counts on both sides, giving 2 + 2 + 2 = 6 incoming and 2 + 2 + 1 = 5 existing files.
    // The empty folder adds nothing.
    EXPECT_EQ(s.equalCount, 2);
    EXPECT_EQ(s.changedCount, 2);
    EXPECT_EQ(s.onlyIncomingCount, 2);
    EXPECT_EQ(s.onlyExistingCount, 1);
    EXPECT_EQ(s.differenceCount(), 5);
    EXPECT_EQ(s.incomingFileCount, 6);
    EXPECT_EQ(s.existingFileCount, 5);
    EXPECT_EQ(s.incomingBytes, 4 + 4 + 5 + 1 + 1 + 6);
    EXPECT_EQ(s.existingBytes, 4 + 4 + 1 + 1 + 6 /* the link's own size */);
    EXPECT_EQ(result.recommendedMergeTarget(), FolderComparisonSide::incoming);
    EXPECT_EQ(result.id(), (dir / "in").string() + "|" + (dir / "ex").string());

    // Index 1 is Clip 2.mov. It sorts ahead of the pair whose order is open, so the index is
    // stable.
    const auto& changedItem = result.items[1];
    EXPECT_EQ(changedItem.incomingURL->path(), (dir / "in/Clip 2.mov").string());
    EXPECT_EQ(changedItem.existingSize, 4);
    EXPECT_TRUE(changedItem.incomingModifiedAt.has_value());
}

TEST(FolderComparison, RecommendsTheSideWithMoreFiles) {
    struct Case {
        int incoming;
        int existing;
        FolderComparisonSide expected;
    };
    // A tie of 3 to 3 goes to the incoming side; the existing side has to hold strictly more files
    // to be recommended.
    for (const auto& c : {Case{3, 3, FolderComparisonSide::incoming}, Case{2, 3, FolderComparisonSide::existing},
                          Case{4, 1, FolderComparisonSide::incoming}}) {
        test::TempDir dir;
        for (int i = 0; i < c.incoming; ++i) dir.write("in/i" + std::to_string(i), "i");
        for (int i = 0; i < c.existing; ++i) dir.write("ex/e" + std::to_string(i), "e");
        EXPECT_EQ(service(dir).compare(folderURL(dir / "in"), folderURL(dir / "ex")).recommendedMergeTarget(),
                  c.expected);
    }
}

TEST(FolderComparison, RefusesUnusablePairs) {
    test::TempDir dir;
    dir.write("a/sub/x", "x");
    dir.write("b/y", "y");
    std::filesystem::create_symlink(dir / "a", dir / "link-to-a");
    // The random part makes it practically certain that no such disk is mounted under /mnt.
    const std::string disk = "VeradonDisk-" + Uuid::random().text();
    struct Case {
        const char* name;
        std::filesystem::path first;
        std::filesystem::path second;
        Kind expected;
        std::string payload;
    };
    // Links and ".." are resolved before the folders are compared, so "link-to-a" and "a/sub/.."
    // are both a. The payload is the last name of an unavailable path, but for a path under /mnt
    // it is the disk's name, not "Videos".
    const std::vector<Case> cases = {
        {"itself", dir / "a", dir / "a", Kind::sameFolder, ""},
        {"itself through a link", dir / "link-to-a", dir / "a/sub/..", Kind::sameFolder, ""},
        {"a subfolder", dir / "a", dir / "a/sub", Kind::nestedFolders, ""},
        {"the parent", dir / "a/sub", dir / "link-to-a", Kind::nestedFolders, ""},
        {"a missing folder", dir / "a", dir / "gone", Kind::folderUnavailable, "gone"},
        {"a file instead of a folder", dir / "b/y", dir / "a", Kind::folderUnavailable, "y"},
        {"an unplugged disk", "/mnt/" + disk + "/Videos", dir / "a", Kind::volumeUnavailable, disk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Should nothing be thrown, the helper records a failure and hands back a sameFolder
        // error, so the first two cases cannot pass by that coincidence.
        const auto error =
            test::comparisonFailure([&] { service(dir).compare(folderURL(c.first), folderURL(c.second)); });
        EXPECT_EQ(error.kind(), c.expected);
        EXPECT_EQ(error.payload(), c.payload);
    }
    // The text the user sees names the disk.
    try {
        // The last row above already shows that this pair throws, so only the wording is left to
        // check.
        service(dir).compare(folderURL("/mnt/" + disk + "/Videos"), folderURL(dir / "a"));
    } catch (const FolderComparisonError& error) {
        EXPECT_EQ(std::string(error.what()), "The disk " + disk + " is disconnected. Connect it and try again.");
    }
}

TEST(ContentSignature, HashesTheSizeThenTheContent) {
    test::TempDir dir;
    const std::string eightMiB(8 * 1024 * 1024, 'v');
    struct Case {
        const char* name;
        std::string contents;
    };
    // The sizes sit around the 8 MiB chunk: nothing to read, part of a chunk, exactly one, and one
    // byte that needs a second read.
    for (const auto& c : {Case{"empty", ""}, Case{"small", "hello"}, Case{"exactly one chunk", eightMiB},
                          Case{"one chunk and a byte", eightMiB + "w"}}) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write("f", c.contents);
        std::string expected(8, '\0');
        const auto size = static_cast<std::uint64_t>(c.contents.size());
        // Writes the size as eight bytes, highest first: the shift runs from 56 down to 0. For
        // "hello" that is seven zero bytes and then a 5.
        for (int i = 0; i < 8; ++i) expected[static_cast<std::size_t>(i)] = static_cast<char>(size >> (56 - 8 * i));
        expected += c.contents;
        const auto signature = contentSignature(FileURL::fromPath(file), static_cast<std::int64_t>(size));
        // A SHA-256 digest has 32 bytes, which base64 pads to 11 groups of 4 characters, or 44.
        EXPECT_EQ(signature.size(), 44u);
        EXPECT_EQ(signature, base64::encode(Sha256::digest(expected)));
    }
}

} // namespace
} // namespace veradon
