/*
 * Tests how CleanupDestinationResolver decides whether a selection needs another destination than
 * the Trash, and whether the recycle folders of its network volumes can take all of it. The
 * fixture replaces the volume and canTrash probes with functions that read the answer from the
 * first folder name below a temporary tree, so no network volume is needed. The checks of
 * "#recycle" itself still run on real folders in that tree. The later tests leave the probes alone
 * and cover the default volume reader and the search for a Trash error inside wrapped exceptions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "app/fileops/trash/BatchFailure.hpp"
#include "app/fileops/transfer/CleanupDestinationResolver.hpp"
#include "app/fileops/CleanupFixtures.hpp"
#include "app/fileops/transfer/CleanupTransferFailure.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/volumes/MountInfo.hpp"
#include "platform/trash/TrashOperationError.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Volumes are folders of the tree: "local/..." on a local disk, "nas1/...", "nas2/..." on network
// volumes; "trashy" is a network volume whose trash works.
struct CleanupDestinations : testing::Test {
    test::CleanupTree tree;
    // The last path component of each URL the volume probe was given, in call order. It grows
    // across resolvers, so a test that counts calls must clear it first.
    std::vector<std::string> asked;

    // Both functions keep a pointer to the fixture, so the resolver must not be used after the
    // test ends.
    CleanupDestinationResolver resolver() {
        CleanupDestinationResolver r;
        r.volume = [this](const FileURL& url) {
            asked.push_back(url.lastPathComponent());
            // The first component below the tree stands for the volume: nas1/a.mov and
            // nas1/sub/b.mov both give "nas1" and so share one root.
            const auto relative = fs::path(url.path()).lexically_relative(tree.path());
            const std::string top = relative.begin()->string();
            return CleanupDestinationResolver::Volume{tree.url(top, true), top == "local"};
        };
        // This says no for local files as well, so the local cases that need no alternative rest
        // on isLocal alone.
        r.canTrash = [this](const FileURL& url) {
            return fs::path(url.path()).lexically_relative(tree.path()).begin()->string() == "trashy";
        };
        return r;
    }
    // Only names the file. The probes look at nothing but the path, so the selected files need not
    // exist.
    FileURL file(const std::string& relative) { return tree.url(relative); }
};

// Reduces the options to volume names, and checks on the way that each recycle folder lies
// directly under its volume root.
std::vector<std::string> roots(const CleanupDestinationOptions& options) {
    std::vector<std::string> out;
    for (const auto& location : options.nasLocations) {
        EXPECT_EQ(location.recycleURL, location.volumeURL.appending("#recycle", true));
        out.push_back(location.volumeURL.lastPathComponent());
    }
    return out;
}

TEST_F(CleanupDestinations, OffersTheRecycleBinOnlyWhenEveryFileHasOne) {
    for (const char* volume : {"nas1", "nas2", "trashy"}) tree.folder(std::string(volume) + "/#recycle");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool force;
        bool needsAlternative;
        std::vector<std::string> locations;
        bool canUseRecycleBin;
    };
    // Force asks for an alternative even where the Trash works. In the mixed case nas1 is still
    // offered as a location, but local/b.mov has no recycle bin, so the bin cannot serve the whole
    // selection. An empty forced selection can use it, since no file is without one. The nas2 file
    // is given first and nas1 expected first, which pins the order by path.
    const Case cases[] = {
        {"local only", {"local/a.mov", "local/b.mov"}, false, false, {}, false},
        {"local only, forced", {"local/a.mov"}, true, true, {}, false},
        {"nothing, forced", {}, true, true, {}, true},
        {"nothing", {}, false, false, {}, false},
        {"one NAS twice", {"nas1/a.mov", "nas1/sub/b.mov"}, false, true, {"nas1"}, true},
        {"two NAS volumes in path order", {"nas2/a.mov", "nas1/b.mov"}, false, true, {"nas1", "nas2"}, true},
        {"NAS and local mixed", {"nas1/a.mov", "local/b.mov"}, false, true, {"nas1"}, false},
        {"a NAS whose trash works", {"trashy/a.mov"}, false, false, {}, false},
        {"a NAS whose trash works, forced", {"trashy/a.mov"}, true, true, {"trashy"}, true},
    };
    for (const auto& c : cases) {
        asked.clear();
        std::vector<FileURL> urls;
        for (const auto& f : c.files) urls.push_back(file(f));
        const auto options = resolver().options(urls, c.force);
        EXPECT_EQ(options.needsAlternative, c.needsAlternative) << c.name;
        EXPECT_EQ(roots(options), c.locations) << c.name;
        EXPECT_EQ(options.canUseNASRecycleBin, c.canUseRecycleBin) << c.name;
        // One read per file, even for two files on the same volume.
        EXPECT_EQ(asked.size(), c.files.size()) << c.name << ": the volume of every file is read";
    }
}

TEST_F(CleanupDestinations, ARecycleFolderMustBeARealWritableFolderDirectlyUnderTheRoot) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> make;
        bool usable;
    };
    // The link leads to a real folder under the same root, so being a link is what rules it out.
    // On a disk that ignores case, "#recycle" would open "#Recycle" too, so that case needs the
    // stored spelling to be compared.
    const Case cases[] = {
        {"a folder", [](const fs::path& r) { fs::create_directories(r / "#recycle"); }, true},
        {"missing", [](const fs::path&) {}, false},
        {"a plain file", [](const fs::path& r) { std::ofstream(r / "#recycle") << "x"; }, false},
        {"a link to a folder",
         [](const fs::path& r) {
             fs::create_directories(r / "real");
             fs::create_directory_symlink(r / "real", r / "#recycle");
         },
         false},
        {"spelled with a capital R", [](const fs::path& r) { fs::create_directories(r / "#Recycle"); }, false},
    };
    for (const auto& c : cases) {
        // Each case has its own root, so nothing made for one can be found by the next.
        const fs::path root = tree / c.name;
        fs::create_directories(root);
        c.make(root);
        const FileURL rootURL = FileURL::fromPath(root, true);
        EXPECT_EQ(CleanupDestinationResolver::isUsableRecycleDirectory(rootURL.appending("#recycle", true), rootURL), c.usable)
            << c.name;
    }
    // Not directly under the root, and reached through a linked folder above it.
    fs::create_directories(tree / "deep/inner/#recycle");
    // The folder is real but lies two levels below the root that is passed.
    EXPECT_FALSE(CleanupDestinationResolver::isUsableRecycleDirectory(tree.url("deep/inner/#recycle", true),
                                                                      tree.url("deep", true)));
    // The alias leads to deep/inner, whose "#recycle" is a real folder directly inside it, so the
    // linked root is the only thing wrong here.
    fs::create_directory_symlink(tree / "deep/inner", tree / "alias");
    EXPECT_FALSE(
        CleanupDestinationResolver::isUsableRecycleDirectory(tree.url("alias/#recycle", true), tree.url("alias", true)));
    // The spelled-capital folder also spoils a whole selection.
    tree.folder("nas1/#Recycle");
    const auto options = resolver().options({file("nas1/a.mov")}, false);
    EXPECT_TRUE(options.needsAlternative);
    EXPECT_FALSE(options.canUseNASRecycleBin);
}

TEST(CleanupDestinationResolver, TheDefaultVolumeReaderFollowsTheMountTable) {
    test::CleanupTree tree;
    const auto clip = tree.file("clip.mov");
    const auto volume = CleanupDestinationResolver::defaultVolume(clip);
    // Holds only while the temporary folder lies on a local disk.
    EXPECT_TRUE(volume.isLocal);
    // Links are resolved before the lookup because the mount table lists real paths, and a
    // temporary folder may be reached through a link.
    EXPECT_EQ(volume.url.path(), *MountInfo::volumeRoot(MountInfo::current(), fs::canonical(clip.fsPath()).string()));
    EXPECT_THROW(CleanupDestinationResolver::defaultVolume(tree.url("missing.mov")), FileError);
    // One missing file makes the whole call throw, although the clip before it can be read.
    EXPECT_THROW(CleanupDestinationResolver().options({clip, tree.url("missing.mov")}, false), FileError);
}

TEST(CleanupDestinationResolver, RecognisesAMissingTrashAtAnyDepth) {
    const auto unavailable = std::make_exception_ptr(TrashOperationError("Trashing is not supported", 15, true));
    const auto otherTrashError = std::make_exception_ptr(TrashOperationError("No such file", 1, false));
    const auto wrapped = std::make_exception_ptr(BatchFailure({}, FileURL("/a"), unavailable));
    // Two layers of different types, so the search has to go on through the cause held by each of
    // them.
    const auto twice = std::make_exception_ptr(CleanupTransferFailure({}, FileURL("/a"), wrapped));
    std::exception_ptr nested;
    try {
        // std::throw_with_nested captures the exception being handled at that moment, so the error
        // must first be rethrown and caught. The outer handler then keeps the runtime_error with
        // the Trash error nested inside it.
        try {
            std::rethrow_exception(unavailable);
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    EXPECT_TRUE(CleanupDestinationResolver::isTrashUnavailable(unavailable));
    EXPECT_TRUE(CleanupDestinationResolver::isTrashUnavailable(wrapped));
    EXPECT_TRUE(CleanupDestinationResolver::isTrashUnavailable(twice));
    EXPECT_TRUE(CleanupDestinationResolver::isTrashUnavailable(nested));
    EXPECT_FALSE(CleanupDestinationResolver::isTrashUnavailable(otherTrashError));
    // The wrapper proves nothing by itself; the answer comes from the cause it holds.
    EXPECT_FALSE(CleanupDestinationResolver::isTrashUnavailable(
        std::make_exception_ptr(BatchFailure({}, FileURL("/a"), otherTrashError))));
    EXPECT_FALSE(CleanupDestinationResolver::isTrashUnavailable(std::make_exception_ptr(std::runtime_error("x"))));
    // Null has to be answered before any rethrow, because std::rethrow_exception must not be given
    // a null pointer.
    EXPECT_FALSE(CleanupDestinationResolver::isTrashUnavailable(nullptr));
}

} // namespace
} // namespace veradon
