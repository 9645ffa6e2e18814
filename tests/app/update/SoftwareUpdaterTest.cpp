// The update engine as a whole, over a fake transport and a key pair made here.

#include <gtest/gtest.h>

#include <algorithm>

#include <QObject>

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/QtTestApplication.hpp"
#include "app/update/RecordingUpdaterDelegate.hpp"
#include "app/update/SoftwareUpdater.hpp"
#include "app/update/UpdateTestSupport.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using namespace std::chrono_literals;

// Drives a complete updater through temporary folders, a fake transport and a recording delegate,
// then checks what was announced, fetched and changed on disk. A test publishes a signed release,
// builds an updater over the fixture's members, starts it and runs a check until
// canCheckForUpdates is true again. The transport and the folders outlive a single updater, so a
// second one built in the same test behaves like a later start of the program. What is served, and
// which transport is used, must be settled before the check that should see it.
class SoftwareUpdaterTest : public ::testing::Test {
protected:
    // The body runs before the members are destroyed, so the executor is detached while the
    // context and the delegate still exist.
    ~SoftwareUpdaterTest() override { executor->detach(); }

    // Serves a signed feed for a release of `build` made of `items`.
    void publish(std::uint64_t build, const std::vector<test::ArchiveItem>& items, const std::string& architecture = "x86_64") {
        // The archive comes first because the manifest is made from its bytes. It stays in a
        // member so that a test can tamper with it or compare its length after publishing.
        archive = test::makeArchive(items);
        transport->serve(test::kArchiveAddress, archive);
        transport->serve(test::kFeedAddress, test::signedFeed(key, test::manifestJSON(build, archive, architecture)));
    }

    // The updater takes the transport pointer as it is now, so a test that replaces the transport
    // must do so before this call. The running build is 10, which makes 12 an upgrade, 10 a repeat
    // and 9 a downgrade. The 100 ms start-up delay is what the waits for automatic checks are
    // measured against.
    std::unique_ptr<SoftwareUpdater> makeUpdater(bool withInstallation = true) {
        SoftwareUpdater::Environment environment{
            .feedURL = *HttpsURL::parse(test::kFeedAddress),
            .publicKey = key.publicKey(),
            .currentBuild = 10,
            .architecture = "x86_64",
            .installation = withInstallation ? std::optional(installation) : std::nullopt,
            .downloadsFolder = dir / "cache" / "Updates",
            .settingsFile = dir / "config" / "updater.json",
            .transport = transport,
            .main = executor,
            .checkInterval = std::chrono::hours(24),
            .firstAutomaticCheckDelay = std::chrono::milliseconds(100),
        };
        return std::make_unique<SoftwareUpdater>(std::move(environment), delegate);
    }

    // Runs a user-initiated check to its end.
    void checkAndWait(SoftwareUpdater& updater) {
        updater.checkForUpdates();
        // The cycle has to begin inside the call: if the flag were still true here, the wait below
        // would end at once and prove nothing.
        EXPECT_FALSE(updater.state().canCheckForUpdates); // a cycle runs
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // expectations.
        ASSERT_TRUE(test::waitUntil([&] { return updater.state().canCheckForUpdates; }));
    }

    // Lists whatever lies in the versions folder, so a half-unpacked leftover would show up too.
    // Directory order is unspecified, hence the sort; it compares text, so "10" comes before "12"
    // but "9" would come after both.
    std::vector<std::string> versions() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "opt" / "versions")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are built in this order and destroyed in reverse: the application precedes the
    // QObject, the context precedes the executor that points to it, and the folder precedes the
    // installation laid out in it.
    QCoreApplication& application = test::qtApplication(); // before any object of Qt
    test::TempDir dir;
    test::Ed25519KeyPair key;
    std::shared_ptr<test::FakeUpdateTransport> transport = std::make_shared<test::FakeUpdateTransport>();
    QObject context;
    std::shared_ptr<QtMainExecutor> executor = QtMainExecutor::make(&context);
    test::RecordingUpdaterDelegate delegate;
    // Build 10 must match currentBuild in makeUpdater, so that the disk and the updater agree on
    // what is running.
    UpdateInstaller installation = test::makeInstallation(dir / "opt", 10);
    std::string archive;
};

