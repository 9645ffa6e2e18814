#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <QAccessible>
#include <QDir>
#include <QSet>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "shell/AccessibleTree.hpp"
#include "shell/dialogs/FolderLocation.hpp"
#include "shell/QmlHarness.hpp"
#include "shell/dialogs/QuickFileDialogService.hpp"
#include "shell/dialogs/QuickUserPrompts.hpp"
#include "shell/windows/StartupProblemWindow.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The program's folder and file panels and its alerts over a window of their own (offscreen: no
// platform theme offers a panel, so Qt's own file panels and the program's own folder panel): each
// request opens its panel with the request's texts, mode and type filter, and answers once, with
// nothing when it is cancelled.
class DesktopPanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApplication();
        engine = std::make_unique<QQmlEngine>();
        shell::prepareEngine(*engine);
        window = std::make_unique<QQuickWindow>();
        window->resize(1000, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Keys and shortcuts go to the active window.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        prompts = std::make_shared<shell::QuickUserPrompts>(*engine, [this] { return window.get(); });
        dialogs = std::make_unique<shell::QuickFileDialogService>(*engine, [this] { return window.get(); }, prompts);
    }
    void TearDown() override {
        dialogs.reset();
        prompts.reset();
        window.reset();
        engine.reset();
    }
    // The panel of that name over the window, once it is open.
    QObject* openPanel(const char* name) {
        QObject* panel = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            panel = window->findChild<QObject*>(QString::fromLatin1(name));
            return panel && panel->property("visible").toBool();
        }));
        return panel;
    }
    // The first visible item of the window (its popups included) that `matches`.
    QQuickItem* findItem(const std::function<bool(QQuickItem*)>& matches) const {
        std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* item) -> QQuickItem* {
            if (item->isVisible() && matches(item)) return item;
            for (QQuickItem* child : item->childItems()) {
                if (QQuickItem* found = search(child)) return found;
            }
            return nullptr;
        };
        return search(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem());
    }
    QQuickItem* named(const QString& objectName) const {
        return findItem([&](QQuickItem* item) { return item->objectName() == objectName; });
    }
    // The row of a panel's listing (Qt's own file panel, the program's folder panel) that shows the
    // file or folder of that name, once the listing has it.
    QQuickItem* row(const QString& fileName) const {
        QQuickItem* found = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            found = findItem([&](QQuickItem* item) {
                return (item->objectName().startsWith(QStringLiteral("fileDialogDelegate")) ||
                        item->objectName() == QStringLiteral("folderPanelRow")) &&
                       item->property("fileName").toString() == fileName;
            });
            return found != nullptr;
        })) << "no row " << fileName.toStdString();
        return found;
    }
    // The button of an open panel or alert with that text.
    QQuickItem* button(const QString& text) const {
        return findItem([&](QQuickItem* item) {
            return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
        });
    }
    QPoint centreOf(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // A click once the item is shown and enabled.
    void click(QQuickItem* item) {
        ASSERT_TRUE(test::waitUntilReady(item, test::Input::pointer));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centreOf(item));
    }
    void doubleClick(QQuickItem* item) {
        ASSERT_TRUE(test::waitUntilReady(item, test::Input::pointer));
        QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, centreOf(item));
    }
    // The key, once `target` (the panel or alert, or the item that takes it) would act on it.
    void press(QObject* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_TRUE(test::pressKey(target, key, modifiers));
    }
    // Types into `field` once it has the keyboard.
    void type(QQuickItem* field, const QString& text) {
        ASSERT_TRUE(test::waitUntilReady(field, test::Input::keys));
        for (const QChar c : text) QTest::keyClick(window.get(), c.toLatin1());
    }
    // The open alert's title once it shows, or nothing.
    QPointer<QObject> alert() const {
        QPointer<QObject> shown;
        test::waitUntil([&] {
            shown = window->findChild<QObject*>(QStringLiteral("promptAlert"));
            return shown && shown->property("visible").toBool();
        });
        return shown;
    }
    // Answers the panel as its buttons do; the panel goes afterwards.
    void answer(QObject* panel, bool accept) {
        QPointer<QObject> guard(panel);
        QMetaObject::invokeMethod(panel, accept ? "accept" : "reject");
        EXPECT_TRUE(test::waitUntilDeleted(guard)) << "the answered panel is deleted";
    }

    test::TempDir dir;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::shared_ptr<shell::QuickUserPrompts> prompts;
    std::unique_ptr<shell::QuickFileDialogService> dialogs;
};

