// Passes of the queue processor over a temporary queue, with a scripted one-file check.

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <functional>
#include <thread>

#include "core/settings/CleanupScanExclusions.hpp"
#include "monitor/queue/IncomingQueueProcessor.hpp"
#include "monitor/MonitorTestSupport.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"
#include "support/CapturedLog.hpp"
#include "support/Waiting.hpp"

using namespace veradon;

namespace {

// A one-file check that answers from a script and counts its calls.
class ScriptedCheck final : public IncomingFileChecking {
public:
    // Replaced by each test that needs another outcome; SetUp installs a default first, because
    // calling an empty std::function would throw.
    std::function<IncrementalScanResult(const FileURL&)> answer;
    // Mutable because the checking interface is const while the script still has to record what it
    // was asked. A count of 0 proves that a pass settled or deferred its rows before reaching the
    // check.
    mutable int calls = 0;
    // Empty until the first call, so "never asked" stays distinct from "asked without heavy work".
    mutable std::optional<bool> lastHeavy;

    // Runs in the middle of a pass, after the row is claimed and before its outcome is written, so
    // a scripted answer can change the database in exactly that window. Each call also verifies
    // that the processor asks for nothing to be persisted by the check itself.
    IncrementalScanResult checkIncomingFile(const FileURL& url, bool allowsHeavyWork, const std::optional<std::string>&,
                                            bool persistsResult) const override {
        ++calls;
        lastHeavy = allowsHeavyWork;
        EXPECT_FALSE(persistsResult);
        return answer(url);
    }
};

VideoAsset assetAt(const FileURL& url) {
    VideoAsset asset;
    asset.url = url;
    return asset;
}

// The id comes from the file name alone, "EVENT-copy.mp4" for in/copy.mp4, so two files of the
// same name in different folders would share one event.
IncomingDuplicateEvent exactEvent(const FileURL& url) {
    IncomingDuplicateEvent event;
    event.id = "EVENT-" + url.lastPathComponent();
    event.newAsset.url = url;
    MatchDecision decision;
    decision.kind = MatchKind::exact;
    event.decisions = {decision};
    event.createdAt = Date::now();
    return event;
}

// The members are initialised in the order written, and the processor comes last because it is
// built from the library and the checker and its callbacks read the settings and the permission.
class QueueProcessor : public ::testing::Test {
protected:
    test::MonitorLibrary library;
    FingerprintStore& store = library.db();
    std::shared_ptr<ScriptedCheck> checker = std::make_shared<ScriptedCheck>();
    IncomingMonitorSettings settings{true, false, true, true, false};
    IncomingProcessingPermission permission{true, true, std::nullopt};
    // Both callbacks read the fixture at call time, so a test can change settings or permission
    // between passes without building a new processor. A paused monitor wins over whatever
    // permission the test has set.
    IncomingQueueProcessor processor{library.store(), checker, [this] { return settings; },
                                     [this](const IncomingMonitorSettings& s) {
                                         return s.paused ? IncomingProcessingPermission{false, false,
                                                                                        std::string("Incoming monitor is paused.")}
                                                         : permission;
                                     }};

    void SetUp() override {
        checker->answer = [](const FileURL& url) {
            return IncrementalScanResult{IncrementalScanResult::VerifiedUnique{assetAt(url)}};
        };
    }
    // A fresh row is not due until its first waiting time has passed, so the due time is moved
    // back to let the next pass claim it without sleeping.
    void enqueueDue(const FileURL& url, const std::optional<std::string>& rootID = std::nullopt) {
        store.enqueueIncomingFile(url, rootID, Date::now(), std::nullopt);
        makeDue();
    }
    // Touches every row of the queue and leaves the revision alone, so an existing claim stays
    // valid.
    void makeDue() { library.raw().execute("UPDATE incoming_queue SET stable_at=0;"); }
    // Has no WHERE clause, so it is meant for tests that keep a single row in the queue.
    std::string column(const std::string& name) { return library.value("SELECT " + name + " FROM incoming_queue;"); }
    static double now() { return Date::now().secondsSince1970(); }
    // True when `due` is `seconds` after a moment between `before` and `after` (to the precision
    // the stored text keeps).
    static bool dueAfter(double due, double seconds, double before, double after) {
        // With before = 100, after = 100.2 and seconds = 2, any due time from 101.999 to 102.201
        // passes. The range is needed because the pass reads the clock itself at some moment
        // between the two samples.
        return due >= before + seconds - 0.001 && due <= after + seconds + 0.001;
    }
};

} // namespace

