#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include <QAccessible>
#include <QPointer>
#include <QQuickWindow>

#include "app/presenters/mainwindow/MainWindowCommands.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "shell/AccessibleTree.hpp"
#include "shell/QmlHarness.hpp"
#include "shell/ViewTest.hpp"
#include "shell/dialogs/QuickFileDialogService.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The model's panel requests answered by the program's own panels over the window, which is made
// after the model.
class PanelsOverTheWindow final : public FileDialogService {
public:
    std::unique_ptr<shell::QuickFileDialogService> panels;
    void chooseFolders(const FolderRequest& request, FoldersChosen done) override {
        if (panels) panels->chooseFolders(request, std::move(done));
    }
    void chooseSaveFile(const SaveFileRequest& request, FileChosen done) override {
        if (panels) panels->chooseSaveFile(request, std::move(done));
    }
    void chooseOpenFile(const OpenFileRequest& request, FileChosen done) override {
        if (panels) panels->chooseOpenFile(request, std::move(done));
    }
};

// The folders the fake holds, chosen through the window's folder panel as the folder store does.
class FoldersChosenInAPanel final : public AuthorizedFolderSource {
public:
    explicit FoldersChosenInAPanel(std::shared_ptr<test::FakeFolderSource> held) : held_(std::move(held)) {}
    std::vector<Folder> folders() const override { return held_->folders(); }
    void setFoldersChanged(std::function<void()> observer) override { held_->setFoldersChanged(std::move(observer)); }
    std::vector<FileURL> resolvedFolderURLs() const override { return held_->resolvedFolderURLs(); }
    std::optional<FileURL> resolvedURL(const Folder& folder) const override { return held_->resolvedURL(folder); }
    bool replaceFolders(const std::vector<FileURL>& urls) override { return held_->replaceFolders(urls); }
    bool addFolder(const FileURL& url) override { return held_->addFolder(url); }
    void chooseFolder(const FolderChooser& chooser) override {
        chooser("Choose", "Choose a folder to scan.", [held = held_](std::optional<std::vector<FileURL>> chosen) {
            for (const auto& url : chosen.value_or(std::vector<FileURL>{})) held->addFolder(url);
        });
    }
    void remove(const Folder& folder) override { held_->remove(folder); }
    void removeAll() override { held_->removeAll(); }

private:
    std::shared_ptr<test::FakeFolderSource> held_;
};

