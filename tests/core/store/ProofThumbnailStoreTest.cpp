/*
 * Checks a folder of PNG thumbnails addressed by asset id, time and width. The tests save pictures
 * into a temporary folder and ask for them back under the same or a slightly different key.
 * Whatever cannot be read counts as a miss and is deleted by the lookup itself, and a folder that
 * cannot be made leads to misses instead of exceptions.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/model/video/VideoAsset.hpp"
#include "core/store/ProofThumbnailStore.hpp"
#include "platform/image/Png.hpp"
#include "support/SpecialFiles.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

VideoAsset asset(const std::string& id) {
    VideoAsset a;
    a.id = id;
    a.url = FileURL("/videos/" + id + ".mov");
    return a;
}

// Fills three bytes per pixel with a running pattern that wraps at 256 (byte 37 is 259, stored as
// 3), so shifted or swapped bytes show up in a comparison. Equal sizes give equal pictures.
Bitmap picture(int width, int height) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * 3));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return Bitmap(width, height, PixelFormat::rgb24, std::move(bytes));
}

// Directory order is unspecified, so comparing the result with a list works only for folders of at
// most one file.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    return files;
}

TEST(ProofThumbnailStore, NamesFilesByTheHashOfIdWholeMillisecondsAndWidth) {
    EXPECT_EQ(ProofThumbnailStore::fileName("0123abcd", 12.3456, 240),
              "0e0eab3dfabf46788492b4ab4d6f2cd8c00b502f11b5b9f3ae8fdb07bfb15437.png");
    // Times round to the nearest millisecond: 12.3464 and 12.3456 both become 12346, while 12.3454
    // becomes 12345. Cutting off the fraction would instead pair 12.3456 with 12.3454.
    EXPECT_EQ(ProofThumbnailStore::fileName("0123abcd", 12.3464, 240), ProofThumbnailStore::fileName("0123abcd", 12.3456, 240));
    EXPECT_NE(ProofThumbnailStore::fileName("0123abcd", 12.3454, 240), ProofThumbnailStore::fileName("0123abcd", 12.3456, 240));
    EXPECT_NE(ProofThumbnailStore::fileName("0123abcd", 12.3456, 120), ProofThumbnailStore::fileName("0123abcd", 12.3456, 240));
    EXPECT_NE(ProofThumbnailStore::fileName("0123abce", 12.3456, 240), ProofThumbnailStore::fileName("0123abcd", 12.3456, 240));
}

TEST(ProofThumbnailStore, ReadsBackWhatItSaved) {
    test::TempDir dir;
    const ProofThumbnailStore store(dir.path());
    const Bitmap frame = picture(24, 16);
    EXPECT_EQ(store.image(asset("a"), 1.5, 240), std::nullopt);
    store.save(frame, asset("a"), 1.5, 240);
    EXPECT_EQ(store.image(asset("a"), 1.5, 240), frame);
    EXPECT_EQ(store.image(asset("a"), 1.5, 120), std::nullopt);
    EXPECT_EQ(store.image(asset("b"), 1.5, 240), std::nullopt);
    // Saving again replaces the file; no temporary file stays behind.
    const Bitmap other = picture(8, 8);
    store.save(other, asset("a"), 1.5, 240);
    EXPECT_EQ(store.image(asset("a"), 1.5, 240), other);
    // Both saves used the same key, so exactly one file may remain.
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{ProofThumbnailStore::fileName("a", 1.5, 240)});
}

TEST(ProofThumbnailStore, UnreadableFilesAreMissesAndRemoved) {
    test::TempDir dir;
    const ProofThumbnailStore store(dir.path());
    const std::string validPng = [] {
        const auto bytes = image::encodePng(picture(4, 4));
        return std::string(bytes.begin(), bytes.end());
    }();
    // Nothing at all, bytes without a PNG signature, and a real PNG that breaks off halfway.
    for (const std::string& contents : {std::string(), std::string("not a png"), validPng.substr(0, validPng.size() / 2)}) {
        const auto path = dir.write(ProofThumbnailStore::fileName("a", 3, 240), contents);
        EXPECT_EQ(store.image(asset("a"), 3, 240), std::nullopt) << contents.size();
        EXPECT_FALSE(fs::exists(path));
    }
    // What is no regular file is a miss too, never waited on or read.
    for (const auto& c : test::specialFiles()) {
        SCOPED_TRACE(c.name);
        const auto path = dir / ProofThumbnailStore::fileName("a", 3, 240);
        c.make(path);
        // Starts out holding a picture, so the check for a miss fails if the lookup never assigns
        // its result.
        std::optional<Bitmap> found = picture(1, 1);
        EXPECT_TRUE(test::endsWithoutAWriter(path, [&] { found = store.image(asset("a"), 3, 240); }));
        EXPECT_EQ(found, std::nullopt);
        // symlink_status looks at the link itself. Plain exists(path) follows it and would report
        // a dangling link as gone while it is still there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
}

TEST(ProofThumbnailStore, AnEmptyPictureWritesNothing) {
    test::TempDir dir;
    const ProofThumbnailStore store(dir.path());
    store.save(Bitmap(), asset("a"), 3, 240);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(ProofThumbnailStore, CreatesItsFolderChain) {
    test::TempDir dir;
    const ProofThumbnailStore store(dir / "one/two/three");
    // Checked before the first save: the constructor makes the folders.
    EXPECT_TRUE(fs::is_directory(dir / "one/two/three"));
    store.save(picture(2, 2), asset("a"), 0, 240);
    EXPECT_EQ(store.image(asset("a"), 0, 240), picture(2, 2));
}

TEST(ProofThumbnailStore, DefaultFolderIsInTheUsersCaches) {
    const ProofThumbnailStore store;
    // XDG_CACHE_HOME must be set when this runs, since a path cannot be built from a null pointer.
    EXPECT_EQ(store.directory(), fs::path(std::getenv("XDG_CACHE_HOME")) / "veradon" / "ProofThumbnails");
    EXPECT_TRUE(fs::is_directory(store.directory()));
}

TEST(ProofThumbnailStore, WritesFailQuietlyWhereTheFolderCannotBeMade) {
    test::TempDir dir;
    dir.write("blocker", "a file where the folder should be");
    // A regular file as parent makes folder creation fail whatever the user's permissions, even
    // for root.
    const ProofThumbnailStore store(dir / "blocker" / "thumbs");
    store.save(picture(2, 2), asset("a"), 0, 240);
    EXPECT_EQ(store.image(asset("a"), 0, 240), std::nullopt);
}

} // namespace
} // namespace veradon
