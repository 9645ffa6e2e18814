/*
 * Checks how a request to show a file ends: in a call to the file manager or in an explained
 * error. Most tests use a recording file manager, whose calls arrive from a worker and so are
 * waited for, and compare them with the model's error message. The last test puts the real desktop
 * file manager behind the model, takes away the session bus and swaps the opener through PATH,
 * then follows the failure from the model into the main window, the review window and the settings
 * banner.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "app/presenters/mainwindow/ContentViewController.hpp"
#include "app/presenters/results/CleanupReportController.hpp"
#include "app/presenters/review/IncomingReviewController.hpp"
#include "app/presenters/settings/SettingsController.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/desktop/FreedesktopFileManager.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// One authorized folder that was moved since it was authorized: its stored path is gone and its
// bookmark leads to the new place.
class MovedFolderSource final : public AuthorizedFolderSource {
public:
    MovedFolderSource(fs::path stored, fs::path now) : stored_(std::move(stored)), now_(std::move(now)) {}
    // Lists the folder under its old path while the resolving methods below answer with the new
    // one; a reveal has to translate between the two.
    std::vector<Folder> folders() const override { return {{"F", {'b'}, "clips", stored_.string()}}; }
    void setFoldersChanged(std::function<void()>) override {}
    std::vector<FileURL> resolvedFolderURLs() const override { return {FileURL(now_.string(), true)}; }
    std::optional<FileURL> resolvedURL(const Folder&) const override { return FileURL(now_.string(), true); }
    // The list is fixed for the test: changes are refused or ignored, and no change callback is
    // kept.
    bool replaceFolders(const std::vector<FileURL>&) override { return false; }
    bool addFolder(const FileURL&) override { return false; }
    void chooseFolder(const FolderChooser&) override {}
    void remove(const Folder&) override {}
    void removeAll() override {}

private:
    fs::path stored_;
    fs::path now_;
};

class ScanViewModelRevealTest : public test::SessionTest {
protected:
    std::unique_ptr<ScanViewModel> make(std::shared_ptr<AuthorizedFolderSource> source = nullptr) {
        // The environment's own folders are asked for only when no source is passed; otherwise the
        // given source takes their place.
        auto env = environment(source == nullptr);
        if (source) env.folders = std::move(source);
        env.fileManager = fileManager;
        return std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
    }
    fs::path touch(const std::string& relative) {
        const fs::path path = dir.path() / relative;
        // An ofstream does not create missing directories and would fail silently, leaving no file
        // to reveal.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "video";
        return path;
    }
    // The calls once `count` arrived (the file manager runs on a worker).
    std::vector<std::string> calls(std::size_t count) {
        // Waits for at least the given count but returns everything recorded, so comparing the
        // whole list also catches a surplus call that has already arrived. It is EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(test::waitUntil([&] { return fileManager->calls().size() >= count; }));
        return fileManager->calls();
    }

    std::shared_ptr<test::RecordingFileManager> fileManager = std::make_shared<test::RecordingFileManager>();
};

TEST_F(ScanViewModelRevealTest, AnItemIsShownOrItsAbsenceExplained) {
    const fs::path clip = touch("library/clip.mp4");
    auto model = make();
    // Each case sets either the expected call or the expected message, and the loop picks its
    // check by which one is there.
    struct Case {
        const char* name;
        std::function<void()> reveal;
        std::optional<std::string> call;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"an existing file", [&] { model->revealInFinder(FileURL(clip.string())); }, "item " + clip.string(),
         std::nullopt},
        {"an incoming asset", [&] { model->revealIncomingAsset(test::AssetBuilder("a", clip.string())); },
         "item " + clip.string(), std::nullopt},
        {"the cache", [&] { model->revealCacheInFinder(); }, "item " + databasePath().string(), std::nullopt},
        {"a file that is gone", [&] { model->revealInFinder(FileURL((dir.path() / "library/gone.mp4").string())); },
         std::nullopt, "The file gone.mp4 no longer exists."},
        {"a file on a disk that is not connected",
         [&] { model->revealInFinder(FileURL("/mnt/VeradonTestDiskAbsent/clips/a.mp4")); }, std::nullopt,
         "The disk VeradonTestDiskAbsent is disconnected. Connect it and try again."},
    };
    std::size_t expectedCalls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's message, which would otherwise end the wait for the next one
        // at once.
        model->dismissError();
        c.reveal();
        if (c.call) {
            // The count grows only for cases that reach the file manager: the first three bring it
            // to 3, and the two failing cases must leave it there.
            const auto made = calls(++expectedCalls);
            EXPECT_EQ(made.back(), *c.call);
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return model->errorMessage().has_value(); }));
            EXPECT_EQ(model->errorMessage(), c.message);
            EXPECT_EQ(fileManager->calls().size(), expectedCalls);
        }
    }
    EXPECT_EQ(model->cacheDatabasePath(), databasePath().string());
}

TEST_F(ScanViewModelRevealTest, AFileIsRevealedWhereItsMovedFolderIsNow) {
    const fs::path now = dir.path() / "moved clips";
    const fs::path clip = touch("moved clips/sub/a.mp4");
    auto model = make(std::make_shared<MovedFolderSource>(dir.path() / "clips", now));
    // Nothing is ever created under clips/, so the path as given does not exist. Only its part
    // below the folder, sub/a.mp4, carries over to the moved folder.
    model->revealInFinder(FileURL((dir.path() / "clips/sub/a.mp4").string()));
    EXPECT_EQ(calls(1), std::vector<std::string>{"item " + clip.string()});
    EXPECT_FALSE(model->errorMessage().has_value());
}

TEST_F(ScanViewModelRevealTest, TheErrorFileIsShownWhileItExistsThenItsFolderIsOpened) {
    const fs::path keep = touch("library/keep/a.mp4");
    const fs::path copy = touch("library/copies/a.mp4");
    for (const auto& [id, path] : {std::pair{"k", keep}, std::pair{"c", copy}}) {
        // id is a C string here; comparing it with a std::string compares the text, where ==
        // between two C strings would compare pointers.
        VideoAsset asset = test::AssetBuilder(id, path.string()).size(id == std::string("k") ? 1000 : 10);
        // Records the file as it is at scan time, so that the later rewrite of the copy can be
        // noticed.
        asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
        scan.result.assets.push_back(asset);
    }
    scan.result.decisions.push_back(test::decision("k", "c", MatchKind::exact));
    scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
    folders->add(dir.path() / "library");
    auto model = make();
    model->revealErrorFileInFinder(); // no error file: nothing
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); }));
    model->setSelectedAssetIDs({"c"});
    // The new content no longer fits the snapshot taken above, so preparing the cleanup ends with
    // an error that names this file.
    std::ofstream(copy) << "changed since the scan";
    bool prepared = false;
    // The callback comes on refusal too; only its arrival matters here, and the outcome is read
    // from the model.
    model->prepareSelectedTrash(false, [&](std::optional<TrashConfirmation>) { prepared = true; });
    ASSERT_TRUE(test::waitUntil([&] { return prepared; }));
    ASSERT_TRUE(model->errorFileURL().has_value()) << model->errorMessage().value_or("");
    // Kept for comparison at the end: neither showing the file nor opening its folder may clear
    // the error.
    const auto error = model->errorMessage();

    model->revealErrorFileInFinder();
    EXPECT_EQ(calls(1), std::vector<std::string>{"item " + copy.string()});
    fs::remove(copy);
    model->revealErrorFileInFinder();
    // With the copy deleted there is no item left to point at, so the second call names its parent
    // folder instead.
    EXPECT_EQ(calls(2).back(), "folder " + copy.parent_path().string());
    EXPECT_EQ(model->errorMessage(), error) << "the error stays";
}

// The desktop's own file manager service with no file manager to answer (no session bus to ask),
// and the opener missing or failing: every way of showing a file ends in the window's alert, which
// says so and offers the path to copy; the settings window's banner does for the cache. An opener
// that works shows the folder and no alert.
TEST_F(ScanViewModelRevealTest, WhereTheDesktopCannotShowAFileTheAlertSaysSoAndOffersItsPath) {
    const fs::path receipt = touch("library/Receipts/move-receipt.json");
    const fs::path clip = touch("library/clip.mp4");
    const fs::path collection = receipt.parent_path();
    // Makes a directory to serve as the whole PATH. An empty script leaves it without an xdg-open,
    // which stands for a desktop that has none; otherwise the script is written and made
    // executable.
    const auto opener = [&](const std::string& name, const std::string& script) {
        const fs::path bin = dir.path() / name;
        fs::create_directories(bin);
        if (!script.empty()) {
            std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << script << "\n";
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        return bin;
    };
    const fs::path opened = dir.path() / "opened";
    const fs::path missing = opener("no-opener", "");
    const fs::path failing = opener("failing-opener", "exit 3");
    // Appends its argument to a file, so a second call would show as a second line. echo is built
    // into the shell and /bin/sh is named in full, so the script runs although PATH holds nothing
    // else.
    const fs::path working = opener("working-opener", "echo \"$1\" >> '" + opened.string() + "'");

    // Points at a socket that does not exist, and stays set to the end of the test so that the
    // working opener is tried without a bus too.
    test::ScopedEnvironmentVariable noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veradon-no-file-manager");
    auto env = environment(true);
    env.fileManager = std::make_shared<FreedesktopFileManager>();
    auto model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
    // The settings get a model of their own, because their banner takes the error away from the
    // model it watches and would empty the window's alert.
    auto settingsModel = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
    // The controllers hold plain pointers to the models. Declared after them, they are destroyed
    // first.
    ContentViewController window;
    window.setModel(model.get());
    CleanupReportController report;
    report.setModel(model.get());
    IncomingReviewController review;
    review.setViewModel(model.get());
    SettingsController settings;
    settings.setModel(settingsModel.get());

    // shown is the path the alert must offer; its last component is the name in the message, so
    // the collection's folder appears as "Receipts".
    struct Action {
        const char* name;
        std::function<void()> act;
        fs::path shown;
    };
    const std::vector<Action> actions{
        {"Show Move Receipt", [&] { report.showReceipt(QString::fromStdString(receipt.string())); }, receipt},
        {"Open Folder of a collection", [&] { report.openCollectionFolder(QString::fromStdString(collection.string())); },
         collection},
        {"Show in File Manager on a row", [&] { model->revealInFinder(FileURL(clip.string())); }, clip},
        {"an added file in the review", [&] { model->revealIncomingAsset(test::AssetBuilder("a", clip.string())); }, clip},
    };
    // Waits until no background work runs, then lets the event loop deliver what that work posted.
    // Without it a worker could still be looking for the opener when PATH changes, or a late error
    // could be missed.
    const auto settle = [] {
        ASSERT_TRUE(test::waitUntil([] { return BackgroundActivity::running() == 0; }));
        test::spin(std::chrono::milliseconds(50));
    };
    for (const auto& [openerName, bin] : {std::pair{"no opener", missing}, std::pair{"an opener that fails", failing}}) {
        SCOPED_TRACE(openerName);
        // Replaces PATH entirely, so an xdg-open installed on the machine cannot be found.
        test::ScopedEnvironmentVariable path("PATH", bin.string().c_str());
        for (const auto& action : actions) {
            SCOPED_TRACE(action.name);
            model->dismissError();
            action.act();
            ASSERT_TRUE(test::waitUntil([&] { return model->errorMessage().has_value(); })) << "nothing says it failed";
            const std::string message = "No file manager on this desktop could show " + action.shown.filename().string() +
                                        ". Its path is below.";
            EXPECT_EQ(model->errorMessage(), message);
            EXPECT_EQ(model->errorPath(), action.shown.string());
            // The main window's alert and the review window's both offer the path to copy.
            ASSERT_TRUE(window.alertPending());
            EXPECT_EQ(window.alertMessage().toStdString(), message);
            EXPECT_EQ(window.alertDetail().toStdString(), action.shown.string());
            const QVariantMap copy = window.alertButtons().front().toMap();
            EXPECT_EQ(copy.value("title").toString().toStdString(), "Copy Path");
            EXPECT_EQ(copy.value("role").toString().toStdString(), "copy");
            // The review watches the same model, so one failure must reach both windows.
            EXPECT_EQ(review.errorAlertButtons().front().toMap().value("role").toString().toStdString(), "copy");
        }
        settingsModel->revealCacheInFinder();
        ASSERT_TRUE(test::waitUntil([&] { return settings.notice().has_value(); }));
        EXPECT_EQ(settings.notice()->kind, SettingsNotice::Kind::failure);
        // The banner has a single text, so the path follows the message after a line break, where
        // the window's alert keeps it in a separate detail.
        EXPECT_EQ(settings.notice()->message, "No file manager on this desktop could show fingerprints.sqlite. Its path is below.\n" +
                                                  databasePath().string());
        EXPECT_FALSE(settingsModel->errorMessage().has_value()) << "the banner took the error";
        // Without this the second round's wait would be met by the first round's notice.
        settings.dismissNotice();
        settle();
    }

    // The opener works: the folder is shown, nothing is said, and the alert offers no path.
    model->dismissError();
    test::ScopedEnvironmentVariable path("PATH", working.string().c_str());
    report.showReceipt(QString::fromStdString(receipt.string()));
    ASSERT_TRUE(test::waitUntil([&] { return fs::exists(opened); }));
    // The shell creates the file before echo writes to it, so its existence does not mean the line
    // is there; this also gives a wrong error time to show.
    settle();
    EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();
    // The opener gets the URL of the receipt's folder, not of the receipt, and exactly one line
    // means it ran once.
    EXPECT_EQ(test::readFile(opened), FileURL::fromPath(collection, true).absoluteString() + "\n");
    EXPECT_EQ(window.alertDetail().toStdString(), "");
    // An error without a path must not bring back the copy button left from the earlier failures.
    model->setErrorMessage("The disk is full.");
    EXPECT_EQ(window.alertButtons().size(), 1) << "only OK";
}

} // namespace
} // namespace veradon