// A whole main window (menus, toolbar, sidebar, results) over a finished scan of three groups: "ab"
// (exact), "cd" (probable) and "ef" (same video), its folder panels the program's own, its window
// commands counted instead of opening windows.
class MainWindowKeysTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The move to the Trash asks first.
        SharedAppContainer::userDefaults().set(settingsKeys::confirmBeforeTrash, true);
        root = dir.path() / "library";
        for (const char* sub : {"x", "y", "z", "w", "v"}) fs::create_directories(root / sub);
        folders->add(root);
        scan.result.assets = {test::AssetBuilder("a", at("x/a.mp4")).size(100), test::AssetBuilder("b", at("y/b.mp4")).size(90),
                              test::AssetBuilder("c", at("x/c.mp4")).size(80), test::AssetBuilder("d", at("z/d.mp4")).size(70),
                              test::AssetBuilder("e", at("w/e.mp4")).size(60), test::AssetBuilder("f", at("v/f.mp4")).size(50)};
        // Files on disk as the scan saw them, so that a move to the Trash can be prepared.
        for (auto& asset : scan.result.assets) {
            std::ofstream(asset.url.fsPath()) << asset.id;
            asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
        }
        scan.result.decisions = {test::decision("a", "b", MatchKind::exact), test::decision("c", "d", MatchKind::probable),
                                 test::decision("e", "f", MatchKind::same)};
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
        ScanViewModelEnvironment env = environment(false);
        env.fileDialogs = panels;
        env.folders = std::make_shared<FoldersChosenInAPanel>(folders);
        model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
        model->setSelectedAssetIDs({});

        MainWindowCommands::Windows windows;
        windows.openWindow = [this](const QString& identifier) { ++calls[identifier.toStdString()]; };
        windows.openSettings = [this] { ++calls["settings"]; };
        windows.newMainWindow = [this] { ++calls["newWindow"]; };
        windows.showAbout = [this] { ++calls["about"]; };
        windows.quit = [this] { ++calls["quit"]; };
        commands = std::make_unique<MainWindowCommands>(*model, windows);
        commands->setFocusedModel(model.get());
        commands->setArchiveImporter([this](ScanViewModel&, MainWindowCommands::ArchiveImportDone) { ++calls["loadScan"]; });

        harness = std::make_unique<test::QmlHarness>(
            QStringLiteral("MainWindowScene.qml"),
            QVariantMap{{"viewModel", QVariant::fromValue(model.get())}, {"commands", QVariant::fromValue(commands.get())},
                        {"restoresLastAnalysis", false}},
            QSize(1200, 840));
        ASSERT_TRUE(harness->isValid());
        panels->panels = std::make_unique<shell::QuickFileDialogService>(harness->engine(), [this] { return harness->window(); },
                                                                         prompts);
        harness->window()->requestActivate();
        ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == harness->window(); }));
        ASSERT_TRUE(test::waitUntil([&] { return harness->find(QStringLiteral("assetRow_b")) != nullptr; }));
        controller = harness->find(QStringLiteral("contentResults"))->property("controller").value<ResultsCleanupController*>();
        ASSERT_NE(controller, nullptr);
        settle();
    }
    void TearDown() override {
        harness.reset();
        panels->panels.reset();
        commands.reset();
        model.reset();
        SharedAppContainer::userDefaults().remove(settingsKeys::confirmBeforeTrash);
        ViewTest::TearDown();
    }
    std::string at(const std::string& relative) const { return (root / relative).string(); }
    void settle() {
        ASSERT_TRUE(test::waitUntil([&] {
            return !model->isPreparingResultViews() && !controller->isPreparingProjection() && controller->projection().isReady;
        }));
        test::QmlHarness::settle();
    }
    QQuickWindow* window() const { return harness->window(); }
    QQuickItem* focused() const { return window()->activeFocusItem(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
    // The program's folder panels open over the window.
    int openFolderPanels() const {
        int open = 0;
        for (QObject* panel : window()->findChildren<QObject*>(QStringLiteral("folderPanel"))) {
            if (panel->property("visible").toBool()) ++open;
        }
        return open;
    }
    QObject* folderPanel() const {
        for (QObject* panel : window()->findChildren<QObject*>(QStringLiteral("folderPanel"))) {
            if (panel->property("visible").toBool()) return panel;
        }
        return nullptr;
    }
    // The file panel open over the window, once it is.
    QObject* filePanel() const {
        QObject* panel = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            for (QObject* found : window()->findChildren<QObject*>(QStringLiteral("filePanel"))) {
                if (found->property("visible").toBool()) panel = found;
            }
            return panel != nullptr;
        }));
        return panel;
    }
    // Everything a window shortcut could change, written out for a comparison.
    std::string windowState() const {
        std::ostringstream out;
        for (const auto& [item, count] : calls) out << item << "=" << count << " ";
        out << "scans=" << scan.runs.load() << " groups=" << model->groups()->size()
            << " selected=" << model->selectedAssetIDs().size() << " folderPanels=" << openFolderPanels();
        for (const char* menu : {"fileMenu", "scanMenu"}) {
            if (harness->read(QString::fromLatin1(menu), "opened").toBool()) out << " " << menu << " open";
        }
        return out.str();
    }

    fs::path root;
    std::shared_ptr<PanelsOverTheWindow> panels = std::make_shared<PanelsOverTheWindow>();
    std::map<std::string, int> calls;
    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<MainWindowCommands> commands;
    std::unique_ptr<test::QmlHarness> harness;
    ResultsCleanupController* controller = nullptr;
};

