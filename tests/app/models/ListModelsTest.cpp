/*
 * Runs the list models over a real session model and checks that they follow it with fine-grained
 * row signals rather than resets. The fixture prepares a scan result of two pairs; the first test
 * scans, changes the selection, then tightens the precision, waiting after each step because the
 * result views are prepared asynchronously. Signal spies tell a change of values from an insertion
 * or a removal. The second test reads the library roots without scanning.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/models/LibraryRootListModel.hpp"
#include "app/models/MatchGroupListModel.hpp"
#include "app/models/VideoResultRowListModel.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Adds one library folder and scripts the scan: a and b are an exact pair, c and d a probable one,
// so the assembler makes two groups with four files in all.
class ListModelsTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        const fs::path root = dir.path() / "library";
        fs::create_directories(root);
        folders->add(root);
        const auto at = [&](const char* name) { return (root / name).string(); };
        scan.result.assets = {test::AssetBuilder("a", at("a.mp4")).size(9), test::AssetBuilder("b", at("b.mp4")).size(9),
                              test::AssetBuilder("c", at("c.mp4")).size(8), test::AssetBuilder("d", at("d.mp4")).size(8)};
        scan.result.decisions = {test::decision("a", "b", MatchKind::exact), test::decision("c", "d", MatchKind::probable)};
        // The groups come from the real assembler under default settings, so they agree with the
        // decisions above.
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
    }
};

TEST_F(ListModelsTest, ListsChangeByRowsAndKeepTheirRowsWhenOnlyValuesChange) {
    auto model = makeModel();
    MatchGroupListModel groups(model.get());
    VideoResultRowListModel rows(model.get());
    // In Fatal mode the tester aborts the run as soon as a model breaks the Qt item model
    // contract, for example with row signals that do not fit its row count.
    QAbstractItemModelTester groupsTester(&groups, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester rowsTester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy groupResets(&groups, &QAbstractItemModel::modelReset);
    QSignalSpy groupRemovals(&groups, &QAbstractItemModel::rowsRemoved);
    QSignalSpy rowInserts(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy rowRemovals(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy rowChanges(&rows, &QAbstractItemModel::dataChanged);

    model->startScan();
    // A completed scan is not enough: the lists are filled from result views that may still be in
    // preparation.
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); }));
    EXPECT_EQ(groups.rowCount(), 2);
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(groups.roleNames().value(MatchGroupListModel::TitleRole), "title");
    EXPECT_EQ(groups.data(groups.index(0), MatchGroupListModel::TitleRole).toString(), "2 matching videos");

    // A selection change: same rows, new values.
    const auto insertsBefore = rowInserts.count();
    // The scan has already filled the list, so the selection change is judged by what is added to
    // these counts.
    const auto changesBefore = rowChanges.count();
    model->setSelectedAssetIDs({"c"});
    ASSERT_TRUE(test::waitUntil([&] { return rowChanges.count() > changesBefore && !model->isPreparingResultViews(); }));
    EXPECT_EQ(rowInserts.count(), insertsBefore);
    EXPECT_EQ(rowRemovals.count(), 0);
    bool cSelected = false;
    // Looks the row up by its ID, so the test does not depend on the order of the rows.
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.data(rows.index(row), VideoResultRowListModel::IdRole).toString() == "c") {
            cSelected = rows.data(rows.index(row), VideoResultRowListModel::IsSelectedRole).toBool();
        }
    }
    EXPECT_TRUE(cSelected);

    // Regrouping without the probable pair removes that group's rows only.
    SharedAppContainer::userDefaults().set(settingsKeys::resultPrecision, "confident");
    // No second scan runs; the stored results are regrouped under the new precision.
    model->reloadPreferences();
    // Dropping the c and d pair takes the rows from 4 to 2.
    ASSERT_TRUE(test::waitUntil([&] { return rows.rowCount() == 2 && !model->isPreparingResultViews(); }));
    EXPECT_EQ(groups.rowCount(), 1);
    // One removal and no reset: the exact group's row stayed in place.
    EXPECT_EQ(groupRemovals.count(), 1);
    EXPECT_EQ(groupResets.count(), 0);
}

TEST_F(ListModelsTest, LibraryRootsFollowTheModel) {
    auto model = makeModel(false);
    LibraryRootListModel roots(model.get());
    QAbstractItemModelTester tester(&roots, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The single root is the folder added in SetUp.
    ASSERT_EQ(roots.rowCount(), 1);
    EXPECT_EQ(roots.data(roots.index(0), LibraryRootListModel::MonitoringChoiceRole).toString(), "automatic");
    EXPECT_TRUE(roots.data(roots.index(0), LibraryRootListModel::ComparisonEnabledRole).toBool());
}

} // namespace
} // namespace veradon
