#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QAccessible>
#include <QKeySequence>
#include <QQmlProperty>

#include "app/presenters/mainwindow/MainWindowCommands.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "shell/AccessibleTree.hpp"
#include "shell/QmlHarness.hpp"
#include "shell/ViewTest.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

using test::AccessibleNode;
using test::accessibleNamed;
using test::accessibleNodeOf;

bool isTextInput(const QQuickItem* item) {
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// Whether `rect` lies in `view` as far as it can: wholly, or along an axis on which it is longer than
// the view (a grid taller than the pane that scrolls it), from its start on through the view's end.
bool liesInAsFarAsItCan(const QRectF& view, const QRectF& rect) {
    const auto along = [](qreal viewStart, qreal viewEnd, qreal start, qreal end) {
        if (end - start <= viewEnd - viewStart) return start >= viewStart && end <= viewEnd;
        return start >= viewStart && start < viewEnd && end >= viewEnd;
    };
    return along(view.left(), view.right(), rect.left(), rect.right()) && along(view.top(), view.bottom(), rect.top(), rect.bottom());
}

// Why the item is not in view (wholly, or as far as it can be in the part of the window that shows
// it): outside the window, or cut by an ancestor that clips.
QString whyOutOfView(const QQuickItem* item) {
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF window(QPointF(0, 0), item->window()->size());
    QRectF shown = window;
    std::vector<const QQuickItem*> clipping;
    for (const QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (!at->clip()) continue;
        clipping.push_back(at);
        shown &= at->mapRectToScene(QRectF(0, 0, at->width(), at->height())).adjusted(-1, -1, 1, 1);
    }
    if (liesInAsFarAsItCan(shown, rect)) return {};
    if (!window.contains(rect)) return QStringLiteral("outside the window");
    for (const QQuickItem* at : clipping) {
        if (!at->mapRectToScene(QRectF(0, 0, at->width(), at->height())).adjusted(-1, -1, 1, 1).contains(rect)) {
            return QStringLiteral("cut off by ") + (at->objectName().isEmpty() ? at->metaObject()->className() : at->objectName());
        }
    }
    return QStringLiteral("cut off");
}

// Whether the focused control looks different with its keyboard focus than without: the window
// drawn with the focus shown, then as after a click (the same focus, no ring), compared around it.
bool drawsItsFocus(QQuickWindow* window, QQuickItem* item) {
    const QRect around = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                             .toAlignedRect()
                             .adjusted(-4, -4, 4, 4) &
                         QRect(QPoint(0, 0), window->size());
    test::QmlHarness::settle();
    const QImage shown = window->grabWindow().copy(around);
    const QVariant reason = item->property("focusReason");
    item->setProperty("focusReason", int(Qt::MouseFocusReason));
    test::QmlHarness::settle();
    const QImage hidden = window->grabWindow().copy(around);
    item->setProperty("focusReason", reason);
    test::QmlHarness::settle();
    return shown != hidden;
}

// Presses Tab until the focus comes back to the first control it reached (or `limit` presses),
// calling `visit` on each control reached; returns the names of the controls in Tab order.
QStringList walkTabOrder(QQuickWindow* window, const std::function<void(QQuickItem*)>& visit, int limit = 120) {
    QStringList names;
    QQuickItem* first = nullptr;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        test::QmlHarness::settle();
        QQuickItem* item = window->activeFocusItem();
        if (!item || item == first) break;
        if (!first) first = item;
        names << item->objectName();
        visit(item);
    }
    return names;
}

