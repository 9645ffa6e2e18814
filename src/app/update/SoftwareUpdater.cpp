/*
 * Runs update cycles on a background worker: fetch the feed, verify it, compare builds, then
 * download and unpack a newer release, which waits as `staged_` until it is installed. The main
 * thread starts a cycle in `runCycle` and takes its result in `finishCycle`; in between,
 * `canCheckForUpdates` is false, which keeps a second cycle from starting. Nothing switches
 * versions until `install` runs, reached from the quit, from Install and Relaunch, or from the
 * callback handed to the delegate. `start` has to come first, since it loads the settings and
 * opens checking. Tasks posted by the worker test `alive_` before they touch the updater.
 */
#include "app/update/SoftwareUpdater.hpp"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <stop_token>

#include <QCoreApplication>
#include <QTimer>

#include "app/update/UpdateDownloader.hpp"
#include "app/update/UpdateTransport.hpp"
#include "app/update/UpdateUnpacker.hpp"
#include "app/update/UpdateVerifier.hpp"
#include "core/base/Localization.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

namespace {

constexpr std::string_view kLogCategory = "SoftwareUpdates";

// Keeps the code of an error that already is an UpdateError, because `finishCycle` decides by that
// code; anything else, such as a filesystem error, becomes installFailed with its text embedded.
UpdateError asUpdateError(const std::exception& error) {
    if (const auto* update = dynamic_cast<const UpdateError*>(&error)) return *update;
    return UpdateError(UpdateError::Code::installFailed,
                       L10n::format("The update could not be installed: %@", {std::string(error.what())}));
}

} // namespace

// One update cycle: what the worker was given and what it found. The worker writes the results
// before posting; the main thread reads them only in the posted task.
struct SoftwareUpdater::Cycle {
    // Belongs to this cycle alone, so a late stop request cannot reach the next one.
    std::stop_source stop;
    SoftwareUpdaterDelegate::CheckKind kind = SoftwareUpdaterDelegate::CheckKind::background;
    // Set as soon as the feed is verified, before the builds are compared, so a check that finds
    // nothing newer still counts as done.
    bool feedVerified = false;
    bool staged = false;
    bool cancelled = false;
    std::optional<UpdateManifest> found;
    std::optional<UpdateError> error;
};

SoftwareUpdater::SoftwareUpdater(Environment environment, SoftwareUpdaterDelegate& delegate)
    : environment_(std::move(environment)), delegate_(delegate) {}

// Asks the worker to stop but does not wait for it; what it posts afterwards is dropped once
// `alive_` has expired.
SoftwareUpdater::~SoftwareUpdater() {
    if (cycle_) cycle_->stop.request_stop();
}

// Throws before any member changes when there is no installation to update, so `started_` stays
// false and the setters keep doing nothing.
void SoftwareUpdater::start() {
    if (!environment_.installation) {
        throw UpdateError(UpdateError::Code::unavailable, L10n::tr("Updates are unavailable in this build. Contact the developer."));
    }
    settings_ = UpdaterSettings::load(environment_.settingsFile);
    started_ = true;
    UpdaterState state;
    state.canCheckForUpdates = true;
    state.automaticallyChecks = settings_.automaticallyChecks;
    state.automaticallyDownloads = settings_.automaticallyDownloads;
    state.allowsAutomaticUpdates = ::access(environment_.installation->root().c_str(), W_OK) == 0;
    state.lastCheckDate = settings_.lastCheckDate;
    setState(state);
    scheduleAutomaticCheck();
}

void SoftwareUpdater::observeState(std::function<void(const UpdaterState&)> observer) {
    observer_ = std::move(observer);
    if (observer_) observer_(state_);
}

// The observer hears only of real changes; setting an equal state is silent.
void SoftwareUpdater::setState(UpdaterState state) {
    if (state == state_) return;
    state_ = std::move(state);
    if (observer_) observer_(state_);
}

// A failed save is logged and not passed on: the new value holds for this process but may be lost
// at the next start.
void SoftwareUpdater::saveSettings() {
    try {
        settings_.save(environment_.settingsFile);
    } catch (const std::exception& error) {
        Log::error(kLogCategory, std::string("Update settings could not be saved: ") + error.what());
    }
}

void SoftwareUpdater::setAutomaticallyChecks(bool value) {
    if (!started_ || settings_.automaticallyChecks == value) return;
    settings_.automaticallyChecks = value;
    saveSettings();
    auto state = state_;
    state.automaticallyChecks = value;
    setState(state);
    scheduleAutomaticCheck();
}

