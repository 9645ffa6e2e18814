#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/fileops/CleanupFixtures.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/trash/FreedesktopTrash.hpp"
#include "support/UnprivilegedRun.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// A few hundred copies in a shared folder (mode 0777, no sticky bit) that another account can
// change, each a duplicate of a keeper of the same name in the user's own "Videos/Trip". The other
// account turns the shared folder into something else while a Trash run goes on.
struct SharedFolderRun : testing::Test {
    static constexpr int kCopies = 300;
    static constexpr int kChangedBefore = 120; // the item before whose move the folder changes

    test::TempDir room{"room"}; // the folder holding the shared one, also changed by the other account
    test::TempDir home{"videos"};
    fs::path shared = room / "Shared";
    fs::path away = room / "Shared.away"; // where the other account puts the shared folder
    fs::path trip = home / "Videos/Trip";
    std::vector<FileURL> copies;
    std::vector<RetentionCheck> checks;
    FileURL receipts = FileURL::fromPath(home / "Receipts", true);

    void SetUp() override {
        fs::create_directories(shared);
        fs::create_directories(trip);
        for (int i = 0; i < kCopies; ++i) {
            const std::string name = "clip " + std::to_string(1000 + i) + ".mov";
            const std::string contents = "the same video " + std::to_string(i);
            room.write("Shared/" + name, contents);
            home.write("Videos/Trip/" + name, contents);
            copies.push_back(FileURL::fromPath(shared / name));
        }
        for (const auto& folder : {room.path(), shared}) ::chmod(folder.c_str(), 0777);
    }

    // Runs `change` as the other account ("nobody" when the test runs as root); false with the
    // reason when that cannot be done.
    bool asOtherAccount(const std::function<std::string()>& change, std::string& whyNot) {
        const auto run = test::runAsOrdinaryUser(room.path(), change);
        whyNot = run.whyNot;
        return run.output && *run.output == "done";
    }

    static std::string done(bool succeeded, const char* what) {
        return succeeded ? "done" : std::string(what) + ": " + std::strerror(errno);
    }

    // Every keeper still in its place.
    void expectEveryKeeperStays() const {
        int kept = 0;
        for (const auto& copy : copies) kept += fs::is_regular_file(trip / copy.lastPathComponent()) ? 1 : 0;
        EXPECT_EQ(kept, kCopies) << "keepers were taken from " << trip;
    }

    // The run stopped before the changed folder's next item, saying which folder changed, and counts
    // exactly what left the shared folder: those in the home Trash, the others still where they were.
    void expectStoppedCountingWhatMoved(const BatchFailure& failure) const {
        const std::string words = failure.what();
        EXPECT_NE(words.find("The folder " + shared.string() + " changed"), std::string::npos) << words;
        EXPECT_EQ(failure.failedURL().path(), copies[kChangedBefore].path());
        std::vector<std::string> counted;
        for (const auto& url : failure.completed().assetURLs) counted.push_back(url.path());
        std::vector<std::string> before;
        for (int i = 0; i < kChangedBefore; ++i) before.push_back(copies[i].path());
        EXPECT_EQ(counted, before);
        int left = 0;
        for (int i = 0; i < kCopies; ++i) {
            const bool there = fs::is_regular_file(away / copies[i].lastPathComponent());
            if (there != (i >= kChangedBefore)) ADD_FAILURE() << copies[i].lastPathComponent() << " there: " << there;
            left += there ? 1 : 0;
        }
        EXPECT_EQ(left, kCopies - kChangedBefore);
        const fs::path trash = containerPaths::homeTrash() / "files";
        EXPECT_EQ(std::distance(fs::directory_iterator(trash), fs::directory_iterator()), kChangedBefore);
    }
};

// The ways the other account changes the shared folder: it moves it aside and puts a link to the
// keepers, or a folder of its own with items of the same names, in its place.
struct Change {
    const char* name;
    std::function<std::string(const fs::path& shared, const fs::path& away, const fs::path& trip)> apply;
};

const std::vector<Change>& changes() {
    static const std::vector<Change> all = {
        {"a link to the keepers' folder",
         [](const fs::path& shared, const fs::path& away, const fs::path& trip) {
             if (::rename(shared.c_str(), away.c_str()) != 0) return SharedFolderRun::done(false, "move aside");
             return SharedFolderRun::done(::symlink(trip.c_str(), shared.c_str()) == 0, "link");
         }},
        {"a folder of the other account's own",
         [](const fs::path& shared, const fs::path& away, const fs::path&) {
             if (::rename(shared.c_str(), away.c_str()) != 0) return SharedFolderRun::done(false, "move aside");
             if (::mkdir(shared.c_str(), 0777) != 0) return SharedFolderRun::done(false, "make folder");
             for (int i = 0; i < SharedFolderRun::kCopies; ++i) {
                 const fs::path item = shared / ("clip " + std::to_string(1000 + i) + ".mov");
                 FILE* file = std::fopen(item.c_str(), "w");
                 if (!file || std::fclose(file) != 0) return SharedFolderRun::done(false, "write");
             }
             return std::string("done");
         }},
    };
    return all;
}