// A finished scripted scan: group "ab" (exact; a in x/ is the keeper, b in y/), group "cd"
// (probable, c in x/, d in z/) and group "ef" (e in w/, f in v/), the results screen over it in a
// window low enough that the later groups lie below the list's edge.
class ResultsKeyboardTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        root = dir.path() / "library";
        for (const char* sub : {"x", "y", "z", "w", "v"}) fs::create_directories(root / sub);
        folders->add(root);
        scan.result.assets = {test::AssetBuilder("a", at("x/a.mp4")).size(100), test::AssetBuilder("b", at("y/b.mp4")).size(90),
                              test::AssetBuilder("c", at("x/c.mp4")).size(80), test::AssetBuilder("d", at("z/d.mp4")).size(70),
                              test::AssetBuilder("e", at("w/e.mp4")).size(60), test::AssetBuilder("f", at("v/f.mp4")).size(50)};
        scan.result.decisions = {test::decision("a", "b", MatchKind::exact), test::decision("c", "d", MatchKind::probable),
                                 test::decision("e", "f", MatchKind::same)};
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
        model = makeModel(false);
        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
        model->setSelectedAssetIDs({});
        harness = std::make_unique<test::QmlHarness>(QStringLiteral("ResultsCleanupView.qml"),
                                                     QVariantMap{{"viewModel", QVariant::fromValue(model.get())}}, QSize(1100, 560));
        ASSERT_TRUE(harness->isValid());
        controller = harness->root()->property("controller").value<ResultsCleanupController*>();
        ASSERT_NE(controller, nullptr);
        settle();
        ASSERT_TRUE(test::waitUntil([&] { return harness->find("assetRow_b") != nullptr; }));
        harness->window()->requestActivate();
        ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == harness->window(); }));
    }
    void TearDown() override {
        harness.reset();
        model.reset();
        ViewTest::TearDown();
    }
    std::string at(const std::string& relative) const { return (root / relative).string(); }
    void settle() {
        ASSERT_TRUE(test::waitUntil([&] {
            return !model->isPreparingResultViews() && !controller->isPreparingProjection() && controller->projection().isReady;
        }));
        test::QmlHarness::settle();
    }
    QString keeperOf(const std::string& groupMember) const {
        for (const auto& group : *model->groups()) {
            for (const auto& member : group.assets) {
                if (member.id == groupMember) return QString::fromStdString(group.suggestedKeepAssetID.value_or(""));
            }
        }
        return {};
    }
    QQuickItem* focused() const { return harness->window()->activeFocusItem(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
    // The row ("assetRow_<id>") that holds the focused control, or empty.
    QString focusedRow() const {
        for (QQuickItem* at = focused(); at; at = at->parentItem()) {
            if (at->objectName().startsWith(QStringLiteral("assetRow_"))) return at->objectName();
        }
        return {};
    }
    // Gives the named control the focus as Tab would.
    void tabTo(const QString& name) {
        ASSERT_TRUE(test::waitUntil([&] { return harness->item(name) && harness->item(name)->isEnabled(); })) << name.toStdString();
        harness->item(name)->forceActiveFocus(Qt::TabFocusReason);
        test::QmlHarness::settle();
        ASSERT_EQ(focusedName(), name);
    }

    fs::path root;
    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<test::QmlHarness> harness;
    ResultsCleanupController* controller = nullptr;
};

// Every control Tab reaches on the results screen shows a focus ring and lies wholly in view, the
// tick boxes of the groups below the list's edge included.
TEST_F(ResultsKeyboardTest, EveryTabStopDrawsItsFocusAndComesIntoView) {
    QQuickWindow* window = harness->window();
    QStringList noRing;
    QStringList outOfView;
    const QStringList order = walkTabOrder(window, [&](QQuickItem* item) {
        const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName();
        if (const QString why = whyOutOfView(item); !why.isEmpty()) outOfView << name + ": " + why;
        if (!isTextInput(item) && !drawsItsFocus(window, item)) noRing << name;
    });
    EXPECT_TRUE(noRing.isEmpty()) << "no focus drawn: " << noRing.join(", ").toStdString();
    EXPECT_TRUE(outOfView.isEmpty()) << outOfView.join("\n").toStdString();
    for (const char* control : {"select_b", "select_f", "keep_f", "reveal_f", "groupHeader_", "proofGrid"}) {
        const bool reached = std::any_of(order.begin(), order.end(), [&](const QString& n) { return n.startsWith(control); });
        EXPECT_TRUE(reached) << control << " not in the Tab order: " << order.join(", ").toStdString();
    }
}

// Space on a tick box ticks it and leaves the focus (and its ring) on the same tick box, whether or
// not its row is made anew; Keep leaves it in the same row, a menu command that reselects on the control
// it was on; the arrows move between files across the groups.
TEST_F(ResultsKeyboardTest, TheFocusStaysWhereTheUserActedAndTheArrowsMoveBetweenFiles) {
    ASSERT_EQ(keeperOf("b"), QStringLiteral("a"));
    tabTo(QStringLiteral("select_b"));
    ASSERT_TRUE(harness->pressKey(QStringLiteral("select_b"), Qt::Key_Space));
    ASSERT_TRUE(test::waitUntil([&] { return model->selectedAssetIDs().contains("b"); }));
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return focusedName() == QStringLiteral("select_b"); })) << focusedName().toStdString();
    EXPECT_TRUE(focused()->property("visualFocus").toBool()) << "the ring shows again";

    // The selection changed by a command (Select Safe Duplicates) rebuilds the rows too.
    model->smartSelect();
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return focusedName() == QStringLiteral("select_b"); })) << focusedName().toStdString();

    // Keep hides the kept file's Keep button: the focus stays in its row.
    tabTo(QStringLiteral("keep_b"));
    ASSERT_TRUE(harness->pressKey(QStringLiteral("keep_b"), Qt::Key_Space));
    ASSERT_TRUE(test::waitUntil([&] { return keeperOf("b") == QStringLiteral("b"); }));
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return focusedRow() == QStringLiteral("assetRow_b") && focused()->isVisible(); }))
        << focusedName().toStdString();

    // Down goes to the next file, within the group and on into the next group; Up comes back.
    tabTo(QStringLiteral("select_a"));
    const struct {
        Qt::Key key;
        const char* row;
    } steps[] = {{Qt::Key_Down, "assetRow_b"}, {Qt::Key_Down, "assetRow_c"}, {Qt::Key_Up, "assetRow_b"}, {Qt::Key_Up, "assetRow_a"}};
    for (const auto& step : steps) {
        QTest::keyClick(harness->window(), step.key);
        test::QmlHarness::settle();
        EXPECT_EQ(focusedRow(), QString::fromLatin1(step.row));
        EXPECT_TRUE(whyOutOfView(focused()).isEmpty()) << step.row;
    }
}