struct KeyPress {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Every shortcut of the window's menus (but Stop Scan's, which acts only while a scan runs), the menu
// bar's F10 and a title's Alt letter.
const KeyPress kWindowKeys[] = {
    {"Ctrl+N", Qt::Key_N, Qt::ControlModifier},
    {"Shift+Ctrl+N", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+O", Qt::Key_O, Qt::ControlModifier},
    {"Shift+Ctrl+O", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+R", Qt::Key_R, Qt::ControlModifier},
    {"Shift+Ctrl+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier},
    {"Shift+Ctrl+D", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier},
    {"Shift+Ctrl+/", Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier},
    {"Shift+Ctrl+?", Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+,", Qt::Key_Comma, Qt::ControlModifier},
    {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier},
    {"F10", Qt::Key_F10, Qt::NoModifier},
    {"Alt+S", Qt::Key_S, Qt::AltModifier},
};

// While a sheet, alert or panel is open over the main window, no shortcut of the window acts: the
// modal stays open and nothing behind it changes (no scan starts, no panel opens over it, no window
// opens, no menu drops down). Once it has closed, the same keys act again.
TEST_F(MainWindowKeysTest, NoWindowShortcutActsUnderAModal) {
    const struct {
        const char* modal;
        std::function<QObject*()> open;
    } modals[] = {
        {"the Smart Select report", [&]() -> QObject* {
             controller->smartSelectWithExplanation();
             QObject* sheet = harness->find(QStringLiteral("smartSelectHelp"));
             EXPECT_TRUE(test::waitUntil([&] { return sheet->property("opened").toBool(); }));
             // A selection Select Safe Duplicates would change.
             model->setSelectedAssetIDs({"b"});
             return sheet;
         }},
        {"the protected folders sheet", [&]() -> QObject* {
             controller->setShowsProtectedFolders(true);
             QObject* sheet = harness->find(QStringLiteral("protectedFolders"));
             EXPECT_TRUE(test::waitUntil([&] { return sheet->property("opened").toBool(); }));
             return sheet;
         }},
        {"the Trash confirmation", [&]() -> QObject* {
             model->setSelectedAssetIDs({"b"});
             controller->moveToTrashFromCleanupBar();
             QObject* alert = harness->find(QStringLiteral("confirmationAlert"));
             EXPECT_TRUE(test::waitUntil([&] { return alert->property("opened").toBool(); }));
             return alert;
         }},
        {"the Move to Folder panel", [&]() -> QObject* {
             model->setSelectedAssetIDs({"b"});
             EXPECT_TRUE(test::waitUntil([&] { return commands->isEnabled(QStringLiteral("moveToFolder")); }));
             commands->trigger(QStringLiteral("moveToFolder"));
             EXPECT_TRUE(test::waitUntil([&] { return folderPanel() && folderPanel()->property("opened").toBool(); }));
             return folderPanel();
         }},
        {"the Choose Folder panel", [&]() -> QObject* {
             commands->trigger(QStringLiteral("chooseFolder"));
             EXPECT_TRUE(test::waitUntil([&] { return folderPanel() && folderPanel()->property("opened").toBool(); }));
             return folderPanel();
         }},
        // Qt's own file panels, as Export Analysis and Load Scan open them.
        {"the Export panel", [&]() -> QObject* {
             panels->chooseSaveFile({"Export", "Export the analysis.", "Scan.json", {"application/json"}, true}, [](auto) {});
             return filePanel();
         }},
        {"the Import panel", [&]() -> QObject* {
             panels->chooseOpenFile({"Import", "Choose a scan archive.", {"application/json"}}, [](auto) {});
             return filePanel();
         }},
    };
    for (const auto& m : modals) {
        SCOPED_TRACE(m.modal);
        settle();
        const QPointer<QObject> modal = m.open();
        ASSERT_NE(modal, nullptr);
        settle();
        for (const auto& k : kWindowKeys) {
            SCOPED_TRACE(k.name);
            const std::string before = windowState();
            QTest::keyClick(window(), k.key, k.modifiers);
            test::QmlHarness::settle();
            EXPECT_EQ(windowState(), before);
            ASSERT_TRUE(modal && modal->property("visible").toBool()) << "the modal closed";
        }
        // A file panel closes as its Cancel does.
        QMetaObject::invokeMethod(modal, modal->objectName() == QStringLiteral("filePanel") ? "reject" : "close");
        ASSERT_TRUE(test::waitUntil([&] { return !modal || !modal->property("visible").toBool(); }));
        model->setSelectedAssetIDs({});
    }

    // With no modal open the keys act.
    settle();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* call;
    } acting[] = {
        {"Ctrl+N", Qt::Key_N, Qt::ControlModifier, "newWindow"},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, "loadScan"},
        {"Shift+Ctrl+D", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, "incoming-duplicates"},
        {"Shift+Ctrl+/", Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier, "help-guide"},
        {"Ctrl+,", Qt::Key_Comma, Qt::ControlModifier, "settings"},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, "quit"},
    };
    for (const auto& k : acting) {
        SCOPED_TRACE(k.name);
        const int before = calls[k.call];
        QTest::keyClick(window(), k.key, k.modifiers);
        EXPECT_TRUE(test::waitUntil([&] { return calls[k.call] == before + 1; }));
    }
    const int scans = scan.runs;
    QTest::keyClick(window(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] { return scan.runs == scans + 1; })) << "Ctrl+R starts a scan";
}

