/*
 * Runs folder comparisons, merges and the recovery of interrupted merges through a ScanViewModel,
 * against real files in a sandbox. A comparison yields the result that a merge takes, together
 * with the side whose folder stays. The model answers through callbacks, so the tests wait for the
 * callback; nullopt there means failure, with the reason in errorMessage(). The database's
 * workload lease, the shared update gate and the journal directory outlive a single call, so the
 * tests check what is given back or kept. Recovery tests prepare the killed merge or its journal
 * before they build the model. The last test needs no model and checks which paths name a
 * disconnected disk.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include <QSignalSpy>

#include "app/fileops/comparison/FolderComparisonService.hpp"
#include "app/fileops/merge/MergeJournalStore.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "support/ChildProcess.hpp"
#include "support/UnprivilegedRun.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// A library folder authorized at "<sandbox>/library" holding "existing/", and files that arrived in
// "<library>/incoming/". The model is a real window model on the sandbox's database.
class ScanViewModelFolderTasksTest : public test::SessionTest {
protected:
    // Both a.mp4 files hold the same bytes, so a merge of incoming into existing has just
    // sub/c.mp4 to bring over, while only-existing.mp4 shows that the target's own files stay.
    void SetUp() override {
        SessionTest::SetUp();
        library = dir.path() / "library";
        write(library / "existing/a.mp4", "same clip");
        write(library / "existing/only-existing.mp4", "library only");
        write(library / "incoming/a.mp4", "same clip");
        write(library / "incoming/sub/c.mp4", "new in a subfolder");
        folders->add(library);
    }
    // The model works on the sandbox's database, so it is destroyed before the base class tears
    // the sandbox down.
    void TearDown() override {
        model.reset();
        SessionTest::TearDown();
    }

    // Overwrites a file that exists, which the tests use to edit a clip. The stream is a
    // temporary, so it is flushed and closed at the end of its statement and the next line can
    // read the bytes.
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // The file need not exist: the failure cases describe deleted files and one on a missing disk
    // this way.
    static VideoAsset asset(const fs::path& path) { return test::AssetBuilder(path.filename().string(), path.string()); }

    // An event whose new file is `newPath`, matched with the library's copy.
    void storeEvent(const std::string& id, const fs::path& newPath) {
        // Needs a model, since the event goes into that model's store. The asset ids derive from
        // the event id: "elsewhere" gives "new-elsewhere" and "old-elsewhere", which the review
        // checks rely on. The matched copy is existing/a.mp4 whatever newPath is, so only the new
        // file's folder tells the events of one test apart.
        IncomingDuplicateEvent event;
        event.id = id;
        event.newAsset = asset(newPath);
        event.newAsset.id = "new-" + id;
        event.newAsset.fastFingerprint = VisualFingerprint::empty(3);
        // Copied after the id and fingerprint are set, so both assets share the fingerprint; then
        // the id and the URL are replaced to make it another file.
        VideoAsset matched = event.newAsset;
        matched.id = "old-" + id;
        matched.url = FileURL((library / "existing/a.mp4").string());
        event.matchedAssets = {matched};
        event.decisions = {test::decision(event.newAsset.id, matched.id, MatchKind::exact, 1)};
        event.recommendedKeepAssetID = matched.id;
        event.recommendedTrashAssetIDs = {event.newAsset.id};
        event.createdAt = Date::now();
        model->libraryStore().saveIncomingDuplicateEvent(event);
    }
    std::set<std::string> storedEventIDs() {
        std::set<std::string> ids;
        for (const auto& event : model->libraryStore().incomingDuplicateEvents()) ids.insert(event.id);
        return ids;
    }

    // Separate from SetUp because some tests must first move the library, kill a merge or save a
    // journal, and the model has to start from that state.
    void makeFolderModel() { model = makeModel(false); }

    // Merges "incoming" into "existing" in a child process and kills it right before the Trash
    // would take "incoming": its journal stays in `journals`.
    void killMergeBeforeTheTrash(const fs::path& journals) { killMergeAt(journals, "trashing", "trashing"); }
    // The same, killed at `point`, where the child says `word` (see veradon-merge-child).
    void killMergeAt(const fs::path& journals, const std::string& point, const std::string& word) {
        test::ChildProcess child(test::helperProgram("veradon-merge-child"),
                                 {(library / "incoming").string(), (library / "existing").string(), journals.string(),
                                  point});
        // The child prints the word when it has reached the point, and this read waits for it. The
        // kill therefore lands at a known step and not at some moment that depends on timing.
        ASSERT_EQ(child.readLine(), word);
        ::kill(child.pid(), SIGKILL);
        // SIGKILL cannot be caught, so the child runs no rollback and its journal and staging
        // folder stay as they were. A death by signal is reported as 128 plus the signal number,
        // here 128 + 9 = 137; another value would mean that the child ended by itself.
        ASSERT_EQ(child.wait(), 128 + SIGKILL);
    }
    // Looks at the direct children of the library, because the staging folder lies beside the
    // target folder and not inside it. Returns an empty path if there is none, which callers must
    // check before they rename or replace it.
    fs::path stagingFolder() const {
        for (const auto& entry : fs::directory_iterator(library)) {
            if (entry.path().filename().string().starts_with(".tessalin-merge-")) return entry.path();
        }
        return {};
    }

    // Makes the asynchronous call synchronous: it returns once the callback has run. A nullopt is
    // a result too, a comparison that failed, so this helper leaves the judgement to the caller.
    std::optional<FolderComparisonResult> compare(const fs::path& newFile, const fs::path& libraryFile) {
        bool finished = false;
        std::optional<FolderComparisonResult> result;
        model->compareIncomingFolders(asset(newFile), asset(libraryFile), [&](std::optional<FolderComparisonResult> r) {
            result = std::move(r);
            finished = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return finished; }));
        return result;
    }
    // The side names the folder that stays and receives the files; the other one is gone after a
    // merge that succeeds. With FolderComparisonSide::existing, incoming is merged into existing
    // and removed.
    std::optional<FolderMergeResult> merge(const FolderComparisonResult& comparison, FolderComparisonSide side) {
        bool finished = false;
        std::optional<FolderMergeResult> result;
        model->mergeIncomingFolders(comparison, side, [&](std::optional<FolderMergeResult> r) {
            result = std::move(r);
            finished = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return finished; }));
        return result;
    }

    fs::path library;
    // Null until a test builds it. A test may reset it early to act as a closed window; TearDown's
    // reset is then harmless.
    std::unique_ptr<ScanViewModel> model;
};

// The application quits while a merge runs (held after its first file moved in): the merge is asked
// to stop through the quit, rolls back, and both folders are as they were.
TEST_F(ScanViewModelFolderTasksTest, AQuitDuringAMergeRollsItBackAndLeavesBothFoldersAsTheyWere) {
    // Four more files beside sub/c.mp4 leave work to do after the first commit, so the quit meets
    // a merge that is truly half done.
    for (int i = 0; i < 4; ++i) write(library / "incoming" / ("new " + std::to_string(i) + ".mp4"), "new " + std::to_string(i));
    // Maps relative path to bytes, so a lost, renamed, altered or added file makes two snapshots
    // differ. Files left in a hidden staging folder count as well, since the iterator visits dot
    // names; directories are skipped, so an empty one goes unnoticed.
    const auto contents = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(library)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), library).string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    };
    const auto before = contents();
    struct Hold {
        std::mutex mutex;
        // The _any variant is needed because its wait accepts a stop token, which is how the quit
        // wakes the held merge.
        std::condition_variable_any changed;
        bool held = false;
    };
    // Shared, because the gate is copied into the model's environment and its copy must keep the
    // mutex and the flag alive for as long as it can be called.
    auto hold = std::make_shared<Hold>();
    ScanViewModelEnvironment env = environment(false);
    env.mergeCheckpointGate = [hold](const MergeCheckpoint& checkpoint) {
        // Lets the other checkpoints pass and holds the merge at its first commit, when one item
        // has reached the target and the others have not.
        if (checkpoint.kind != MergeCheckpoint::Kind::committed || checkpoint.number != 1) return;
        std::unique_lock lock(hold->mutex);
        hold->held = true;
        // The predicate is false for good, so neither a notification nor a spurious wakeup ends
        // the wait; a stop request on the current token does. While it waits the mutex is
        // released, which lets the test read the flag.
        hold->changed.wait(lock, cancellation::currentToken(), [] { return false; }); // until the quit
    };
    model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
    const auto comparison = compare(library / "incoming/a.mp4", library / "existing/a.mp4");
    ASSERT_TRUE(comparison.has_value()) << model->errorMessage().value_or("");

    bool finished = false;
    std::optional<FolderMergeResult> result;
    model->mergeIncomingFolders(*comparison, FolderComparisonSide::existing, [&](std::optional<FolderMergeResult> r) {
        result = std::move(r);
        finished = true;
    });
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(hold->mutex);
        return hold->held;
    }));
    // Without this check the final comparison would prove nothing: a merge that had not yet
    // touched the folders would leave them equal too.
    EXPECT_NE(contents(), before) << "the merge had moved a file in";
    BackgroundActivity::requestQuit();
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    // The quit request is not tied to this model, so it is withdrawn for the tests that follow,
    // and not before the merge has ended.
    BackgroundActivity::resetQuit();
    EXPECT_FALSE(result.has_value());
    EXPECT_NE(model->errorMessage().value_or("").find("rolled back"), std::string::npos)
        << model->errorMessage().value_or("no message");
    EXPECT_EQ(contents(), before);
}

TEST_F(ScanViewModelFolderTasksTest, ACompareWaitsForTheLeaseAndHoldsTheUpdateGateUntilItsResultIsBack) {
    makeFolderModel();
    UpdateInstallationGate& gate = UpdateInstallationGate::shared();
    // The gate is shared by the whole process. An operation left open by someone else would make
    // the busy checks below pass for the wrong reason.
    ASSERT_FALSE(gate.isBusy());
    // A scan or a cleanup elsewhere holds the lease: the comparison waits for it without blocking us.
    auto lease = MonitorWorkloadLease::foreground(databasePath());
    bool finished = false;
    std::optional<FolderComparisonResult> result;
    model->compareIncomingFolders(asset(library / "incoming/a.mp4"), asset(library / "existing/a.mp4"),
                                  [&](std::optional<FolderComparisonResult> r) {
                                      result = std::move(r);
                                      finished = true;
                                  });
    // Busy as soon as the call returns, although the lease is still held elsewhere: the gate is
    // entered before the wait for the lease, so no update can start in between.
    EXPECT_TRUE(gate.isBusy());
    // Here the timeout is the expected outcome: 300 ms pass without a result because the lease has
    // not been released.
    EXPECT_FALSE(test::waitUntil([&] { return finished; }, std::chrono::milliseconds(300)));
    EXPECT_TRUE(gate.isBusy());
    lease.reset();
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    // Checked without a further wait, so the gate must be free by the time the caller sees its
    // result.
    EXPECT_FALSE(gate.isBusy());
    ASSERT_TRUE(result.has_value()) << model->errorMessage().value_or("");
    // The result carries resolved paths, so the expected ones are made canonical too; otherwise a
    // sandbox reached through a symbolic link would fail the test.
    EXPECT_EQ(result->incomingFolder.path(), fs::canonical(library / "incoming").string());
    EXPECT_EQ(result->existingFolder.path(), fs::canonical(library / "existing").string());
    // Subfolders count and so do files present on both sides: a.mp4 and sub/c.mp4 make 2 here,
    // a.mp4 and only-existing.mp4 make 2 there.
    EXPECT_EQ(result->summary.incomingFileCount, 2);
    EXPECT_EQ(result->summary.existingFileCount, 2);
    EXPECT_FALSE(model->errorMessage().has_value());
    // The lease was given back: another holder gets it at once.
    EXPECT_NE(MonitorWorkloadLease::foreground(databasePath()), nullptr);
}

TEST_F(ScanViewModelFolderTasksTest, AMergeIntoEitherSideDeletesTheEventsOfTheIncomingFolderAtAnyDepth) {
    makeFolderModel();
    for (const auto side : {FolderComparisonSide::existing, FolderComparisonSide::incoming}) {
        SCOPED_TRACE(side == FolderComparisonSide::existing ? "into existing" : "into incoming");
        // The previous round removed one folder and filled the other, so each round rebuilds its
        // files from nothing.
        for (const char* folder : {"incoming", "existing", "incoming2"}) fs::remove_all(library / folder);
        write(library / "incoming/a.mp4", "same clip");
        write(library / "incoming/sub/c.mp4", "new in a subfolder");
        write(library / "existing/a.mp4", "same clip");
        write(library / "existing/only-existing.mp4", "library only");
        write(library / "incoming2/d.mp4", "a neighbour whose name starts alike");
        // The events "neighbour" and "elsewhere" survive the first round by design and would
        // otherwise still be there in the second.
        model->libraryStore().removeIncomingDuplicateEvents(storedEventIDs());
        storeEvent("in-top", library / "incoming/a.mp4");
        storeEvent("in-sub", library / "incoming/sub/c.mp4");
        storeEvent("neighbour", library / "incoming2/d.mp4");
        storeEvent("elsewhere", dir.path() / "other/e.mp4");

        // Another window shows a review of a merged event and of one elsewhere.
        auto review = makeModel();
        bool loaded = false;
        // The review gets one event that the merge will delete and one it must keep, hence two
        // groups now and one afterwards.
        review->loadIncomingReview(model->libraryStore().createIncomingReview({"in-top", "elsewhere"}), {},
                                   [&] { loaded = true; });
        ASSERT_TRUE(test::waitUntil([&] { return loaded; }));
        ASSERT_EQ(review->groups()->size(), 2U);

        const auto comparison = compare(library / "incoming/a.mp4", library / "existing/a.mp4");
        ASSERT_TRUE(comparison.has_value()) << model->errorMessage().value_or("");
        EXPECT_EQ(storedEventIDs().size(), 4U); // a comparison deletes nothing
        const auto merged = merge(*comparison, side);
        ASSERT_TRUE(merged.has_value()) << model->errorMessage().value_or("");
        EXPECT_FALSE(UpdateInstallationGate::shared().isBusy());
        // The same two remain in both rounds, even when incoming is the folder that stays. The
        // events go by the folder of their new file: all four have their matched copy in existing,
        // yet its removal in the second round does not delete the two that remain.
        EXPECT_EQ(storedEventIDs(), (std::set<std::string>{"neighbour", "elsewhere"}));
        // The refreshed mirror shows the same.
        std::set<std::string> shown;
        for (const auto& event : model->incomingDuplicateEvents()) shown.insert(event.id);
        EXPECT_EQ(shown, (std::set<std::string>{"neighbour", "elsewhere"}));
        // The review window drops the merged event's files.
        EXPECT_TRUE(test::waitUntil([&] { return review->groups()->size() == 1; }));
        // The ids show which group went: "new-in-top" and "old-in-top" are gone together, while
        // both assets of "elsewhere" stay.
        std::set<std::string> reviewed;
        for (const auto& asset : *review->allAssets()) reviewed.insert(asset.id);
        EXPECT_EQ(reviewed, (std::set<std::string>{"new-elsewhere", "old-elsewhere"}));

        const fs::path target = library / (side == FolderComparisonSide::existing ? "existing" : "incoming");
        const fs::path removed = library / (side == FolderComparisonSide::existing ? "incoming" : "existing");
        EXPECT_EQ(merged->targetFolder.path(), fs::canonical(target).string());
        EXPECT_FALSE(fs::exists(removed));
        // The union of both folders is the same whichever side is the target.
        for (const char* file : {"a.mp4", "only-existing.mp4", "sub/c.mp4"}) EXPECT_TRUE(fs::exists(target / file)) << file;
        EXPECT_TRUE(fs::exists(library / "incoming2/d.mp4"));
    }
}

TEST_F(ScanViewModelFolderTasksTest, FilesAndFoldersAreReachedWhereTheirAuthorizedFolderIsNow) {
    // The library was authorized at its old place and has moved since; the result still names the old.
    const fs::path moved = dir.path() / "moved-library";
    fs::rename(library, moved);
    // Tells the folder access where the authorized folder is now. It is set before the model is
    // built, so the model meets the moved library from the start.
    folders->movedTo[library.string()] = moved;
    makeFolderModel();
    storeEvent("in-top", library / "incoming/a.mp4");

    const auto comparison = compare(library / "incoming/a.mp4", library / "existing/a.mp4");
    ASSERT_TRUE(comparison.has_value()) << model->errorMessage().value_or("");
    EXPECT_EQ(comparison->incomingFolder.path(), fs::canonical(moved / "incoming").string());

    // The caller hands back the folders as it knows them: the merge reaches them in their new place,
    // and the events are found under the folder the caller named.
    FolderComparisonResult asKnown = *comparison;
    asKnown.incomingFolder = FileURL((library / "incoming").string(), true);
    asKnown.existingFolder = FileURL((library / "existing").string(), true);
    const auto merged = merge(asKnown, FolderComparisonSide::existing);
    ASSERT_TRUE(merged.has_value()) << model->errorMessage().value_or("");
    EXPECT_EQ(merged->targetFolder.path(), fs::canonical(moved / "existing").string());
    EXPECT_TRUE(fs::exists(moved / "existing/sub/c.mp4"));
    // The event names library/incoming/a.mp4 while the merge worked in moved-library/incoming. A
    // lookup by the place on disk would have found no event and left this one stored.
    EXPECT_TRUE(storedEventIDs().empty());
}

TEST_F(ScanViewModelFolderTasksTest, AFailedComparisonOrMergeSaysWhyAndChangesNothing) {
    makeFolderModel();
    // A random name makes sure that no folder of this name exists under /mnt on the machine that
    // runs the test.
    const std::string ejected = "veradon-ejected-" + Uuid::random().text();
    struct Case {
        const char* name;
        fs::path newFile;
        fs::path libraryFile;
        std::string message;
    };
    // The first case differs from the others in where the path lies: a missing folder right under
    // /mnt counts as an unplugged disk, a missing file in the library as deleted.
    const std::vector<Case> cases{
        {"new file on a disk that is not connected", fs::path("/mnt") / ejected / "clip.mp4", library / "existing/a.mp4",
         "The disk " + ejected + " is disconnected. Connect it and try again."},
        {"new file deleted", library / "incoming/gone.mp4", library / "existing/a.mp4",
         "The file gone.mp4 no longer exists."},
        {"library file deleted", library / "incoming/a.mp4", library / "existing/lost.mp4",
         "The file lost.mp4 no longer exists."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the message of the case before, so a stale one cannot satisfy the check.
        model->dismissError();
        EXPECT_FALSE(compare(c.newFile, c.libraryFile).has_value());
        EXPECT_EQ(model->errorMessage(), std::optional<std::string>(c.message));
        EXPECT_FALSE(UpdateInstallationGate::shared().isBusy());
    }

    // A merge that fails (the new folder changed since the comparison) keeps the events.
    storeEvent("in-top", library / "incoming/a.mp4");
    const auto comparison = compare(library / "incoming/a.mp4", library / "existing/a.mp4");
    ASSERT_TRUE(comparison.has_value());
    // The comparison is still in hand but its source folder is gone, so the merge has to notice
    // the change by itself.
    fs::remove_all(library / "incoming");
    model->dismissError();
    EXPECT_FALSE(merge(*comparison, FolderComparisonSide::existing).has_value());
    EXPECT_TRUE(model->errorMessage().has_value());
    EXPECT_EQ(storedEventIDs(), (std::set<std::string>{"in-top"}));
    EXPECT_TRUE(fs::exists(library / "existing/a.mp4"));
    EXPECT_FALSE(UpdateInstallationGate::shared().isBusy());
}

TEST_F(ScanViewModelFolderTasksTest, ALeaseThatCannotBeTakenClosesTheGateOperationAgain) {
    makeFolderModel();
    // The lock files beside the database can no longer be created.
    fs::remove_all(databasePath().parent_path());
    // The model was built while the database's folder still existed; only the lease fails now. The
    // gate is entered before the lease is asked for, so this failure path has to leave it again.
    EXPECT_FALSE(compare(library / "incoming/a.mp4", library / "existing/a.mp4").has_value());
    EXPECT_TRUE(model->errorMessage().has_value());
    EXPECT_FALSE(UpdateInstallationGate::shared().isBusy());
    EXPECT_TRUE(fs::exists(library / "incoming/a.mp4"));
}

TEST_F(ScanViewModelFolderTasksTest, AWindowClosedDuringATaskDoesNotHoldBackUpdates) {
    makeFolderModel();
    auto lease = MonitorWorkloadLease::foreground(databasePath());
    bool called = false;
    model->compareIncomingFolders(asset(library / "incoming/a.mp4"), asset(library / "existing/a.mp4"),
                                  [&](std::optional<FolderComparisonResult>) { called = true; });
    ASSERT_TRUE(UpdateInstallationGate::shared().isBusy());
    // The model goes while the lease is still held, so the task is certainly waiting at this
    // moment. Releasing the lease afterwards lets it run to its end without a window.
    model.reset();
    lease.reset();
    EXPECT_TRUE(test::waitUntil([&] { return !UpdateInstallationGate::shared().isBusy(); }));
    // The callback belongs to the closed window, so the task ends without calling it, yet still
    // leaves the gate.
    EXPECT_FALSE(called);
}

// The merge of "incoming" into "existing" moves "sub/" in whole; the process running it dies right
// before the Trash would take "incoming". The user then saves a clip into the moved "sub/".
TEST_F(ScanViewModelFolderTasksTest, AMergeACrashInterruptedIsUndoneAtLaunchAndTheModelSaysWhatStayed) {
    // The model is given no journal path, so the child must write to the default directory, where
    // recovery looks.
    const fs::path journals = FolderComparisonService().journalDirectory();
    killMergeBeforeTheTrash(journals);
    ASSERT_TRUE(fs::exists(library / "existing/sub/c.mp4"));
    // The journal knows nothing of this file, so recovery can tell it from what the merge itself
    // moved in.
    write(library / "existing/sub/mine.mp4", "saved after the crash");

    makeFolderModel();
    EXPECT_FALSE(model->mergeRecoveryMessage().has_value());
    // Connected before recovery starts, so the signal that announces the message is counted.
    QSignalSpy told(model.get(), &ScanViewModel::mergeRecoveryChanged);
    bool finished = false;
    model->recoverInterruptedMerges([&] { finished = true; });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));

    EXPECT_EQ(told.count(), 1);
    const std::string existing = fs::canonical(library / "existing").string();
    const std::string incoming = fs::canonical(library / "incoming").string();
    EXPECT_EQ(model->mergeRecoveryMessage(),
              std::optional<std::string>("A merge of " + incoming + " into " + existing +
                                         " was interrupted. Veradon undid what it could and deleted nothing else.\n"
                                         "Left in " + existing + " because they were added since the merge: sub/mine.mp4"));
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_TRUE(fs::exists(library / "existing/sub/mine.mp4"));
    // The folder sub stays because of mine.mp4, but the merge's own file in it is taken out again.
    EXPECT_FALSE(fs::exists(library / "existing/sub/c.mp4")) << "the merge's own copy goes; the source has it";
    EXPECT_TRUE(fs::exists(library / "incoming/sub/c.mp4"));
    // A finished undo deletes its journal; this is what keeps the next launch silent.
    EXPECT_TRUE(MergeJournalStore(journals).journalFiles().empty());
    EXPECT_FALSE(UpdateInstallationGate::shared().isBusy());

    model->dismissMergeRecoveryMessage();
    EXPECT_FALSE(model->mergeRecoveryMessage().has_value());
    // With no journal left, a later launch finds nothing to say.
    finished = false;
    model->recoverInterruptedMerges([&] { finished = true; });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_FALSE(model->mergeRecoveryMessage().has_value());
}

// The same crash, and then another user of the folder renames the merge's staging folder away and
// puts a link to the home folder in its place. The launch moves and trashes nothing through the link,
// leaves it where it is, and says so.
TEST_F(ScanViewModelFolderTasksTest, ALinkPutInPlaceOfAMergesStagingFolderIsLeftAloneAtLaunch) {
    const fs::path journals = FolderComparisonService().journalDirectory();
    killMergeBeforeTheTrash(journals);
    const fs::path staging = stagingFolder();
    ASSERT_FALSE(staging.empty());
    const fs::path home = std::getenv("HOME");
    const fs::path documents = home / ("Documents-" + dir.path().filename().string());
    write(documents / "tax-2023.pdf", "tax");
    write(documents / "photos/kid.jpg", "kid");
    fs::rename(staging, library / "renamed-away");
    // The link takes the very path that the journal records, so the name alone no longer proves
    // that the folder is the merge's.
    fs::create_directory_symlink(home, staging);
    // Lists names at any depth, so a file moved into or out of the home folder changes the set.
    // The iterator does not follow directory links.
    const auto listing = [](const fs::path& root) {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root)) paths.insert(entry.path().string());
        return paths;
    };
    const auto homeBefore = listing(home);

    makeFolderModel();
    bool finished = false;
    model->recoverInterruptedMerges([&] { finished = true; });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));

    const std::string message = model->mergeRecoveryMessage().value_or("");
    EXPECT_TRUE(message.ends_with("\n" + staging.string() + " is not the merge's own working folder, so Veradon left "
                                                            "it as it is and moved nothing through it."))
        << message;
    EXPECT_EQ(listing(home), homeBefore);
    // With an error code, a link that has vanished gives an empty path and a failed check instead
    // of an exception.
    std::error_code noLink;
    EXPECT_EQ(fs::read_symlink(staging, noLink), home);
    EXPECT_TRUE(fs::exists(library / "existing/sub/c.mp4")) << "it could not go back through the staging folder";
    EXPECT_TRUE(fs::exists(library / "incoming/sub/c.mp4"));
    EXPECT_TRUE(MergeJournalStore(journals).journalFiles().empty());
    // Removes the link itself and not the home folder it points to.
    fs::remove(staging);
    fs::remove_all(documents);
}

// The library lies in a folder where others may create and rename entries (mode 0777, no sticky bit).
// The merge dies once it has staged "sub"; the user then edits "incoming/sub/c.mp4", so the staged
// copy holds the only copy of its earlier content; another account renames the staging folder away.
// The launch does not say the merge was undone: it names the copies it could not check and where
// their folder is, moves nothing, and keeps the journal.
TEST_F(ScanViewModelFolderTasksTest, AStagingFolderAnotherAccountRenamedAwayIsNamedAtLaunchAndItsJournalKept) {
    const fs::path other = dir.path() / "other";
    fs::create_directories(other);
    VERADON_OUTPUT_AS_ORDINARY_USER(probe, other, [] { return std::string("ready"); });
    // A trivial run as the other account comes first, so the test ends here, before it opens up
    // the library and kills a merge, if that account cannot be used.
    ASSERT_EQ(probe, "ready");
    // Renaming an entry needs write access to the folder that holds it, not ownership of the
    // entry, so mode 0777 is enough for the other account to move the staging folder.
    fs::permissions(library, fs::perms::all);
    const fs::path journals = FolderComparisonService().journalDirectory();
    // An earlier point than in the tests above: the copy of sub is staged, but nothing has reached
    // existing yet.
    killMergeAt(journals, "staged-1", "staged");
    const fs::path staging = stagingFolder();
    ASSERT_FALSE(staging.empty());
    write(library / "incoming/sub/c.mp4", "edited after the crash");
    const fs::path away = library / "renamed-away";
    const auto renamed = test::runAsOrdinaryUser(other, [&] {
        fs::rename(staging, away);
        return std::string("renamed");
    });
    ASSERT_EQ(renamed.output, std::optional<std::string>("renamed")) << renamed.whyNot;

    makeFolderModel();
    bool finished = false;
    model->recoverInterruptedMerges([&] { finished = true; });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));

    const std::string root = fs::canonical(library).string();
    EXPECT_EQ(model->mergeRecoveryMessage(),
              std::optional<std::string>(
                  "A merge of " + root + "/incoming into " + root + "/existing was interrupted. Veradon undid what it "
                  "could and deleted nothing else.\nVeradon could not check the merge's copies of these items of " +
                  root + "/incoming because its working folder was moved from " + root + "/" +
                  staging.filename().string() + " to " + root + "/renamed-away, where they stay; the merge's record "
                  "is kept to check them later: sub"));
    // Unlike with the replaced staging folder, the journal stays, because the copies still exist
    // and could be checked later.
    EXPECT_EQ(MergeJournalStore(journals).journalFiles().size(), 1U);
    std::ifstream copy(away / "payload/sub/c.mp4");
    // The staged copy keeps the content from before the edit, which exists nowhere else now.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "new in a subfolder");
    EXPECT_FALSE(fs::exists(library / "existing/sub"));
    EXPECT_FALSE(UpdateInstallationGate::shared().isBusy());
    // The kept journal is removed by hand, so a later launch that reads this directory does not
    // find it.
    fs::remove_all(journals);
}

// A journal whose source is at neither its place nor its quarantine place (its disk is away) cannot
// be undone yet: the launch says so and keeps it.
TEST_F(ScanViewModelFolderTasksTest, AMergeThatCannotBeUndoneYetIsNamedAtLaunchAndKept) {
    // Built by hand with none of the source, staging or quarantine folders on disk. Staging lies
    // beside the target and quarantine beside the source; the committing phase means that the
    // merge had begun to change folders, so recovery must try to undo it.
    MergeJournal journal;
    journal.id = Uuid::random();
    journal.sourcePath = (dir.path() / "away").string();
    journal.targetPath = (library / "existing").string();
    journal.stagingPath = (library / MergeJournal::stagingFolderName(journal.id)).string();
    journal.quarantinePath = (dir.path() / MergeJournal::quarantineFolderName(journal.id, "away")).string();
    journal.phase = JournalPhase::committing;
    const fs::path journals = FolderComparisonService().journalDirectory();
    MergeJournalStore(journals).save(journal);

    makeFolderModel();
    bool finished = false;
    model->recoverInterruptedMerges([&] { finished = true; });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_EQ(model->mergeRecoveryMessage(),
              std::optional<std::string>("A folder merge that was interrupted could not be undone yet: The folder away "
                                         "changed during the merge check. Nothing was removed. Compare the folders "
                                         "again."));
    EXPECT_EQ(MergeJournalStore(journals).journalFiles().size(), 1U);
    fs::remove_all(journals);
}

TEST_F(ScanViewModelFolderTasksTest, AMergeTellsItsProgressAndACancelledOneIsRolledBack) {
    makeFolderModel();
    const auto comparison = compare(library / "incoming/a.mp4", library / "existing/a.mp4");
    ASSERT_TRUE(comparison.has_value()) << model->errorMessage().value_or("");
    // Collects paths of files and folders alike, so a staging folder left behind would show even
    // if it were empty.
    const auto before = [&] {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(library)) files.insert(entry.path().string());
        return files;
    };
    const auto filesBefore = before();

    // Cancelled: the merge stops at its first step and puts everything back.
    std::stop_source stop;
    // Requested before the merge starts, so the outcome does not depend on how fast it runs.
    stop.request_stop();
    bool finished = false;
    std::optional<FolderMergeResult> result;
    model->mergeIncomingFolders(
        *comparison, FolderComparisonSide::existing,
        [&](std::optional<FolderMergeResult> r) {
            result = std::move(r);
            finished = true;
        },
        {}, stop.get_token());
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(model->errorMessage(),
              std::optional<std::string>("The merge could not be completed and all changes were rolled back: The "
                                         "operation was cancelled."));
    EXPECT_EQ(before(), filesBefore);

    // Not cancelled: "sub/" with its one file is copied, then moved.
    model->dismissError();
    std::vector<MergeProgress> steps;
    finished = false;
    // The same comparison can be used again because the rollback left both folders as they were
    // compared.
    model->mergeIncomingFolders(
        *comparison, FolderComparisonSide::existing,
        [&](std::optional<FolderMergeResult> r) {
            result = std::move(r);
            finished = true;
        },
        [&](const MergeProgress& step) { steps.push_back(step); });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    ASSERT_TRUE(result.has_value()) << model->errorMessage().value_or("");
    using Step = MergeProgress::Step;
    // The numbers are done and total. The total is 1 because a.mp4 is already in the target with
    // the same bytes, which leaves sub/c.mp4: copying goes from 0 of 1 to 1 of 1, then the move is
    // told once.
    EXPECT_EQ(steps, (std::vector<MergeProgress>{{Step::copying, 0, 1}, {Step::copying, 1, 1}, {Step::moving, 1, 1}}));
}

TEST(ScanViewModelDisconnectedVolume, NamesOnlyARemovableDiskThatIsNotConnected) {
    const std::string missing = "veradon-ejected-" + Uuid::random().text();
    struct Case {
        std::string path;
        std::optional<std::string> name;
    };
    // The name is the path component right after /mnt, however deep the file lies. With no such
    // component there is no disk to name, and a path in the home Trash is not on a removable disk
    // even if the file is missing.
    const std::vector<Case> cases{
        {"/mnt/" + missing + "/clips/a.mp4", missing},
        {"/mnt/" + missing, missing},
        {"/mnt/", std::nullopt},
        {"/mnt", std::nullopt},
        {"/", std::nullopt},
        {containerPaths::homeTrash().string() + "/a.mp4", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanViewModel::disconnectedVolumeName(FileURL(c.path)), c.name) << c.path;
    }
}

} // namespace
} // namespace veradon