// A screen reader hears the search field's name, a tick box's state, which file a Keep button keeps
// (in the list and in the comparison column) and which folder a protection button acts on, whether
// the details are open, and a sheet as a dialog with its title.
TEST_F(ResultsKeyboardTest, AScreenReaderHearsStatesTargetsAndSheetTitles) {
    model->setSelectedAssetIDs({"b"});
    settle();
    QQuickWindow* window = harness->window();
    const AccessibleNode ticked = accessibleNamed(window, QStringLiteral("Remove b.mp4 from Trash selection"));
    EXPECT_EQ(ticked.role, QAccessible::CheckBox);
    EXPECT_TRUE(ticked.state.checkable);
    EXPECT_TRUE(ticked.state.checked);
    const QString other = keeperOf("e") == QStringLiteral("e") ? QStringLiteral("f") : QStringLiteral("e");
    const AccessibleNode unticked = accessibleNamed(window, QStringLiteral("Select %1.mp4 for Trash").arg(other));
    EXPECT_EQ(unticked.role, QAccessible::CheckBox);
    EXPECT_FALSE(unticked.state.checked);
    EXPECT_EQ(accessibleNamed(window, QStringLiteral("Keep b.mp4")).role, QAccessible::Button);
    // The search field is named, not only described by its placeholder.
    const AccessibleNode search = accessibleNodeOf(harness->item(QStringLiteral("searchField")));
    EXPECT_EQ(search.role, QAccessible::EditableText);
    EXPECT_EQ(search.name, QStringLiteral("Search names, folders, tags, bundles"));

    // The comparison column of the focused group: its disclosure, then its rows' buttons.
    controller->selectGroup(QString::fromStdString(model->groups()->front().id));
    settle();
    const QString details = QStringLiteral("File details and protection");
    // Qt 6.4's Accessible has no expanded state: the disclosure is a toggle, checked while open.
    EXPECT_TRUE(accessibleNamed(window, details).state.checkable);
    EXPECT_FALSE(accessibleNamed(window, details).state.checked);
    ASSERT_TRUE(harness->click(QStringLiteral("detailsDisclosure")));
    EXPECT_TRUE(accessibleNamed(window, details).state.checked);
    const QString folder = QString::fromStdString((root / "y").string());
    EXPECT_EQ(accessibleNodeOf(harness->item(QStringLiteral("inspectorProtection_b"))).name, QStringLiteral("Protect folder ") + folder);
    EXPECT_EQ(accessibleNodeOf(harness->item(QStringLiteral("inspectorProtection_b"))).role, QAccessible::Button);
    EXPECT_EQ(accessibleNodeOf(harness->item(QStringLiteral("inspectorKeep_b"))).name, QStringLiteral("Keep b.mp4"));
    EXPECT_EQ(accessibleNodeOf(harness->item(QStringLiteral("inspectorKeep_b"))).role, QAccessible::Button);

    controller->setShowsProtectedFolders(true);
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown(QStringLiteral("protectedFolders")); }));
    EXPECT_EQ(accessibleNamed(window, QStringLiteral("Protected folders")).role, QAccessible::Dialog);
}

// A sheet gives the focus on opening to the node a screen reader hears as the dialog, named by the
// sheet's title. Closed from the keyboard it gives the focus back to the control that had it with
// its ring showing at once; closed by a click, without.
TEST_F(ResultsKeyboardTest, ASheetIsHeardByItsTitleAndGivesTheFocusBackWithItsRing) {
    const struct {
        const char* sheet;
        const char* done;
        void (ResultsCleanupController::*show)(bool);
    } sheets[] = {{"protectedFolders", "protectedFoldersDone", &ResultsCleanupController::setShowsProtectedFolders},
                  {"smartSelectHelp", "smartSelectDone", &ResultsCleanupController::setShowsSmartSelectHelp}};
    for (const auto& s : sheets) {
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(s.sheet) + (byKey ? " closed by Escape" : " closed by a click"));
            const QString sheet = QLatin1String(s.sheet);
            tabTo(QStringLiteral("select_b"));
            (controller->*s.show)(true);
            ASSERT_TRUE(test::waitUntil([&] { return harness->read(sheet, "opened").toBool(); }));
            const QString title = harness->read(sheet, "title").toString();
            EXPECT_FALSE(title.isEmpty());
            const AccessibleNode node = accessibleNodeOf(focused());
            EXPECT_EQ(node.name, title);
            EXPECT_EQ(node.role, QAccessible::Dialog);

            if (byKey) {
                QTest::keyClick(harness->window(), Qt::Key_Escape);
            } else {
                ASSERT_TRUE(harness->click(QLatin1String(s.done)));
            }
            ASSERT_TRUE(test::waitUntil([&] { return !harness->read(sheet, "visible").toBool(); }));
            ASSERT_TRUE(test::waitUntil([&] { return focusedName() == QStringLiteral("select_b"); }))
                << focusedName().toStdString() << " " << (focused() ? focused()->metaObject()->className() : "none");
            test::QmlHarness::settle();
            EXPECT_EQ(focused()->property("visualFocus").toBool(), byKey);
        }
    }
}