// The folder panel answers the folder the user means: a subfolder selected in the listing, else the
// folder shown (one just opened with a double click or Return), or a path typed or pasted in the
// location field, answered as it stands or opened with Return first; going to another folder drops
// the selection. The panel carries the request's texts.
TEST_F(DesktopPanelsTest, TheFolderPanelChoosesTheFolderOpenedTypedOrSelected) {
    const fs::path root = dir.path() / "panel";
    for (const char* folder : {"Media/Camera", "Media/Phone", "Other/deep"}) fs::create_directories(root / folder);
    const QString rootPath = QString::fromStdString(root.string());
    QObject* panel = nullptr;
    const auto locate = [&](const QString& typed) {
        press(panel, Qt::Key_L, Qt::ControlModifier);
        type(named(QStringLiteral("folderLocationField")), typed);
    };
    const auto listing = [&] { return named(QStringLiteral("folderListing")); };
    const struct {
        const char* name;
        std::function<void()> steps;
        const char* chosen; // below the panel's root, or the root itself when empty
    } cases[] = {
        {"a subfolder selected", [&] { click(row("Other")); }, "Other"},
        {"a folder opened, nothing selected", [&] { doubleClick(row("Media")); row("Camera"); }, "Media"},
        {"a folder opened with Return", [&] {
             click(row("Media"));
             press(listing(), Qt::Key_Return);
             row("Camera");
         }, "Media"},
        {"a subfolder selected in a folder opened", [&] {
             doubleClick(row("Media"));
             click(row("Camera"));
         }, "Media/Camera"},
        {"the selection dropped on going up", [&] {
             doubleClick(row("Media"));
             click(row("Camera"));
             click(named(QStringLiteral("enclosingFolderButton")));
             row("Other");
         }, ""},
        {"the enclosing folder opened with Alt+Up", [&] {
             doubleClick(row("Media"));
             click(row("Camera"));
             press(listing(), Qt::Key_Up, Qt::AltModifier);
             row("Other");
         }, ""},
        {"a path typed", [&] { locate(rootPath + QStringLiteral("/Other/deep")); }, "Other/deep"},
        {"a path typed after a selection", [&] {
             click(row("Media"));
             locate(rootPath + QStringLiteral("/Other"));
         }, "Other"},
        {"a relative path typed and opened with Return", [&] {
             locate(QStringLiteral("Media/Phone/"));
             press(named(QStringLiteral("folderLocationField")), Qt::Key_Return);
         }, "Media/Phone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::QmlWarnings warnings;
        int answers = 0;
        std::optional<std::vector<FileURL>> folders;
        dialogs->chooseFolders({"Relink", "Choose the current location for clips.", false, false},
                               [&](std::optional<std::vector<FileURL>> urls) {
                                   ++answers;
                                   folders = std::move(urls);
                               });
        panel = openPanel("folderPanel");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->property("title").toString(), QStringLiteral("Choose the current location for clips."));
        panel->setProperty("currentFolder", QUrl::fromLocalFile(rootPath));
        c.steps();
        QPointer<QObject> guard(panel);
        click(button(QStringLiteral("Relink")));
        ASSERT_TRUE(test::waitUntilDeleted(guard)) << "the answered panel is deleted";
        EXPECT_EQ(answers, 1);
        ASSERT_TRUE(folders.has_value());
        const fs::path chosen = *c.chosen ? root / c.chosen : root;
        EXPECT_EQ(*folders, std::vector<FileURL>{FileURL::fromPath(chosen, true)});
        EXPECT_EQ(warnings.qmlMessages(), QStringList());
    }
}

