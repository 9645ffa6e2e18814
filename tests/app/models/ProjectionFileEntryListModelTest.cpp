#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/models/ProjectionFileEntryListModel.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

using Role = ProjectionFileEntryListModel::Role;

MatchGroup group(const std::string& id, const std::vector<std::string>& copies) {
    MatchGroup made{id, {}, {}, std::nullopt};
    for (const std::string& copy : copies) made.assets.push_back(test::AssetBuilder(copy, "/v/" + copy + ".mp4"));
    return made;
}

// A projection of those groups, each listing `listed` copies when it has an entry there.
std::shared_ptr<const CleanupResultsProjection> projection(
    std::vector<MatchGroup> groups, const std::map<std::string, std::vector<std::string>>& listed = {}) {
    auto made = std::make_shared<CleanupResultsProjection>();
    for (const auto& [id, copies] : listed) {
        auto& assets = made->assetsByGroupID[id];
        for (const std::string& copy : copies) assets.push_back(test::AssetBuilder(copy, "/v/" + copy + ".mp4"));
    }
    made->groups = std::move(groups);
    made->isReady = true;
    return made;
}

// Each row as "header g1", "g1 b", and "last" after the group's last entry, "first" for the list's
// first group's.
QStringList entries(const ProjectionFileEntryListModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto at = [&](Role role) { return model.data(model.index(row), role); };
        QString text = at(Role::IsHeaderRole).toBool() ? "header " + at(Role::GroupIdRole).toString()
                                                        : at(Role::GroupIdRole).toString() + " " + at(Role::AssetIdRole).toString();
        if (at(Role::IsFirstGroupRole).toBool()) text += " first";
        if (at(Role::IsLastOfGroupRole).toBool()) text += " last";
        rows.push_back(text);
    }
    return rows;
}

// Each group is its header then the copies the projection lists for it, in its order (the group's
// own copies when it lists none); a new projection changes only the entries that differ.
TEST(ProjectionFileEntryListModelTest, EachGroupIsItsHeaderThenItsListedCopiesAndChangesByEntries) {
    ProjectionFileEntryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.roleNames().value(Role::IsLastOfGroupRole), "isLastOfGroup");

    model.setProjection(projection({group("g1", {"a", "b"}), group("g2", {"c", "d", "e"})}, {{"g1", {"b", "a"}}}));
    EXPECT_EQ(entries(model), (QStringList{"header g1 first", "g1 b first", "g1 a first last", "header g2", "g2 c",
                                           "g2 d", "g2 e last"}));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // The same entries again (a selection change): only their values.
    model.setProjection(projection({group("g1", {"a", "b"}), group("g2", {"c", "d", "e"})}, {{"g1", {"b", "a"}}}));
    EXPECT_EQ(removals.count() + insertions.count() + resets.count(), 0);
    EXPECT_EQ(changes.count(), 1);

    // The first group goes: its entries only; the other's stay and are now the first group's.
    model.setProjection(projection({group("g2", {"c", "d", "e"})}));
    EXPECT_EQ(entries(model), (QStringList{"header g2 first", "g2 c first", "g2 d first", "g2 e first last"}));
    ASSERT_EQ(removals.count(), 1);
    EXPECT_EQ(removals[0][1].toInt(), 0);
    EXPECT_EQ(removals[0][2].toInt(), 2);
    EXPECT_EQ(insertions.count(), 0);

    // A copy more: one entry after the others, which is now the group's last.
    model.setProjection(projection({group("g2", {"c", "d", "e", "f"})}));
    EXPECT_EQ(entries(model), (QStringList{"header g2 first", "g2 c first", "g2 d first", "g2 e first", "g2 f first last"}));
    ASSERT_EQ(insertions.count(), 1);
    EXPECT_EQ(insertions[0][1].toInt(), 4);
    EXPECT_EQ(insertions[0][2].toInt(), 4);
    EXPECT_EQ(removals.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    // A group that lists no copy is its header alone, the group's last entry.
    model.setProjection(projection({group("g3", {})}));
    EXPECT_EQ(entries(model), (QStringList{"header g3 first last"}));
    model.setProjection(ProjectionListModel::emptyProjection());
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace veradon
