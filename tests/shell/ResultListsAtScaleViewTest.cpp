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
