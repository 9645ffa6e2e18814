/*
 * Builds small file trees on disk and checks what preparing a cleanup selection makes of them,
 * without moving anything to the Trash. A preparation takes the expected files, the selected
 * folders, the authorized roots and the retention checks, and either returns canonical targets or
 * throws a TrashError that names the problem. File expectations are recorded before a test alters
 * the tree, so the difference between the recorded state and the disk is what gets detected. A
 * prepared selection can later go through revalidation, which looks at the disk again and may fall
 * back from a whole folder to its single files. The last test covers the path rules on plain
 * strings, with no files behind them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/fileops/CleanupFixtures.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "support/PrivateMounts.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// A directory gets a trailing slash, so comparing these strings also checks the directory flag.
// The order is kept, which makes the comparisons check sorting too.
std::vector<std::string> paths(const std::vector<FileURL>& urls) {
    std::vector<std::string> out;
    for (const auto& url : urls) out.push_back(url.path() + (url.isDirectory() ? "/" : ""));
    return out;
}

std::vector<std::string> paths(const std::vector<AssetExpectation>& assets) {
    std::vector<std::string> out;
    for (const auto& asset : assets) out.push_back(asset.url.path());
    return out;
}

// The error a preparation throws, or a failure when it succeeds.
TrashError preparationError(const std::function<void()>& prepare) {
    // An exception of another type is not caught here and fails the test through the framework.
    try {
        prepare();
    } catch (const TrashError& error) {
        return error;
    }
    // ADD_FAILURE records the failure without leaving the function, so an error must still be
    // returned. Some callers expect this very kind and their comparison would pass; the recorded
    // failure is what makes the test fail then.
    ADD_FAILURE() << "the preparation succeeded";
    return TrashError::retainedCopyUnavailable();
}

TEST(TrashServicePreparation, AnEmptySelectionIsEmpty) {
    const TrashService service;
    const auto first = service.prepareCleanupSelection({}, {}, {}, {});
    const auto second = service.prepareCleanupSelection({}, {}, {}, {});
    EXPECT_TRUE(first.requestedAssets.empty() && first.assetURLs.empty() && first.folderURLs.empty());
    EXPECT_FALSE(first.requiresExplicitConfirmation());
    // Even an empty selection gets an id of its own, different from the default value and from
    // that of an equal preparation.
    EXPECT_NE(first.id, Uuid());
    EXPECT_NE(first.id, second.id);
}

TEST(TrashServicePreparation, ListsEachFileOnceByItsCanonicalPath) {
    test::CleanupTree tree;
    // Created and passed as b before a, so the expected order a, b can only come from sorting.
    const auto b = tree.file("Movies/b.mov");
    const auto a = tree.file("Movies/a.mov");
    fs::create_directory_symlink(tree / "Movies", tree / "Alias");
    const auto throughLink = tree.url("Alias/a.mov");
    // Four expectations for two files: a.mov comes twice by its own path and once through the
    // linked folder. Resolving the link first is what lets all three merge into one.
    const auto prepared = TrashService().prepareCleanupSelection(
        {test::expectation(b), test::expectation(a), test::expectation(a), test::expectation(throughLink)}, {}, {}, {});
    // The expected paths are resolved as well, since the temporary folder may itself be reached
    // through a link.
    const std::string movies = fs::canonical(tree / "Movies").string();
    EXPECT_EQ(paths(prepared.requestedAssets), (std::vector<std::string>{movies + "/a.mov", movies + "/b.mov"}));
    EXPECT_EQ(paths(prepared.assetURLs), (std::vector<std::string>{movies + "/a.mov", movies + "/b.mov"}));
    EXPECT_EQ(prepared.selectedFileCount(), 2);
}

TEST(TrashServicePreparation, RefusesFilesThatAreGoneOrChanged) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        TrashError::Kind expected;
    };
    // An item that is gone or no longer a regular file counts as missing; a regular file whose
    // state differs from the recorded one counts as changed.
    const Case cases[] = {
        {"deleted", [](const fs::path& p) { fs::remove(p); }, TrashError::Kind::selectedItemMissing},
        {"a folder now",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         TrashError::Kind::selectedItemMissing},
        {"a link now",
         [](const fs::path& p) {
             // The link leads to the very same contents, so a check that followed it would find
             // nothing wrong.
             fs::rename(p, p.string() + ".real");
             fs::create_symlink(p.string() + ".real", p);
         },
         TrashError::Kind::selectedItemMissing},
        {"grown", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; },
         TrashError::Kind::selectedItemChanged},
        {"touched",
         [](const fs::path& p) { fs::last_write_time(p, fs::last_write_time(p) + std::chrono::milliseconds(2)); },
         TrashError::Kind::selectedItemChanged},
        {"rewritten in place",
         [](const fs::path& p) {
             // Keeps the length and puts the old modification time back, so size and time both
             // match the expectation and the change has to be noticed by something else.
             const auto time = fs::last_write_time(p);
             std::string text = test::readFile(p);
             text[0] = 'X';
             std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
             fs::last_write_time(p, time);
         },
         TrashError::Kind::selectedItemChanged},
    };
    for (const auto& c : cases) {
        test::CleanupTree tree;
        const auto file = tree.file("clip.mov");
        // Has to be recorded before the change, or the altered state would become the expected
        // one.
        const auto expected = test::expectation(file);
        c.change(file.fsPath());
        const auto error = preparationError([&] { TrashService().prepareCleanupSelection({expected}, {}, {}, {}); });
        EXPECT_EQ(error.kind(), c.expected) << c.name;
        EXPECT_EQ(error.affectedFileURL(), file) << c.name;
        EXPECT_NE(std::string(error.what()).find("clip.mov"), std::string::npos) << c.name;
    }
}

TEST(TrashServicePreparation, MovesWholeOnlyFoldersThatHoldNothingButSelectedVideos) {
    test::CleanupTree tree;
    const auto safe1 = tree.file("Safe/a.mov");
    const auto safe2 = tree.file("Safe/sub/b.mov");
    tree.folder("Safe/empty");
    const auto hidden1 = tree.file("Hidden/c.mov");
    // Lies beside the selected folders, not in one, so it must not add to the count of other items
    // below.
    tree.file(".hidden-not-selected", "x"); // outside: irrelevant
    tree.write("Hidden/.directory", "desktop folder settings");
    const auto linked1 = tree.file("Linked/d.mov");
    const auto unselected = tree.file("elsewhere.mov");
    // The target is outside the folder, yet the link itself is an unselected item in Linked and
    // keeps that folder from moving whole.
    fs::create_symlink(unselected.fsPath(), tree / "Linked/link.mov");
    const auto root1 = tree.file("Root/e.mov");
    tree.file("Root/sub/other.mov");
    tree.folder("Root/empty");

    const auto assets = test::expectations({safe1, safe2, hidden1, linked1, root1});
    // The folders are spelled with and without a trailing slash or directory flag; the results
    // below carry the flag in each case.
    const auto prepared = TrashService().prepareCleanupSelection(
        assets, {tree.url("Safe", true), tree.url("Safe/sub", true), tree.url("Hidden/", true), tree.url("Linked"),
                 tree.url("Root", true)},
        {tree.url("Root", true), tree.url("missing-root", true)}, {});

    const std::string base = fs::canonical(tree.path()).string();
    // Safe/sub is left out because it goes along with Safe, and the empty subfolder does not stop
    // Safe from moving whole.
    EXPECT_EQ(paths(prepared.folderURLs), (std::vector<std::string>{base + "/Safe/"}));
    // Of five requested files, the two under Safe move with their folder, which leaves three to
    // move singly.
    EXPECT_EQ(paths(prepared.assetURLs),
              (std::vector<std::string>{base + "/Hidden/c.mov", base + "/Linked/d.mov", base + "/Root/e.mov"}));
    EXPECT_EQ(prepared.requestedAssets.size(), 5u) << "files inside whole folders stay requested";
    EXPECT_EQ(paths(prepared.downgradedFolderURLs),
              (std::vector<std::string>{base + "/Hidden/", base + "/Linked/", base + "/Root/"}));
    // Hidden: the settings file; Linked: the link; Root (an authorized root): everything unselected,
    // folders included: sub, sub/other.mov, empty.
    EXPECT_EQ(prepared.downgradedOtherItemCount, 1 + 1 + 3);
    EXPECT_TRUE(prepared.requiresExplicitConfirmation());
    // An authorized root that does not exist is dropped without an error, unlike a selected folder
    // that is missing.
    EXPECT_EQ(paths(prepared.authorizedRootURLs), (std::vector<std::string>{tree.url("Root").path() + "/"}));
}

TEST(TrashServicePreparation, AFolderSelectedThroughALinkIsTheFolderItPointsTo) {
    test::CleanupTree tree;
    const auto file = tree.file("Real/a.mov");
    fs::create_directory_symlink(tree / "Real", tree / "Alias");
    // Both spellings resolve to Real, so one folder remains, and its file is not listed
    // separately.
    const auto prepared = TrashService().prepareCleanupSelection({test::expectation(file)},
                                                                 {tree.url("Alias", true), tree.url("Real")}, {}, {});
    EXPECT_EQ(paths(prepared.folderURLs), (std::vector<std::string>{fs::canonical(tree / "Real").string() + "/"}));
    EXPECT_TRUE(prepared.assetURLs.empty());
}

TEST(TrashServicePreparation, RefusesTheRootTheHomeFolderAndMissingFolders) {
    test::CleanupTree tree;
    const TrashService service;
    const auto rootError = preparationError([&] { service.prepareCleanupSelection({}, {FileURL("/", true)}, {}, {}); });
    EXPECT_EQ(rootError.kind(), TrashError::Kind::protectedLocation);
    EXPECT_EQ(rootError.name(), "/");
    // The home folder has to exist here, so that the refusal is for its being protected and not
    // for its being unavailable.
    fs::create_directories(containerPaths::homeDirectory());
    const auto homeError = preparationError([&] {
        service.prepareCleanupSelection({}, {FileURL::fromPath(containerPaths::homeDirectory(), true)}, {}, {});
    });
    EXPECT_EQ(homeError.kind(), TrashError::Kind::protectedLocation);
    EXPECT_EQ(homeError.name(), "home");
    const auto missing = preparationError([&] { service.prepareCleanupSelection({}, {tree.url("Gone", true)}, {}, {}); });
    EXPECT_EQ(missing.kind(), TrashError::Kind::folderUnavailable);
    EXPECT_EQ(missing.name(), "Gone");
    // The URL claims to be a directory, but what is on the disk decides.
    tree.file("plain.mov");
    EXPECT_EQ(preparationError([&] { service.prepareCleanupSelection({}, {tree.url("plain.mov", true)}, {}, {}); }).kind(),
              TrashError::Kind::folderUnavailable);
}

TEST(TrashServicePreparation, RefusesAVolumeRoot) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::CleanupTree tree;
    // Declared after the tree and so destroyed before it, while the folder holding the mount point
    // still exists.
    test::ScratchVolume volume(tree / "Drive");
    const auto error = preparationError(
        [&] { TrashService().prepareCleanupSelection({}, {FileURL::fromPath(volume.path(), true)}, {}, {}); });
    EXPECT_EQ(error.kind(), TrashError::Kind::protectedLocation);
    EXPECT_EQ(error.name(), "Drive");
}

TEST(TrashServicePreparation, EveryGroupKeepsAnIntactCopy) {
    test::CleanupTree tree;
    const auto selected = tree.file("a.mov");
    const auto keeper1 = tree.file("keep1.mov");
    const auto keeper2 = tree.file("keep2.mov");
    const TrashService service;
    const auto prepare = [&](const std::vector<RetentionCheck>& checks) {
        return service.prepareCleanupSelection({test::expectation(selected)}, {}, {}, checks);
    };
    // Recorded while both keepers are intact; the steps below then spoil them one after the other
    // against this same check.
    const auto check = test::keeping({selected}, {keeper1, keeper2});
    // A group with no keeper at all is refused as well.
    EXPECT_EQ(preparationError([&] { prepare({RetentionCheck{{selected}, {}}}); }).kind(),
              TrashError::Kind::retainedCopyUnavailable);
    fs::remove(keeper1.fsPath());
    EXPECT_NO_THROW(prepare({check})) << "one kept copy of two is enough";
    // The first keeper is already gone, so this edit leaves the group with no intact copy.
    std::ofstream(keeper2.fsPath(), std::ios::app) << "edited";
    EXPECT_EQ(preparationError([&] { prepare({check}); }).kind(), TrashError::Kind::retainedCopyUnavailable);
    fs::remove(keeper2.fsPath());
    // The link points to the selected file itself, so it would lead nowhere once that file is
    // moved.
    fs::create_symlink(selected.fsPath(), keeper2.fsPath());
    EXPECT_EQ(preparationError([&] { prepare({check}); }).kind(), TrashError::Kind::retainedCopyUnavailable)
        << "a link is no copy";
}

TEST(TrashServicePreparation, RevalidationMovesTheFilesOfAFolderThatGainedAnItem) {
    test::CleanupTree tree;
    const auto a = tree.file("Folder/a.mov");
    const auto b = tree.file("Folder/b.mov");
    const TrashService service;
    const auto prepared = service.prepareCleanupSelection(test::expectations({a, b}), {tree.url("Folder")}, {}, {});
    ASSERT_EQ(prepared.folderURLs.size(), 1u);
    // With nothing changed on the disk, revalidation returns the same folders.
    EXPECT_EQ(service.revalidatedCleanupTargets(prepared).folderURLs, prepared.folderURLs);

    tree.file("Folder/new arrival.mov");
    const auto targets = service.revalidatedCleanupTargets(prepared);
    EXPECT_TRUE(targets.folderURLs.empty());
    // The fallback works because requestedAssets kept both files even though the folder was to
    // move whole.
    EXPECT_EQ(paths(targets.assetURLs), paths(prepared.requestedAssets));
    EXPECT_EQ(targets.downgradedFolderURLs, prepared.folderURLs);
    EXPECT_FALSE(targets.receiptURL);

    // A new item only downgrades the folder, but a missing selected file makes revalidation throw.
    fs::remove(a.fsPath());
    EXPECT_EQ(preparationError([&] { service.revalidatedCleanupTargets(prepared); }).kind(),
              TrashError::Kind::selectedItemMissing);
}

TEST(TrashServicePaths, CoverageDescendantsAndMovingOrder) {
    const std::unordered_set<std::string> set{"/a/b", "/c"};
    EXPECT_TRUE(TrashService::isCovered("/a/b", set));
    EXPECT_TRUE(TrashService::isCovered("/a/b/c/d.mov", set));
    // Coverage ends at a path separator: "/a/bc" begins with "/a/b" but is a sibling of it. A path
    // also covers itself, whereas it is not its own descendant.
    EXPECT_FALSE(TrashService::isCovered("/a/bc", set));
    EXPECT_FALSE(TrashService::isCovered("/a", set));
    // The root needs care, since adding a separator to "/" gives "//", which is no prefix of
    // "/anything".
    EXPECT_TRUE(TrashService::isCovered("/anything", {"/"}));
    EXPECT_FALSE(TrashService::isCovered("/a", {}));
    EXPECT_TRUE(TrashService::isDescendant("/a/b", "/a"));
    EXPECT_FALSE(TrashService::isDescendant("/a", "/a"));
    EXPECT_FALSE(TrashService::isDescendant("/ab", "/a"));
    EXPECT_TRUE(TrashService::isDescendant("/x", "/"));
    EXPECT_FALSE(TrashService::isDescendant("/", "/"));

    // Seven inputs give four: the second z.mov is a duplicate, while A/in.mov and A/B lie inside A
    // and would be gone from their paths once A moved. Files come first, then folders, both sorted
    // by path.
    const auto order = TrashService::deduplicatedTrashURLs(
        {FileURL("/v/z.mov"), FileURL("/v/A/in.mov"), FileURL("/v/b.mov"), FileURL("/v/z.mov")},
        {FileURL("/v/A/B", true), FileURL("/v/A", true), FileURL("/v/C/", true)});
    EXPECT_EQ(paths(order), (std::vector<std::string>{"/v/b.mov", "/v/z.mov", "/v/A/", "/v/C/"}));
}

} // namespace
} // namespace veradon