TEST_F(SoftwareUpdaterTest, AGoodReleaseIsStagedAndInstalledAtQuit) {
    publish(12, test::releaseItems(12));
    auto updater = makeUpdater();
    updater->start();
    EXPECT_TRUE(updater->state().canCheckForUpdates);
    EXPECT_TRUE(updater->state().allowsAutomaticUpdates);
    EXPECT_FALSE(updater->state().lastCheckDate);

    // Taken before the check as a lower bound for the date that the check records.
    const Date before = Date::now();
    checkAndWait(*updater);
    EXPECT_EQ(delegate.checks, std::vector{SoftwareUpdaterDelegate::CheckKind::userInitiated});
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(delegate.aborts.empty()) << delegate.aborts.front().what();
    ASSERT_TRUE(delegate.readyOnQuit);
    EXPECT_EQ(delegate.readyOnQuit->build, 12u);
    ASSERT_TRUE(updater->stagedUpdate());
    EXPECT_EQ(versions(), (std::vector<std::string>{"10", "12"}));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "opt" / "current"), "versions/10"); // nothing switched yet
    EXPECT_TRUE(std::filesystem::is_empty(dir / "cache" / "Updates"));                // the archive is gone
    ASSERT_TRUE(updater->state().lastCheckDate);
    EXPECT_GE(*updater->state().lastCheckDate, before);
    // The date on disk must equal the one in memory exactly, so saving may not round it.
    EXPECT_EQ(UpdaterSettings::load(dir / "config" / "updater.json").lastCheckDate, updater->state().lastCheckDate);
    EXPECT_EQ(transport->requests(), (std::vector<std::string>{test::kFeedAddress, test::kArchiveAddress}));

    // A second check finds the same release already unpacked: announced again, not fetched again.
    delegate.readyOnQuit.reset();
    checkAndWait(*updater);
    EXPECT_TRUE(delegate.readyOnQuit);
    // Two requests from the first check plus one for the feed; fetching the archive again would
    // make four.
    EXPECT_EQ(transport->requests().size(), 3u);

    // Installing moves the "current" link and clears the staged update. Build 10 stays on disk
    // beside 12, and a plain quit asks for no relaunch.
    EXPECT_TRUE(updater->installOnQuit());
    EXPECT_EQ(std::filesystem::read_symlink(dir / "opt" / "current"), "versions/12");
    EXPECT_EQ(versions(), (std::vector<std::string>{"10", "12"}));
    EXPECT_FALSE(updater->stagedUpdate());
    EXPECT_FALSE(updater->installOnQuit()); // nothing left to install
    EXPECT_TRUE(delegate.relaunched.empty());
}

