// The incoming queue's row protocol on a temporary database.

#include <gtest/gtest.h>

#include "monitor/MonitorTestSupport.hpp"

using namespace veradon;

namespace {

// Runs against a real clock: instead of sleeping, the tests rewrite stable_at in the table. They
// read columns directly with SQL, so they check what is stored as well as what the store returns.
class IncomingQueueStore : public ::testing::Test {
protected:
    test::MonitorLibrary library;
    FingerprintStore& store = library.db();

    // Values come back as text: SQL NULL reads as "NULL" and a stored time as a decimal such as
    // "5.0", which is why the expectations are strings.
    std::string column(const FileURL& url, const std::string& name) {
        return library.value("SELECT " + name + " FROM incoming_queue WHERE path='" + url.path() + "';");
    }
    // Makes every pending row due now.
    void makeDue() { library.raw().execute("UPDATE incoming_queue SET stable_at=0;"); }
    // Makes every row due and then takes the first in claim order, so the result is predictable
    // only while one row can be claimed. When nothing is claimed, the test is marked failed and
    // goes on with an empty item instead of dereferencing nothing.
    IncomingQueueItem claim() {
        makeDue();
        auto item = store.nextQueueItemForProcessing();
        EXPECT_TRUE(item);
        return item.value_or(IncomingQueueItem{});
    }
};

} // namespace

TEST_F(IncomingQueueStore, FirstUpsertWaitsOneSecondWithTheIdentityKeyedID) {
    const auto url = library.writeFile("in/a.mp4", 10);
    const double before = Date::now().secondsSince1970();
    store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
    // The id joins path, size and modification time; the helper gives its files the fixed time
    // 1700000000.
    EXPECT_EQ(column(url, "id"), url.path() + "|10|1700000000.0");
    EXPECT_EQ(column(url, "state"), "waiting");
    EXPECT_EQ(column(url, "revision"), "0");
    EXPECT_EQ(column(url, "identity_observed"), "1");
    const double stable = std::stod(column(url, "stable_at"));
    // The lower bound is the rule, one second of waiting; the upper bound leaves two more seconds
    // for a slow machine.
    EXPECT_GE(stable, before + 1);
    EXPECT_LT(stable, before + 3);
    EXPECT_FALSE(store.nextQueueItemForProcessing()); // not due yet
    // The pending count includes rows that are not due yet, unlike the claim just above.
    EXPECT_EQ(store.pendingQueueCount(), 1);
}

