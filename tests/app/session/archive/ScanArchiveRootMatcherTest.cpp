/*
 * Checks how the roots of an imported archive are matched to folders available now. A match either
 * has a location, which is taken without asking, or at most a suggestion for the user to confirm.
 * The first tests pass hand-made roots and no sample files, so only paths and names can decide.
 * The fixture then exports a real archive, decodes it and moves the folder away, so that the
 * sample files gathered by the decoding decide whether a folder of the same name is the root.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/session/archive/DecodedScanArchive.hpp"
#include "app/session/archive/ScanArchiveRootMatcher.hpp"
#include "app/session/scan/OperationProgress.hpp"
#include "core/archive/ScanArchiveFile.hpp"
#include "core/store/FingerprintStore.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Candidate = ScanArchiveRootMatcher::Candidate;

// The path and the location may differ: the path is compared with the root's original path, while
// the location supplies the result and the name for the namesake check.
Candidate folder(const std::string& path, const std::string& location) { return {path, FileURL(location, true)}; }

// An equal path wins outright and leaves no suggestion. Otherwise a candidate whose location ends
// in the root's name is only suggested: for "/old/Films", "/new/Films" is offered, and
// "/stored/Films" is not, since it now lies at "/moved/Movies".
TEST(ScanArchiveRootMatcherTest, FindsTheSameFolderAndOffersTheNamesakes) {
    struct Case {
        const char* name;
        std::string originalPath;
        std::vector<Candidate> candidates;
        std::optional<std::string> expected;  // none: asked
        std::optional<std::string> suggested; // where the panel opens when asked
    };
    // No file of the root is known here: a namesake is offered, never taken.
    const std::vector<Case> cases = {
        {"the same folder, whatever its name now", "/media/old", {folder("/media/old", "/media/renamed")},
         "/media/renamed", std::nullopt},
        {"a trailing slash does not matter", "/media/Films/", {folder("/media/Films", "/media/Films")}, "/media/Films",
         std::nullopt},
        {"the first of two same folders", "/a", {folder("/a", "/first"), folder("/a/", "/second")}, "/first", std::nullopt},
        {"a moved folder with one namesake", "/old/Films", {folder("/x", "/x"), folder("/new/Films", "/new/Films")},
         std::nullopt, "/new/Films"},
        {"two namesakes, the first offered", "/old/Films",
         {folder("/a/Films", "/a/Films"), folder("/b/Films", "/b/Films")}, std::nullopt, "/a/Films"},
        {"the name is the resolved location's", "/old/Films", {folder("/stored/Films", "/moved/Movies")}, std::nullopt,
         std::nullopt},
        {"no namesake", "/old/Films", {folder("/new/Movies", "/new/Movies")}, std::nullopt, std::nullopt},
        {"names compare exactly", "/old/films", {folder("/new/Films", "/new/Films")}, std::nullopt, std::nullopt},
        {"no candidates", "/old/Films", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The third field stays "Films" in every case, yet "/old/films" finds no namesake in
        // "/new/Films", so the name compared comes from the original path. The empty last argument
        // means that no sample file can confirm a namesake.
        const auto matches = ScanArchiveRootMatcher::match({{"R", c.originalPath, "Films", 1}}, {"R"}, c.candidates, {});
        ASSERT_EQ(matches.size(), 1U);
        EXPECT_EQ(matches[0].location, c.expected ? std::optional(FileURL(*c.expected, true)) : std::nullopt);
        EXPECT_EQ(matches[0].suggestion, c.suggested ? std::optional(FileURL(*c.suggested, true)) : std::nullopt);
    }
}

TEST(ScanArchiveRootMatcherTest, OnlyRequiredRootsInArchiveOrder) {
    const std::vector<ScanArchiveRoot> roots = {
        {"B", "/b", "b", 1}, {"unused", "/u", "u", 0}, {"A", "/a", "a", 1}};
    // The result follows the archive's order, B before A, not the order of the id set. The root
    // "unused" is left out because it is not required, and "NO-ROOT" is passed over because no
    // archived root has that id.
    const auto matches = ScanArchiveRootMatcher::match(roots, {"A", "B", "NO-ROOT"}, {folder("/a", "/a")}, {});
    ASSERT_EQ(matches.size(), 2U);
    EXPECT_EQ(matches[0].root.id, "B");
    // A required root without a candidate still gets its match, with no location, so that it can
    // be asked for.
    EXPECT_FALSE(matches[0].location.has_value());
    EXPECT_EQ(matches[1].root.id, "A");
    EXPECT_EQ(matches[1].location, FileURL("/a", true));
    EXPECT_TRUE(ScanArchiveRootMatcher::match(roots, {}, {folder("/a", "/a")}, {}).empty());
}

// An archive of usb/Movies written by the store over real files, read back as the import reads it;
// the drive then mounts at usb2/Movies, and other folders named Movies are authorized.
class ScanArchiveRootMatcherArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path usb = dir.path() / "usb" / "Movies";
        for (const char* name : {"a.mp4", "b.mp4", "sub/c.mp4"}) {
            const fs::path file = usb / name;
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "the video " << name;
            // The size is read from the finished file, so the stored asset agrees with what lies
            // on disk.
            store.save(test::AssetBuilder(name, file.string()).size(static_cast<std::int64_t>(fs::file_size(file))),
                       std::nullopt);
        }
        const fs::path archivePath = dir.path() / "usb.veradon-scan.json";
        // The entries come as a source handed to the callback, so the archive is written to disk
        // inside it.
        store.exportScanArchive({}, {}, {usb.string()}, "1", [&](const ScanArchive& archive, const ScanArchiveEntrySource& entries) {
            ScanArchiveFile::write(archive, entries, archivePath);
        });
        OperationProgress progress(1000, 10);
        decoded = DecodedScanArchive::decode(archivePath, progress);
        ASSERT_EQ(decoded.archive.roots.size(), 1U);
        root = decoded.archive.roots.front();
        // Moved only after the archive is written and decoded: the archive keeps the usb path, no
        // candidate in the test below equals it, and the match has to rest on names and files. The
        // archive file lies beside the folder and stays where it was.
        fs::rename(dir.path() / "usb", dir.path() / "usb2");
    }
    // A folder <parent>/Movies.
    Candidate movies(const std::string& parent) const {
        const fs::path path = dir.path() / parent / "Movies";
        // Creating a folder that already exists is no error and leaves its files alone, so this
        // also serves for "usb2" and the folders filled beforehand.
        fs::create_directories(path);
        return {path.string(), FileURL(path.string(), true)};
    }
    // Copies a file of the moved drive into <parent>/Movies at the same relative path, its content
    // and times kept, or with its modification time moved by a second.
    void copyInto(const std::string& parent, const std::string& relative, bool keepTime) const {
        const fs::path from = dir.path() / "usb2" / "Movies" / relative;
        const fs::path to = dir.path() / parent / "Movies" / relative;
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to);
        // Copying a file does not promise to keep its modification time, so the time is set
        // explicitly. With keepTime false the copy differs from the original by that one second
        // alone.
        fs::last_write_time(to, fs::last_write_time(from) + (keepTime ? std::chrono::seconds(0) : std::chrono::seconds(1)));
    }

    // Declared before the store so that it outlives it: the database lies in this folder.
    test::TempDir dir;
    FingerprintStore store{FingerprintStore::databasePath(dir.path() / "db")};
    DecodedScanArchive decoded;
    ScanArchiveRoot root;
};

// A sample file counts only when its relative path, size and modification time all agree. Each
// prepared folder breaks one of these or none: "home" has no file of a matching name, "retimed" is
// a second off, "resized" has another size, and "kept" holds one true copy out of three files.
TEST_F(ScanArchiveRootMatcherArchiveTest, ANamesakeIsTakenOnlyWhenItHoldsOneOfTheRootsFiles) {
    movies("home");
    std::ofstream(dir.path() / "home" / "Movies" / "holiday.mp4") << "another video";
    copyInto("retimed", "a.mp4", false);
    copyInto("kept", "sub/c.mp4", true);
    movies("resized");
    const fs::path resized = dir.path() / "resized" / "Movies" / "b.mp4";
    std::ofstream(resized) << "the video b.mp4, and more";
    // Set after the writing, which would otherwise leave a new time. Now only the size differs, 25
    // bytes against the 15 of "the video b.mp4".
    fs::last_write_time(resized, fs::last_write_time(dir.path() / "usb2" / "Movies" / "b.mp4"));

    struct Case {
        const char* name;
        std::vector<std::string> candidates; // parents of authorized Movies folders, in order
        std::optional<std::string> mapped;
        std::optional<std::string> suggested;
    };
    // With a single namesake, a matching file is enough to take it. With two, nothing is taken
    // even though "usb2" holds the files; they only move it ahead of "home", which comes first in
    // the list.
    const std::vector<Case> cases = {
        {"an unrelated folder of that name is only offered", {"home"}, std::nullopt, "home"},
        {"the drive at its new place", {"usb2"}, "usb2", std::nullopt},
        {"a file at another time is not the root's", {"retimed"}, std::nullopt, "retimed"},
        {"a file of another size is not the root's", {"resized"}, std::nullopt, "resized"},
        {"one file copied with its times is enough", {"kept"}, "kept", std::nullopt},
        {"of two namesakes the one holding files is offered first", {"home", "usb2"}, std::nullopt, "usb2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Candidate> candidates;
        for (const auto& parent : c.candidates) candidates.push_back(movies(parent));
        const auto matches =
            ScanArchiveRootMatcher::match(decoded.archive.roots, decoded.requiredRootIDs, candidates, decoded.sampleFilesByRoot);
        ASSERT_EQ(matches.size(), 1U);
        EXPECT_EQ(matches[0].root, root);
        // Builds the same directory URL as movies() does, or none when the case expects none.
        const auto at = [&](const std::optional<std::string>& parent) {
            return parent ? std::optional(FileURL((dir.path() / *parent / "Movies").string(), true)) : std::nullopt;
        };
        EXPECT_EQ(matches[0].location, at(c.mapped));
        EXPECT_EQ(matches[0].suggestion, at(c.suggested));
    }
}

} // namespace
} // namespace veradon
