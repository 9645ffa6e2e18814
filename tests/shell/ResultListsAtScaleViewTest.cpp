#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <QQmlProperty>
#include <QQuickWindow>
#include <QWheelEvent>

#include "app/presenters/results/ResultsCleanupController.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "shell/QmlHarness.hpp"
#include "shell/ViewTest.hpp"
#include "support/HangWatchdog.hpp"
#include "support/ItemTree.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The screen's controller over a model whose scripted scan found `groups` exact groups of `copies`
// copies each (the first in keep/, the others each in a folder of their own).
class ResultListsAtScaleViewTest : public test::ViewTest {
protected:
    void finishScan(int groups, int copies) {
        const fs::path root = dir.path() / "library";
        folders->add(root);
        for (int g = 0; g < groups; ++g) {
            const std::string group = "g" + std::to_string(g);
            for (int c = 0; c < copies; ++c) {
                const std::string id = group + "c" + std::to_string(c);
                const fs::path path = c == 0 ? root / "keep" / (group + ".mp4") : root / ("copies " + id) / (id + ".mp4");
                scan.result.assets.push_back(test::AssetBuilder(id, path.string()).size(2000).exactHash(group));
                if (c > 0) scan.result.decisions.push_back(test::decision(group + "c0", id, MatchKind::exact));
            }
        }
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
        model = makeModel(false);
        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
        controller = std::make_unique<ResultsCleanupController>();
        controller->setModel(model.get());
        ASSERT_TRUE(test::waitUntil([&] {
            return !model->isPreparingResultViews() && !controller->isPreparingProjection() && controller->projection().isReady;
        }));
    }
    QVariantMap props() const { return {{"controller", QVariant::fromValue(controller.get())}}; }
    QString firstCard() const { return QStringLiteral("groupCard_") + QString::fromStdString(model->groups()->front().id); }

    void TearDown() override {
        controller.reset();
        model.reset();
        ViewTest::TearDown();
    }

    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<ResultsCleanupController> controller;
};