// In the comparison column of a group of three copies, wider than the column shows, the keys alone
// bring the last copy's frames into view and back: from Tab, and after a click on a frame.
TEST_F(ResultsKeyboardTest, TheComparisonColumnsFramesScrollToTheLastCopyByKeys) {
    MatchGroup group;
    group.id = "three";
    group.assets = {test::AssetBuilder("a", at("x/a.mp4")).size(100), test::AssetBuilder("b", at("y/b.mp4")).size(90),
                    test::AssetBuilder("c", at("z/c.mp4")).size(80)};
    group.decisions = {test::decision("a", "b", MatchKind::exact), test::decision("a", "c", MatchKind::exact)};
    group.suggestedKeepAssetID = "a";
    model->setGroups(std::make_shared<const std::vector<MatchGroup>>(std::vector<MatchGroup>{group}));
    settle();
    controller->selectGroup(QStringLiteral("three"));
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return harness->isShown(QStringLiteral("proofCell_0_0")); }));
    QQuickItem* columns = harness->item(QStringLiteral("proofColumns"));
    ASSERT_NE(columns, nullptr);
    ASSERT_GT(columns->property("contentWidth").toReal(), columns->width()) << "the three copies fit the column";
    // Whether the frame of the copy in `column` at the first position lies wholly in view.
    const auto inView = [&](int column) {
        QQuickItem* cell = harness->item(QStringLiteral("proofCell_0_%1").arg(column));
        return cell && cell->isVisible() && whyOutOfView(cell).isEmpty();
    };
    ASSERT_TRUE(inView(0));
    ASSERT_FALSE(inView(2));

    QStringList reached;
    for (int i = 0; i < 80 && focusedName() != QStringLiteral("proofGrid"); ++i) {
        QTest::keyClick(harness->window(), Qt::Key_Tab);
        test::QmlHarness::settle();
        reached << focusedName();
    }
    ASSERT_EQ(focusedName(), QStringLiteral("proofGrid")) << reached.join(", ").toStdString();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int presses;
        int shown;
    } steps[] = {{Qt::Key_Right, Qt::NoModifier, 2, 2}, {Qt::Key_Home, Qt::NoModifier, 1, 0}, {Qt::Key_End, Qt::NoModifier, 1, 2},
                 {Qt::Key_Left, Qt::NoModifier, 2, 0}, {Qt::Key_Right, Qt::ShiftModifier, 2, 2}, {Qt::Key_Home, Qt::ControlModifier, 1, 0},
                 {Qt::Key_End, Qt::ControlModifier, 1, 2}};
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(int(step.modifiers) | step.key).toString().toStdString());
        for (int i = 0; i < step.presses; ++i) QTest::keyClick(harness->window(), step.key, step.modifiers);
        test::QmlHarness::settle();
        EXPECT_TRUE(inView(step.shown)) << "copy " << step.shown << " not brought into view";
        EXPECT_EQ(focusedName(), QStringLiteral("proofGrid"));
    }

    // A click on a frame gives the grid the keys.
    QTest::keyClick(harness->window(), Qt::Key_Home);
    tabTo(QStringLiteral("select_b"));
    ASSERT_TRUE(harness->click(QStringLiteral("proofCell_1_0")));
    ASSERT_EQ(focusedName(), QStringLiteral("proofGrid"));
    QTest::keyClick(harness->window(), Qt::Key_End);
    test::QmlHarness::settle();
    EXPECT_TRUE(inView(2)) << "End after a click on a frame";
}

// Every sheet and alert of the results screen is heard by its title wherever the focus lands in it:
// on the sheet itself (the dialog Qt draws it in, which Tab reaches), on its content and on every
// control Tab reaches inside it; no dialog anywhere in the window is heard without a name.
TEST_F(ResultsKeyboardTest, EverySheetAndAlertIsHeardByItsTitleAtEveryTabStop) {
    QQuickWindow* window = harness->window();
    const struct {
        const char* popup;
        std::function<void(bool)> show;
    } popups[] = {
        {"protectedFolders", [&](bool shown) { controller->setShowsProtectedFolders(shown); }},
        {"smartSelectHelp", [&](bool shown) { controller->setShowsSmartSelectHelp(shown); }},
        {"bundleReview", [&](bool shown) { controller->setShowsBundleReview(shown); }},
        {"protectConfirmation", [&](bool shown) {
             QObject* alert = harness->find(QStringLiteral("protectConfirmation"));
             QMetaObject::invokeMethod(alert, shown ? "open" : "close");
         }},
    };
    for (const auto& p : popups) {
        SCOPED_TRACE(p.popup);
        const QString name = QLatin1String(p.popup);
        tabTo(QStringLiteral("select_b"));
        p.show(true);
        ASSERT_TRUE(test::waitUntil([&] { return harness->read(name, "opened").toBool(); }));
        const QString title = harness->read(name, "title").toString();
        ASSERT_FALSE(title.isEmpty());
        auto* popupItem = harness->find(name)->property("contentItem").value<QQuickItem*>()->parentItem();
        ASSERT_NE(popupItem, nullptr);
        const test::AccessibleNode drawnIn = accessibleNodeOf(popupItem);
        EXPECT_EQ(drawnIn.role, QAccessible::Dialog);
        EXPECT_EQ(drawnIn.name, title) << "the dialog Qt draws the popup in";
        QStringList unnamed;
        for (const auto& node : test::accessibleNodes(window)) {
            if (node.role == QAccessible::Dialog && node.name.isEmpty()) unnamed << QStringLiteral("a dialog");
        }
        // Tab goes round the popup's controls and the popup itself.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            test::QmlHarness::settle();
            const test::AccessibleNode node = accessibleNodeOf(focused());
            if (node.name.isEmpty()) unnamed << QString::fromLatin1(focused()->metaObject()->className()) + " " + focused()->objectName();
        }
        EXPECT_TRUE(unnamed.isEmpty()) << "heard without a name: " << unnamed.join(", ").toStdString();
        p.show(false);
        ASSERT_TRUE(test::waitUntil([&] { return !harness->read(name, "visible").toBool(); }));
    }
}