TEST_F(QueueProcessor, DuplicateIsCommittedWithOneOutboxRowAndTaggedKeepingColours) {
    const auto url = library.writeFile("in/copy.mp4", 10);
    // The part after the newline belongs to the "Red" entry, so the comparison below fails if
    // tagging rewrites existing entries by name only.
    const std::string coloured = tags::encodeStringArray({"Red\n6", "Work"});
    if (::setxattr(url.path().c_str(), tags::kUserTagsAttribute, coloured.data(), coloured.size(), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    enqueueDue(url);
    checker->answer = [](const FileURL& u) { return IncrementalScanResult{IncrementalScanResult::VerifiedDuplicate{exactEvent(u)}}; };
    // Without a limit the pass goes on to further due rows; here there is just one.
    const auto pass = processor.processPending(std::nullopt);
    EXPECT_EQ(pass.processedCount, 1);
    ASSERT_EQ(pass.duplicateEvents.size(), 1u);
    EXPECT_EQ(column("state"), "verifiedDuplicate");
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM monitor_outbox;"), "1");
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM incoming_duplicate_events;"), "1");
    // The new tag is appended behind the existing entries. The XDG list holds nothing else,
    // because only the other attribute was filled beforehand.
    EXPECT_EQ(tags::readUserTagEntries(url.fsPath()), (std::vector<std::string>{"Red\n6", "Work", "Veradon: duplicate"}));
    EXPECT_EQ(tags::readXdgTags(url.fsPath()), std::vector<std::string>{"Veradon: duplicate"});
    EXPECT_FALSE(pass.nextAttemptAt); // the queue is empty now
}

TEST_F(QueueProcessor, DuplicateWithTaggingOffIsNotTagged) {
    // Takes effect on the processor already built, since it asks for the settings through its
    // callback.
    settings.tagDuplicates = false;
    const auto url = library.writeFile("in/copy.mp4", 10);
    enqueueDue(url);
    checker->answer = [](const FileURL& u) { return IncrementalScanResult{IncrementalScanResult::VerifiedDuplicate{exactEvent(u)}}; };
    // Tagging is separate from detection: the duplicate is still reported, only the file's
    // attributes stay untouched.
    EXPECT_EQ(processor.processPending(std::nullopt).duplicateEvents.size(), 1u);
    EXPECT_TRUE(tags::readUserTagEntries(url.fsPath()).empty());
    EXPECT_TRUE(tags::readXdgTags(url.fsPath()).empty());
}

TEST_F(QueueProcessor, ReQueueDuringTheCheckEndsSuperseded) {
    const auto url = library.writeFile("in/copy.mp4", 10);
    enqueueDue(url);
    FingerprintStore other(store.databaseURL()); // the change reconciliation's own connection
    checker->answer = [&](const FileURL& u) {
        // The second enqueue raises the row's revision while the pass still holds the item with
        // the old one, so the commit that follows finds its claim outdated and must write nothing.
        other.enqueueIncomingFile(u, std::nullopt, Date::now(), std::nullopt); // detected again meanwhile
        return IncrementalScanResult{IncrementalScanResult::VerifiedDuplicate{exactEvent(u)}};
    };
    const auto pass = processor.processPending(1);
    // A superseded attempt counts as deferred, not as processed or failed, because the row is
    // waiting again and will get a check of its own.
    EXPECT_EQ(pass.deferredCount, 1);
    EXPECT_EQ(pass.processedCount, 0);
    EXPECT_TRUE(pass.duplicateEvents.empty());
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM incoming_duplicate_events;"), "0");
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM monitor_outbox;"), "0");
    // The tag must depend on a successful commit; tagging before it would mark a file for which no
    // event exists.
    EXPECT_TRUE(tags::readUserTagEntries(url.fsPath()).empty());
    EXPECT_EQ(column("state"), "waiting");
}

TEST_F(QueueProcessor, GrowingFileWaitsOneTwoFourEightSeconds) {
    const auto url = library.writeFile("in/growing.mp4", 10);
    enqueueDue(url);
    // The wait doubles with the retry count, 1 s at count 0 up to 8 s at count 3, and stays at 8 s
    // from there on.
    const double expected[] = {1, 2, 4, 8, 8};
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The sizes run 20, 21, 22, 23, 24, so each pass finds a file that differs from the last
        // stored observation.
        library.writeFile("in/growing.mp4", 20 + attempt); // still being written
        makeDue();
        const double before = now();
        const auto pass = processor.processPending(1);
        const double after = now();
        EXPECT_EQ(pass.deferredCount, 1);
        EXPECT_TRUE(dueAfter(std::stod(column("stable_at")), expected[attempt], before, after)) << attempt;
        // The pass has to report the same moment that it stored in the row, because a caller
        // relying on this value would otherwise wake too early or too late.
        ASSERT_TRUE(pass.nextAttemptAt);
        EXPECT_TRUE(dueAfter(pass.nextAttemptAt->secondsSince1970(), expected[attempt], before, after)) << attempt;
    }
    // The identity is compared before the check, so an unfinished file never costs one.
    EXPECT_EQ(checker->calls, 0);
    EXPECT_EQ(column("retry_count"), "5");
    EXPECT_EQ(column("file_size"), "24"); // the newest observation is the reference now
}

TEST_F(QueueProcessor, MissingRootWaitsFifteenThenThirtySeconds) {
    const auto root = library.addRoot("Lib");
    const auto url = library.writeFile("Lib/a.mp4", 10);
    enqueueDue(url, root.id);
    // Moved to another folder, the root is not found again.
    std::filesystem::create_directories(library.folder() / "Elsewhere");
    std::filesystem::rename(library.folder() / "Lib", library.folder() / "Elsewhere" / "Lib");
    // The wait doubles from 15 s. Every round needs makeDue, since the previous deferral has
    // pushed the row into the future.
    for (const double expected : {15.0, 30.0, 60.0}) {
        makeDue();
        const double before = now();
        const auto pass = processor.processPending(std::nullopt);
        const double after = now();
        EXPECT_EQ(pass.deferredCount, 1);
        EXPECT_EQ(column("state"), "volumeUnavailable");
        EXPECT_TRUE(dueAfter(std::stod(column("stable_at")), expected, before, after)) << expected;
    }
    EXPECT_EQ(column("error_message"), "The storage volume is unavailable. Veradon will retry automatically.");
    // An absent root is noticed before the file is looked at. Otherwise the arrival would be
    // failed as missing although only its storage is away.
    EXPECT_EQ(checker->calls, 0);
}

TEST_F(QueueProcessor, VanishedFilesCollectionsAndOutcomes) {
    const auto gone = library.writeFile("in/a-gone.mp4", 10);
    const auto folder = library.writeFile("in/b-folder.mp4", 10);
    const auto collected = library.writeFile("in/Kept/c.mp4", 10);
    // The marker file in the folder is what makes "Kept" a cleanup destination; the video next to
    // it is an ordinary file.
    library.writeFile("in/Kept/.veradon-cleanup.json", 2);
    const auto pendingFile = library.writeFile("in/d-pending.mp4", 10);
    // All four are queued while they still exist, because enqueueing reads the file's identity and
    // throws for a missing one. The removals therefore come afterwards.
    for (const auto& url : {gone, folder, collected, pendingFile}) store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
    makeDue();
    std::filesystem::remove(gone.fsPath());
    std::filesystem::remove(folder.fsPath());
    // The same path now leads to a folder, which exists but cannot be inspected as an incoming
    // file, and so gets a different message from the missing one.
    std::filesystem::create_directory(folder.fsPath());
    checker->answer = [](const FileURL& url) {
        return IncrementalScanResult{IncrementalScanResult::PendingFullVerification{assetAt(url), 3, "Preparing the library index."}};
    };
    const auto pass = processor.processPending(std::nullopt);
    // The rows come back in path order, where the capital K of "Kept" sorts before the lower-case
    // names, so the collection's row is first.
    EXPECT_EQ(library.rows("SELECT state, error_message FROM incoming_queue ORDER BY path;"),
              (std::vector<std::string>{"failed|Cleanup destination excluded",
                                        "failed|The incoming file no longer exists.",
                                        "failed|Could not inspect the incoming file.",
                                        "pendingFullVerification|Preparing the library index."}));
    // Three is the missing file, the folder and the pending file. The collection's row also ends
    // as failed in the table but is left out of failedCount too.
    EXPECT_EQ(pass.processedCount, 3); // the collection file is counted nowhere
    EXPECT_EQ(pass.failedCount, 2);
    EXPECT_EQ(pass.pendingFullVerificationCount, 1);
    EXPECT_EQ(pass.stoppedReason, "Preparing the library index.");
    // Only d-pending.mp4 gets as far as the check.
    EXPECT_EQ(checker->calls, 1);
}

TEST_F(QueueProcessor, LimitsPausesAndPermissions) {
    const auto url = library.writeFile("in/a.mp4", 10);
    enqueueDue(url);
    // A limit of 0 claims nothing yet still reports when the next row is due, here the epoch that
    // makeDue wrote.
    auto pass = processor.processPending(0);
    EXPECT_EQ(checker->calls, 0);
    EXPECT_EQ(pass.nextAttemptAt, Date::fromSecondsSince1970(0));

    settings.paused = true;
    pass = processor.processPending(std::nullopt);
    EXPECT_EQ(pass.stoppedReason, "Incoming monitor is paused.");
    // Claiming raises the revision by one, so 0 shows that the pause is looked at before the
    // claim.
    EXPECT_EQ(column("revision"), "0"); // not even claimed

    settings.paused = false;
    // The pass may run but heavy work is refused: the check is still called, with allowsHeavyWork
    // false, and its result is recorded as usual.
    permission = {true, false, std::string("Full verification is waiting for lower system load.")};
    pass = processor.processPending(std::nullopt);
    EXPECT_EQ(checker->lastHeavy, false);
    EXPECT_EQ(pass.verifiedUniqueCount, 1);
    EXPECT_EQ(column("state"), "verifiedUnique");
}

TEST_F(QueueProcessor, LeaseIsRenewedWhileTheCheckRunsAndNotAfter) {
    // The last argument shortens the renewal interval to 20 ms, so the test sees renewals without
    // waiting for the normal one.
    IncomingQueueProcessor fastRenewal{library.store(), checker, [this] { return settings; },
                                       [this](const IncomingMonitorSettings&) { return permission; },
                                       std::chrono::milliseconds(20)};
    const auto url = library.writeFile("in/slow.mp4", 10);
    enqueueDue(url);
    std::string leaseDuringCheck;
    double renewedBy = 0;
    checker->answer = [&](const FileURL& u) {
        // The value 1 is one that no renewal would write, so any other value must come from a
        // renewal. The revision is left as it is, because a renewal is refused once the claim is
        // outdated.
        library.raw().execute("UPDATE incoming_queue SET stable_at=1;"); // as if the lease were running out
        // The check lasts until a renewal has pushed the lease out again.
        EXPECT_TRUE(test::pollUntil([&] { return library.value("SELECT stable_at FROM incoming_queue;") != "1.0"; }));
        // Read while the check is still running, since the outcome recorded afterwards may set the
        // due time again.
        leaseDuringCheck = library.value("SELECT stable_at FROM incoming_queue;");
        renewedBy = now();
        return IncrementalScanResult{IncrementalScanResult::PendingFullVerification{assetAt(u), 1, "waiting"}};
    };
    const double started = now();
    fastRenewal.processPending(1);
    // Renewed to five minutes after a moment within the check (to the precision the text keeps).
    ASSERT_FALSE(leaseDuringCheck.empty());
    EXPECT_TRUE(dueAfter(std::stod(leaseDuringCheck), 300, started, renewedBy)) << leaseDuringCheck;
    // Set once more after the pass has returned. The 100 ms that follow cover about five renewal
    // intervals, so a renewal still running would overwrite the value.
    library.raw().execute("UPDATE incoming_queue SET stable_at=1;");
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a window in which a renewal would show
    EXPECT_EQ(column("stable_at"), "1.0"); // renewals stopped with the check
}

// An attempt is complete once its outcome is recorded: one that could not write it (the store
// refuses, as on a full disk) says so instead, and its arrival waits for the next attempt.
TEST_F(QueueProcessor, AnAttemptIsCompleteOnlyOnceItsOutcomeIsRecorded) {
    const auto url = library.writeFile("in/copy.mp4", 10);
    struct Case {
        const char* name;
        bool storeRefuses;
        int completed, notRecorded;
        const char* state;
    };
    // The order of the cases matters: the first creates the trigger and the second drops it, and
    // both use the same row, which the refused attempt leaves waiting.
    for (const Case& c : {Case{"refused", true, 0, 1, "waiting"}, Case{"recorded", false, 1, 0, "verifiedUnique"}}) {
        SCOPED_TRACE(c.name);
        if (c.storeRefuses) {
            // Fires only for updates that set the state column. The first enqueue is an insert and
            // makeDue sets only stable_at, so both get through and the refusal hits the recording
            // of the outcome.
            library.raw().execute("CREATE TRIGGER refuse BEFORE UPDATE OF state ON incoming_queue "
                                  "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
        } else {
            library.raw().execute("DROP TRIGGER refuse;");
        }
        enqueueDue(url);
        // Created anew for each case, after the enqueue, so the counts below cover one attempt.
        test::CapturedLog log;
        processor.processPending(1);
        EXPECT_EQ(log.count("Incremental attempt completed: total_ms="), c.completed);
        EXPECT_EQ(log.count("Incremental attempt not recorded, the arrival waits: SQLite step failed: database or disk is full"),
                  c.notRecorded);
        EXPECT_EQ(column("state"), c.state);
    }
}