// A request's start folder is the folder the panel shows, which accepting at once answers.
TEST_F(DesktopPanelsTest, TheFolderPanelOpensAtTheRequestsStartFolder) {
    const fs::path offered = dir.path() / "usb" / "Movies";
    fs::create_directories(offered / "sub");
    std::optional<std::vector<FileURL>> folders;
    FileDialogService::FolderRequest request{"Relink", "Choose the current location for Movies.", false, false};
    request.startFolder = FileURL(offered.string(), true);
    dialogs->chooseFolders(request, [&](std::optional<std::vector<FileURL>> urls) { folders = std::move(urls); });
    QObject* panel = openPanel("folderPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->property("currentFolder").toUrl(), QUrl::fromLocalFile(QString::fromStdString(offered.string())));
    row(QStringLiteral("sub"));
    QPointer<QObject> guard(panel);
    click(button(QStringLiteral("Relink")));
    ASSERT_TRUE(test::waitUntilDeleted(guard));
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(*folders, std::vector<FileURL>{FileURL::fromPath(offered, true)});
}

// A typed path that names no folder (none there, or a file) keeps the panel open with the accept
// button disabled; Cancel and Escape answer nothing.
TEST_F(DesktopPanelsTest, TheFolderPanelRefusesATypedPathOfNoFolderAndCancelsWithNothing) {
    std::ofstream(dir.path() / "file.txt") << "x";
    for (const QString& typed : {QStringLiteral("/no/such/folder"), QString::fromStdString((dir.path() / "file.txt").string()),
                                QString()}) {
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(typed.toStdString() + (escape ? " Escape" : " Cancel"));
            int answers = 0;
            std::optional<std::vector<FileURL>> folders;
            dialogs->chooseFolders({"Choose", "Choose folders or drives to scan for duplicate videos.", true, false},
                                   [&](std::optional<std::vector<FileURL>> urls) {
                                       ++answers;
                                       folders = std::move(urls);
                                   });
            QPointer<QObject> panel = openPanel("folderPanel");
            ASSERT_NE(panel, nullptr);
            press(panel, Qt::Key_L, Qt::ControlModifier);
            QQuickItem* field = named(QStringLiteral("folderLocationField"));
            press(field, Qt::Key_Backspace);
            type(field, typed);
            QQuickItem* accept = button(QStringLiteral("Choose"));
            ASSERT_NE(accept, nullptr);
            EXPECT_TRUE(test::waitUntil([&] { return !accept->isEnabled(); }));
            EXPECT_EQ(named(QStringLiteral("folderPanelAnswer"))->property("text").toString(),
                      QStringLiteral("There is no folder at this location."));
            // Neither the disabled button nor Return in the field answers.
            QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centreOf(accept));
            press(field, Qt::Key_Return);
            EXPECT_TRUE(panel->property("visible").toBool());
            EXPECT_EQ(answers, 0);
            if (escape) {
                press(field, Qt::Key_Escape);
            } else {
                click(button(QStringLiteral("Cancel")));
            }
            ASSERT_TRUE(test::waitUntilDeleted(panel));
            EXPECT_EQ(answers, 1);
            EXPECT_FALSE(folders.has_value());
        }
    }
}

// Tab leaves the folder panel's listing for its other controls and comes back to it; the arrows
// then select in it again and the accept button answers the folder selected.
TEST_F(DesktopPanelsTest, TabComesBackToTheFolderPanelsListing) {
    const fs::path root = dir.path() / "panel";
    for (const char* folder : {"Camera", "Phone"}) fs::create_directories(root / folder);
    std::optional<std::vector<FileURL>> folders;
    dialogs->chooseFolders({"Choose", "Choose folders or drives to scan for duplicate videos.", true, false},
                           [&](std::optional<std::vector<FileURL>> urls) { folders = std::move(urls); });
    QPointer<QObject> panel = openPanel("folderPanel");
    ASSERT_NE(panel, nullptr);
    panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(root.string())));
    row(QStringLiteral("Phone"));
    QQuickItem* listing = named(QStringLiteral("folderListing"));
    ASSERT_TRUE(test::waitUntilReady(listing, test::Input::keys));
    // The listing's focus lies on the listing or on its current row, whose keys go on to the listing.
    const auto focused = [&] {
        QQuickItem* item = window->activeFocusItem();
        for (QQuickItem* at = item; at; at = at->parentItem()) {
            if (at == listing) return QStringLiteral("folderListing");
        }
        return item ? item->objectName() : QString();
    };
    ASSERT_EQ(focused(), QStringLiteral("folderListing"));
    QStringList passed;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        test::QmlHarness::settle();
        passed << focused();
        if (passed.back() == QStringLiteral("folderListing")) break;
    }
    ASSERT_GE(passed.size(), 2) << "Tab left the listing";
    ASSERT_EQ(passed.back(), QStringLiteral("folderListing")) << passed.join(", ").toStdString();
    EXPECT_TRUE(passed.contains(QStringLiteral("folderLocationField"))) << passed.join(", ").toStdString();
    EXPECT_TRUE(listing->hasActiveFocus());
    press(listing, Qt::Key_Down); // the first subfolder
    press(listing, Qt::Key_Down);
    EXPECT_EQ(panel->property("selectedSubfolder").toString().toStdString(), (root / "Phone").string());
    click(button(QStringLiteral("Choose")));
    ASSERT_TRUE(test::waitUntilDeleted(panel));
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(*folders, std::vector<FileURL>{FileURL::fromPath(root / "Phone", true)});
}