TEST_F(SoftwareUpdaterTest, RefusedReleasesAbortTheCycleAndTouchNothing) {
    // An otherwise ordinary release with one more entry whose path climbs two levels above the
    // folder it is unpacked into.
    auto unsafeItems = test::releaseItems(12);
    unsafeItems.push_back({"../../escape", test::ArchiveItem::Kind::file, "x"});
    // A second key pair; the updater is given the public half of the fixture's key, so a signature
    // by this one must not verify.
    const test::Ed25519KeyPair stranger;
    // Each serve function runs before the updater is built. Publishing again overwrites both
    // addresses, so a tampered feed or archive does not leak into the next case. Builds 9 and 10
    // both end in noUpdateFound because neither is above the running 10.
    const struct {
        const char* name;
        std::function<void()> serve;
        UpdateError::Code code;
    } cases[] = {
        {"bad signature",
         [&] {
             publish(12, test::releaseItems(12));
             // Replaces just the feed, naming the same build and archive, so the signer is what
             // the updater has to object to.
             transport->serve(test::kFeedAddress, test::signedFeed(stranger, test::manifestJSON(12, archive)));
         },
         UpdateError::Code::badSignature},
        {"bad hash",
         [&] {
             publish(12, test::releaseItems(12));
             std::string tampered = archive;
             // Flips the lowest bit of one byte near the end. The length stays the same and the
             // feed is still correctly signed, so the contents alone give the change away.
             tampered[tampered.size() - 10] ^= 1;
             transport->serve(test::kArchiveAddress, tampered);
         },
         UpdateError::Code::badArchive},
        {"downgrade", [&] { publish(9, test::releaseItems(9)); }, UpdateError::Code::noUpdateFound},
        {"same build", [&] { publish(10, test::releaseItems(10)); }, UpdateError::Code::noUpdateFound},
        {"other architecture", [&] { publish(12, test::releaseItems(12), "aarch64"); }, UpdateError::Code::wrongArchitecture},
        {"unsafe archive", [&] { publish(12, unsafeItems); }, UpdateError::Code::unsafeArchive},
        {"feed unreachable", [&] { transport = std::make_shared<test::FakeUpdateTransport>(); },
         UpdateError::Code::transferFailed},
    };
    // The folders are not reset between cases, so anything a refused release left behind would
    // also fail the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = test::RecordingUpdaterDelegate();
        c.serve();
        // Built after serve, because the last case swaps in a transport that serves nothing.
        auto updater = makeUpdater();
        updater->start();
        checkAndWait(*updater);
        ASSERT_EQ(delegate.aborts.size(), 1u);
        EXPECT_EQ(delegate.aborts[0].code(), c.code);
        EXPECT_FALSE(delegate.readyOnQuit);
        EXPECT_FALSE(updater->stagedUpdate());
        EXPECT_FALSE(updater->installOnQuit());
        EXPECT_EQ(versions(), std::vector<std::string>{"10"});
        EXPECT_EQ(std::filesystem::read_symlink(dir / "opt" / "current"), "versions/10");
        EXPECT_FALSE(std::filesystem::exists(dir / "escape"));
        // A case may be refused before a download folder is ever made, and is_empty throws on a
        // missing path, so existence is tested first.
        EXPECT_TRUE(!std::filesystem::exists(dir / "cache" / "Updates") || std::filesystem::is_empty(dir / "cache" / "Updates"));
    }
}