// Every panel a menu item opens over the window takes the keys until it closes, whether the menu was
// walked by keys (F10, the arrows, Return) or by pointer (a click on the menu's title, one on the
// item), as a shortcut's panel does: the focus lies in the panel, Tab keeps it there, Space acts on
// nothing behind it (Start Scan, which had the focus), Escape closes it, and the focus is back on
// Start Scan then.
TEST_F(MainWindowKeysTest, EveryPanelAMenuOpensTakesTheKeysUntilItCloses) {
    // Load Scan asks for the archive in the program's file panel, as the program does.
    commands->setArchiveImporter([](ScanViewModel& target, MainWindowCommands::ArchiveImportDone done) {
        target.importScanArchive(std::move(done));
    });
    // The item a panel draws in: a sheet's, or that of Qt's own file panel (the popup holding its list).
    const auto drawnIn = [&](QObject* panel) -> QQuickItem* {
        if (auto* content = panel->property("contentItem").value<QQuickItem*>()) return content->parentItem();
        QQuickItem* at = harness->item(QStringLiteral("fileDialogListView"));
        while (at && at->parentItem() && !at->parentItem()->inherits("QQuickOverlay")) at = at->parentItem();
        return at;
    };
    const auto lies = [](const QQuickItem* item, const QQuickItem* within) {
        for (const QQuickItem* at = item; at; at = at->parentItem()) {
            if (at == within) return true;
        }
        return false;
    };
    // The panel open over the window, without waiting.
    const auto openPanel = [&]() -> QObject* {
        for (const QString& name : {QStringLiteral("filePanel"), QStringLiteral("folderPanel")}) {
            for (QObject* found : window()->findChildren<QObject*>(name)) {
                if (found->property("visible").toBool()) return found;
            }
        }
        return nullptr;
    };
    auto* bar = harness->item(QStringLiteral("menuBar"));
    ASSERT_NE(bar, nullptr);
    const auto barItem = [&](int index) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    };
    // The menus in the order of their titles.
    const auto menuAt = [&](int index) {
        return harness->find(QString::fromLatin1(std::array{"fileMenu", "scanMenu", "cleanupMenu"}.at(static_cast<std::size_t>(index))));
    };
    const auto menuItemIndex = [&](QObject* menu, const QString& text) {
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (item && item->property("text").toString() == text) return i;
        }
        return -1;
    };
    const auto clickOn = [&](QQuickItem* item) {
        ASSERT_TRUE(test::waitUntilReady(item, test::Input::pointer));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };

    const struct {
        const char* menu;
        int title; // the menu's place in the menu bar; -1 for the results' "More actions" menu
        const char* item;
        bool selects; // Move to Folder acts on a selection
    } items[] = {
        {"fileMenu", 0, "Load Scan...", false},
        {"scanMenu", 1, "Load Scan...", false},
        {"scanMenu", 1, "Choose Folder...", false},
        {"cleanupMenu", 2, "Move to Folder…", true},
        {"moreMenu", -1, "Export Analysis", false},
    };
    for (const auto& entry : items) {
        for (const test::Input input : {test::Input::keys, test::Input::pointer}) {
            SCOPED_TRACE(std::string(entry.menu) + " › " + entry.item + (input == test::Input::keys ? " by keys" : " by pointer"));
            settle();
            if (entry.selects) model->setSelectedAssetIDs({"b"});
            const QString itemText = QString::fromUtf8(entry.item);
            // The control behind: Start Scan, or the button that opens the results' menu.
            const QString behind = entry.title < 0 ? QStringLiteral("moreActions") : QStringLiteral("toolbarScan");
            ASSERT_TRUE(test::waitUntil([&] { return harness->item(behind)->isEnabled(); }));
            harness->item(behind)->forceActiveFocus(Qt::TabFocusReason);
            test::QmlHarness::settle();
            ASSERT_EQ(focusedName(), behind);

            QObject* menu = harness->find(QString::fromLatin1(entry.menu));
            ASSERT_NE(menu, nullptr);
            const int index = menuItemIndex(menu, itemText);
            ASSERT_GE(index, 0);
            if (entry.title < 0) {
                if (input == test::Input::keys) {
                    ASSERT_TRUE(harness->pressKey(behind, Qt::Key_Space));
                } else {
                    clickOn(harness->item(behind));
                }
            } else if (input == test::Input::keys) {
                ASSERT_TRUE(test::pressKey(harness->find(QStringLiteral("menuBarShortcut")), Qt::Key_F10));
                // The arrows walk on to the menu's title.
                for (int title = 0; title < entry.title; ++title) {
                    ASSERT_TRUE(test::waitUntil([&] { return menuAt(title)->property("opened").toBool(); })) << title;
                    QTest::keyClick(window(), Qt::Key_Right);
                }
            } else {
                clickOn(barItem(entry.title));
            }
            ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }));
            if (input == test::Input::keys) {
                for (int down = 0; down < 20 && menu->property("currentIndex").toInt() != index; ++down) {
                    QTest::keyClick(window(), Qt::Key_Down);
                    test::QmlHarness::settle();
                }
                ASSERT_EQ(menu->property("currentIndex").toInt(), index);
                QTest::keyClick(window(), Qt::Key_Return);
            } else {
                QQuickItem* item = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
                clickOn(item);
            }
            ASSERT_TRUE(test::waitUntil([&] { return openPanel() && drawnIn(openPanel()) && !menu->property("visible").toBool(); }));
            const QPointer<QObject> panel = openPanel();
            QQuickItem* const drawn = drawnIn(panel);
            settle();

            const int scans = scan.runs;
            const auto selected = model->selectedAssetIDs();
            EXPECT_TRUE(test::waitUntil([&] { return lies(focused(), drawn); })) << "the focus is on " << focusedName().toStdString();
            QTest::keyClick(window(), Qt::Key_Space);
            for (int tab = 0; tab < 8; ++tab) {
                QTest::keyClick(window(), Qt::Key_Tab);
                test::QmlHarness::settle();
                EXPECT_TRUE(lies(focused(), drawn)) << "Tab " << tab + 1 << " went to " << focusedName().toStdString();
            }
            test::QmlHarness::settle();
            EXPECT_EQ(scan.runs, scans) << "a scan started behind the panel";
            EXPECT_EQ(model->selectedAssetIDs(), selected);
            ASSERT_TRUE(panel && panel->property("visible").toBool()) << "the panel closed";

            QTest::keyClick(window(), Qt::Key_Escape);
            EXPECT_TRUE(test::waitUntil([&] { return !panel || !panel->property("visible").toBool(); })) << "Escape left the panel open";
            if (panel && panel->property("visible").toBool()) {
                QMetaObject::invokeMethod(panel, panel->objectName() == QStringLiteral("filePanel") ? "reject" : "close");
                ASSERT_TRUE(test::waitUntil([&] { return !panel || !panel->property("visible").toBool(); }));
            }
            EXPECT_TRUE(test::waitUntil([&] { return focusedName() == behind; })) << focusedName().toStdString();
            // The model's archive or folder request has ended.
            ASSERT_TRUE(test::waitUntil([&] { return commands->isEnabled(QStringLiteral("loadScan")); }));
            model->setSelectedAssetIDs({});
        }
    }
}

