// The application's files list a user's videos, so they are for that user alone: what its writers
// make in the container and the caches, and what the start's folder check (the one
// StartupProblem::find runs first) does to a container an older version left open.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/fileops/transfer/CleanupOperationJournal.hpp"
#include "app/session/lastanalysis/LastAnalysisWriter.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/store/FingerprintStore.hpp"
#include "support/OpenToOthers.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

class PrivateContainer : public ::testing::Test {
protected:
    // Every item below the program's folders that another account may read or enter.
    std::vector<std::string> openItems() const {
        std::vector<std::string> open;
        for (const char* folder : {"data/veradon", "cache/veradon", "config/veradon"}) {
            for (auto& item : test::openToOthers(dir / folder)) open.push_back(std::move(item));
        }
        return open;
    }

    test::UsualUmask umask;
    test::TempDir dir;
    test::ScopedEnvironmentVariable data{"XDG_DATA_HOME", (dir / "data").c_str()};
    test::ScopedEnvironmentVariable cache{"XDG_CACHE_HOME", (dir / "cache").c_str()};
    test::ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    const fs::path container = dir / "data/veradon";
};

TEST_F(PrivateContainer, TheWritersMakeFilesOnlyTheirUserCanRead) {
    ASSERT_EQ(SharedAppContainer::unusableFolder(), std::nullopt);
    FingerprintStore store; // open while the files are looked at, so its log files exist
    CleanupOperationJournal journal(CleanupOperationJournal::defaultDirectory());
    journal.record(FileURL("/v/a.mp4"), std::nullopt, CleanupOperationJournal::kPending);
    const auto writer = std::make_shared<LastAnalysisWriter>([] { return LastAnalysisWriter::processFile(); });
    PersistedAnalysisSnapshot snapshot;
    snapshot.assets = std::make_shared<const std::vector<VideoAsset>>(
        std::vector<VideoAsset>{test::AssetBuilder("a", "/v/a.mp4")});
    std::promise<std::optional<std::string>> saved;
    writer->save(snapshot, [&](std::optional<std::string> failure) { saved.set_value(failure); });
    ASSERT_EQ(saved.get_future().get(), std::nullopt);

    for (const auto& made : {container / "fingerprints.sqlite", container / "fingerprints.sqlite-wal",
                             container / "fingerprints.sqlite-shm", container / "last-analysis.json",
                             journal.url().fsPath()}) {
        EXPECT_TRUE(fs::is_regular_file(made)) << made;
    }
    EXPECT_EQ(openItems(), std::vector<std::string>{});
}

// Folders 0755 and files 0644, as older versions made them, with a link to a file outside: the
// check closes everything to others and changes no content; the link's target is left as it was.
TEST_F(PrivateContainer, TheStartClosesTheFoldersAnOlderVersionLeftOpenWithoutChangingThem) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"data/veradon/fingerprints.sqlite", "database"},
        {"data/veradon/fingerprints.sqlite-wal", "log"},
        {"data/veradon/last-analysis.json", "{\"assets\": []}"},
        {"data/veradon/receipts/cleanup-1.json", "{\"entries\": []}"},
        {"cache/veradon/ProofThumbnails/0a.png", "png"},
        {"config/veradon/standard-defaults.json", "{}"},
    };
    for (const auto& [path, contents] : files) fs::permissions(dir.write(path, contents), fs::perms(0644));
    const auto outside = dir.write("outside.txt", "not the program's");
    fs::permissions(outside, fs::perms(0644));
    fs::create_symlink(outside, container / "receipts/link");
    for (const char* folder : {"data/veradon", "data/veradon/receipts", "cache/veradon", "cache/veradon/ProofThumbnails",
                               "config/veradon"}) {
        fs::permissions(dir / folder, fs::perms(0755));
    }
    ASSERT_FALSE(openItems().empty());

    ASSERT_EQ(SharedAppContainer::unusableFolder(), std::nullopt);
    EXPECT_EQ(openItems(), std::vector<std::string>{});
    for (const auto& [path, contents] : files) EXPECT_EQ(test::readFile(dir / path), contents) << path;
    EXPECT_EQ(fs::status(outside).permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(container).permissions(), fs::perms(0700));
}

} // namespace
} // namespace veradon
