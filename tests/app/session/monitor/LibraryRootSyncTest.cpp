// The application's roots and the agent's agree on a library folder renamed in place: whichever of
// the two finds the folder renamed first, the next sync keeps one root for it.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/session/monitor/LibraryRootSync.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/files/paths/Bookmark.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
namespace fs = std::filesystem;

TEST(LibraryRootSync, AFolderRenamedInPlaceKeepsOneRootWhetherTheAgentMovedItOrNot) {
    for (const bool agentMovedIt : {false, true}) {
        SCOPED_TRACE(agentMovedIt ? "the agent moved the root" : "the root is still at the old path");
        test::TempDir dir;
        const fs::path base = fs::canonical(dir.path());
        fs::create_directories(base / "Movies");
        FingerprintStore store(base / "fingerprints.sqlite");
        const AuthorizedFolderSource::Folder folder{"6F9619FF-8B86-D011-B42D-00C04FC964FF",
                                                    makeBookmarkData(base / "Movies"), "Movies",
                                                    (base / "Movies").string()};
        ASSERT_EQ(LibraryRootSync::sync(store, {folder}, std::nullopt, true).size(), 1u);

        fs::rename(base / "Movies", base / "Films");
        if (agentMovedIt) {
            FingerprintStore::EventReconciliation change;
            change.rootID = folder.id;
            change.detectedAt = Date::now();
            change.resolvedRootPath = (base / "Films").string();
            store.commitIncomingEventReconciliation(change);
        }
        // The application still holds the folder under its old path.
        std::vector<LibraryRoot> roots;
        ASSERT_NO_THROW(roots = LibraryRootSync::sync(store, {folder}, std::nullopt, true));
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(roots[0].id, folder.id);
        EXPECT_EQ(roots[0].path, (base / (agentMovedIt ? "Films" : "Movies")).string());
        const auto resolution = resolveBookmarkData(roots[0].bookmarkData);
        ASSERT_TRUE(resolution);
        EXPECT_EQ(resolution->path, base / "Films");
    }
}