// A hand on the wheel: one notch, stamped a little after the last, over the middle of the list.
void turnWheel(test::QmlHarness& harness, QQuickItem* list, bool down) {
    const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    QWheelEvent event(at, harness.window()->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The list takes notches stamped at one time as one; a hand turns one every 150 ms or so.
    static ulong stamp = 0;
    stamp += 150;
    event.setTimestamp(stamp);
    QGuiApplication::sendEvent(harness.window(), &event);
}

// Drags the scroll bar's handle by a tenth of the bar.
void dragScrollBar(test::QmlHarness& harness, QQuickItem*, bool down) {
    QQuickItem* bar = harness.item(QStringLiteral("fileResultsScrollBar"));
    ASSERT_NE(bar, nullptr);
    const qreal position = bar->property("position").toReal();
    const qreal size = bar->property("size").toReal();
    const QPoint from = bar->mapToScene(QPointF(bar->width() / 2, bar->height() * (position + size / 2))).toPoint();
    const QPoint to = from + QPoint(0, static_cast<int>((down ? 1 : -1) * bar->height() / 10));
    QTest::mousePress(harness.window(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(harness.window(), (from + to) / 2);
    QTest::mouseMove(harness.window(), to);
    QTest::mouseRelease(harness.window(), Qt::LeftButton, Qt::NoModifier, to);
}

// One way a user scrolls the list by a step; `down` picks the direction.
struct ScrollWay {
    const char* name;
    std::function<void(test::QmlHarness&, QQuickItem* list, bool down)> step;
};

// Scrolling a list taller than the window down and back up, as a hand does (ten steps down, five
// up, again and again), leaves a window that answers after every step: the list lays out each card
// at the height it keeps, so cards made above the view while going up never send it into making
// and dropping cards without end.
TEST_F(ResultListsAtScaleViewTest, ScrollingDownAndBackUpNeverHangsTheWindow) {
    finishScan(30, 2);
    const std::vector<ScrollWay> ways = {{"the wheel", turnWheel}, {"the scroll bar", dragScrollBar}};
    for (const ScrollWay& way : ways) {
        SCOPED_TRACE(way.name);
        test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(900, 700));
        ASSERT_TRUE(harness.isValid());
        QQuickItem* list = harness.item(QStringLiteral("fileResults"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(firstCard()); }));
        ASSERT_GT(list->property("contentHeight").toReal(), 3 * list->height()) << "the list must be taller than the window";

        for (int round = 0; round < 6 && !list->property("atYEnd").toBool(); ++round) {
            for (const auto& [down, steps] : {std::pair{true, 10}, std::pair{false, 5}}) {
                for (int step = 0; step < steps; ++step) {
                    // A window whose main thread never comes back fails here instead of hanging.
                    const test::HangWatchdog watchdog(std::string("a step of scrolling with ") + way.name);
                    way.step(harness, list, down);
                    test::QmlHarness::settle();
                    // The window still draws a frame.
                    ASSERT_FALSE(harness.grab().isNull());
                }
            }
        }
        EXPECT_GT(list->property("contentY").toReal(), list->height()) << "the steps scrolled the list";
    }
}

// A group of hundreds of copies costs what its shown copies cost: the list makes the rows in view
// and the few its cache holds beyond its edges, at the top and at the end alike, and drops the rows
// that scroll far away.
TEST_F(ResultListsAtScaleViewTest, AGroupOfManyCopiesMakesOnlyTheRowsInView) {
    finishScan(1, 400);
    const MatchGroup& group = model->groups()->front();
    const std::vector<VideoAsset>& listed = controller->projection().assetsByGroupID.at(group.id);
    ASSERT_EQ(listed.size(), 400U);
    const QString firstRow = QStringLiteral("assetRow_") + QString::fromStdString(listed.front().id);
    const QString lastRow = QStringLiteral("assetRow_") + QString::fromStdString(listed.back().id);

    test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(900, 600));
    ASSERT_TRUE(harness.isValid());
    QQuickItem* list = harness.item(QStringLiteral("fileResults"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(firstRow); }));
    const auto rows = [&] { return test::countItemsNamedFrom(list, QStringLiteral("assetRow_")); };
    // What a window's worth is: the view and the cache on either side, in the shortest rows.
    const qreal rowHeight = harness.item(firstRow)->height();
    ASSERT_GT(rowHeight, 20);
    const int windowsWorth = static_cast<int>((list->height() + 2 * list->property("cacheBuffer").toReal()) / rowHeight) + 2;
    ASSERT_LT(windowsWorth, 100);
    EXPECT_GT(rows(), 0);
    EXPECT_LE(rows(), windowsWorth) << "rows made for a 600-pixel view";
    EXPECT_EQ(harness.find(lastRow), nullptr);

    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(lastRow); }));
    EXPECT_TRUE(test::waitUntil([&] { return harness.find(firstRow) == nullptr; })) << "the first row is dropped";
    EXPECT_LE(rows(), windowsWorth) << "rows made for a 600-pixel view at the end";
}

// The arrow keys move the focus through a group of many copies in their order, down past the rows
// made so far and back up, and Tab down, also once the list has been to its end and back, so that
// the rows at the top were made again after the ones below them.
TEST_F(ResultListsAtScaleViewTest, TheArrowsAndTabStepThroughTheCopiesOfALargeGroupInOrder) {
    finishScan(1, 60);
    const std::vector<VideoAsset>& listed = controller->projection().assetsByGroupID.at(model->groups()->front().id);
    test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(900, 600));
    ASSERT_TRUE(harness.isValid());
    QQuickItem* list = harness.item(QStringLiteral("fileResults"));
    ASSERT_NE(list, nullptr);
    harness.window()->requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == harness.window(); }));
    const auto rowName = [&](std::size_t at) { return QStringLiteral("assetRow_") + QString::fromStdString(listed[at].id); };
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(rowName(0)); }));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(rowName(listed.size() - 1)); }));
    ASSERT_TRUE(test::waitUntil([&] { return harness.find(rowName(0)) == nullptr; }));
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(rowName(0)); }));

    // The row holding the focus.
    const auto focusedRow = [&] {
        for (QQuickItem* at = harness.window()->activeFocusItem(); at; at = at->parentItem()) {
            if (at->objectName().startsWith(QStringLiteral("assetRow_"))) return at->objectName();
        }
        return QString();
    };
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(harness.window(), key, modifiers);
        test::QmlHarness::settle();
    };
    harness.item(QStringLiteral("reveal_") + QString::fromStdString(listed[0].id))->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusedRow(), rowName(0));
    const std::size_t steps = 15; // well past the rows a 600-pixel view makes
    // The arrows make the row they go to.
    for (std::size_t at = 1; at <= steps; ++at) {
        press(Qt::Key_Down);
        ASSERT_EQ(focusedRow(), rowName(at)) << "Down to " << at;
    }
    for (std::size_t at = steps; at-- > 0;) {
        press(Qt::Key_Up);
        ASSERT_EQ(focusedRow(), rowName(at)) << "Up to " << at;
    }
    // Tab goes through each row's controls and on to the next row, the list following the focus, and
    // Shift+Tab back up through the rows the list let go of meanwhile.
    const std::size_t tabs = 40;
    for (std::size_t at = 1; at <= tabs; ++at) {
        for (int control = 0; control < 4 && focusedRow() != rowName(at); ++control) press(Qt::Key_Tab);
        ASSERT_EQ(focusedRow(), rowName(at)) << "Tab to " << at;
        ASSERT_TRUE(harness.isShown(rowName(at))) << "row " << at << " in view";
    }
    ASSERT_TRUE(test::waitUntil([&] { return harness.find(rowName(0)) == nullptr; }));
    for (std::size_t at = tabs; at-- > 0;) {
        for (int control = 0; control < 4 && focusedRow() != rowName(at); ++control) press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(focusedRow(), rowName(at)) << "Shift+Tab to " << at;
    }
}