TEST_F(IncomingQueueStore, UpsertStateTable) {
    // `settled` is the state the row is brought into before the file is detected again; the last
    // three fields are what the row must hold afterwards.
    struct Case {
        const char* name;
        IncomingProcessingState settled;
        bool changeFile;
        const char* state;
        const char* retries;
        const char* message;
    };
    // Each row is claimed, failed once (retry 1) or settled, then re-detected.
    const Case cases[] = {
        {"settled unique, same file", IncomingProcessingState::verifiedUnique, false, "verifiedUnique", "0", "kept"},
        {"failed, same file", IncomingProcessingState::failed, false, "waiting", "1", "NULL"},
        {"volume unavailable, same file", IncomingProcessingState::volumeUnavailable, false, "waiting", "0", "NULL"},
        {"pending, same file", IncomingProcessingState::pendingFullVerification, false, "pendingFullVerification", "0",
         "kept"},
        {"settled unique, changed file", IncomingProcessingState::verifiedUnique, true, "waiting", "0", "NULL"},
        {"failed, changed file", IncomingProcessingState::failed, true, "waiting", "0", "NULL"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "in/" + std::to_string(index++) + ".mp4";
        auto url = library.writeFile(name, 10);
        store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
        const auto item = claim();
        // An unavailable volume is recorded by its own call, which also takes the time of the next
        // attempt.
        if (c.settled == IncomingProcessingState::volumeUnavailable) {
            ASSERT_TRUE(store.deferQueueItemForUnavailableVolume(item, Date::now(), "kept"));
        } else {
            ASSERT_TRUE(store.updateQueueItem(item, c.settled, "kept"));
        }
        const std::string revisionBefore = column(url, "revision");
        // One byte more is enough to change the identity, as the size is part of it.
        if (c.changeFile) url = library.writeFile(name, 11);
        store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
        EXPECT_EQ(column(url, "state"), c.state);
        // A failure sets the count to 1, and detecting the same file again keeps it. A changed
        // file starts over at 0, and so does a row whose volume was unavailable, although its
        // deferral had counted one retry.
        EXPECT_EQ(column(url, "retry_count"), c.retries);
        EXPECT_EQ(column(url, "error_message"), c.message);
        // The revision rises even where the state stays settled, so that an attempt still holding
        // the older revision can no longer write to the row.
        EXPECT_EQ(std::stoll(column(url, "revision")), std::stoll(revisionBefore) + 1);
        EXPECT_EQ(column(url, "id"), url.path() + "|10|1700000000.0"); // fixed at the first insert
        // Rows left waiting would become due with the next claim() and could be taken in place of
        // the new case's row.
        library.raw().execute("DELETE FROM incoming_queue;");
    }
}

TEST_F(IncomingQueueStore, IdentityChangesAreNullAwareAndNeverObservedRowsCountAsChanged) {
    const auto url = library.writeFile("in/a.mp4", 10);
    store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
    auto item = claim();
    ASSERT_TRUE(store.updateQueueItem(item, IncomingProcessingState::verifiedUnique, std::nullopt));

    // A stored volume identifier that differs from the file's counts as a change ...
    library.raw().execute("UPDATE incoming_queue SET volume_identifier='uuid:OTHER';");
    // The file itself is untouched; only the stored identifier differs. Where the file has no
    // identifier, text is compared with NULL, which a plain SQL inequality would not report as a
    // difference.
    store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
    EXPECT_EQ(column(url, "state"), "waiting");

    // ... and so does a row whose identity was never observed.
    item = claim();
    ASSERT_TRUE(store.updateQueueItem(item, IncomingProcessingState::verifiedUnique, std::nullopt));
    library.raw().execute("UPDATE incoming_queue SET identity_observed=0;");
    store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
    EXPECT_EQ(column(url, "state"), "waiting");
    // Detection has stored the identity, so the next detection of the unchanged file has something
    // to compare with.
    EXPECT_EQ(column(url, "identity_observed"), "1");
}

TEST_F(IncomingQueueStore, ClaimOrderLeaseAndDisabledRoots) {
    const auto off = library.addRoot("Off", true, LibraryMonitoringChoice::excluded);
    const auto a = library.writeFile("in/a.mp4", 10);
    const auto b = library.writeFile("in/b.mp4", 10);
    const auto c = library.writeFile("in/c.mp4", 10);
    const auto hidden = library.writeFile("Off/d.mp4", 10);
    // The detection times are chosen so that insertion order and file names do not give the
    // expected result: b and c tie at 100, a follows at 200, and the row of the excluded root
    // would be first at 1.
    store.enqueueIncomingFile(b, std::nullopt, Date::fromSecondsSince1970(100), std::nullopt);
    store.enqueueIncomingFile(a, std::nullopt, Date::fromSecondsSince1970(200), std::nullopt);
    store.enqueueIncomingFile(c, std::nullopt, Date::fromSecondsSince1970(100), std::nullopt);
    store.enqueueIncomingFile(hidden, off.id, Date::fromSecondsSince1970(1), std::nullopt);
    library.raw().execute("UPDATE incoming_queue SET stable_at=NULL;"); // NULL counts as due
    // Breaks the tie between b and c: both were detected at 100, and c now has the much older
    // update.
    library.raw().execute("UPDATE incoming_queue SET updated_at=5 WHERE path LIKE '%/c.mp4';");
    // A row without a due time is reported as due since the epoch, not as having no date.
    EXPECT_EQ(store.nextQueueEligibilityDate(), Date::fromSecondsSince1970(0));

    const double before = Date::now().secondsSince1970();
    std::vector<std::string> order;
    // Ends only because each claim moves the row's due time five minutes ahead; without that lease
    // the same row would be returned again and again.
    while (auto item = store.nextQueueItemForProcessing()) {
        order.push_back(item->url.lastPathComponent());
        // The insert stores revision 0 and the claim raises it to 1; the item must carry the
        // raised value, since later writes are compared with it.
        EXPECT_EQ(item->revision, 1);
        // Claimed for five minutes from the claim.
        EXPECT_GE(item->stableAt->secondsSince1970(), before + 300 - 0.001);
        EXPECT_LE(item->stableAt->secondsSince1970(), Date::now().secondsSince1970() + 300 + 0.001);
        EXPECT_TRUE(item->identityWasObserved);
    }
    // Equal detection times fall back to the older update; the disabled root's row is never claimed.
    EXPECT_EQ(order, (std::vector<std::string>{"c.mp4", "b.mp4", "a.mp4"}));
    // Counts the three claimed rows and the one of the excluded root, so a pending count above
    // zero does not mean that something can be claimed.
    EXPECT_EQ(store.pendingQueueCount(), 4);
    // The excluded root's row still has no due time and would give the epoch if it were
    // considered, so this also shows that such roots are left out.
    EXPECT_GE(store.nextQueueEligibilityDate()->secondsSince1970(), before + 300 - 0.001);
    EXPECT_LE(store.nextQueueEligibilityDate()->secondsSince1970(), Date::now().secondsSince1970() + 300 + 0.001);
}

TEST_F(IncomingQueueStore, RevisionGuardsAndRenewalAfterAReupsert) {
    const auto url = library.writeFile("in/a.mp4", 10);
    store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
    const auto item = claim();
    EXPECT_TRUE(store.renewQueueLease(item));
    EXPECT_EQ(column(url, "revision"), "1"); // renewal leaves the revision

    // The row goes from revision 1 to 2 while `item` still holds 1. Each of the four writes below
    // has to notice this, return false and leave the row alone, or an outdated check would
    // overwrite the new detection.
    store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt); // re-detected during the check
    EXPECT_FALSE(store.renewQueueLease(item));
    EXPECT_FALSE(store.updateQueueItem(item, IncomingProcessingState::verifiedUnique, std::nullopt));
    EXPECT_FALSE(store.deferQueueItemForUnavailableVolume(item, Date::now(), "x"));
    EXPECT_FALSE(store.deferQueueItemForIdentityChange(item, IncomingFileIdentity::capture(url), Date::now()));
    EXPECT_EQ(column(url, "state"), "waiting");

    const auto fresh = claim();
    EXPECT_TRUE(store.updateQueueItem(fresh, IncomingProcessingState::failed, "bad"));
    EXPECT_EQ(column(url, "retry_count"), "1");
    // The revisions run 0 at insert, 1 at the claim, 2 at the second detection and 3 at this
    // claim. Recording an outcome does not raise it further.
    EXPECT_EQ(std::stoll(column(url, "revision")), fresh.revision);
}