// The focus goes back to the control that opened a sheet or panel, or on to the next step once what
// the sheet changed is in place: a folder chosen in the panel that Choose Folder opened by keys makes
// Start Scan the focused control (with its ring), and a cancelled panel gives the focus back to
// Choose Folder; Escape from the Smart Select report gives it back to "Select duplicates".
TEST_F(MainWindowKeysTest, TheFocusGoesBackToTheOpenerOrOnToTheNextStep) {
    const auto tabTo = [&](const QString& name) {
        ASSERT_TRUE(test::waitUntil([&] { return harness->item(name) && harness->item(name)->isEnabled(); })) << name.toStdString();
        harness->item(name)->forceActiveFocus(Qt::TabFocusReason);
        test::QmlHarness::settle();
        ASSERT_EQ(focusedName(), name);
    };
    const auto openPanelBySpace = [&] {
        tabTo(QStringLiteral("toolbarChooseFolder"));
        QTest::keyClick(window(), Qt::Key_Space);
        ASSERT_TRUE(test::waitUntil([&] { return folderPanel() && folderPanel()->property("opened").toBool(); }));
        test::QmlHarness::settle();
    };

    // Cancelled: back on Choose Folder.
    openPanelBySpace();
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return openFolderPanels() == 0; }));
    EXPECT_TRUE(test::waitUntil([&] { return focusedName() == QStringLiteral("toolbarChooseFolder"); })) << focusedName().toStdString();

    // A folder typed and chosen: on to Start Scan, its ring shown.
    const fs::path second = dir.path() / "second";
    fs::create_directories(second);
    openPanelBySpace();
    QTest::keyClick(window(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return focusedName() == QStringLiteral("folderLocationField"); }));
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(harness->type(QString::fromStdString(second.string())));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return folderPanel() && folderPanel()->property("answer").toString() == QString::fromStdString(second.string()) && focusedName() == QStringLiteral("folderListing"); }));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return openFolderPanels() == 0; }));
    ASSERT_TRUE(test::waitUntil([&] { return folders->list.size() == 2; }));
    EXPECT_TRUE(test::waitUntil([&] { return focusedName() == QStringLiteral("toolbarScan"); })) << focusedName().toStdString();
    EXPECT_TRUE(harness->read(QStringLiteral("toolbarScan"), "visualFocus").toBool());

    // The Smart Select report opened by Space on "Select duplicates" and closed by Escape.
    tabTo(QStringLiteral("selectDuplicates"));
    QTest::keyClick(window(), Qt::Key_Space);
    QObject* report = harness->find(QStringLiteral("smartSelectHelp"));
    ASSERT_TRUE(test::waitUntil([&] { return report->property("opened").toBool(); }));
    settle();
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !report->property("visible").toBool(); }));
    settle();
    EXPECT_TRUE(test::waitUntil([&] { return focusedName() == QStringLiteral("selectDuplicates"); })) << focusedName().toStdString();
    EXPECT_TRUE(harness->read(QStringLiteral("selectDuplicates"), "visualFocus").toBool());
}