// The other windows from the keyboard: the menu bar, the help window's topics.
class WindowKeysTest : public test::ViewTest {
protected:
    void TearDown() override {
        harness.reset();
        commands.reset();
        model.reset();
        ViewTest::TearDown();
    }
    void show(const QString& file, const QVariantMap& properties, QSize size) {
        harness = std::make_unique<test::QmlHarness>(file, properties, size);
        ASSERT_TRUE(harness->isValid());
        harness->window()->requestActivate();
        ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == harness->window(); }));
    }
    // A main window over a new session model, with the menus' commands.
    void showMainWindow() {
        model = makeModel(false);
        commands = std::make_unique<MainWindowCommands>(*model, MainWindowCommands::Windows{});
        show(QStringLiteral("MainWindowScene.qml"),
             {{"viewModel", QVariant::fromValue(model.get())}, {"commands", QVariant::fromValue(commands.get())},
              {"restoresLastAnalysis", false}},
             QSize(1200, 840));
    }
    bool opened(const char* menu) const { return harness->read(QString::fromLatin1(menu), "opened").toBool(); }

    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<MainWindowCommands> commands;
    std::unique_ptr<test::QmlHarness> harness;
};

// F10 opens the first menu and Alt with a title's letter opens that menu; every menu is as wide as
// its widest item, so no text runs into its shortcut.
TEST_F(WindowKeysTest, TheMenusOpenFromTheKeyboardAndTheirItemsFit) {
    showMainWindow();
    QQuickWindow* window = harness->window();
    QTest::keyClick(window, Qt::Key_F10);
    ASSERT_TRUE(test::waitUntil([&] { return opened("fileMenu"); }));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !opened("fileMenu"); }));
    const struct {
        Qt::Key key;
        const char* menu;
    } mnemonics[] = {{Qt::Key_S, "scanMenu"}, {Qt::Key_C, "cleanupMenu"}, {Qt::Key_M, "monitorMenu"}, {Qt::Key_H, "helpMenu"}};
    for (const auto& m : mnemonics) {
        QTest::keyClick(window, m.key, Qt::AltModifier);
        EXPECT_TRUE(test::waitUntil([&] { return opened(m.menu); })) << m.menu;
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !opened(m.menu); })) << m.menu;
    }

    for (const char* name : {"fileMenu", "scanMenu", "cleanupMenu", "monitorMenu", "helpMenu"}) {
        QObject* menu = harness->find(QString::fromLatin1(name));
        ASSERT_NE(menu, nullptr) << name;
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            ASSERT_NE(item, nullptr);
            EXPECT_GE(menu->property("width").toReal(), item->implicitWidth())
                << name << " item " << item->property("text").toString().toStdString();
        }
    }
}