// The button that opened the folder panel takes the focus back when the panel closes, and shows its
// focus ring at once when the panel was answered or cancelled from the keyboard (Return, Escape),
// none after a click on Cancel; also the process's first panel, before which the service tries
// whether the desktop offers a folder panel of its own (when this test is the first to open one).
TEST_F(DesktopPanelsTest, TheButtonThatOpenedTheFolderPanelShowsItsFocusAfterAKey) {
    fs::create_directories(dir.path() / "panel" / "Camera");
    QQmlComponent component(engine.get());
    component.setData("import QtQuick.Controls\nButton { objectName: \"opener\"; text: \"Choose Folder\" }", QUrl());
    std::unique_ptr<QQuickItem> opener(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(opener, nullptr) << component.errorString().toStdString();
    opener->setParentItem(window->contentItem());
    int answers = 0;
    const auto request = [&] {
        dialogs->chooseFolders({"Choose", "Choose folders or drives to scan for duplicate videos.", true, false},
                               [&](std::optional<std::vector<FileURL>>) { ++answers; });
    };
    const struct {
        const char* name;
        std::function<void()> close;
        bool ring;
    } cases[] = {
        {"Return", [&] { press(named(QStringLiteral("folderListing")), Qt::Key_Return); }, true},
        {"Escape", [&] { press(named(QStringLiteral("folderListing")), Qt::Key_Escape); }, true},
        {"a click on Cancel", [&] { click(named(QStringLiteral("folderPanelCancel"))); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = answers;
        opener->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(opener->property("visualFocus").toBool());
        // Space on the button, which asks for the panel as the toolbar's Choose Folder does.
        press(opener.get(), Qt::Key_Space);
        request();
        QPointer<QObject> panel = openPanel("folderPanel");
        ASSERT_NE(panel, nullptr);
        panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString((dir.path() / "panel").string())));
        ASSERT_TRUE(test::waitUntilReady(named(QStringLiteral("folderListing")), test::Input::keys));
        c.close();
        ASSERT_TRUE(test::waitUntilDeleted(panel));
        EXPECT_EQ(answers, before + 1);
        ASSERT_TRUE(test::waitUntil([&] { return opener->hasActiveFocus(); })) << "the focus did not come back to the button";
        test::QmlHarness::settle();
        EXPECT_EQ(opener->property("visualFocus").toBool(), c.ring);
    }
}

// When the control that opened the folder panel is gone once the panel answers (the screen that
// held it changed with the folder added), the window's resting control takes the focus, not nothing;
// a panel cancelled with that control still there gives the focus back to it.
TEST_F(DesktopPanelsTest, WhereTheOpenerWentTheFocusRestsOnTheWindowsRestingControl) {
    fs::create_directories(dir.path() / "panel" / "Camera");
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport veradon\n"
                      "Column { Button { objectName: \"opener\"; text: \"Choose Folder\" }\n"
                      "  Button { id: scan; objectName: \"startScan\"; text: \"Start Scan\" }\n"
                      "  RestingFocus { item: scan } }",
                      QUrl());
    std::unique_ptr<QQuickItem> content(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(content, nullptr) << component.errorString().toStdString();
    content->setParentItem(window->contentItem());
    QQuickItem* opener = named(QStringLiteral("opener"));
    ASSERT_NE(opener, nullptr);
    const struct {
        const char* name;
        bool accept;
        const char* focused;
    } cases[] = {{"cancelled", false, "opener"}, {"a folder chosen", true, "startScan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opener->setVisible(true);
        opener->forceActiveFocus(Qt::TabFocusReason);
        dialogs->chooseFolders({"Choose", "Choose folders or drives to scan for duplicate videos.", true, false},
                               [&](std::optional<std::vector<FileURL>> urls) {
                                   if (urls) opener->setVisible(false); // the start screen gives way
                               });
        QPointer<QObject> panel = openPanel("folderPanel");
        ASSERT_NE(panel, nullptr);
        panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString((dir.path() / "panel").string())));
        ASSERT_TRUE(test::waitUntilReady(named(QStringLiteral("folderListing")), test::Input::keys));
        press(named(QStringLiteral("folderListing")), c.accept ? Qt::Key_Return : Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntilDeleted(panel));
        ASSERT_TRUE(test::waitUntil([&] {
            return window->activeFocusItem() && window->activeFocusItem()->objectName() == QLatin1String(c.focused);
        })) << "the focus is on " << (window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : "nothing");
    }
}