TEST_F(IncomingQueueStore, DeferralsResumeAndExpedite) {
    const auto root = library.addRoot("Lib");
    const auto url = library.writeFile("Lib/a.mp4", 10);
    store.enqueueIncomingFile(url, root.id, Date::now(), std::nullopt);
    auto item = claim();
    const Date later = Date::now().addingSeconds(60);
    ASSERT_TRUE(store.deferQueueItemForUnavailableVolume(item, later, "away"));
    EXPECT_EQ(column(url, "state"), "volumeUnavailable");
    EXPECT_EQ(column(url, "retry_count"), "1");
    EXPECT_EQ(column(url, "error_message"), "away");

    // An empty list of roots means none, not all.
    store.resumeVolumeUnavailableQueueItems({}, Date::now()); // nothing to do
    EXPECT_EQ(column(url, "state"), "volumeUnavailable");
    // An id that matches no row is ignored. The given time becomes the new due time, hence "5.0"
    // below.
    store.resumeVolumeUnavailableQueueItems({"other", root.id}, Date::fromSecondsSince1970(5));
    EXPECT_EQ(column(url, "state"), "waiting");
    EXPECT_EQ(column(url, "stable_at"), "5.0");
    EXPECT_EQ(column(url, "retry_count"), "1"); // kept, so the next wait is longer
    EXPECT_EQ(column(url, "error_message"), "NULL");

    item = claim();
    ASSERT_TRUE(store.updateQueueItem(item, IncomingProcessingState::pendingFullVerification, "waiting"));
    // Makes pending verifications due at once but leaves the revision alone, so unlike a new
    // detection it does not outdate an item already handed out.
    store.expeditePendingVerifications();
    EXPECT_EQ(column(url, "stable_at"), "0.0");
    EXPECT_EQ(std::stoll(column(url, "revision")), item.revision);
}