// Where each item at or below `item` stands in its parent, and its size.
using Geometry = std::map<const QQuickItem*, QRectF>;
void collectGeometry(const QQuickItem* item, Geometry& into) {
    into[item] = QRectF(item->x(), item->y(), item->width(), item->height());
    for (const QQuickItem* child : item->childItems()) collectGeometry(child, into);
}
Geometry geometry(const QQuickWindow& window) {
    Geometry found;
    collectGeometry(window.contentItem(), found);
    return found;
}
// The items found in both that moved or changed size, as "Class 'name' from x,y wxh to x,y wxh".
QStringList moved(const Geometry& before, const Geometry& after) {
    const auto text = [](const QRectF& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    QStringList found;
    for (const auto& [item, rect] : after) {
        const auto was = before.find(item);
        if (was == before.end() || was->second == rect) continue;
        found << QStringLiteral("%1 '%2' from %3 to %4")
                     .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(), text(was->second), text(rect));
    }
    return found;
}

// Once a group of many copies shows its proof frames, the inspector comes to rest within a few
// frames (drawn on demand, each finding every item where and as large as the one before), and then,
// left alone, the window draws nothing. The grid's list once kept a highlight on its current column
// that grew to the column's height a few pixels a frame, and the stopped loading indicator faded out
// unseen: the window went on drawing for seconds.
TEST_F(ResultListsAtScaleViewTest, TheInspectorComesToRestOnceAGroupOfManyCopiesShowsItsFrames) {
    finishScan(1, 300);
    model->selectGroup(std::nullopt, true); // nothing focused yet
    test::QmlHarness harness(QStringLiteral("ProofInspectorView.qml"), props(), QSize(520, 900));
    ASSERT_TRUE(harness.isValid());
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(QStringLiteral("inspectorEmpty")); }));
    controller->selectGroup(QString::fromStdString(model->groups()->front().id));
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(QStringLiteral("proofCell_4_1")); }));

    QQuickWindow* window = harness.window();
    int swapped = 0;
    const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    const auto drawFrame = [&] {
        const int before = swapped;
        window->update();
        return test::waitUntil([&] { return swapped > before; });
    };
    // The columns in view are made and laid out in the frames that follow the first; from then on
    // a frame finds nothing to move.
    Geometry last = geometry(*window);
    QStringList changes;
    bool atRest = false;
    for (int frame = 0; frame < 6 && !atRest; ++frame) {
        ASSERT_TRUE(drawFrame());
        const Geometry now = geometry(*window);
        changes = moved(last, now);
        atRest = frame > 0 && now == last;
        last = now;
    }
    EXPECT_TRUE(atRest) << "still changing after 6 frames:\n" << changes.join(QLatin1Char('\n')).toStdString();

    const int drawn = swapped;
    test::spin(std::chrono::milliseconds(300));
    QObject::disconnect(counting);
    EXPECT_EQ(swapped - drawn, 0) << "frames drawn while nothing changed";
    EXPECT_EQ(moved(last, geometry(*window)).join(QLatin1Char('\n')).toStdString(), "");
}

} // namespace
} // namespace veradon