// What a path typed in the folder panel names, and where the panel goes up to.
TEST(FolderLocationTest, ATypedPathNamesAnExistingFolderOnly) {
    test::TempDir dir;
    const fs::path media = dir.path() / "Media";
    fs::create_directories(media / "Camera");
    std::ofstream(media / "clip.mp4") << "x";
    const QString home = QDir::homePath();
    fs::create_directories(fs::path(home.toStdString()) / "Videos");
    const auto pathOf = [](const fs::path& path) { return QString::fromStdString(path.string()); };
    const QUrl shown = QUrl::fromLocalFile(pathOf(media));
    const struct {
        QString typed;
        QString folder;
    } cases[] = {
        {pathOf(media), pathOf(media)},
        {pathOf(media / "Camera") + "/", pathOf(media / "Camera")},
        {"  " + pathOf(media) + "\n", pathOf(media)},
        {QUrl::fromLocalFile(pathOf(media / "Camera")).toString(), pathOf(media / "Camera")},
        {"Camera", pathOf(media / "Camera")},
        {"..", pathOf(dir.path())},
        {"~", home},
        {"~/Videos", home + "/Videos"},
        {"clip.mp4", ""},
        {"Nothing", ""},
        {"", ""},
        {"sftp://host/Media", ""},
    };
    FolderLocation location;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(location.folderAt(c.typed, shown), c.folder);
    }
    EXPECT_EQ(location.pathOf(shown), pathOf(media));
    EXPECT_EQ(location.urlOf(pathOf(media)), shown);
    EXPECT_EQ(location.urlOf(""), QUrl());
    EXPECT_EQ(location.enclosingFolder(QUrl::fromLocalFile(pathOf(media / "Camera"))), shown);
    EXPECT_EQ(location.enclosingFolder(QUrl::fromLocalFile("/")), QUrl::fromLocalFile("/"));
}

// Every local form a panel answers is taken: a file: URL, and the scheme-less absolute path Qt's own
// file panel makes of a typed name (where the URL parser takes "#" and "?" for a fragment and a
// query). Any other answer is none. A name without a suffix gets the default one.
TEST(PanelAnswerTest, LocalFormsArePathsAndANameWithoutSuffixGetsTheDefault) {
    const struct {
        QUrl answer;
        std::optional<QString> path;
    } answers[] = {
        {QUrl::fromLocalFile("/home/u/Trip analysis.json"), "/home/u/Trip analysis.json"},
        {QUrl("/home/u/Trip analysis"), "/home/u/Trip analysis"},
        {QUrl("/home/u/Trip #2"), "/home/u/Trip #2"},
        {QUrl("/home/u/What?"), "/home/u/What?"},
        {QUrl("/home/u/50% done"), "/home/u/50% done"},
        {QUrl("/home/u/clips/../Trip"), "/home/u/Trip"},
        {QUrl("sftp://host/home/u/Trip"), std::nullopt},
        {QUrl("file://server/share/Trip"), std::nullopt},
        {QUrl("Trip analysis"), std::nullopt},
        {QUrl(), std::nullopt},
    };
    for (const auto& c : answers) {
        SCOPED_TRACE(c.answer.toString().toStdString());
        EXPECT_EQ(shell::QuickFileDialogService::localPath(c.answer), c.path);
    }
    const struct {
        QString path;
        QString suffix;
        QString named;
    } names[] = {
        {"/home/u/Trip analysis", "json", "/home/u/Trip analysis.json"},
        {"/home/u/notes.txt", "json", "/home/u/notes.txt"},
        {"/home/u.old/Trip", "json", "/home/u.old/Trip.json"},
        {"/home/u/Trip", "", "/home/u/Trip"},
    };
    for (const auto& c : names) {
        EXPECT_EQ(shell::QuickFileDialogService::withSuffix(c.path, c.suffix), c.named);
    }
}

