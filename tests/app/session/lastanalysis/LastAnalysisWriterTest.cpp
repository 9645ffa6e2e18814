/*
 * Checks the writer that saves the last analysis on a thread of its own, and above all what
 * happens when saves, removals and cancellations overlap. Snapshots are told apart by their
 * version text, which is read back from the file. A hook stops the writer's thread after it has
 * written a save and before it commits it, so a test can act at exactly that moment and then let
 * the thread go on. Tests wait until the writer is idle before they look at the file, the recorded
 * outcomes and any temporary files left behind.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>

#include "app/session/lastanalysis/LastAnalysisWriter.hpp"
#include "support/CapturedLog.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// A snapshot told apart by its version text, with `count` assets.
PersistedAnalysisSnapshot snapshotNamed(const std::string& name, int count = 1) {
    std::vector<VideoAsset> assets;
    for (int i = 0; i < count; ++i) assets.push_back(test::AssetBuilder("a" + std::to_string(i), "/v/" + std::to_string(i) + ".mp4"));
    PersistedAnalysisSnapshot snapshot;
    snapshot.assets = std::make_shared<const std::vector<VideoAsset>>(std::move(assets));
    snapshot.appVersion = name;
    return snapshot;
}

// Holds the writer's thread before it may commit, until released.
class CommitHold {
public:
    void install(LastAnalysisWriter& writer) {
        // The hook keeps a pointer to this hold, so the hold must live until the last save has
        // passed it. The tests ensure that by waiting until the writer is idle before leaving the
        // scope.
        writer.beforeCommit = [this] {
            std::unique_lock lock(mutex_);
            ++arrivals_;
            changed_.notify_all();
            // This wait has no deadline: the thread stays here until releaseAll() is called, so
            // waiting for the writer to be idle before that would block for good.
            changed_.wait(lock, [&] { return releases_ >= arrivals_; });
        };
    }
    // The count covers all arrivals since the hold was made, not the saves held at the moment.
    void waitForArrival(int count) {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, test::kPatience, [&] { return arrivals_ >= count; }));
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        // Far more than the arrivals of a test, so the held save and later ones pass without
        // another release. The cancellation test relies on this when it saves "later" with the
        // hook still installed.
        releases_ = 1 << 20;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrivals_ = 0;
    int releases_ = 0;
};

class LastAnalysisWriterTest : public ::testing::Test {
protected:
    std::shared_ptr<LastAnalysisWriter> makeWriter() {
        return std::make_shared<LastAnalysisWriter>([this] { return file(); });
    }
    fs::path file() const { return dir.path() / std::string(PersistedAnalysisSnapshot::kFileName); }
    // The version text of the file on disk, or "" when there is none.
    std::string savedName() const {
        if (!fs::exists(file())) return "";
        std::filebuf buffer;
        buffer.open(file(), std::ios::in | std::ios::binary);
        // readJSON throws on a truncated document, so getting a name back also means the file was
        // whole.
        return PersistedAnalysisSnapshot::readJSON(buffer).appVersion;
    }
    // Files in the folder other than the last-analysis file (left-over temporary files).
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            // Both paths are built from dir.path(), so comparing them as they are written is
            // enough.
            if (entry.path() != file()) names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // A save whose outcome is recorded in `outcomes`.
    LastAnalysisWriter::Finished record(const std::string& name) {
        return [this, name](std::optional<std::string> failure) {
            // The callback may run on the writer's thread or during a call to save(), hence the
            // lock. After waitUntilIdle() the tests read the outcomes without it.
            std::lock_guard lock(outcomesMutex);
            outcomes.push_back(name + (failure ? " failed" : " done"));
        };
    }

    test::TempDir dir;
    std::mutex outcomesMutex;
    std::vector<std::string> outcomes;
};

TEST_F(LastAnalysisWriterTest, ASaveReplacesTheFileWhole) {
    auto writer = makeWriter();
    writer->save(snapshotNamed("first"), record("first"));
    writer->waitUntilIdle();
    EXPECT_EQ(savedName(), "first");
    writer->save(snapshotNamed("second", 3), record("second"));
    writer->waitUntilIdle();
    EXPECT_EQ(savedName(), "second");
    EXPECT_EQ(outcomes, (std::vector<std::string>{"first done", "second done"}));
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(LastAnalysisWriterTest, SavesAskedWhileOneIsWrittenCoalesceAndTheNewestEndsInTheFile) {
    auto writer = makeWriter();
    CommitHold hold;
    hold.install(*writer);
    writer->save(snapshotNamed("first"), record("first"));
    hold.waitForArrival(1); // "first" is written and waits before its rename
    writer->save(snapshotNamed("second"), record("second"));
    writer->save(snapshotNamed("third"), record("third")); // replaces "second", which never starts
    {
        // The writer's thread is still held here, so "second" must have been reported without
        // waiting for that thread. It counts as done, not failed, because a newer save took its
        // place.
        std::lock_guard lock(outcomesMutex);
        EXPECT_EQ(outcomes, std::vector<std::string>{"second done"});
    }
    hold.releaseAll();
    writer->waitUntilIdle();
    EXPECT_EQ(savedName(), "third");
    // The order is that of the finishes, not of the requests: the replaced save comes first, then
    // the held one, then the newest.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"second done", "first done", "third done"}));
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(LastAnalysisWriterTest, ARemovalDuringASaveIsNeverUndoneByIt) {
    auto writer = makeWriter();
    writer->save(snapshotNamed("old"), {});
    writer->waitUntilIdle();
    CommitHold hold;
    hold.install(*writer);
    writer->save(snapshotNamed("in flight", 50), record("in flight"));
    hold.waitForArrival(1);
    // The save has been written to a temporary file but not yet renamed. remove() has to return
    // while the writer is held, and the file must be gone at once.
    writer->remove();
    EXPECT_FALSE(fs::exists(file()));
    hold.releaseAll();
    writer->waitUntilIdle();
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(strayFiles().empty());
    // Done means that no error occurred, not that the file is there: the overtaken save drops its
    // temporary file and still reports its finish.
    EXPECT_EQ(outcomes, std::vector<std::string>{"in flight done"});

    // A save asked after the removal lands as usual.
    writer->save(snapshotNamed("after"), {});
    writer->waitUntilIdle();
    EXPECT_EQ(savedName(), "after");
}

// A cancelled save never lands, whether it was being written or still waited; cancelling a save
// that already landed touches nothing, and the finish of every save is still reported.
TEST_F(LastAnalysisWriterTest, ACancelledSaveNeverLands) {
    enum class Target { landed, writing, waiting };
    const struct {
        const char* name;
        Target cancelled;
        const char* expectedFile;
    } cases[] = {
        {"a save that already landed", Target::landed, "first"},
        {"the save being written", Target::writing, "old"},
        // "second" overtook "first" when it was asked, so neither lands.
        {"the save waiting behind it", Target::waiting, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto writer = makeWriter();
        // Every round starts by saving "old", which replaces the "later" left by the round before
        // and gives this round a known file to fall back on.
        const auto old = writer->save(snapshotNamed("old"), {});
        writer->waitUntilIdle();
        CommitHold hold;
        hold.install(*writer);
        // Only the saves of this round may count for the size check below.
        outcomes.clear();
        const auto first = writer->save(snapshotNamed("first"), record("first"));
        hold.waitForArrival(1); // "first" is written and waits before its rename
        std::uint64_t second = 0;
        if (c.cancelled == Target::waiting) second = writer->save(snapshotNamed("second"), record("second"));
        // save() returns a number that names the save, and cancel() takes it. For the landed case
        // this is the number of "old", so "first" is not affected and ends up in the file.
        writer->cancel(c.cancelled == Target::landed ? old : c.cancelled == Target::writing ? first : second);
        hold.releaseAll();
        writer->waitUntilIdle();
        EXPECT_EQ(savedName(), c.expectedFile);
        // "second" is asked for only in the waiting case, so that round has two finishes to report
        // and the others one.
        EXPECT_EQ(outcomes.size(), c.cancelled == Target::waiting ? 2U : 1U);
        EXPECT_TRUE(strayFiles().empty());
        // A later save lands as usual.
        writer->save(snapshotNamed("later"), {});
        writer->waitUntilIdle();
        EXPECT_EQ(savedName(), "later");
    }
}

TEST_F(LastAnalysisWriterTest, AReadersDeletionHappensOnlyWhenNothingWasSavedSinceItStarted) {
    auto writer = makeWriter();
    writer->save(snapshotNamed("damaged"), {});
    writer->waitUntilIdle();
    // Stands for a reader that opened the damaged file at this point. The save that follows moves
    // the generation on, so the reader's verdict no longer applies to what is on disk.
    const std::uint64_t readerStart = writer->generation();
    writer->save(snapshotNamed("newer"), {});
    writer->waitUntilIdle();
    EXPECT_FALSE(writer->removeIfUnchangedSince(readerStart));
    EXPECT_EQ(savedName(), "newer");
    // With the current generation nothing has been saved in between, so the deletion goes ahead
    // and the call reports it.
    EXPECT_TRUE(writer->removeIfUnchangedSince(writer->generation()));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(LastAnalysisWriterTest, AFailedSaveIsLoggedAndLeavesThePreviousFile) {
    test::CapturedLog log;
    auto writer = makeWriter();
    writer->save(snapshotNamed("kept"), {});
    writer->waitUntilIdle();
    PersistedAnalysisSnapshot unencodable = snapshotNamed("broken");
    auto decisions = std::vector<MatchDecision>{test::decision("a0", "a0", MatchKind::exact)};
    // JSON has no way to write infinity, so encoding this decision fails and the save ends before
    // anything can replace the file.
    decisions[0].confidence = std::numeric_limits<double>::infinity();
    unencodable.decisions = std::make_shared<const std::vector<MatchDecision>>(decisions);
    writer->save(unencodable, record("broken"));
    writer->waitUntilIdle();
    EXPECT_EQ(outcomes, std::vector<std::string>{"broken failed"});
    EXPECT_EQ(savedName(), "kept");
    EXPECT_TRUE(strayFiles().empty());
    EXPECT_EQ(log.count("Veradon could not save the last completed analysis: "), 1);

    // No folder at all: the same.
    auto homeless = std::make_shared<LastAnalysisWriter>([this] { return dir.path() / "missing" / "file.json"; });
    homeless->save(snapshotNamed("nowhere"), record("nowhere"));
    homeless->waitUntilIdle();
    EXPECT_EQ(outcomes.back(), "nowhere failed");
    // The log is shared by both writers, so the count includes the message from the first failure.
    EXPECT_EQ(log.count("Veradon could not save the last completed analysis: "), 2);
}

} // namespace
} // namespace veradon
