#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "shell/QmlHarness.hpp"
#include "shell/QuickFileDialogService.hpp"
#include "shell/QuickUserPrompts.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The program's folder and file panels and its alerts over a window of their own (offscreen, so Qt's
// own panels): each request opens its panel with the request's texts, mode and type filter, and
// answers once, with nothing when it is cancelled.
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
        dialogs = std::make_unique<shell::QuickFileDialogService>(*engine, [this] { return window.get(); });
        prompts = std::make_unique<shell::QuickUserPrompts>(*engine, [this] { return window.get(); });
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
    // The row of Qt's own file panel that shows the file of that name.
    QQuickItem* fileRow(const QString& fileName) const {
        std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* item) -> QQuickItem* {
            if (item->objectName().startsWith(QStringLiteral("fileDialogDelegate")) &&
                item->property("fileName").toString() == fileName && item->isVisible()) {
                return item;
            }
            for (QQuickItem* child : item->childItems()) {
                if (QQuickItem* found = search(child)) return found;
            }
            return nullptr;
        };
        return search(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem());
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
    std::unique_ptr<shell::QuickFileDialogService> dialogs;
    std::unique_ptr<shell::QuickUserPrompts> prompts;
};

TEST_F(DesktopPanelsTest, AFolderPanelCarriesTheRequestsTextsAndAnswersTheChosenFolderOrNothing) {
    const fs::path chosen = dir.path() / "clips";
    fs::create_directories(chosen);
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        int answers = 0;
        std::optional<std::vector<FileURL>> folders;
        dialogs->chooseFolders({"Choose", "Choose folders or drives to scan for duplicate videos.", true, false},
                               [&](std::optional<std::vector<FileURL>> urls) {
                                   ++answers;
                                   folders = std::move(urls);
                               });
        QObject* panel = openPanel("folderPanel");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->property("title").toString(), QStringLiteral("Choose folders or drives to scan for duplicate videos."));
        EXPECT_EQ(panel->property("acceptLabel").toString(), QStringLiteral("Choose"));
        panel->setProperty("selectedFolder", QUrl::fromLocalFile(QString::fromStdString(chosen.string())));
        answer(panel, accept);
        EXPECT_EQ(answers, 1);
        if (accept) {
            ASSERT_TRUE(folders.has_value());
            EXPECT_EQ(*folders, std::vector<FileURL>{FileURL::fromPath(chosen, true)});
        } else {
            EXPECT_FALSE(folders.has_value());
        }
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
                QQuickItem* row = nullptr;
                ASSERT_TRUE(test::waitUntil([&] { return (row = fileRow(QString::fromStdString(name))) != nullptr; }));
                const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
                QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
            }
            answer(panel, accept);
            fs::remove(file);
            EXPECT_EQ(answers, 1);
            EXPECT_EQ(answered, accept ? std::optional<FileURL>(FileURL::fromPath(file)) : std::nullopt);
        }
    }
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
            QTest::keyClick(window.get(), Qt::Key_Escape);
        } else {
            QMetaObject::invokeMethod(alert, "triggered", Q_ARG(int, 0));
        }
        ASSERT_TRUE(test::waitUntilDeleted(alert));
        EXPECT_EQ(answers, std::vector<int>{dismiss ? 1 : 0});
    }
}

} // namespace
} // namespace veradon
