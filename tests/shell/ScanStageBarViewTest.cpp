// The dashboard's stage bar: how its fill follows the stage's share. A scan publishes its progress
// several times a second; a fill that sprang towards every new share never came to rest, and the
// window drew sixty frames a second for as long as the scan ran.

#include <gtest/gtest.h>

#include <QQmlProperty>

#include "QmlHarness.hpp"

namespace veradon {
namespace {

constexpr double kBarWidth = 400;

QVariantMap barProperties(double value, bool reduceMotion) {
    return {{"title", "Exact hashing"}, {"value", value}, {"count", "4 / 10"}, {"tint", "orange"},
            {"reduceMotion", reduceMotion}};
}

class ScanStageBarViewTest : public ::testing::Test {
protected:
    void make(double value, bool reduceMotion = false) {
        harness = std::make_unique<test::QmlHarness>(QStringLiteral("ScanStageBar.qml"), barProperties(value, reduceMotion),
                                                     QSize(static_cast<int>(kBarWidth), 40));
        ASSERT_TRUE(harness->isValid());
    }
    void setValue(double value) { QQmlProperty::write(harness->root(), QStringLiteral("value"), value); }
    bool moving() const { return harness->root()->property("moving").toBool(); }
    double fillWidth() const { return harness->read(QStringLiteral("stageFill"), "width").toDouble(); }

    std::unique_ptr<test::QmlHarness> harness;
};

// The fill is at its share as the bar is made, without a spring from empty.
TEST_F(ScanStageBarViewTest, ABarShowsItsShareAsItIsMade) {
    make(0.6);
    EXPECT_FALSE(moving());
    EXPECT_DOUBLE_EQ(fillWidth(), 0.6 * kBarWidth);
}

// A step of a running stage moves the fill at once; a leap springs there and comes to rest; reduce
// motion never springs; a share past 1 fills the track.
TEST_F(ScanStageBarViewTest, AStepMovesTheFillAtOnceAndALeapSpringsToRest) {
    struct Case {
        const char* name;
        double from;
        double to;
        bool reduceMotion;
        bool springs;
    };
    const Case cases[] = {
        {"a step of a running stage", 0.40, 0.41, false, false},
        {"a step just short of a leap", 0.40, 0.49, false, false},
        {"a stage that starts at once", 0.0, 0.5, false, true},
        {"a stage that ends at once", 0.3, 1.0, false, true},
        {"a leap under reduce motion", 0.0, 0.9, true, false},
        {"a step past the end", 0.95, 1.2, false, false},
        {"a leap back to empty (a new scan)", 1.0, 0.0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.from, c.reduceMotion);
        setValue(c.to);
        const double target = std::min(c.to, 1.0) * kBarWidth;
        EXPECT_EQ(moving(), c.springs);
        if (c.springs) {
            EXPECT_NE(fillWidth(), target);
            EXPECT_TRUE(test::waitUntil([&] { return !moving(); })) << "the spring never came to rest";
        }
        EXPECT_NEAR(fillWidth(), target, 0.5);
    }
}

// The steps that follow a leap while its spring still moves re-aim the spring rather than cut it
// short; once it rests, the next step moves the fill at once again. A running stage's steps,
// published one by one, each draw the bar once and leave nothing moving.
TEST_F(ScanStageBarViewTest, StepsDuringALeapReaimItsSpringAndStepsAfterwardsDrawOnce) {
    make(0.0);
    setValue(0.3);
    ASSERT_TRUE(moving());
    setValue(0.31);
    EXPECT_TRUE(moving());
    EXPECT_LT(fillWidth(), 0.3 * kBarWidth);
    setValue(0.32);
    ASSERT_TRUE(test::waitUntil([&] { return !moving(); }));
    EXPECT_NEAR(fillWidth(), 0.32 * kBarWidth, 0.5);

    QQuickWindow* window = harness->window();
    int swapped = 0;
    const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    for (int step = 1; step <= 20; ++step) {
        const int before = swapped;
        setValue(0.32 + step * 0.005);
        EXPECT_FALSE(moving()) << "step " << step;
        EXPECT_NEAR(fillWidth(), (0.32 + step * 0.005) * kBarWidth, 1e-6);
        ASSERT_TRUE(test::waitUntil([&] { return swapped > before; })) << "step " << step << " was never drawn";
    }
    QObject::disconnect(counting);
}

} // namespace
} // namespace veradon