// The save panel proposes the name in the folder it starts in and answers the file named there;
// the open panel answers the existing file chosen.
TEST_F(DesktopPanelsTest, FilePanelsSaveOrOpenWithTheTypeFilterAndTheProposedName) {
    const std::string name = "Veradon Scan 2026-12-12T15-04-05Z.veradon-scan.json";
    const struct {
        const char* name;
        bool save;
        const char* accept;
    } cases[] = {{"save", true, "Export"}, {"open", false, "Import"}};
    for (const auto& c : cases) {
        for (const bool accept : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (accept ? " accepted" : " cancelled"));
            int answers = 0;
            std::optional<FileURL> answered;
            const auto done = [&](std::optional<FileURL> url) {
                ++answers;
                answered = std::move(url);
            };
            if (c.save) {
                dialogs->chooseSaveFile({"Export", "Export cached metadata, hashes, visual fingerprints, and the current result list.",
                                         name, {"application/json"}, true},
                                        done);
            } else {
                dialogs->chooseOpenFile({"Import", "Choose a Veradon scan archive to import or relink.", {"application/json"}}, done);
            }
            QObject* panel = openPanel("filePanel");
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->property("acceptLabel").toString(), QString::fromUtf8(c.accept));
            EXPECT_EQ(panel->property("fileMode").toInt(), c.save ? 2 : 0); // FileDialog.SaveFile, FileDialog.OpenFile
            const QStringList filters = panel->property("nameFilters").toStringList();
            ASSERT_EQ(filters.size(), 1);
            EXPECT_TRUE(filters[0].contains(QStringLiteral("*.json"))) << filters[0].toStdString();
            const fs::path folder = panel->property("currentFolder").toUrl().toLocalFile().toStdString();
            const fs::path file = folder / name;
            if (c.save) {
                EXPECT_EQ(panel->property("selectedFile").toUrl().toLocalFile().toStdString(), file.string());
            } else {
                // Chosen as a user does: a click on its row in the panel's list.
                std::ofstream(file) << "{}";
                click(row(QString::fromStdString(name)));
            }
            answer(panel, accept);
            fs::remove(file);
            EXPECT_EQ(answers, 1);
            EXPECT_EQ(answered, accept ? std::optional<FileURL>(FileURL::fromPath(file)) : std::nullopt);
        }
    }
}

// A name typed in Qt's own save panel is what is saved, with the default suffix when the name has
// none (Qt adds none when a folder of the path has a dot). A file that exists under the name
// answered (which Qt's panel never asks about) is replaced only after the alert's "Replace". The
// name is typed over the proposed one, in the folder the panel starts in (and Export pressed) or in
// one the user went to (and Return pressed in the name field).
TEST_F(DesktopPanelsTest, ANameTypedInTheSavePanelIsSavedWithTheDefaultSuffix) {
    const fs::path other = dir.path() / "exports.old";
    fs::create_directories(other);
    const struct {
        const char* typed;
        const char* saved;
        bool inOtherFolder;
        bool exists;
        int button; // of the alert that asks to replace an existing file
    } cases[] = {
        {"Trip analysis", "Trip analysis.json", false, false, -1},
        {"Trip analysis", "Trip analysis.json", true, false, -1},
        {"Trip #2", "Trip #2.json", true, false, -1},
        {"50% done?", "50% done?.json", true, false, -1},
        {"notes.txt", "notes.txt", true, false, -1},
        {"Trip analysis", "Trip analysis.json", false, true, 0},
        {"Trip analysis", "Trip analysis.json", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.inOtherFolder ? " in another folder" : "") +
                     (c.exists ? (c.button == 0 ? " replaced" : " kept") : ""));
        int answers = 0;
        std::optional<FileURL> answered;
        dialogs->chooseSaveFile({"Export", "Export cached metadata, hashes, visual fingerprints, and the current result list.",
                                 "Veradon Scan.veradon-scan.json", {"application/json"}, true},
                                [&](std::optional<FileURL> url) {
                                    ++answers;
                                    answered = std::move(url);
                                });
        QPointer<QObject> panel = openPanel("filePanel");
        ASSERT_NE(panel, nullptr);
        if (c.inOtherFolder) panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(other.string())));
        const fs::path saved = fs::path(panel->property("currentFolder").toUrl().toLocalFile().toStdString()) / c.saved;
        if (c.exists) std::ofstream(saved) << "{}";
        // Qt's panel shows its name field in save mode and lays it out above the type filter a
        // moment later: the click waits for that.
        QQuickItem* field = named(QStringLiteral("fileNameTextField"));
        QQuickItem* filter = findItem([](QQuickItem* item) { return item->inherits("QQuickComboBox"); });
        ASSERT_TRUE(field && filter);
        ASSERT_TRUE(test::waitUntil([&] { return field->mapToScene({0, 0}).y() < filter->mapToScene({0, 0}).y(); }));
        click(field);
        press(field, Qt::Key_A, Qt::ControlModifier);
        type(field, QString::fromUtf8(c.typed));
        // Return in the name field saves as the Export button does (in a folder the user went to,
        // Qt's panel takes the name only then).
        if (c.inOtherFolder) {
            press(field, Qt::Key_Return);
        } else {
            click(button(QStringLiteral("Export")));
        }
        ASSERT_TRUE(test::waitUntilDeleted(panel));
        if (c.exists) {
            const QPointer<QObject> asked = alert();
            ASSERT_NE(asked, nullptr);
            EXPECT_EQ(asked->property("title").toString(),
                      QStringLiteral("“%1” already exists. Do you want to replace it?").arg(QString::fromUtf8(c.saved)));
            EXPECT_EQ(answers, 0) << "nothing is answered before the alert";
            QMetaObject::invokeMethod(asked, "triggered", Q_ARG(int, c.button));
            ASSERT_TRUE(test::waitUntilDeleted(asked));
        }
        EXPECT_TRUE(test::waitUntil([&] { return answers > 0; }));
        EXPECT_EQ(answers, 1);
        const bool kept = c.exists && c.button != 0;
        EXPECT_EQ(answered, kept ? std::nullopt : std::optional<FileURL>(FileURL::fromPath(saved)));
        fs::remove(saved);
    }
}