// At the least width the content asks for (wider while the sidebar is shown), and at the window's
// least width on the 1024 × 768 screen of the tests, which cuts the sidebar's share off the content's
// least width, a file row lies across the list's width in view with its Keep and reveal buttons clear
// of the file's name and whole status pill (beside them, or under them on a narrow row) while the
// comparison column shows.
TEST_F(WindowKeysTest, AtTheLeastWidthsTheRowsButtonsStayClearOfTheNameAndStatus) {
    showMainWindow();
    QQuickWindow* window = harness->window();
    MatchGroup group;
    group.id = "g";
    group.assets = {test::AssetBuilder("a", "/v/holiday in the mountains.mp4").size(100),
                    test::AssetBuilder("b", "/v/other/holiday in the mountains.mp4").size(90),
                    test::AssetBuilder("c", "/v/tagged/holiday in the mountains.mp4").size(80).tag("Keep forever")};
    group.decisions = {test::decision("a", "b", MatchKind::exact), test::decision("a", "c", MatchKind::exact)};
    group.suggestedKeepAssetID = "a";
    model->setGroups(std::make_shared<const std::vector<MatchGroup>>(std::vector<MatchGroup>{group}));
    ASSERT_TRUE(test::waitUntil([&] { return harness->find("assetRow_c") != nullptr; }));
    ASSERT_TRUE(harness->isShown("inspectorColumn"));
    const auto rect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    const auto text = [](const QRectF& r) {
        return QStringLiteral("(%1, %2 %3×%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    enum class Width { contentLeast, windowLeast };
    const struct {
        bool sidebar;
        Width width;
        const char* name;
    } cases[] = {{false, Width::contentLeast, "the content's least width without the sidebar"},
                 {true, Width::contentLeast, "the content's least width with the sidebar"},
                 {true, Width::windowLeast, "the window's least width on the screen with the sidebar"}};
    int withoutSidebar = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (harness->isShown("sidebar") != c.sidebar) {
            ASSERT_TRUE(harness->click("sidebarToggle"));
        }
        ASSERT_TRUE(test::waitUntil([&] { return harness->isShown("sidebar") == c.sidebar; }));
        const int least = harness->read("content", "minimumWidth").toInt();
        ASSERT_GE(least, 640);
        if (c.sidebar) {
            EXPECT_GT(least, withoutSidebar);
        } else {
            withoutSidebar = least;
        }
        const int width = c.width == Width::contentLeast ? least : window->minimumWidth();
        if (c.width == Width::windowLeast) {
            ASSERT_LE(width, 1024) << "the window's least width is cut to the screen";
        }
        window->resize(width, 760);
        test::QmlHarness::settle();
        ASSERT_TRUE(harness->isShown("inspectorColumn"));
        QQuickItem* list = harness->item(QStringLiteral("fileResults"));
        ASSERT_NE(list, nullptr);
        for (const char* id : {"b", "c"}) {
            SCOPED_TRACE(id);
            QQuickItem* keep = harness->item(QStringLiteral("keep_%1").arg(id));
            QQuickItem* reveal = harness->item(QStringLiteral("reveal_%1").arg(id));
            QQuickItem* info = harness->item(QStringLiteral("assetInfo_%1").arg(id));
            QQuickItem* pill = harness->item(QStringLiteral("status_%1").arg(id));
            QQuickItem* row = harness->item(QStringLiteral("assetRow_%1").arg(id));
            ASSERT_TRUE(keep && reveal && info && pill && row);
            ASSERT_TRUE(keep->isVisible());
            // Across: the whole row lies inside the list's width and the window's.
            const QRectF across = rect(list) & QRectF(QPointF(0, 0), window->size());
            EXPECT_GE(rect(row).left(), across.left() - 0.5) << text(rect(row)) << " beyond the list " << text(across);
            EXPECT_LE(rect(row).right(), across.right() + 0.5) << text(rect(row)) << " beyond the list " << text(across);
            for (QQuickItem* button : {keep, reveal}) {
                EXPECT_FALSE(rect(button).intersects(rect(pill)))
                    << button->objectName().toStdString() << " " << text(rect(button)) << " over the status pill " << text(rect(pill));
                EXPECT_FALSE(rect(button).intersects(rect(info)))
                    << button->objectName().toStdString() << " " << text(rect(button)) << " over the name and facts " << text(rect(info));
                EXPECT_TRUE(rect(row).contains(rect(button))) << button->objectName().toStdString() << " outside its row";
            }
            EXPECT_TRUE(rect(info).contains(rect(pill))) << "the pill " << text(rect(pill)) << " outside its column " << text(rect(info));
            EXPECT_FALSE(harness->read(QStringLiteral("status_%1::pillText").arg(id), "truncated").toBool()) << "the status is cut short";
            // The row has room for the file's whole name on a line of its own.
            EXPECT_FALSE(harness->read(QStringLiteral("assetName_%1").arg(id), "truncated").toBool())
                << "the name is cut short in " << text(rect(info));
        }
    }
}

// The help window's topics take the focus: the arrows open the topic above or below, Return and
// Space the focused one, and a screen reader hears the open topic as selected.
TEST_F(WindowKeysTest, TheHelpTopicsOpenWithTheArrowsReturnAndSpace) {
    show(QStringLiteral("HelpGuideView.qml"), {}, QSize(1000, 700));
    harness->item(QStringLiteral("helpTopic_quickStart"))->forceActiveFocus(Qt::TabFocusReason);
    const struct {
        Qt::Key key;
        const char* focused;
        const char* title;
    } steps[] = {{Qt::Key_Down, "helpTopic_results", "Reading Results"},
                 {Qt::Key_Down, "helpTopic_safeSelect", nullptr},
                 {Qt::Key_Up, "helpTopic_results", "Reading Results"},
                 {Qt::Key_Up, "helpTopic_quickStart", "Quick Start"}};
    for (const auto& step : steps) {
        QTest::keyClick(harness->window(), step.key);
        test::QmlHarness::settle();
        ASSERT_EQ(harness->window()->activeFocusItem(), harness->item(QString::fromLatin1(step.focused))) << step.focused;
        if (step.title) {
            EXPECT_EQ(harness->text(QStringLiteral("helpDetailTitle")), QString::fromLatin1(step.title));
        }
    }
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        harness->item(QStringLiteral("helpTopic_glossary"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(harness->window(), key);
        test::QmlHarness::settle();
        EXPECT_EQ(harness->text(QStringLiteral("helpTopicHeader")), QStringLiteral("Glossary"));
        EXPECT_TRUE(accessibleNamed(harness->window(), QStringLiteral("Glossary")).state.selected);
        harness->item(QStringLiteral("helpTopic_quickStart"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(harness->window(), Qt::Key_Space);
        test::QmlHarness::settle();
        EXPECT_EQ(harness->text(QStringLiteral("helpDetailTitle")), QStringLiteral("Quick Start"));
    }
}

} // namespace
} // namespace veradon

namespace veradon {
namespace {

// The frames of `copies` copies (the keeper first) at five positions, none of them made (each cell a
// placeholder).
QVariantMap copiesGrid(int copies) {
    QVariantList headerNames;
    QVariantList rows;
    headerNames << QStringLiteral("keeper.mp4");
    for (int i = 1; i < copies; ++i) headerNames << QStringLiteral("copy %1.mp4").arg(i);
    for (const int percent : {10, 30, 50, 70, 90}) {
        QVariantList cells;
        for (const QVariant& name : headerNames) {
            cells << QVariantMap{{"assetID", name}, {"hasImage", false}, {"source", QString()},
                                 {"accessibilityLabel", QStringLiteral("Preview unavailable for %1").arg(name.toString())}};
        }
        rows << QVariantMap{{"id", QString::number(percent)}, {"label", QStringLiteral("%1%").arg(percent)}, {"cells", cells}};
    }
    return {{"isLoading", false}, {"loadingText", QString()}, {"headerNames", headerNames}, {"rows", rows}};
}

// The proof grid of `copies` copies in a column `width` wide (by default three, as wide as the
// inspector's), laid out in the direction asked for, once its first copy's frames show.
std::unique_ptr<test::QmlHarness> showProofGrid(bool rightToLeft, int width = 380, int copies = 3) {
    auto harness = std::make_unique<test::QmlHarness>(QStringLiteral("CleanupProofFramesView.qml"),
                                                      QVariantMap{{"grid", copiesGrid(copies)}}, QSize(width, 520));
    if (!harness->isValid()) return nullptr;
    QQmlProperty(harness->root(), QStringLiteral("LayoutMirroring.childrenInherit"), qmlContext(harness->root())).write(true);
    QQmlProperty(harness->root(), QStringLiteral("LayoutMirroring.enabled"), qmlContext(harness->root())).write(rightToLeft);
    test::QmlHarness::settle();
    if (!test::waitUntil([&] { return harness->isShown(QStringLiteral("proofCell_4_0")); })) return nullptr;
    return harness;
}

// The proof grid, wider than its column, shows its start: the row labels from 10 % to 90 % and the
// first copy's column (the keeper's) wholly in view, left to right and right to left, also when the
// direction changes while the grid shows.
TEST(ProofGridDirectionTest, TheGridOpensAtItsStartInEitherDirection) {
    for (const bool rightToLeft : {true, false}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        const auto shown = showProofGrid(rightToLeft);
        ASSERT_NE(shown, nullptr);
        test::QmlHarness& harness = *shown;
        QQuickItem* columns = harness.item(QStringLiteral("proofColumns"));
        ASSERT_NE(columns, nullptr);
        ASSERT_GT(columns->property("contentWidth").toReal(), columns->width()) << "the grid is wider than its column";
        for (int row = 0; row < 5; ++row) {
            EXPECT_EQ(whyOutOfView(harness.item(QStringLiteral("proofLabel%1").arg(row))).toStdString(), "") << "label " << row;
            EXPECT_EQ(whyOutOfView(harness.item(QStringLiteral("proofCell_%1_0").arg(row))).toStdString(), "") << "keeper cell " << row;
        }
        // The last copy's column lies beyond the edge, or is not made while out of view.
        QQuickItem* last = harness.item(QStringLiteral("proofCell_0_2"));
        EXPECT_TRUE(!last || !whyOutOfView(last).isEmpty()) << "the last copy lies beyond the edge";
    }
}

// Tab reaches the proof grid, which shows its focus ring; the arrows (the one towards the end of a
// line in either direction), Page Down and End bring the last copy's column into view, and the
// other arrow, Page Up and Home the first copy's again.
TEST(ProofGridDirectionTest, TheKeysBringEveryCopyIntoView) {
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        const auto shown = showProofGrid(rightToLeft);
        ASSERT_NE(shown, nullptr);
        test::QmlHarness& harness = *shown;
        QQuickWindow* window = harness.window();
        window->requestActivate();
        ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == window; }));
        QTest::keyClick(window, Qt::Key_Tab);
        test::QmlHarness::settle();
        QQuickItem* grid = window->activeFocusItem();
        ASSERT_NE(grid, nullptr) << "Tab reaches nothing";
        EXPECT_EQ(grid->objectName(), QStringLiteral("proofGrid"));
        EXPECT_TRUE(drawsItsFocus(window, grid)) << "no focus drawn on " << grid->metaObject()->className();

        const Qt::Key onwards = rightToLeft ? Qt::Key_Left : Qt::Key_Right;
        const Qt::Key back = rightToLeft ? Qt::Key_Right : Qt::Key_Left;
        // Whether the cell of the copy in `column` at 10 % lies wholly in view.
        const auto inView = [&](int column) {
            QQuickItem* cell = harness.item(QStringLiteral("proofCell_0_%1").arg(column));
            return cell && cell->isVisible() && whyOutOfView(cell).isEmpty();
        };
        const struct {
            Qt::Key key;
            int presses;
            int shownCopy; // the column the keys bring into view
        } steps[] = {{onwards, 4, 2}, {back, 4, 0}, {Qt::Key_PageDown, 1, 2}, {Qt::Key_PageUp, 1, 0},
                     {Qt::Key_End, 1, 2},  {Qt::Key_Home, 1, 0}};
        for (const auto& step : steps) {
            SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
            for (int i = 0; i < step.presses; ++i) QTest::keyClick(window, step.key);
            test::QmlHarness::settle();
            EXPECT_TRUE(inView(step.shownCopy)) << "copy " << step.shownCopy << " not brought into view";
            EXPECT_FALSE(inView(2 - step.shownCopy)) << "copy " << 2 - step.shownCopy << " still wholly in view";
            EXPECT_EQ(window->activeFocusItem(), grid) << "the keys took the focus away";
        }
    }
}