// Build 12 waits for the quit (staged by this process, or unpacked by an earlier one); a feed that
// offers 12 again, 11, or a build at or below the running 10 changes nothing on disk, and the quit
// still installs 12.
TEST_F(SoftwareUpdaterTest, AFeedNotNewerThanTheWaitingReleaseChangesNothing) {
    // With 12 staged in memory, each offer leads to a new announcement of 12. With 12 merely
    // unpacked, an offer of 11 is above the running 10 but still gives noUpdateFound, so the build
    // on disk counts as well; an offer of 12 adopts the unpacked copy.
    const struct {
        const char* name;
        std::uint64_t offered;
        bool stagedInThisProcess;
        std::optional<UpdateError::Code> abort; // else the waiting release is announced again
    } cases[] = {
        {"older than the staged build", 11, true, std::nullopt},
        {"the running build replayed", 10, true, std::nullopt},
        {"below the running build", 9, true, std::nullopt},
        {"the staged build again", 12, true, std::nullopt},
        {"older than a build unpacked earlier", 11, false, UpdateError::Code::noUpdateFound},
        {"the running build, one unpacked earlier", 10, false, UpdateError::Code::noUpdateFound},
        {"the build unpacked earlier", 12, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from build 10 alone, with no saved settings. The installation is made
        // after the removal because it lives in "opt".
        for (const char* folder : {"opt", "cache", "config"}) std::filesystem::remove_all(dir / folder);
        installation = test::makeInstallation(dir / "opt", 10);
        delegate = test::RecordingUpdaterDelegate();
        transport = std::make_shared<test::FakeUpdateTransport>();

        publish(12, test::releaseItems(12));
        auto updater = makeUpdater();
        updater->start();
        checkAndWait(*updater);
        ASSERT_TRUE(updater->stagedUpdate());
        ASSERT_EQ(versions(), (std::vector<std::string>{"10", "12"}));
        // The write time of the unpacked program serves as a witness: if 12 were unpacked again,
        // it would be expected to change even though the folder names would not.
        const auto stagedProgram = std::filesystem::last_write_time(dir / "opt" / "versions" / "12" / "bin" / "veradon");
        if (!c.stagedInThisProcess) { // a later start: 12 stays unpacked, nothing is staged in memory
            // The new updater is built before the old one is destroyed. What was staged in memory
            // goes with the old one, while the unpacked folder remains for the new one to find.
            updater = makeUpdater();
            updater->start();
        }

        // Emptied in place, since the updater keeps reporting to this same object; from here on it
        // holds the second check alone.
        delegate = test::RecordingUpdaterDelegate();
        const std::size_t requestsBefore = transport->requests().size();
        // The matching archive is served too, so an unwanted download would succeed and show up in
        // the request count.
        publish(c.offered, test::releaseItems(c.offered));
        checkAndWait(*updater);

        EXPECT_EQ(transport->requests().size(), requestsBefore + 1) << "only the feed is fetched";
        EXPECT_EQ(versions(), (std::vector<std::string>{"10", "12"}));
        EXPECT_EQ(std::filesystem::last_write_time(dir / "opt" / "versions" / "12" / "bin" / "veradon"), stagedProgram);
        EXPECT_TRUE(!std::filesystem::exists(dir / "cache" / "Updates") || std::filesystem::is_empty(dir / "cache" / "Updates"));
        // In these rows nothing is staged in this updater, so quitting installs nothing and
        // "current" stays at 10.
        if (c.abort) {
            ASSERT_EQ(delegate.aborts.size(), 1u);
            EXPECT_EQ(delegate.aborts[0].code(), *c.abort);
            EXPECT_FALSE(updater->stagedUpdate());
            EXPECT_FALSE(updater->installOnQuit());
            EXPECT_EQ(std::filesystem::read_symlink(dir / "opt" / "current"), "versions/10");
            continue;
        }
        EXPECT_TRUE(delegate.aborts.empty());
        ASSERT_TRUE(delegate.readyOnQuit);
        EXPECT_EQ(delegate.readyOnQuit->build, 12u);
        ASSERT_TRUE(updater->stagedUpdate());
        // The waiting build is still 12, even where the feed offered 9, 10 or 11.
        EXPECT_EQ(updater->stagedUpdate()->build, 12u);
        EXPECT_TRUE(updater->installOnQuit());
        EXPECT_EQ(std::filesystem::read_symlink(dir / "opt" / "current"), "versions/12");
        EXPECT_EQ(versions(), (std::vector<std::string>{"10", "12"}));
    }
}

TEST_F(SoftwareUpdaterTest, ABackgroundCheckDownloadsOnlyWhenAutomaticDownloadsAreOn) {
    publish(12, test::releaseItems(12));
    auto updater = makeUpdater();
    updater->start();
    updater->checkInBackground();
    ASSERT_TRUE(test::waitUntil([&] { return updater->state().canCheckForUpdates; }));
    EXPECT_EQ(delegate.checks, std::vector{SoftwareUpdaterDelegate::CheckKind::background});
    ASSERT_TRUE(updater->availableUpdate());
    EXPECT_EQ(updater->availableUpdate()->build, 12u);
    EXPECT_FALSE(updater->stagedUpdate());
    // The release is reported as available from the feed alone; the archive has not been
    // requested.
    EXPECT_EQ(transport->requests(), std::vector<std::string>{test::kFeedAddress});

    // The setting is written to disk at once and applies to the same updater, so the next
    // background check goes on to download and stage.
    updater->setAutomaticallyDownloads(true);
    EXPECT_TRUE(updater->state().automaticallyDownloads);
    EXPECT_TRUE(UpdaterSettings::load(dir / "config" / "updater.json").automaticallyDownloads);
    updater->checkInBackground();
    ASSERT_TRUE(test::waitUntil([&] { return updater->state().canCheckForUpdates; }));
    EXPECT_TRUE(updater->stagedUpdate());
    EXPECT_TRUE(delegate.readyOnQuit);
}

TEST_F(SoftwareUpdaterTest, AutomaticChecksRunOnlyWhenSwitchedOnAndDueAfterTheLastOne) {
    publish(12, test::releaseItems(12));
    // Saves the settings before building the updater so that it starts from them. Each block below
    // destroys its updater at its closing brace, so an earlier one cannot report into the delegate
    // reset here.
    const auto startWith = [&](const UpdaterSettings& settings) {
        settings.save(dir / "config" / "updater.json");
        delegate = test::RecordingUpdaterDelegate();
        return makeUpdater();
    };
    // Off (the default): nothing reaches the network.
    {
        auto updater = startWith(UpdaterSettings{});
        updater->start();
        // Four times the 100 ms start-up delay, long enough for a check that was wrongly scheduled
        // to show itself.
        test::spin(400ms);
        EXPECT_TRUE(delegate.checks.empty());
    }
    // On, never checked: the first check runs after the start-up delay, in the background.
    {
        auto updater = startWith(UpdaterSettings{true, false, std::nullopt});
        updater->start();
        // canCheckForUpdates is already true before the delayed check begins, so the wait also
        // needs a recorded check to know that one has run.
        ASSERT_TRUE(test::waitUntil([&] { return !delegate.checks.empty() && updater->state().canCheckForUpdates; }));
        EXPECT_EQ(delegate.checks, std::vector{SoftwareUpdaterDelegate::CheckKind::background});
        EXPECT_TRUE(updater->availableUpdate());
        EXPECT_FALSE(updater->stagedUpdate()); // automatic downloads are off
    }
    // On, checked an hour ago: the next one is not due yet.
    {
        // 3600 seconds of the 24 hour interval have passed, which leaves 23 hours, far beyond the
        // 400 ms waited here.
        auto updater = startWith(UpdaterSettings{true, false, Date::now().addingSeconds(-3600)});
        updater->start();
        test::spin(400ms);
        EXPECT_TRUE(delegate.checks.empty());
        // Switching it off and on again does not make it due either.
        updater->setAutomaticallyChecks(false);
        updater->setAutomaticallyChecks(true);
        test::spin(300ms);
        EXPECT_TRUE(delegate.checks.empty());
    }
}

TEST_F(SoftwareUpdaterTest, ARefusedCheckFetchesNothing) {
    publish(12, test::releaseItems(12));
    delegate.allowChecks = false;
    auto updater = makeUpdater();
    updater->start();
    updater->checkForUpdates();
    // Read straight after the call: a check the delegate refuses does not begin a cycle.
    EXPECT_TRUE(updater->state().canCheckForUpdates);
    // Leaves time for a request that might be sent late, which an immediate look would miss.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(transport->requests().empty());
}

TEST_F(SoftwareUpdaterTest, InstallAndRelaunchWaitsForTheResumeActionWhenPostponed) {
    publish(12, test::releaseItems(12));
    auto updater = makeUpdater();
    updater->start();
    checkAndWait(*updater);

    delegate.postpone = true;
    updater->installAndRelaunch();
    // Must hold before resume is called below; until then the link still points to 10 and no
    // relaunch is requested.
    ASSERT_TRUE(delegate.resume);
    EXPECT_EQ(std::filesystem::read_symlink(dir / "opt" / "current"), "versions/10");
    EXPECT_TRUE(delegate.relaunched.empty());

    delegate.resume();
    EXPECT_EQ(std::filesystem::read_symlink(dir / "opt" / "current"), "versions/12");
    // The relaunch path goes through the "current" link rather than versions/12, so it starts
    // whichever build the link names after the switch.
    EXPECT_EQ(delegate.relaunched, std::vector{installation.currentLink() / "bin" / "veradon"});
    delegate.resume(); // a second run does nothing
    EXPECT_EQ(delegate.relaunched.size(), 1u);
}

TEST_F(SoftwareUpdaterTest, ACheckReportsTheReleaseAndTheDownloadsProgressUpToItsLength) {
    // Pieces of 1 KiB over an archive with incompressible contents: many pieces, a report every 1/100.
    std::string noise(256 * 1024, '\0');
    std::uint32_t state = 1;
    // A generator with a fixed start gives the same bytes on each run; unsigned arithmetic wraps
    // at 32 bits. The shift keeps the top byte, as the low bits of such a generator repeat
    // quickly. The first state is 1664525 + 1013904223 = 1015568748, whose top byte is 60.
    for (char& byte : noise) byte = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
    auto items = test::releaseItems(12);
    items.push_back({"share/veradon/noise.bin", test::ArchiveItem::Kind::file, noise, 0644});
    publish(12, items);
    transport->chunkSize = 1024;
    auto updater = makeUpdater();
    updater->start();
    checkAndWait(*updater);
    ASSERT_EQ(delegate.found.size(), 1u);
    EXPECT_EQ(delegate.found.front().version, "2.12");
    EXPECT_EQ(delegate.found.front().notes, "Plain notes.");
    ASSERT_FALSE(delegate.progress.empty());
    // The noise alone makes about 256 pieces of 1 KiB, so one report per piece would break this
    // limit; 101 leaves room for the steps from 0 to 100.
    EXPECT_LE(delegate.progress.size(), 101u); // not one per piece
    EXPECT_GT(delegate.progress.size(), 10u);
    EXPECT_EQ(delegate.progress.back(), std::pair(std::uint64_t{archive.size()}, std::uint64_t{archive.size()}));
    // Pairs compare by their first value and then by the second, so with an unchanging total this
    // means the received count never goes back.
    EXPECT_TRUE(std::is_sorted(delegate.progress.begin(), delegate.progress.end()));
    EXPECT_TRUE(delegate.readyOnQuit);
}

TEST_F(SoftwareUpdaterTest, ACancelledDownloadKeepsNothingAndLeavesAWaitingReleaseWaiting) {
    publish(12, test::releaseItems(12));
    auto updater = makeUpdater();
    updater->start();
    updater->cancelCheck(); // no cycle: nothing happens
    EXPECT_EQ(delegate.cancellations, 0);

    transport->hold(test::kArchiveAddress);
    updater->checkForUpdates();
    // Waits until the feed has been read and the archive transfer is parked, so the cancellation
    // is sure to land in the middle of the download.
    ASSERT_TRUE(test::waitUntil([&] { return transport->waitingTransfers() == 1 && !delegate.found.empty(); }));
    updater->cancelCheck();
    // Cancelling finishes asynchronously, so the results are read once the cycle has ended. It is
    // reported as a cancellation and not as an abort.
    ASSERT_TRUE(test::waitUntil([&] { return updater->state().canCheckForUpdates; }));
    EXPECT_EQ(delegate.cancellations, 1);
    EXPECT_TRUE(delegate.aborts.empty());
    EXPECT_FALSE(delegate.readyOnQuit);
    EXPECT_FALSE(updater->stagedUpdate());
    EXPECT_EQ(versions(), std::vector<std::string>{"10"});
    EXPECT_TRUE(std::filesystem::is_empty(dir / "cache" / "Updates")); // the partial download is gone

    // Unheld, the next check stages the release; a cancelled recheck leaves it waiting.
    transport->release(test::kArchiveAddress);
    checkAndWait(*updater);
    ASSERT_TRUE(updater->stagedUpdate());
    transport->hold(test::kFeedAddress);
    updater->checkForUpdates();
    // Here the cancellation lands earlier, while the feed is being fetched. The found list is no
    // help as a signal, since it still holds entries from the earlier checks.
    ASSERT_TRUE(test::waitUntil([&] { return transport->waitingTransfers() == 1; }));
    updater->cancelCheck();
    ASSERT_TRUE(test::waitUntil([&] { return updater->state().canCheckForUpdates; }));
    EXPECT_EQ(delegate.cancellations, 2);
    EXPECT_TRUE(delegate.aborts.empty());
    ASSERT_TRUE(updater->stagedUpdate());
    EXPECT_TRUE(updater->installOnQuit());
    EXPECT_EQ(std::filesystem::read_symlink(dir / "opt" / "current"), "versions/12");
}

// Without an installation start() throws, and the updater stays inert afterwards: a later check
// request returns without even asking the delegate.
TEST_F(SoftwareUpdaterTest, WithoutAPerUserInstallationTheEngineDoesNotStart) {
    auto updater = makeUpdater(false);
    try {
        updater->start();
        ADD_FAILURE() << "started";
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.code(), UpdateError::Code::unavailable);
    }
    EXPECT_FALSE(updater->state().canCheckForUpdates);
    updater->checkForUpdates();
    EXPECT_TRUE(delegate.checks.empty());
}

} // namespace
} // namespace veradon
