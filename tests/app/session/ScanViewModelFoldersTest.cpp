/*
 * Drives scan models through picking, dropping, removing and forgetting folders, then compares
 * three views of the result: the model's authorized folders, its root paths and the library_roots
 * table. The fixture clears the stored folder list before and after a test, because the defaults
 * suite outlives a single test. Models come without an injected folder store, so several of them
 * meet through the stored list alone. Changes may arrive later than the call that caused them, so
 * the tests poll with waitUntil.
 */
#include <gtest/gtest.h>

#include "app/fileops/access/FolderAccessStore.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "support/StoreTestSupport.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The model over the application's folder store in the shared defaults suite.
class ScanViewModelFoldersTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        SharedAppContainer::userDefaults().remove(FolderAccessStore::kFoldersKey);
        // With automatic start on, a dropped folder could begin a scan in the middle of a test;
        // the first test asserts that none runs.
        SharedAppContainer::userDefaults().set(settingsKeys::autoStartDroppedFolders, false);
    }
    void TearDown() override {
        SharedAppContainer::userDefaults().remove(FolderAccessStore::kFoldersKey);
        SessionTest::TearDown();
    }
    // Clearing the environment's folder store makes the model work on the stored list, which the
    // fixture has emptied.
    std::unique_ptr<ScanViewModel> storeModel(ScanViewModelRole role = ScanViewModelRole::windowSession) {
        auto env = environment(false);
        env.folders = nullptr;
        return std::make_unique<ScanViewModel>(role, false, databasePath(), env);
    }
    // Reads through a connection of its own, so it sees what was committed and not the model's
    // state. Sorting by path makes the result comparable as a list.
    std::vector<std::string> rootPaths() {
        SQLiteDatabase db(databasePath());
        return test::rowsOf(db, "SELECT path FROM library_roots ORDER BY path");
    }
};

TEST_F(ScanViewModelFoldersTest, ChosenDroppedAndRemovedFoldersReachTheMirrorAndTheLibraryRoots) {
    const fs::path movies = dir.path() / "movies";
    const fs::path clips = dir.path() / "clips";
    fs::create_directories(movies);
    fs::create_directories(clips);
    auto model = storeModel();
    EXPECT_TRUE(model->authorizedFolders().empty());

    // The answer is queued before chooseFolder, which takes it in place of a real dialog.
    dialogs->answers.push_back(std::vector<FileURL>{FileURL(movies.string(), true)});
    model->chooseFolder();
    ASSERT_EQ(dialogs->requests.size(), 1U);
    EXPECT_EQ(dialogs->requests[0].prompt, "Choose");
    ASSERT_TRUE(test::waitUntil([&] { return model->authorizedFolders().size() == 1; }));
    // The expected path goes through the store's own normalization, since the stored spelling can
    // differ from the one handed in.
    const std::string moviesPath = FolderAccessStore::normalizedPath(movies.string());
    EXPECT_EQ(model->authorizedFolders()[0].path, moviesPath);
    EXPECT_EQ(model->rootPaths(), std::vector<std::string>{moviesPath});
    EXPECT_EQ(rootPaths(), std::vector<std::string>{moviesPath});

    model->addDroppedFolders({FileURL(clips.string(), true)});
    // Dropping replaces the list where choosing adds to it. The size was already 1 before the
    // drop, so the changed path is what shows that it took effect.
    ASSERT_TRUE(test::waitUntil([&] { return model->authorizedFolders().size() == 1 &&
                                             model->authorizedFolders()[0].path != moviesPath; }));
    EXPECT_FALSE(model->isScanning()); // automatic start is off
    // Roots whose folder is no longer authorized stay in the database.
    EXPECT_EQ(rootPaths().size(), 2U);

    model->removeFolder(model->authorizedFolders()[0]);
    ASSERT_TRUE(test::waitUntil([&] { return model->authorizedFolders().empty(); }));
}

// Each model has its own folder store: a change made in a main window reaches the application's
// model behind the settings window, and a change made there reaches the windows.
TEST_F(ScanViewModelFoldersTest, AFolderChangeMadeThroughOneModelReachesEveryOtherModel) {
    const fs::path movies = dir.path() / "movies";
    const fs::path clips = dir.path() / "clips";
    fs::create_directories(movies);
    fs::create_directories(clips);
    auto window = storeModel();
    auto application = storeModel(ScanViewModelRole::applicationRuntime);
    const auto paths = [](const ScanViewModel& model) { return model.rootPaths(); };

    window->addDroppedFolders({FileURL(movies.string(), true)});
    const std::string moviesPath = FolderAccessStore::normalizedPath(movies.string());
    // The application's model was never called here, so its new root can come only from the
    // window's change.
    ASSERT_TRUE(test::waitUntil([&] { return paths(*application) == std::vector<std::string>{moviesPath}; }));

    dialogs->answers.push_back(std::vector<FileURL>{FileURL(clips.string(), true)});
    application->chooseFolder();
    ASSERT_TRUE(test::waitUntil([&] { return window->authorizedFolders().size() == 2; }));
    EXPECT_EQ(paths(*window), paths(*application));

    application->forgetAuthorizedFolders();
    ASSERT_TRUE(test::waitUntil([&] { return window->authorizedFolders().empty(); }));
    // A model made later reads the same stored list.
    EXPECT_TRUE(storeModel()->authorizedFolders().empty());
}

} // namespace
} // namespace veradon