// Qt's own file panel, to save or to open: a screen reader finds a name on every control in it (the
// enclosing folder button, the name field, the type filter, each row of the listing, the one
// focused when the panel opens included), and Return in the save panel's name field saves under the
// name typed, as the accept button does.
TEST_F(DesktopPanelsTest, QtsOwnFilePanelNamesItsControlsAndSavesOnReturn) {
    const QSet<QAccessible::Role> controls = {QAccessible::Button,   QAccessible::EditableText, QAccessible::ListItem,
                                              QAccessible::ComboBox, QAccessible::CheckBox,     QAccessible::Dialog};
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "open");
        int answers = 0;
        std::optional<FileURL> answered;
        const auto done = [&](std::optional<FileURL> url) {
            ++answers;
            answered = std::move(url);
        };
        if (save) {
            dialogs->chooseSaveFile({"Export", "Export the analysis.", "Veradon Scan.json", {"application/json"}, true}, done);
        } else {
            dialogs->chooseOpenFile({"Import", "Choose a Veradon scan archive.", {"application/json"}}, done);
        }
        QPointer<QObject> panel = openPanel("filePanel");
        ASSERT_NE(panel, nullptr);
        const fs::path folder = panel->property("currentFolder").toUrl().toLocalFile().toStdString();
        fs::create_directories(folder / "Holiday clips");
        std::ofstream(folder / "earlier.json") << "{}";
        row(QStringLiteral("Holiday clips"));
        row(QStringLiteral("earlier.json"));
        const auto unnamedControls = [&] {
            QStringList unnamed;
            for (const auto& node : test::accessibleNodes(window.get())) {
                if (controls.contains(node.role) && node.name.isEmpty()) unnamed << QString::number(int(node.role), 16);
            }
            return unnamed.join(", ").toStdString();
        };
        EXPECT_EQ(unnamedControls(), "") << "the roles of the controls heard without a name";
        EXPECT_EQ(test::accessibleNodeOf(row(QStringLiteral("earlier.json"))).name, QStringLiteral("earlier.json"));
        // In a folder opened from the panel, its path's buttons and rows too.
        std::ofstream(folder / "Holiday clips" / "beach.json") << "{}";
        panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString((folder / "Holiday clips").string())));
        row(QStringLiteral("beach.json"));
        EXPECT_EQ(unnamedControls(), "") << "the roles of the controls heard without a name in the folder opened";
        panel->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(folder.string())));
        row(QStringLiteral("earlier.json"));

        if (save) {
            QQuickItem* field = named(QStringLiteral("fileNameTextField"));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(test::accessibleNodeOf(field).name, QStringLiteral("File name"));
            QQuickItem* filter = findItem([](QQuickItem* item) { return item->inherits("QQuickComboBox"); });
            ASSERT_TRUE(test::waitUntil([&] { return field->mapToScene({0, 0}).y() < filter->mapToScene({0, 0}).y(); }));
            click(field);
            press(field, Qt::Key_A, Qt::ControlModifier);
            type(field, QStringLiteral("Keyed name"));
            press(field, Qt::Key_Return);
            ASSERT_TRUE(test::waitUntilDeleted(panel)) << "Return in the name field answers";
            EXPECT_EQ(answers, 1);
            EXPECT_EQ(answered, std::optional<FileURL>(FileURL::fromPath(folder / "Keyed name.json")));
        } else {
            answer(panel, false);
        }
        fs::remove_all(folder / "Holiday clips");
        fs::remove(folder / "earlier.json");
    }
}