// Needs no new timer, unlike the setter for checks: the value is read when the next background
// check begins.
void SoftwareUpdater::setAutomaticallyDownloads(bool value) {
    if (!started_ || settings_.automaticallyDownloads == value) return;
    settings_.automaticallyDownloads = value;
    saveSettings();
    auto state = state_;
    state.automaticallyDownloads = value;
    setState(state);
}

// Re-arms the single-shot timer, replacing a wait already running. With a 24-hour interval and a
// last check 1 hour ago, it waits 23 hours; if the last check was 30 hours ago, the remainder is
// negative and the first-check delay applies instead.
void SoftwareUpdater::scheduleAutomaticCheck() {
    if (!settings_.automaticallyChecks) {
        automaticCheck_.reset();
        return;
    }
    if (!automaticCheck_) {
        automaticCheck_ = std::make_unique<QTimer>();
        automaticCheck_->setSingleShot(true);
        QObject::connect(automaticCheck_.get(), &QTimer::timeout, [this] { checkInBackground(); });
    }
    auto delay = environment_.firstAutomaticCheckDelay;
    if (settings_.lastCheckDate) {
        // A last check dated in the future, after the clock was set back, counts as zero seconds
        // ago, so the wait never exceeds the longer of the interval and the first delay.
        const double sinceLast = Date::now().secondsSince(*settings_.lastCheckDate);
        const auto remaining = std::chrono::milliseconds(environment_.checkInterval.count() -
                                                         static_cast<std::int64_t>(std::max(sinceLast, 0.0) * 1000));
        delay = std::max(delay, remaining);
    }
    automaticCheck_->start(delay);
}

void SoftwareUpdater::checkForUpdates() {
    if (!state_.canCheckForUpdates) return;
    runCycle(SoftwareUpdaterDelegate::CheckKind::userInitiated, true);
}

void SoftwareUpdater::checkInBackground() {
    if (!state_.canCheckForUpdates) {
        scheduleAutomaticCheck();
        return;
    }
    runCycle(SoftwareUpdaterDelegate::CheckKind::background, settings_.automaticallyDownloads);
}

// Only requests the stop. The cycle still ends through `finishCycle`, which reopens checking and
// tells the delegate.
void SoftwareUpdater::cancelCheck() {
    if (cycle_) cycle_->stop.request_stop();
}

// The delegate is asked before any state changes, so a refusal leaves nothing to undo. A refused
// background check has used up its timer and must be scheduled again.
void SoftwareUpdater::runCycle(SoftwareUpdaterDelegate::CheckKind kind, bool download) {
    if (!delegate_.mayPerformUpdateCheck(kind)) {
        if (kind == SoftwareUpdaterDelegate::CheckKind::background) scheduleAutomaticCheck(); // try again later
        return;
    }
    auto cycle = std::make_shared<Cycle>();
    cycle->kind = kind;
    cycle_ = cycle;
    auto state = state_;
    state.canCheckForUpdates = false;
    setState(state);

    // The worker gets copies of everything it uses; the updater may be gone when it ends.
    BackgroundActivity::startLong([cycle, download, feed = environment_.feedURL, key = environment_.publicKey,
            build = environment_.currentBuild, architecture = environment_.architecture,
            stagedBuild = staged_ ? staged_->build : 0, installation = *environment_.installation,
            downloads = environment_.downloadsFolder, transport = environment_.transport, main = environment_.main,
            alive = std::weak_ptr<int>(alive_), this] {
        // Links the background activity's own token to the cycle's, so either one ends the work.
        // The outer token has to be read before the scope puts the cycle's token in its place.
        const std::stop_callback onQuit(cancellation::currentToken(), [cycle] { cycle->stop.request_stop(); });
        cancellation::Scope scope(cycle->stop.get_token());
        try {
            std::string document;
            transport->get(feed, [&](std::span<const std::uint8_t> bytes) {
                // Tested before appending, so the document never grows past the limit, whatever
                // the server sends.
                if (document.size() + bytes.size() > UpdateVerifier::maximumFeedLength) {
                    throw UpdateError(UpdateError::Code::badManifest, L10n::tr("The update information could not be read."));
                }
                document.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            });
            const UpdateManifest manifest = UpdateVerifier::verifiedManifest(document, key);
            cycle->feedVerified = true;
            // Only a build newer than the running one and than any release already waiting (staged
            // by this process or unpacked by an earlier one) counts, so a replayed or older feed can
            // never replace what is waiting; the one already waiting is not fetched again.
            const std::uint64_t waiting = std::max(stagedBuild, installation.newestUnpackedBuild().value_or(0));
            UpdateVerifier::checkCandidate(manifest, build, architecture, waiting);
            cycle->found = manifest;
            main->post([this, manifest, alive] {
                if (!alive.expired()) delegate_.updateFound(manifest);
            });
            // Running build 10, with 12 unpacked and 12 in the feed: nothing is downloaded and 12
            // counts as staged, even if an earlier process unpacked it. The second condition keeps
            // an unpacked build no newer than the running one from counting as waiting.
            if (manifest.build == waiting && waiting > build) {
                cycle->staged = true;
            } else if (download) {
                // A few reports per download (every 1/100 of it and the last byte) are enough for a bar.
                std::uint64_t reported = 0;
                const auto report = [&](std::uint64_t received) {
                    // For 5000 bytes the step is 50: 30 is skipped, 60 is reported, and the next
                    // report comes from 110 on. Below 100 bytes the step is 0 and nothing is
                    // skipped.
                    if (received != manifest.length && received - reported < manifest.length / 100) return;
                    reported = received;
                    main->post([this, received, total = manifest.length, alive] {
                        if (!alive.expired()) delegate_.downloadProgressed(received, total);
                    });
                };
                const auto archive = UpdateDownloader(*transport, downloads).download(manifest, report);
                std::error_code ignored;
                try {
                    UpdateUnpacker::unpack(archive, installation.versionsFolder(), manifest.build);
                } catch (...) {
                    // The error_code overload does not throw, so the unpacking error is the one
                    // that travels on.
                    std::filesystem::remove(archive, ignored);
                    throw;
                }
                std::filesystem::remove(archive, ignored); // unpacked: the archive is no longer needed
                cycle->staged = true;
            }
        } catch (const CancellationError&) {
            cycle->cancelled = true; // asked for, or the updater is going away
        } catch (const std::exception& error) {
            cycle->error = asUpdateError(error);
        }
        main->post([this, cycle, alive] {
            if (!alive.expired()) finishCycle(cycle);
        });
    });
}

