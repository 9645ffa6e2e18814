// The dashboard's stage bar: how its fill follows the stage's share. A scan publishes its progress
// a few times a second; a fill that sprang towards a new share drew sixty frames a second while it
// moved (and before that, never came to rest), so it now stands at each share at once.

#include <gtest/gtest.h>

#include <QQmlProperty>

#include "QmlHarness.hpp"

namespace veradon {
namespace {

constexpr double kBarWidth = 400;

QVariantMap barProperties(double value) {
    return {{"title", "Exact hashing"}, {"value", value}, {"count", "4 / 10"}, {"tint", "orange"}};
}

class ScanStageBarViewTest : public ::testing::Test {
protected:
    void make(double value) {
        harness = std::make_unique<test::QmlHarness>(QStringLiteral("ScanStageBar.qml"), barProperties(value),
                                                     QSize(static_cast<int>(kBarWidth), 40));
        ASSERT_TRUE(harness->isValid());
    }
    void setValue(double value) { QQmlProperty::write(harness->root(), QStringLiteral("value"), value); }
    double fillWidth() const { return harness->read(QStringLiteral("stageFill"), "width").toDouble(); }

    std::unique_ptr<test::QmlHarness> harness;
};

// The fill is at its share as the bar is made.
TEST_F(ScanStageBarViewTest, ABarShowsItsShareAsItIsMade) {
    make(0.6);
    EXPECT_DOUBLE_EQ(fillWidth(), 0.6 * kBarWidth);
}

// The fill stands at each new share at once: a running
// stage's step and a leap (a stage that starts, ends or starts over) alike; a share past 1 fills
// the track.
TEST_F(ScanStageBarViewTest, TheFillStandsAtEachNewShareAtOnce) {
    struct Case {
        const char* name;
        double from;
        double to;
    };
    const Case cases[] = {
        {"a step of a running stage", 0.40, 0.41},
        {"a step just short of a tenth", 0.40, 0.49},
        {"a stage that starts at once", 0.0, 0.5},
        {"a stage that ends at once", 0.3, 1.0},
        {"a step past the end", 0.95, 1.2},
        {"a leap back to empty (a new scan)", 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.from);
        setValue(c.to);
        EXPECT_NEAR(fillWidth(), std::min(c.to, 1.0) * kBarWidth, 1e-6);
    }
}

// Each new share, published one by one, is drawn: steps and leaps each get their frame.
TEST_F(ScanStageBarViewTest, EveryNewShareIsDrawn) {
    make(0.0);
    QQuickWindow* window = harness->window();
    int swapped = 0;
    const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    for (const double value : {0.3, 0.31, 0.32, 0.9, 1.0, 0.0, 0.05}) {
        const int before = swapped;
        setValue(value);
        EXPECT_NEAR(fillWidth(), value * kBarWidth, 1e-6) << value;
        ASSERT_TRUE(test::waitUntil([&] { return swapped > before; })) << value << " was never drawn";
    }
    QObject::disconnect(counting);
}

} // namespace
} // namespace veradon