// F6 jumps from a control of the result list to the comparison column's frames, which a screen
// reader hears by name, and back to that control; Shift+F6 does the same. A key a modal takes does
// not reach the list under it.
TEST_F(MainWindowKeysTest, F6JumpsBetweenTheResultListAndTheComparisonColumn) {
    ASSERT_TRUE(test::waitUntil([&] { return harness->item(QStringLiteral("select_d")) && harness->item(QStringLiteral("select_d"))->isEnabled(); }));
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown(QStringLiteral("proofGrid")); }));
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        SCOPED_TRACE(modifiers == Qt::NoModifier ? "F6" : "Shift+F6");
        harness->item(QStringLiteral("select_d"))->forceActiveFocus(Qt::TabFocusReason);
        test::QmlHarness::settle();
        ASSERT_EQ(focusedName(), QStringLiteral("select_d"));
        QTest::keyClick(window(), Qt::Key_F6, modifiers);
        ASSERT_TRUE(test::waitUntil([&] { return focusedName() == QStringLiteral("proofGrid"); })) << focusedName().toStdString();
        EXPECT_TRUE(harness->read(QStringLiteral("proofGrid"), "visualFocus").toBool());
        EXPECT_EQ(test::accessibleNodeOf(focused()).name, QStringLiteral("Proof frames"));
        QTest::keyClick(window(), Qt::Key_F6, modifiers);
        EXPECT_TRUE(test::waitUntil([&] { return focusedName() == QStringLiteral("select_d"); })) << focusedName().toStdString();
    }

    // Under the Smart Select report the key stays in the sheet.
    controller->smartSelectWithExplanation();
    QObject* report = harness->find(QStringLiteral("smartSelectHelp"));
    ASSERT_TRUE(test::waitUntil([&] { return report->property("opened").toBool(); }));
    settle();
    QTest::keyClick(window(), Qt::Key_F6);
    test::QmlHarness::settle();
    EXPECT_NE(focusedName(), QStringLiteral("proofGrid"));
    EXPECT_TRUE(report->property("visible").toBool());
}

} // namespace
} // namespace veradon