// Reopens checking and re-arms the timer before the delegate hears the outcome, so its callbacks
// already see an updater ready for another check.
void SoftwareUpdater::finishCycle(const std::shared_ptr<Cycle>& cycle) {
    if (cycle_ == cycle) cycle_.reset();
    if (cycle->feedVerified) {
        // Without a verified feed the old date stays, so a failed background check is retried
        // after what is left of the old interval, not a full new one.
        settings_.lastCheckDate = Date::now();
        saveSettings();
    }
    auto state = state_;
    state.canCheckForUpdates = true;
    state.lastCheckDate = settings_.lastCheckDate;
    setState(state);
    scheduleAutomaticCheck();

    if (cycle->cancelled) {
        delegate_.updateCycleCancelled();
        return;
    }
    // With 12 staged and a feed offering only 11, noUpdateFound is no failure: control falls
    // through and the delegate is told again that 12 is waiting.
    if (cycle->error && !(staged_ && cycle->error->code() == UpdateError::Code::noUpdateFound)) {
        delegate_.updateCycleAborted(*cycle->error);
        return;
    }
    if (!cycle->error && !cycle->staged) {
        available_ = cycle->found; // a background check without download
        return;
    }
    // A feed offering nothing newer than the release waiting for the quit leaves it waiting.
    if (!cycle->error) staged_ = cycle->found;
    available_.reset();
    // A copy, because the delegate may call `installNow` at once, and `install` clears `staged_`
    // while the delegate still holds the reference.
    const UpdateManifest update = *staged_;
    auto installNow = [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) install(true);
    };
    delegate_.willInstallUpdateOnQuit(update, std::move(installNow));
}

void SoftwareUpdater::installAndRelaunch() {
    if (!staged_) return;
    const UpdateManifest update = *staged_;
    // The flag is shared by the copies of `resume`, so the installation runs once however often
    // the delegate calls it.
    auto resume = [this, alive = std::weak_ptr<int>(alive_), done = std::make_shared<bool>(false)] {
        if (alive.expired() || *done) return;
        *done = true;
        install(true);
    };
    if (!delegate_.shouldPostponeRelaunch(update, resume)) install(true);
}

bool SoftwareUpdater::installOnQuit() { return install(false); }

// Returns whether the versions were switched. Either way `staged_` is empty afterwards; on failure
// it is cleared before the delegate is told, so a second call returns false without trying again.
bool SoftwareUpdater::install(bool relaunch) {
    if (!staged_ || !environment_.installation) return false;
    try {
        environment_.installation->switchTo(staged_->build);
    } catch (const std::exception& error) {
        Log::error(kLogCategory, std::string("Update failed: ") + error.what());
        staged_.reset();
        delegate_.updateCycleAborted(asUpdateError(error));
        return false;
    }
    staged_.reset();
    if (relaunch) delegate_.relaunchInstalledUpdate(environment_.installation->currentLink() / "bin" / "veradon");
    return true;
}

} // namespace veradon