// An accepted answer that is no local path (here none: Qt's own open panel accepted before a file
// is chosen) is said in an alert; then nothing is answered.
TEST_F(DesktopPanelsTest, AnAnswerThatIsNoLocalPathIsSaidInAnAlertAndAnswersNothing) {
    int answers = 0;
    std::optional<FileURL> answered = FileURL::fromPath("/placeholder");
    dialogs->chooseOpenFile({"Import", "Choose a Veradon scan archive to import or relink.", {"application/json"}},
                            [&](std::optional<FileURL> url) {
                                ++answers;
                                answered = std::move(url);
                            });
    QObject* panel = openPanel("filePanel");
    ASSERT_NE(panel, nullptr);
    answer(panel, true);
    const QPointer<QObject> said = alert();
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->property("title").toString(), QStringLiteral("This location can’t be used"));
    EXPECT_EQ(said->property("message").toString(),
              QStringLiteral("The panel gave no location. Choose a file or folder on this computer."));
    EXPECT_EQ(answers, 0);
    press(said, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntilDeleted(said));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answered, std::nullopt);
}

// An alert's only button is its default one: Return presses it. With a choice to make, Return
// answers nothing (Escape still cancels); so does the start-up problem's window, whose Quit is its
// only button.
TEST_F(DesktopPanelsTest, ReturnPressesAnAlertsOnlyButtonAndNothingElse) {
    const struct {
        const char* name;
        std::vector<std::string> buttons;
        std::vector<int> afterReturn;
    } cases[] = {
        {"one button", {"OK"}, {0}},
        {"a choice", {"Move Files", "Cancel"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> answers;
        prompts->ask({"Title", "Message", c.buttons}, [&](int button) { answers.push_back(button); });
        QPointer<QObject> said = alert();
        ASSERT_NE(said, nullptr);
        press(said, Qt::Key_Return);
        test::QmlHarness::settle();
        EXPECT_EQ(answers, c.afterReturn);
        if (answers.empty()) press(said, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntilDeleted(said));
    }

    bool ended = false;
    shell::StartupProblemWindow problem(*engine, StartupProblem{"Veradon Cannot Start", "Because."}, [&] { ended = true; });
    ASSERT_NE(problem.window(), nullptr);
    problem.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(problem.window()));
    QPointer<QObject> quit;
    ASSERT_TRUE(test::waitUntil([&] {
        quit = problem.window()->findChild<QObject*>(QStringLiteral("promptAlert"));
        return quit && quit->property("visible").toBool();
    }));
    ASSERT_TRUE(test::pressKey(quit, Qt::Key_Return));
    EXPECT_TRUE(test::waitUntil([&] { return ended; }));
}

TEST_F(DesktopPanelsTest, AnAlertListsItsButtonsAndAnswersTheChosenOneOrTheLastWhenDismissed) {
    for (const bool dismiss : {false, true}) {
        SCOPED_TRACE(dismiss ? "Escape" : "the first button");
        std::vector<int> answers;
        prompts->ask({"Move selected files to this folder?", "Move 2 selected videos to /m/collect.", {"Move Files", "Cancel"}},
                     [&](int button) { answers.push_back(button); });
        QPointer<QObject> alert;
        ASSERT_TRUE(test::waitUntil([&] {
            alert = window->findChild<QObject*>(QStringLiteral("promptAlert"));
            return alert && alert->property("visible").toBool();
        }));
        EXPECT_EQ(alert->property("title").toString(), QStringLiteral("Move selected files to this folder?"));
        EXPECT_EQ(alert->property("message").toString(), QStringLiteral("Move 2 selected videos to /m/collect."));
        const QVariantList buttons = alert->property("buttons").toList();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0].toMap().value("title").toString(), QStringLiteral("Move Files"));
        EXPECT_EQ(buttons[1].toMap().value("role").toString(), QStringLiteral("cancel"));
        if (dismiss) {
            press(alert, Qt::Key_Escape);
        } else {
            QMetaObject::invokeMethod(alert, "triggered", Q_ARG(int, 0));
        }
        ASSERT_TRUE(test::waitUntilDeleted(alert));
        EXPECT_EQ(answers, std::vector<int>{dismiss ? 1 : 0});
    }
}

} // namespace
} // namespace veradon
