// The agent's small rules: root paths, queue back-offs and identity, event identifiers.

#include <gtest/gtest.h>

#include <filesystem>

#include "monitor/queue/IncomingQueuePolicy.hpp"
#include "monitor/indexing/IncrementalScanPipeline.hpp"
#include "monitor/watching/RootPaths.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

// Calls the agent's rules directly, without a running agent or a store. The path tests build a
// real directory and a symlink to it, because normalization has to resolve links on disk. The
// queue and event tests work on values in memory: they start from a matching pair or a known
// identifier, change one fact at a time and expect the result to flip.
TEST(RootPaths, NormalizedDirectoryPath) {
    test::TempDir dir;
    // The temporary directory may itself lie behind a symlink. Expected paths are built from the
    // resolved one, since normalization returns resolved paths.
    const auto real = std::filesystem::canonical(dir.path());
    std::filesystem::create_directories(real / "Movies");
    std::filesystem::create_directory_symlink(real / "Movies", real / "Link");
    EXPECT_EQ(RootPaths::normalizedDirectoryPath("/"), "/");
    EXPECT_EQ(RootPaths::normalizedDirectoryPath((real / "Movies/").string()), (real / "Movies").string());
    EXPECT_EQ(RootPaths::normalizedDirectoryPath((real / "Link").string()), (real / "Movies").string());
    // The directory x is never created, so dot segments must collapse even across a missing
    // component.
    EXPECT_EQ(RootPaths::normalizedDirectoryPath((real / "Movies/./x/../").string()), (real / "Movies").string());
}

TEST(RootPaths, DescendantURL) {
    test::TempDir dir;
    const auto real = std::filesystem::canonical(dir.path());
    std::filesystem::create_directories(real / "Movies");
    std::filesystem::create_directory_symlink(real / "Movies", real / "Link");
    LibraryRoot root;
    root.path = (real / "Movies").string();
    const FileURL moved("/media/other/Films", true);

    // The link resolves to the root itself, so nothing remains to append and the moved root comes
    // back unchanged.
    EXPECT_EQ(RootPaths::descendantURL((real / "Link/").string(), root, moved), moved);
    // None of these subdirectories exist; the remainder a/b/c/x.mp4 is carried over to the moved
    // root all the same.
    EXPECT_EQ(RootPaths::descendantURL((real / "Movies/a/b/c/x.mp4").string(), root, moved),
              FileURL("/media/other/Films/a/b/c/x.mp4"));
    // "Movies 2" begins with the same characters as the root but is a sibling, so a match must end
    // at a path separator.
    EXPECT_FALSE(RootPaths::descendantURL((real / "Movies 2/x.mp4").string(), root, moved));
    EXPECT_FALSE(RootPaths::descendantURL((real / "Movies/x.mp4").string(), std::nullopt, moved));
    EXPECT_FALSE(RootPaths::descendantURL((real / "Movies/x.mp4").string(), root, std::nullopt));
}

TEST(IncomingQueuePolicy, BackOffs) {
    // Doubles from 15 and is capped at 900: attempt 5 gives 15 * 32 = 480, attempt 6 would give
    // 960 and is cut to 900.
    const double volume[] = {15, 30, 60, 120, 240, 480, 900, 900};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(IncomingQueuePolicy::volumeRetryDelay(n), volume[n]) << n;
    // Doubles from 1 and stays at 8 from attempt 3 on.
    const double identity[] = {1, 2, 4, 8, 8};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(IncomingQueuePolicy::identityRetryDelay(n), identity[n]) << n;
    // A negative attempt count gets the first delay.
    EXPECT_EQ(IncomingQueuePolicy::volumeRetryDelay(-3), 15);
}

TEST(IncomingQueuePolicy, IdentityMatch) {
    IncomingQueueItem item;
    item.identityWasObserved = true;
    item.fileSize = 10;
    item.modifiedAt = Date::fromSecondsSince1970(1000);
    item.volumeIdentifier = "uuid:A";
    // The time is 0.9 ms off and still matches, while the 2 ms in the "time" case below does not.
    // The file identifier is absent on both sides, which also counts as equal.
    IncomingFileIdentity identity{std::string("uuid:A"), std::nullopt, 10, Date::fromSecondsSince1970(1000.0009)};
    EXPECT_TRUE(IncomingQueuePolicy::identityMatches(identity, item));
    struct Case {
        const char* name;
        void (*change)(IncomingFileIdentity&, IncomingQueueItem&);
    };
    const Case cases[] = {
        {"never observed", [](IncomingFileIdentity&, IncomingQueueItem& i) { i.identityWasObserved = false; }},
        {"size", [](IncomingFileIdentity& f, IncomingQueueItem&) { f.fileSize = 11; }},
        {"time", [](IncomingFileIdentity& f, IncomingQueueItem&) { f.modifiedAt = Date::fromSecondsSince1970(1000.002); }},
        {"no stored time", [](IncomingFileIdentity&, IncomingQueueItem& i) { i.modifiedAt.reset(); }},
        {"volume gone", [](IncomingFileIdentity& f, IncomingQueueItem&) { f.volumeIdentifier.reset(); }},
        {"file id appears", [](IncomingFileIdentity& f, IncomingQueueItem&) { f.fileResourceIdentifier = "number:1"; }},
    };
    // Each case changes fresh copies of the matching pair, so a failure points to that one
    // difference.
    for (const auto& c : cases) {
        auto f = identity;
        auto i = item;
        c.change(f, i);
        EXPECT_FALSE(IncomingQueuePolicy::identityMatches(f, i)) << c.name;
    }
}

TEST(IncomingEventID, StableOverOrderAndChangedByAnyFileFact) {
    auto asset = [](std::string path, std::string id) {
        VideoAsset a;
        a.url = FileURL(std::move(path));
        a.id = std::move(id);
        a.metadata.fileSize = 10;
        a.metadata.contentModificationDate = Date::fromSecondsSince1970(1700000000);
        a.fileIdentitySnapshot = VideoAsset::FileIdentitySnapshot{std::string("uuid:V"), std::string("number:7"), 10,
                                                                  1700000000, ""};
        return a;
    };
    const auto incoming = asset("/in/new.mp4", "n");
    // The two library paths differ only in letter case, so swapping them below also checks that
    // such a pair is put into a fixed order.
    const auto a = asset("/lib/A.mp4", "a");
    const auto b = asset("/lib/a.mp4", "b");
    const auto id = IncrementalScanPipeline::eventID(incoming, {a, b});
    // The textual UUID form: 32 hex digits and 4 dashes, the first dash at index 8.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id, IncrementalScanPipeline::eventID(incoming, {b, a}));
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos); // upper case
    EXPECT_EQ(id[8], '-');

    // From here on each variant alters a single fact of b, and the identifier must change for the
    // path, the modification time and a lost snapshot alike.
    auto renamed = b;
    renamed.url = FileURL("/lib/renamed.mp4");
    EXPECT_NE(IncrementalScanPipeline::eventID(incoming, {a, renamed}), id);
    auto touched = b;
    touched.metadata.contentModificationDate = Date::fromSecondsSince1970(1700000001);
    EXPECT_NE(IncrementalScanPipeline::eventID(incoming, {a, touched}), id);
    auto noSnapshot = b;
    noSnapshot.fileIdentitySnapshot.reset();
    EXPECT_NE(IncrementalScanPipeline::eventID(incoming, {a, noSnapshot}), id);
}