// The confirmed cleanup with every check of its own: the change comes right before the item's move,
// after its check, and the Trash is handed the item's path.
TEST_F(SharedFolderRun, ASharedFolderChangedBetweenCheckAndMoveStopsTheCleanupWithNothingFromTheKeepers) {
    for (const auto& copy : copies) {
        checks.push_back(test::keeping({copy}, {FileURL::fromPath(trip / copy.lastPathComponent())}));
    }
    std::string whyNot;
    if (!asOtherAccount([] { return std::string("done"); }, whyNot)) GTEST_SKIP() << whyNot;

    const Change& change = changes().front();
    const TrashService service(receipts, [&](const FileURL& item) -> std::optional<FileURL> {
        if (item == copies[kChangedBefore]) {
            EXPECT_TRUE(asOtherAccount([&] { return change.apply(shared, away, trip); }, whyNot)) << whyNot;
        }
        FreedesktopTrash::moveToTrash(item.fsPath());
        return std::nullopt;
    });
    const auto prepared = service.prepareCleanupSelection(test::expectations(copies), {}, {}, checks);
    try {
        service.movePreparedCleanupSelection(prepared);
        FAIL() << "the cleanup went on through the changed folder";
    } catch (const BatchFailure& failure) {
        expectEveryKeeperStays();
        expectStoppedCountingWhatMoved(failure);
    }
}

// The journaled loop with the freedesktop Trash itself: the change comes after the item was held,
// right before it moves.
TEST_F(SharedFolderRun, TheTrashMovesOnlyOutOfTheFolderItHeldWhateverTakesTheSharedFolderName) {
    for (const auto& change : changes()) {
        SCOPED_TRACE(change.name);
        std::string whyNot;
        if (!asOtherAccount([] { return std::string("done"); }, whyNot)) GTEST_SKIP() << whyNot;
        const TrashService service(receipts);
        try {
            service.moveToTrash(copies, {}, [&](const FileURL& item) {
                if (item != copies[kChangedBefore]) return;
                EXPECT_TRUE(asOtherAccount([&] { return change.apply(shared, away, trip); }, whyNot)) << whyNot;
            });
            ADD_FAILURE() << "the run went on through the changed folder";
        } catch (const BatchFailure& failure) {
            expectEveryKeeperStays();
            expectStoppedCountingWhatMoved(failure);
        }
        if (fs::is_directory(fs::symlink_status(shared))) {
            EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), kCopies)
                << "nothing of the other account's moved";
        }
        // The next case starts over.
        fs::remove_all(shared);
        fs::remove_all(away);
        fs::remove_all(containerPaths::homeTrash());
        for (const auto& copy : copies) {
            room.write("Shared/" + copy.lastPathComponent(), test::readFile(trip / copy.lastPathComponent()));
        }
        ::chmod(shared.c_str(), 0777);
    }
}

// The other account flips the shared folder away right after an item moved and back while the next
// item is checked: that item could not be held, though its path leads to it again by the check. The
// run stops there and names the folder in words.
TEST_F(SharedFolderRun, AFolderFlippedAwayAndBackBetweenTwoItemsStopsTheRunNamingTheFolder) {
    std::string whyNot;
    if (!asOtherAccount([] { return std::string("done"); }, whyNot)) GTEST_SKIP() << whyNot;
    const auto flip = [&](const fs::path& from, const fs::path& to) {
        EXPECT_TRUE(asOtherAccount([&] { return done(::rename(from.c_str(), to.c_str()) == 0, "rename"); }, whyNot))
            << whyNot;
    };
    const TrashService service(receipts, [&](const FileURL& item) -> std::optional<FileURL> {
        FreedesktopTrash::moveToTrash(item.fsPath());
        if (item == copies[kChangedBefore - 1]) flip(shared, away);
        return std::nullopt;
    });
    try {
        service.moveToTrash(copies, {}, [&](const FileURL& item) {
            if (item == copies[kChangedBefore]) flip(away, shared);
        });
        FAIL() << "the run went on";
    } catch (const BatchFailure& failure) {
        EXPECT_STREQ(failure.what(), TrashError::folderChanged(shared.string()).what());
        EXPECT_EQ(failure.failedURL(), copies[kChangedBefore]);
        EXPECT_EQ(failure.completed().assetURLs.size(), static_cast<std::size_t>(kChangedBefore));
    }
    expectEveryKeeperStays();
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), kCopies - kChangedBefore);
}

// A check that fails because the item's folder was swapped for a link is reported as the folder's
// change, not as a changed file.
TEST(TrashServiceChangedFolder, ACheckFailingInAFolderThatChangedSinceItWasHeldNamesTheFolder) {
    test::CleanupTree tree;
    const auto copies = std::vector{tree.file("Shared/a.mov"), tree.file("Shared/b.mov")};
    tree.file("Trip/b.mov");
    const TrashService service(tree.url("Receipts", true));
    try {
        service.moveToTrash(copies, {}, [&](const FileURL& item) {
            if (item != copies[1]) return;
            fs::rename(tree / "Shared", tree / "Away");
            fs::create_directory_symlink(tree / "Trip", tree / "Shared");
            throw TrashError::selectedItemChanged(item);
        });
        FAIL() << "the run went on";
    } catch (const BatchFailure& failure) {
        const std::string words = failure.what();
        EXPECT_NE(words.find("The folder " + (tree / "Shared").string() + " changed"), std::string::npos) << words;
        ASSERT_EQ(failure.completed().assetURLs.size(), 1u);
        EXPECT_EQ(failure.completed().assetURLs[0].path(), copies[0].path());
    }
    EXPECT_TRUE(fs::exists(tree / "Trip/b.mov"));
    EXPECT_TRUE(fs::exists(tree / "Away/b.mov"));
}

} // namespace
} // namespace veradon