TEST_F(IncomingQueueStore, TrashRowsAreRemovedInAnyState) {
    // The trash in the user's data folder is known by its location, unlike those below, which are
    // recognised by a folder name anywhere in the path.
    const auto home = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
    std::filesystem::create_directories(home);
    const char* trashed[] = {"v/.Trash/a.mp4", "v/.trashes/b.mp4", "v/#recycle/c.mp4", "v/.Trash-1000/files/d.mp4",
                             "deep/x/.Trash/y/e.mp4", "w/$RECYCLE.BIN/S-1-5-21-1-1001/$RZ3K9QW.mp4",
                             "w/$Recycle.Bin/S-1-5-18/$R1.mp4", "xp/RECYCLER/S-1/Dc1.mp4", "nas/@Recycle/Movies/party.mp4"};
    for (const auto* name : trashed) {
        // The files have to exist, even inside a trash folder, because enqueueing reads their
        // identity.
        store.enqueueIncomingFile(library.writeFile(name, 3), std::nullopt, Date::now(), std::nullopt);
    }
    const auto homeTrashed = FileURL((home / "f.mp4").string());
    { std::ofstream(home / "f.mp4") << "abc"; }
    store.enqueueIncomingFile(homeTrashed, std::nullopt, Date::now(), std::nullopt);
    std::vector<std::string> kept;
    // These look alike but must stay: two differ from a trash folder's name only in letter case,
    // and one merely begins like one. They are listed in path order ("@", "R", "T"), since the
    // query below sorts by path.
    for (const auto* name : {"v/@recycle/i.mp4", "v/Recycler/h.mp4", "v/Trash-notes/g.mp4"}) {
        const auto url = library.writeFile(name, 3);
        store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
        kept.push_back(url.path());
    }
    store.removeSystemTrashQueueItems();
    EXPECT_EQ(library.rows("SELECT path FROM incoming_queue ORDER BY path;"), kept);
}

TEST_F(IncomingQueueStore, EmptyQueue) {
    // An empty queue gives no date at all, whereas a row without a due time gives the epoch; a
    // caller can tell "nothing to do" from "due now".
    EXPECT_FALSE(store.nextQueueEligibilityDate());
    EXPECT_EQ(store.pendingQueueCount(), 0);
    EXPECT_FALSE(store.nextQueueItemForProcessing());
    const auto gone = library.folder() / "missing.mp4";
    // Without a file there is no identity to store, so the call throws and, as the count below
    // shows, leaves no partial row behind.
    EXPECT_THROW(store.enqueueIncomingFile(FileURL(gone.string()), std::nullopt, Date::now(), std::nullopt),
                 std::exception);
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM incoming_queue;"), "0");
}
