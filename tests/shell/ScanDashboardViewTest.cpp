// The live scan dashboard while a scan publishes its progress: each step changes its counts, its
// percent and the files at work, and only those texts (and the bars) may change. A text whose box
// followed its content made the rows around it lay themselves out again and move on every step.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <QQmlProperty>

#include "QmlHarness.hpp"
#include "app/presenters/mainwindow/ContentViewController.hpp"
#include "app/presenters/mainwindow/ScanDashboardContent.hpp"

namespace veradon {
namespace {

// One published step: every count of the progress at `count`, the share done and the files at work.
struct Step {
    const char* name;
    std::int64_t count;
    std::int64_t recoverableBytes;
    ScanPhase phase;
    std::vector<std::string> activeFiles;
};

ScanProgress progressAt(const Step& step) {
    ScanProgress p;
    p.phase = step.phase;
    const std::int64_t n = step.count;
    p.discoveredVideos = n;
    p.analyzedVideos = n;
    p.exactPrefilterVideos = n;
    p.exactPrefilteredVideos = n / 2;
    p.exactHashVideos = n;
    p.exactHashedVideos = n / 3;
    p.visualProbeVideos = n;
    p.visualProbedVideos = n - 1;
    p.visualCandidateVideos = n;
    p.visualFingerprintedVideos = n / 4;
    p.candidatePairs = n;
    p.verifiedPairs = n / 5;
    if (step.phase == ScanPhase::verifyMatches) {
        p.verificationAssetVideos = n;
        p.verificationAssetsPrepared = n / 6;
    }
    p.probableGroups = n / 7;
    p.activeFiles = step.activeFiles;
    return p;
}

QVariantMap presentationAt(const Step& step) {
    return ContentViewController::dashboardOf(ScanDashboardContent::make(progressAt(step), step.recoverableBytes, false));
}

// Where each item the dashboard shows stands in the window, by name.
std::map<QString, QRectF> placesOf(const test::QmlHarness& harness, const QStringList& names) {
    std::map<QString, QRectF> places;
    for (const QString& name : names) {
        const QQuickItem* item = harness.item(name);
        if (!item) {
            ADD_FAILURE() << name.toStdString() << " is missing";
            continue;
        }
        places[name] = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    return places;
}

std::string describe(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Counts from one digit to six and on to seven (wider than the room kept: drawn smaller), a percent
// from one digit to "100%", a size from nothing to gigabytes, the files at work from one short name
// to two lines of long ones and the verification count from a dash to pairs and files: the texts
// change, and every item stays where it was.
TEST(ScanDashboardViewTest, AStepRedrawsItsFiguresInPlaceAndMovesNothingAroundThem) {
    const std::string longName = "/videos/holidays/2019/a-rather-long-folder-name-for-the-summer/clip-with-a-long-name";
    const Step steps[] = {
        {"nine of everything", 9, 0, ScanPhase::indexLibrary, {"a.mp4"}},
        {"ten of everything", 10, 999, ScanPhase::indexLibrary, {"b.mp4"}},
        {"a thousand, two lines of files", 1'000, 1'500'000, ScanPhase::findDuplicates,
         {longName + "-1.mp4", longName + "-2.mp4", longName + "-3.mp4"}},
        {"six digits while verifying", 123'456, 150'000'000, ScanPhase::verifyMatches, {"c.mp4"}},
        {"seven digits, wider than the room", 1'234'567, 1'500'000'000, ScanPhase::verifyMatches, {"c.mp4"}},
        {"back to one file", 1'234'568, 987'650'000'000, ScanPhase::verifyMatches, {"d.mp4"}},
    };
    QStringList names = {"radarSymbol", "radarPercent", "radarCaption", "dashboardHeadline", "dashboardDetail"};
    for (int i = 0; i < 6; ++i) {
        for (const char* part : {"", "::stageTitle", "::stageCount"}) {
            names << QStringLiteral("stageBar%1%2").arg(i).arg(QLatin1String(part));
        }
    }
    for (int i = 0; i < 5; ++i) names << QStringLiteral("dashboardMetric%1").arg(i);

    test::QmlHarness harness(QStringLiteral("ScanDashboardView.qml"),
                             {{"presentation", presentationAt(steps[0])}, {"isPaused", false}, {"reduceMotion", true}},
                             QSize(940, 900));
    ASSERT_TRUE(harness.isValid());
    // A grab lays the window out and draws it, as the next frame would.
    harness.window()->grabWindow();
    const auto first = placesOf(harness, names);

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QVariantMap presentation = presentationAt(step);
        QQmlProperty::write(harness.root(), QStringLiteral("presentation"), presentation);
        harness.window()->grabWindow();

        // The step is shown.
        const QVariantList stages = presentation["stages"].toList();
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(harness.text(QStringLiteral("stageBar%1::stageCount").arg(i)),
                      stages[i].toMap()["count"].toString());
        }
        EXPECT_EQ(harness.text("radarPercent"), presentation["radarPercent"].toString());
        EXPECT_EQ(harness.text("dashboardDetail"), presentation["detail"].toString());
        EXPECT_EQ(harness.read("dashboardMetric0", "value").toString(), QString::number(step.count));

        // Nothing moved or changed its size.
        for (const auto& [name, place] : placesOf(harness, names)) {
            EXPECT_EQ(place, first.at(name)) << name.toStdString() << " went from " << describe(first.at(name))
                                             << " to " << describe(place);
        }
    }
}

// On a small screen (1024 × 768, the sidebar shown: the dashboard gets 740 × 718) as on a roomy
// one, every stage row and tile lies inside the view with its widest figures: a row of tiles at its
// own widths ran 100 px past the right edge and cut the stage card with it.
TEST(ScanDashboardViewTest, EveryRowAndTileStaysInsideTheViewOnASmallScreen) {
    const Step widest = {"seven digits and gigabytes", 1'234'567, 987'650'000'000, ScanPhase::verifyMatches, {"c.mp4"}};
    QStringList names = {"radarPercent", "dashboardHeadline"};
    for (int i = 0; i < 6; ++i) names << QStringLiteral("stageBar%1").arg(i) << QStringLiteral("stageBar%1::stageCount").arg(i);
    for (int i = 0; i < 5; ++i) names << QStringLiteral("dashboardMetric%1").arg(i);
    for (const QSize size : {QSize(740, 718), QSize(940, 900), QSize(1400, 1000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        test::QmlHarness harness(QStringLiteral("ScanDashboardView.qml"),
                                 {{"presentation", presentationAt(widest)}, {"isPaused", false}, {"reduceMotion", true}},
                                 size);
        ASSERT_TRUE(harness.isValid());
        harness.window()->grabWindow();
        const QRectF view(0, 0, size.width(), size.height());
        for (const auto& [name, place] : placesOf(harness, names)) {
            EXPECT_TRUE(view.contains(place)) << name.toStdString() << " at " << describe(place);
        }
    }
}

} // namespace
} // namespace veradon