// The share of the copy in `column`'s cell at 10 % that the grid shows, from 0 (beyond its edge or
// not made) to 1 (wholly in view).
double shownShare(const test::QmlHarness& harness, int column) {
    QQuickItem* cell = harness.item(QStringLiteral("proofCell_0_%1").arg(column));
    QQuickItem* view = harness.item(QStringLiteral("proofColumns"));
    if (!cell || !view || !cell->isVisible()) return 0;
    const QRectF drawn = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
    const QRectF shown = drawn & view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    return shown.width() * shown.height() / (drawn.width() * drawn.height());
}

// The proof grid rests on whole copies in columns of any width, in either direction: no copy shows
// in part, at rest or after an arrow, Page Down or End; the first copy shows at first, the arrow
// moves on by one copy and End shows the last.
TEST(ProofGridDirectionTest, TheGridRestsOnWholeCopies) {
    const int copies = 6;
    for (const bool rightToLeft : {false, true}) {
        for (const int width : {380, 520, 700}) {
            SCOPED_TRACE(QStringLiteral("%1 px %2").arg(width).arg(rightToLeft ? "right to left" : "left to right").toStdString());
            const auto shown = showProofGrid(rightToLeft, width, copies);
            ASSERT_NE(shown, nullptr);
            test::QmlHarness& harness = *shown;
            QQuickWindow* window = harness.window();
            window->requestActivate();
            ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == window; }));
            // The copies wholly in view, and those shown in part.
            const auto whole = [&] {
                std::vector<int> found;
                for (int column = 0; column < copies; ++column) {
                    if (shownShare(harness, column) > 0.999) found.push_back(column);
                }
                return found;
            };
            const auto inPart = [&] {
                QStringList found;
                for (int column = 0; column < copies; ++column) {
                    const double share = shownShare(harness, column);
                    if (share > 0.001 && share < 0.999) found << QStringLiteral("copy %1 (%2 %)").arg(column).arg(int(share * 100));
                }
                return found.join(QStringLiteral(", ")).toStdString();
            };
            EXPECT_EQ(inPart(), "") << "at rest";
            ASSERT_FALSE(whole().empty());
            EXPECT_EQ(whole().front(), 0);
            const auto firstShown = whole();
            ASSERT_LT(firstShown.size(), std::size_t(copies)) << "the copies overflow the column";

            harness.item(QStringLiteral("proofGrid"))->forceActiveFocus(Qt::TabFocusReason);
            const struct {
                Qt::Key key;
                int firstWhole; // the first copy wholly in view after the key, or -1 for the last copy's page
            } steps[] = {{rightToLeft ? Qt::Key_Left : Qt::Key_Right, 1}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, -2}, {Qt::Key_End, -1}};
            for (const auto& step : steps) {
                SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
                QTest::keyClick(window, step.key);
                test::QmlHarness::settle();
                EXPECT_EQ(inPart(), "");
                const auto now = whole();
                ASSERT_EQ(now.size(), firstShown.size()) << "as many whole copies show";
                if (step.firstWhole >= 0) {
                    EXPECT_EQ(now.front(), step.firstWhole);
                } else if (step.firstWhole == -1) {
                    EXPECT_EQ(now.back(), copies - 1);
                } else {
                    // A page goes on by the copies shown but one (at least one), up to the last page.
                    const int shownCount = int(firstShown.size());
                    EXPECT_EQ(now.front(), std::min(copies - shownCount, std::max(1, shownCount - 1)));
                }
            }
        }
    }
}

} // namespace
} // namespace veradon
