#include <gtest/gtest.h>

#include <functional>

#include <fstream>

#include <QFile>
#include <QQmlContext>
#include <QQmlProperty>

#include "app/presenters/common/AssetRowStatus.hpp"
#include "app/presenters/lists/FileGroupCardContent.hpp"
#include "app/presenters/lists/FolderCandidateRowContent.hpp"
#include "app/presenters/lists/FolderResultsPresenter.hpp"
#include "app/presenters/inspector/ProofInspectorPresenter.hpp"
#include "app/presenters/sheets/SmartSelectReportContent.hpp"
#include "app/presenters/sheets/TrashSelectionReviewContent.hpp"
#include "shell/images/SymbolImageProvider.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/presenters/results/TrashAlertButton.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/image/Bitmap.hpp"
#include "shell/AccessibleTree.hpp"
#include "shell/QmlHarness.hpp"
#include "shell/ViewTest.hpp"
#include "support/FfmpegClips.hpp"
#include "support/ItemTree.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;

QString accessible(const test::QmlHarness& harness, const QString& objectName, const char* property) {
    QObject* object = harness.find(objectName);
    if (!object) return {};
    return QQmlProperty(object, QStringLiteral("Accessible.") + QString::fromLatin1(property), qmlContext(object))
        .read()
        .toString();
}
QString symbol(const test::QmlHarness& harness, const QString& objectName) {
    return harness.read(objectName, "name").toString();
}
QString pill(const test::QmlHarness& harness, const QString& objectName) {
    QObject* object = harness.find(objectName);
    return object ? QQmlProperty::read(object, QStringLiteral("title")).toString() : QString();
}

// The items named so below `item`, in the item tree.
int countItems(const QQuickItem* item, const QString& objectName) {
    if (!item) return 0;
    int count = item->objectName() == objectName ? 1 : 0;
    for (const QQuickItem* child : item->childItems()) count += countItems(child, objectName);
    return count;
}

// The name of the nearest group a screen reader finds around the item, or empty.
QString enclosingGroupName(QQuickItem* item) {
    QAccessible::setActive(true);
    test::QmlHarness::settle();
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    for (QAccessibleInterface* at = node ? node->parent() : nullptr; at && at->isValid(); at = at->parent()) {
        if (at->role() == QAccessible::Grouping) return at->text(QAccessible::Name);
    }
    return {};
}

// A finished scripted scan: group "ab" (exact; a in x/ is the keeper, b in y/), group "cd"
// (probable; c in x/ and d in z/, both tagged) and group "ef" (e in w/, f inside a Photos library), with
// whole-folder cleanup allowed; the screen's controller over the model.
class ResultListsViewTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        SharedAppContainer::userDefaults().set(settingsKeys::allowWholeFolderCleanup, true);
        root = dir.path() / "library";
        for (const char* sub : {"x", "y", "z", "w", "Lib.photoslibrary/originals"}) fs::create_directories(root / sub);
        folders->add(root);
        scan.result.assets = {test::AssetBuilder("a", at("x/a.mp4")).size(100),
                              test::AssetBuilder("b", at("y/b.mp4")).size(90),
                              test::AssetBuilder("c", at("x/c.mp4")).size(80).tag("Keep"),
                              test::AssetBuilder("d", at("z/d.mp4")).size(70).tag("Keep"),
                              test::AssetBuilder("e", at("w/e.mp4")).size(60),
                              test::AssetBuilder("f", at("Lib.photoslibrary/originals/f.mp4")).size(50).inBundle()};
        scan.result.decisions = {test::decision("a", "b", MatchKind::exact), test::decision("c", "d", MatchKind::probable),
                                 test::decision("e", "f", MatchKind::same)};
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
        ASSERT_EQ(scan.result.groups.size(), 3U);
        model = makeModel(false); // not test mode: the folders are the scan roots
        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
        controller = std::make_unique<ResultsCleanupController>();
        controller->setModel(model.get());
        settle();
    }
    void TearDown() override {
        controller.reset();
        model.reset();
        ViewTest::TearDown();
    }

    std::string at(const std::string& relative) const { return (root / relative).string(); }
    QString keeperOf(const std::string& assetID) const {
        for (const auto& group : *model->groups()) {
            for (const auto& member : group.assets) {
                if (member.id == assetID) return QString::fromStdString(group.suggestedKeepAssetID.value_or(""));
            }
        }
        return {};
    }
    // The name of the first file of the asset's group.
    QString firstOf(const std::string& assetID) const {
        for (const auto& group : *model->groups()) {
            for (const auto& member : group.assets) {
                if (member.id == assetID) return QString::fromStdString(group.assets.front().displayName());
            }
        }
        return {};
    }
    QString groupOf(const std::string& assetID) const {
        for (const auto& group : *model->groups()) {
            for (const auto& member : group.assets) {
                if (member.id == assetID) return QString::fromStdString(group.id);
            }
        }
        return {};
    }
    // The model's refresh and the screen's projection have landed, and the views have followed.
    void settle() {
        ASSERT_TRUE(test::waitUntil([&] {
            return !model->isPreparingResultViews() && !controller->isPreparingProjection() &&
                   controller->projection().isReady;
        }));
        test::QmlHarness::settle();
    }
    QVariantMap props() const { return {{"controller", QVariant::fromValue(controller.get())}}; }

    fs::path root;
    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<ResultsCleanupController> controller;
};

// A screen reader tells the group cards apart by first file, kind and count, and the rows by file
// name and status.
TEST_F(ResultListsViewTest, AScreenReaderTellsGroupCardsAndTheirRowsApart) {
    model->setSelectedAssetIDs({"b"});
    settle();
    test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(1000, 1400));
    ASSERT_TRUE(harness.isValid());
    ASSERT_TRUE(test::waitUntil([&] { return harness.find("assetRow_f") != nullptr; }));
    const QStringList names = test::accessibleNames(harness.window());
    const auto reads = [&](const QString& name) {
        EXPECT_TRUE(names.contains(name)) << name.toStdString() << "\n" << names.join("\n").toStdString();
    };
    reads(firstOf("a") + " and 1 more, Exact duplicate");
    reads(firstOf("c") + " and 1 more, Needs review");
    reads(firstOf("e") + " and 1 more, Same video");
    reads(QStringLiteral("a.mp4, Will stay"));
    reads(QStringLiteral("b.mp4, Move to Trash"));
    const bool cKeeps = keeperOf("c") == QStringLiteral("c");
    reads(QStringLiteral("c.mp4, ") + (cKeeps ? "Will stay" : "Tagged"));
    reads(QStringLiteral("d.mp4, ") + (cKeeps ? "Tagged" : "Will stay"));
    // Each row is heard within its group.
    for (const auto& [id, kind] : {std::pair{"a", "Exact duplicate"}, std::pair{"b", "Exact duplicate"},
                                   std::pair{"c", "Needs review"}, std::pair{"f", "Same video"}}) {
        EXPECT_EQ(enclosingGroupName(harness.item(QStringLiteral("assetRow_") + id)),
                  firstOf(id) + " and 1 more, " + kind) << id;
    }
}

TEST_F(ResultListsViewTest, FileRowsFollowTheStatusGlyphAndHelpTablesAndAProtectedKeeperKeepsItsSeal) {
    ASSERT_EQ(keeperOf("a"), QStringLiteral("a"));
    model->setSelectedAssetIDs({"b"});
    settle();
    test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(1000, 1400));
    ASSERT_TRUE(harness.isValid());
    ASSERT_TRUE(test::waitUntil([&] { return harness.find("assetRow_f") != nullptr; }));

    EXPECT_EQ(pill(harness, "status_a"), QStringLiteral("Will stay"));
    EXPECT_EQ(symbol(harness, "glyph_a"), QStringLiteral("checkmark.seal.fill"));
    EXPECT_FALSE(harness.isEnabled("select_a"));
    EXPECT_FALSE(harness.isShown("keep_a"));
    EXPECT_EQ(pill(harness, "status_b"), QStringLiteral("Move to Trash"));
    EXPECT_EQ(symbol(harness, "glyph_b"), QStringLiteral("checkmark.square.fill"));
    EXPECT_EQ(accessible(harness, "select_b", "name"), QStringLiteral("Remove b.mp4 from Trash selection"));
    const QString taggedCopy = keeperOf("c") == QStringLiteral("c") ? QStringLiteral("status_d") : QStringLiteral("status_c");
    EXPECT_EQ(pill(harness, taggedCopy), QStringLiteral("Tagged"));
    const QString bundleRow = keeperOf("f") == QStringLiteral("f") ? QStringLiteral("status_e") : QStringLiteral("status_f");
    EXPECT_EQ(pill(harness, bundleRow), bundleRow == QStringLiteral("status_f") ? QStringLiteral("Review bundle")
                                                                                : QStringLiteral("Available"));
    EXPECT_EQ(accessible(harness, "groupHeader_" + groupOf("a"), "name"), firstOf("a") + " and 1 more, Exact duplicate");
    EXPECT_EQ(pill(harness, "matchPill_" + groupOf("a")), QStringLiteral("Exact duplicate"));
    EXPECT_EQ(pill(harness, "matchPill_" + groupOf("c")), QStringLiteral("Needs review"));

    // Protecting x/ protects the keeper a and the copy c.
    model->protectFolderPath(at("x"));
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return pill(harness, "status_a") == QStringLiteral("Protected folder"); }));
    EXPECT_EQ(symbol(harness, "glyph_a"), QStringLiteral("checkmark.seal.fill"));
    EXPECT_FALSE(harness.isEnabled("select_a"));
    EXPECT_FALSE(harness.isShown("keep_a"));
    EXPECT_EQ(accessible(harness, "select_a", "name"), QStringLiteral("Protected file a.mp4"));
    EXPECT_EQ(pill(harness, "status_c"), QStringLiteral("Protected folder"));
    EXPECT_FALSE(harness.isEnabled("select_c"));
    if (keeperOf("c") != QStringLiteral("c")) {
        EXPECT_TRUE(harness.isShown("keep_c"));
        EXPECT_TRUE(harness.isEnabled("keep_c"));
    }
}

TEST_F(ResultListsViewTest, ClicksShowOnlyWhatTheModelPublishes) {
    model->setSelectedAssetIDs({"b"});
    settle();
    test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(1000, 1400));
    ASSERT_TRUE(test::waitUntil([&] { return harness.find("glyph_b") != nullptr; }));

    ASSERT_TRUE(harness.click("select_b"));
    EXPECT_FALSE(model->isSelected(QStringLiteral("b")));
    ASSERT_TRUE(test::waitUntil([&] { return symbol(harness, "glyph_b") == QStringLiteral("square"); }));

    // The keeper's check box is off: a click changes nothing.
    ASSERT_TRUE(harness.clickWhileDisabled("select_a"));
    test::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(model->isSelected(QStringLiteral("a")));
    EXPECT_EQ(symbol(harness, "glyph_a"), QStringLiteral("checkmark.seal.fill"));

    // Every glyph is the model's word: after a click the rows show what the model published.
    ASSERT_TRUE(harness.click("select_b"));
    ASSERT_TRUE(test::waitUntil([&] { return model->isSelected(QStringLiteral("b")); }));
    ASSERT_TRUE(test::waitUntil([&] { return symbol(harness, "glyph_b") == QStringLiteral("checkmark.square.fill"); }));
    model->setSelectedAssetIDs({});
    ASSERT_TRUE(test::waitUntil([&] { return symbol(harness, "glyph_b") == QStringLiteral("square"); }));

    // A header click focuses the group; the card shows the focus once the model has it.
    const QString cd = groupOf("c");
    ASSERT_TRUE(harness.click("groupHeader_" + cd));
    EXPECT_EQ(model->selectedGroupID(), cd.toStdString());
    ASSERT_TRUE(test::waitUntil(
        [&] { return harness.read("groupCard_" + cd, "content").toMap().value("isFocused").toBool(); }));
}

TEST_F(ResultListsViewTest, AnEmptyFileListOffersResetFiltersOnlyWhileAFilterIsOn) {
    controller->setSearchText(QStringLiteral("no such video"));
    settle();
    test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(900, 700));
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("fileResultsEmpty"); }));
    EXPECT_EQ(harness.text("emptyTitle"), QStringLiteral("No matching files"));
    ASSERT_TRUE(harness.isShown("resetFilters"));
    ASSERT_TRUE(harness.click("resetFilters"));
    EXPECT_EQ(controller->searchText(), QString());
    ASSERT_TRUE(test::waitUntil([&] { return !harness.isShown("fileResultsEmpty"); }));
}

TEST_F(ResultListsViewTest, FolderRowsCoverScanRootsWholeAndStaleFoldersAndTheSelectAllBar) {
    model->setSelectedAssetIDs({"b", "d"});
    settle();
    test::QmlHarness harness(QStringLiteral("FolderResultsView.qml"), props(), QSize(1000, 1200));
    const QString y = QString::fromStdString(at("y"));
    const QString x = QString::fromStdString(at("x"));
    ASSERT_TRUE(test::waitUntil([&] { return harness.find("folderRow_" + y) != nullptr; }));

    EXPECT_EQ(pill(harness, "folderPill_" + y), QStringLiteral("Whole folder can move"));
    EXPECT_TRUE(harness.isEnabled("folderToggle_" + y));
    // A scan root is listed when a selected file lies directly in it; none does here, so the root
    // shows only through the table test. The select-all bar counts y/ and z/.
    ASSERT_TRUE(harness.isShown("selectAllBar"));
    EXPECT_EQ(harness.text("selectAllTitle"), QStringLiteral("2 folders can move after cleanup"));
    EXPECT_TRUE(harness.isEnabled("selectAllFolders"));

    ASSERT_TRUE(harness.click("selectAllFolders"));
    ASSERT_TRUE(test::waitUntil([&] { return model->selectedFolderPaths().size() == 2; }));
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return !harness.isEnabled("selectAllFolders"); }));
    EXPECT_EQ(symbol(harness, "folderGlyph_" + y), QStringLiteral("checkmark.square.fill"));

    // x/ holds a and c: selected whole, then c is the only one left selected. x/ stays in the folder
    // selection but can no longer move whole: checked, muted, disabled, "Files only".
    model->setSelectedFolderPaths({});
    model->setSelectedAssetIDs({"a", "c"});
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return pill(harness, "folderPill_" + x) == QStringLiteral("Whole folder can move"); }));
    ASSERT_TRUE(harness.click("folderToggle_" + x));
    ASSERT_TRUE(test::waitUntil([&] { return model->selectedFolderPaths().contains(x.toStdString()); }))
        << model->errorMessage().value_or("no error");
    model->setSelectedAssetIDs({"c"});
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return pill(harness, "folderPill_" + x) == QStringLiteral("Files only"); }));
    EXPECT_TRUE(model->selectedFolderPaths().contains(x.toStdString()));
    EXPECT_EQ(symbol(harness, "folderGlyph_" + x), QStringLiteral("checkmark.square.fill"));
    EXPECT_FALSE(harness.isEnabled("folderToggle_" + x));
    EXPECT_EQ(harness.find("folderRow_" + y), nullptr); // no selected file left in y/

    // While the model prepares new results the whole list is disabled.
    // Only the presenter's own queued update is delivered, not the model's result.
    auto* presenter = harness.root()->findChild<FolderResultsPresenter*>();
    ASSERT_NE(presenter, nullptr);
    model->setSelectedAssetIDs({"b", "d"});
    ASSERT_TRUE(model->isPreparingResultViews());
    QCoreApplication::sendPostedEvents(presenter, QEvent::MetaCall);
    ASSERT_TRUE(model->isPreparingResultViews());
    EXPECT_FALSE(harness.isEnabled("folderResults"));
    EXPECT_FALSE(harness.isEnabled("selectAllFolders"));
    settle();
    EXPECT_TRUE(harness.isEnabled("folderResults"));
}

TEST_F(ResultListsViewTest, AScanRootIsLockedAndAFolderWithoutKnownVideosOffersNothing) {
    // e lies directly in a scan root of its own.
    folders->add(root / "w");
    folders->changed();
    ASSERT_TRUE(test::waitUntil([&] { return model->rootPaths().size() == 2; }));
    model->setSelectedAssetIDs({"e"});
    settle();
    const QString w = QString::fromStdString(at("w"));
    test::QmlHarness harness(QStringLiteral("FolderResultsView.qml"), props(), QSize(1000, 1200));
    ASSERT_TRUE(test::waitUntil([&] { return harness.find("folderRow_" + w) != nullptr; }));
    EXPECT_EQ(pill(harness, "folderPill_" + w), QStringLiteral("Scan root — protected"));
    EXPECT_EQ(symbol(harness, "folderImage_" + w), QStringLiteral("externaldrive.fill"));
    EXPECT_TRUE(harness.isShown("folderLock_" + w));
    EXPECT_FALSE(harness.isShown("folderToggle_" + w));
    EXPECT_TRUE(harness.isShown("scanRootNote_" + w));
}

TEST_F(ResultListsViewTest, BundleCardsListAtMostSixVideosAndTheReviewIgnoresTheScreensFilter) {
    // One library holding ten grouped copies, each with a twin outside.
    scan.result.assets.clear();
    scan.result.decisions.clear();
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        scan.result.assets.push_back(test::AssetBuilder("in" + n, at("Lib.photoslibrary/originals/v" + n + ".mp4")).size(50).inBundle());
        scan.result.assets.push_back(test::AssetBuilder("out" + n, at("w/v" + n + ".mp4")).size(60));
        scan.result.decisions.push_back(test::decision("out" + n, "in" + n, MatchKind::exact));
    }
    scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->groups()->size() == 10 && !model->isScanning(); }));
    settle();
    {
        test::QmlHarness harness(QStringLiteral("BundleResultsView.qml"), props(), QSize(1100, 900));
        const QString bundle = QString::fromStdString(at("Lib.photoslibrary"));
        ASSERT_TRUE(test::waitUntil([&] { return harness.find("bundleCard_" + bundle) != nullptr; }))
            << model->bundleSummaries().size() << " bundles in the model, " << controller->projection().bundleSummaries.size()
            << " in the projection, first " << (model->bundleSummaries().empty() ? "" : model->bundleSummaries().front().id());
        EXPECT_EQ(harness.text("bundleVideos"), QStringLiteral("10 videos"));
        EXPECT_EQ(countItems(harness.item("bundleCard_" + bundle), QStringLiteral("bundleVideoRow")), 6);
        ASSERT_TRUE(harness.click("selectBundleCopies"));
        ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("bundleSelected"); }));
        EXPECT_EQ(harness.text("bundleSelected"), QStringLiteral("10 selected"));
    }

    // A search that hides the bundle empties the screen's list, not the review.
    controller->setSearchText(QStringLiteral("nothing matches this"));
    settle();
    controller->setShowsBundleReview(true);
    test::QmlHarness review(QStringLiteral("BundleReviewView.qml"), props(), QSize(1200, 900));
    ASSERT_TRUE(test::waitUntil([&] { return review.isShown("bundleCard_" + QString::fromStdString(at("Lib.photoslibrary"))); }));
    EXPECT_FALSE(review.isShown("bundleResultsEmpty"));
    ASSERT_TRUE(review.click("bundleReviewDone"));
    EXPECT_FALSE(controller->showsBundleReview());
}

TEST_F(ResultListsViewTest, TheInspectorProtectsOnlyThroughTheDialogAndShowsTheKeepersRow) {
    const QString ab = groupOf("a");
    model->selectGroup(*std::find_if(model->groups()->begin(), model->groups()->end(),
                                     [&](const MatchGroup& g) { return g.id == ab.toStdString(); }),
                       false);
    settle();
    test::QmlHarness harness(QStringLiteral("ProofInspectorView.qml"), props(), QSize(520, 1400));
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("inspectorHeader"); }));
    EXPECT_EQ(harness.text("inspectorSubtitle").left(9), QStringLiteral("2 files -"));
    EXPECT_FALSE(harness.isShown("inspectorRow_a")); // the details start closed
    ASSERT_TRUE(harness.click("detailsDisclosure"));
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("inspectorRow_b"); }));
    EXPECT_EQ(pill(harness, "inspectorStatus_a"), QStringLiteral("Will stay on this computer"));
    EXPECT_FALSE(harness.isEnabled("inspectorKeep_a"));
    EXPECT_FALSE(harness.isEnabled("inspectorSelect_a"));
    EXPECT_EQ(harness.text("inspectorProtection_b"), QStringLiteral("Protect folder"));

    // "Protect folder" asks; Cancel leaves everything as it was.
    ASSERT_TRUE(harness.click("inspectorProtection_b"));
    ASSERT_TRUE(harness.isShown("alertButton1"));
    EXPECT_TRUE(model->protectedFolders().empty());
    ASSERT_TRUE(harness.click("alertButton0"));
    test::spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(model->protectedFolders().empty());

    // Only the dialog's "Protect Folder" protects.
    ASSERT_TRUE(harness.click("inspectorProtection_b"));
    EXPECT_EQ(harness.text("alertButton1"), QStringLiteral("Protect Folder"));
    ASSERT_TRUE(harness.click("alertButton1"));
    ASSERT_TRUE(test::waitUntil([&] { return model->protectedFolders().size() == 1; }));
    EXPECT_EQ(model->protectedFolders().front(), at("y"));
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return harness.text("inspectorProtection_b") == QStringLiteral("Unprotect folder"); }));
    EXPECT_EQ(pill(harness, "inspectorStatus_b"), QStringLiteral("Protected folder: Smart Select skips it"));
    ASSERT_TRUE(harness.click("inspectorProtection_b"));
    ASSERT_TRUE(test::waitUntil([&] { return model->protectedFolders().empty(); }));

    // A focused group the search hides is not inspected.
    controller->setSearchText(QStringLiteral("nothing matches this"));
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("inspectorEmpty"); }));
    EXPECT_FALSE(harness.isShown("inspectorHeader"));
}

TEST_F(ResultListsViewTest, TheFrameGridLabelsPositionsByTruncatedPercentAndDrawsPlaceholders) {
    auto image = std::make_shared<const Bitmap>(240, 135, PixelFormat::rgb24);
    std::vector<ProofFrame> frames = {
        {0.29, {{"a", "a.mp4", image, 1.0}, {"b", "b.mp4", nullptr, 1.0}}},
        {0.5, {{"a", "a.mp4", image, 2.0}, {"b", "b.mp4", image, 2.0}}},
    };
    test::QmlHarness harness(QStringLiteral("CleanupProofFramesView.qml"),
                             {{"grid", ProofInspectorPresenter::gridVariant(frames, "test")}}, QSize(600, 300));
    ASSERT_TRUE(harness.isValid());
    EXPECT_FALSE(harness.isShown("proofLoading"));
    EXPECT_EQ(harness.text("proofLabel0"), QStringLiteral("28%"));
    EXPECT_EQ(harness.text("proofLabel1"), QStringLiteral("50%"));
    EXPECT_TRUE(harness.isShown("proofImage_0_0"));
    EXPECT_TRUE(harness.isShown("proofPlaceholder_0_1"));
    EXPECT_FALSE(harness.isShown("proofImage_0_1"));
    EXPECT_EQ(accessible(harness, "proofCell_0_1", "name"), QStringLiteral("Preview unavailable for b.mp4 at 28 percent"));
    EXPECT_EQ(accessible(harness, "proofCell_1_1", "name"), QStringLiteral("Proof frame for b.mp4 at 50 percent"));
}

// Five positions of 400 copies: copy 2 has frames of its own, copy 3 none, the others share theirs
// (byte-identical copies).
std::vector<ProofFrame> manyCopiesFrames() {
    const auto shared = std::make_shared<const Bitmap>(240, 135, PixelFormat::rgb24);
    const auto other = std::make_shared<const Bitmap>(240, 135, PixelFormat::rgb24);
    std::vector<ProofFrame> frames(5);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        frames[f].position = 0.1 + 0.2 * static_cast<double>(f);
        for (int c = 0; c < 400; ++c) {
            const std::string id = "copy" + std::to_string(c);
            frames[f].thumbnails.push_back({id, id + ".mp4", c == 2 ? other : c == 3 ? nullptr : shared, 1.0});
        }
    }
    return frames;
}

TEST_F(ResultListsViewTest, TheProofGridMakesOnlyTheColumnsInViewAndSharedFramesShareTheirImage) {
    test::QmlHarness harness(QStringLiteral("CleanupProofFramesView.qml"),
                             {{"grid", ProofInspectorPresenter::gridVariant(manyCopiesFrames(), "t")}}, QSize(700, 600));
    ASSERT_TRUE(harness.isValid());
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(QStringLiteral("proofImage_4_1")); }));
    const auto cells = [&] { return test::countItemsNamedFrom(harness.window()->contentItem(), QStringLiteral("proofCell_")); };
    EXPECT_GT(cells(), 0);
    EXPECT_LT(cells(), 5 * 20) << "cells made for a 700-pixel view of 400 copies";

    // Copies with the same frame load one image: the same address, which the image cache keeps once.
    const auto source = [&](const char* name) { return harness.read(QString::fromLatin1(name), "source").toString(); };
    EXPECT_EQ(source("proofImage_0_1"), source("proofImage_0_0"));
    EXPECT_EQ(source("proofImage_4_1"), source("proofImage_4_0"));
    EXPECT_NE(source("proofImage_4_0"), source("proofImage_0_0"));
    EXPECT_NE(source("proofImage_0_2"), source("proofImage_0_0"));
    EXPECT_TRUE(harness.isShown(QStringLiteral("proofPlaceholder_0_3")));
    EXPECT_EQ(accessible(harness, "proofCell_0_3", "name"), QStringLiteral("Preview unavailable for copy3.mp4 at 10 percent"));

    // At the far end the last copies are made, and the first ones are gone again.
    QObject* columns = harness.find(QStringLiteral("proofColumns"));
    ASSERT_NE(columns, nullptr);
    const QPointer<QObject> early = harness.find(QStringLiteral("proofCell_0_1"));
    QMetaObject::invokeMethod(columns, "positionViewAtEnd");
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(QStringLiteral("proofImage_4_399")); }));
    EXPECT_EQ(harness.text("proofHeader_399"), QStringLiteral("copy399.mp4"));
    EXPECT_TRUE(test::waitUntilDeleted(early));
    EXPECT_LT(cells(), 5 * 20);
}

// Right to left, a group header mirrors whole: its title, kind of match and the line under them at
// the right edge, "Compare" at the left, none drawn over another.
TEST_F(ResultListsViewTest, RightToLeftAGroupHeadersTextsMirrorWithoutOverlapping) {
    test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(700, 600));
    ASSERT_TRUE(harness.isValid());
    QQmlProperty(harness.root(), QStringLiteral("LayoutMirroring.childrenInherit"), qmlContext(harness.root())).write(true);
    QQmlProperty(harness.root(), QStringLiteral("LayoutMirroring.enabled"), qmlContext(harness.root())).write(true);
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(QStringLiteral("groupCompare")); }));
    test::QmlHarness::settle();
    // Where the item draws its text in the window, left and right.
    const auto span = [&](const char* name) {
        auto* item = qobject_cast<QQuickItem*>(harness.find(QString::fromLatin1(name)));
        if (!item) return std::pair{-1.0, -1.0};
        const qreal width = std::min(item->width(), item->property("contentWidth").toReal());
        const qreal start = item->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight ? item->width() - width : 0;
        const QPointF at = item->mapToScene(QPointF(start, 0));
        return std::pair{at.x(), at.x() + width};
    };
    const auto [compareLeft, compareRight] = span("groupCompare");
    for (const char* text : {"groupTitle", "groupRecoverable"}) {
        const auto [left, right] = span(text);
        EXPECT_GT(left, compareRight) << text << " from " << left << " to " << right << ", Compare up to " << compareRight;
        EXPECT_NEAR(right, 700, 40) << text << " ends at the right edge";
    }
    EXPECT_LT(compareLeft, 60) << "Compare at the left edge";
}

// Edges of items in the window as a line reads them: the gap between a box and the row's start or
// end edge, and whether one box ends before another starts, in either direction.
struct ReadingEdges {
    bool rightToLeft;
    QRectF line;
    qreal fromStart(const QRectF& box) const { return rightToLeft ? line.right() - box.right() : box.left() - line.left(); }
    qreal fromEnd(const QRectF& box) const { return rightToLeft ? box.left() - line.left() : line.right() - box.right(); }
    bool precedes(const QRectF& first, const QRectF& second) const {
        return rightToLeft ? first.left() >= second.right() - 0.5 : first.right() <= second.left() + 0.5;
    }
};

// A file row mirrors whole: the tick box at the edge the line starts from, the name and its pill
// after it, Keep and the reveal button at the other edge, beside the facts on a wide row and under
// them on a narrow one.
TEST_F(ResultListsViewTest, AFileRowMirrorsItsTickBoxNameAndActionsRightToLeft) {
    model->setSelectedAssetIDs({"b"});
    settle();
    std::set<bool> layouts;
    for (const bool rightToLeft : {false, true}) {
        for (const int width : {700, 340}) {
            SCOPED_TRACE(QStringLiteral("%1 px %2").arg(width).arg(rightToLeft ? "right to left" : "left to right").toStdString());
            test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(width, 900));
            ASSERT_TRUE(harness.isValid());
            harness.setRightToLeft(rightToLeft);
            ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(QStringLiteral("keep_b")); }));
            test::QmlHarness::settle();
            const bool actionsBelow = harness.read(QStringLiteral("assetRow_b"), "actionsBelow").toBool();
            layouts.insert(actionsBelow);
            const ReadingEdges row{rightToLeft, harness.sceneRect(QStringLiteral("assetRow_b"))};
            const QRectF tick = harness.sceneRect(QStringLiteral("select_b"));
            const QRectF name = harness.sceneRect(QStringLiteral("assetName_b"));
            const QRectF status = harness.sceneRect(QStringLiteral("status_b"));
            const QRectF keep = harness.sceneRect(QStringLiteral("keep_b"));
            const QRectF reveal = harness.sceneRect(QStringLiteral("reveal_b"));
            EXPECT_NEAR(row.fromStart(tick), 10, 1) << "the tick box opens the row";
            EXPECT_NEAR(row.fromEnd(reveal), 10, 1) << "the reveal button closes the row";
            EXPECT_TRUE(row.precedes(tick, name)) << "the name follows the tick box";
            if (status.top() < name.bottom()) {
                EXPECT_TRUE(row.precedes(name, status)) << "the pill follows the name on its line";
            }
            if (actionsBelow) {
                EXPECT_TRUE(row.precedes(keep, reveal)) << "Keep before the reveal button under the facts";
            } else {
                EXPECT_TRUE(row.precedes(name, keep)) << "Keep after the facts";
                EXPECT_NEAR(row.fromEnd(keep), 10, 1) << "Keep at the row's end edge";
            }
        }
    }
    EXPECT_EQ(layouts.size(), 2U) << "the widths show the actions both beside and under the facts";
}

// The control band keeps the window's margin at both ends at any width, in either direction: where
// the picker and the filters do not fit in one row with their gaps, the filters go under the picker.
TEST_F(ResultListsViewTest, TheResultControlsKeepTheirMarginsInEitherDirection) {
    for (const bool rightToLeft : {false, true}) {
        for (const int width : {640, 700, 740, 760, 1000}) {
            SCOPED_TRACE(QStringLiteral("%1 px %2").arg(width).arg(rightToLeft ? "right to left" : "left to right").toStdString());
            test::QmlHarness harness(QStringLiteral("ResultControls.qml"), props(), QSize(width, 140));
            ASSERT_TRUE(harness.isValid());
            harness.setRightToLeft(rightToLeft);
            const ReadingEdges band{rightToLeft, QRectF(0, 0, width, 140)};
            for (const char* name : {"mode0", "mode2", "sortButton", "selectedOnly", "moreActions", "compareToggle"}) {
                const QRectF box = harness.sceneRect(QString::fromLatin1(name));
                ASSERT_GT(box.width(), 0) << name;
                EXPECT_GE(band.fromStart(box), 19.5) << name << " from " << box.left() << " to " << box.right();
                EXPECT_GE(band.fromEnd(box), 19.5) << name << " from " << box.left() << " to " << box.right();
            }
            EXPECT_TRUE(band.precedes(harness.sceneRect("mode0"), harness.sceneRect("mode2"))) << "the picker reads in order";
        }
    }
}

// Whether the symbol drawn in `image` (one colour on a plain ground, the ground at its corner) points
// to the right: a chevron's or an arrow's tip, the ink of its middle rows, lies further right than
// the ink of its top and bottom rows.
bool pointsRightwards(const QImage& image) {
    const QRgb ground = image.pixel(0, 0);
    const auto isInk = [&](int x, int y) {
        const QRgb at = image.pixel(x, y);
        return std::abs(qRed(at) - qRed(ground)) + std::abs(qGreen(at) - qGreen(ground)) + std::abs(qBlue(at) - qBlue(ground)) > 90;
    };
    // The mean column of the ink in the rows from `top` up to `bottom`.
    const auto meanColumn = [&](int top, int bottom) {
        double sum = 0;
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!isInk(x, y)) continue;
                sum += x;
                ++count;
            }
        }
        return count ? sum / count : -1.0;
    };
    const int third = image.height() / 3;
    const double middle = meanColumn(third, image.height() - third);
    const double ends = (meanColumn(0, third) + meanColumn(image.height() - third, image.height())) / 2;
    EXPECT_GE(middle, 0) << "no ink drawn";
    return middle > ends;
}

// The chevron after "Compare" in a group's header points the way the line reads: to the right left
// to right, to the left right to left, away from the title it follows either way.
TEST_F(ResultListsViewTest, TheCompareChevronPointsTheWayTheLineReads) {
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(700, 600));
        ASSERT_TRUE(harness.isValid());
        QQmlProperty(harness.root(), QStringLiteral("LayoutMirroring.childrenInherit"), qmlContext(harness.root())).write(true);
        QQmlProperty(harness.root(), QStringLiteral("LayoutMirroring.enabled"), qmlContext(harness.root())).write(rightToLeft);
        ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(QStringLiteral("groupCompareChevron")); }));
        QQuickItem* chevron = harness.item(QStringLiteral("groupCompareChevron"));
        QQuickItem* title = harness.item(QStringLiteral("groupCompare"));
        const QRectF drawn = chevron->mapRectToScene(QRectF(0, 0, chevron->width(), chevron->height()));
        const QImage image = harness.grab().copy(drawn.toAlignedRect().adjusted(-1, -1, 1, 1));
        const qreal titleMiddle = title->mapToScene(QPointF(title->width() / 2, 0)).x();
        const bool afterTitleOnTheRight = drawn.center().x() > titleMiddle;
        EXPECT_EQ(afterTitleOnTheRight, !rightToLeft) << "the chevron stands before its title";
        EXPECT_EQ(pointsRightwards(image), !rightToLeft) << "the chevron points against the reading direction";
    }
}

TEST_F(ResultListsViewTest, RightToLeftTheProofGridOpensAtItsStartWithTheLabelsOnTheRight) {
    test::QmlHarness harness(QStringLiteral("CleanupProofFramesView.qml"),
                             {{"grid", ProofInspectorPresenter::gridVariant(manyCopiesFrames(), "t")}}, QSize(700, 600));
    ASSERT_TRUE(harness.isValid());
    QQmlProperty(harness.root(), QStringLiteral("LayoutMirroring.childrenInherit"), qmlContext(harness.root())).write(true);
    QQmlProperty(harness.root(), QStringLiteral("LayoutMirroring.enabled"), qmlContext(harness.root())).write(true);
    const auto left = [&](const char* name) {
        auto* item = qobject_cast<QQuickItem*>(harness.find(QString::fromLatin1(name)));
        return item ? item->mapToScene(QPointF(0, 0)).x() : -1.0;
    };
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(QStringLiteral("proofCell_0_1")) && left("proofLabel0") > 600; }));
    // Labels at the right edge, then the first copy, the second to its left, all inside the window.
    EXPECT_GT(left("proofLabel0"), left("proofCell_0_0"));
    EXPECT_GT(left("proofCell_0_0"), left("proofCell_0_1"));
    EXPECT_GT(left("proofCell_0_1"), 0);
    EXPECT_LT(left("proofLabel0"), 700);
}

TEST_F(ResultListsViewTest, TheSmartSelectReportShowsFiveRulesWithZerosAndTheProtectedSheetEmpties) {
    controller->setShowsSmartSelectHelp(true);
    {
        test::QmlHarness harness(QStringLiteral("SmartSelectHelpView.qml"), props(), QSize(900, 800));
        ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("rule4"); }));
        EXPECT_TRUE(harness.isShown("metric3"));
        EXPECT_EQ(harness.text("ruleDetail2"), QStringLiteral("0 duplicate files were skipped because their folder is protected."));
        EXPECT_FALSE(harness.isShown("protectedFoldersFound"));
        ASSERT_TRUE(harness.click("smartSelectDone"));
        EXPECT_FALSE(controller->showsSmartSelectHelp());
    }

    model->protectFolderPath(at("x"));
    settle();
    controller->setShowsProtectedFolders(true);
    test::QmlHarness sheet(QStringLiteral("ProtectedFoldersView.qml"), props(), QSize(900, 700));
    ASSERT_TRUE(test::waitUntil([&] { return sheet.isShown("protectedFolder0"); }));
    EXPECT_FALSE(sheet.isShown("protectedFoldersEmpty"));
    ASSERT_TRUE(sheet.click("unprotect0"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet.isShown("protectedFoldersEmpty"); }));
    EXPECT_TRUE(model->protectedFolders().empty());
    EXPECT_TRUE(controller->showsProtectedFolders()); // the sheet stays open
}

// The Smart Select report in a window too low for it (a small screen at a large scale) scrolls from
// the keyboard: Tab goes on from Done to the report, and the keys move it to its last rule and back.
TEST_F(ResultListsViewTest, ALongSheetScrollsFromTheKeyboard) {
    controller->setShowsSmartSelectHelp(true);
    test::QmlHarness harness(QStringLiteral("SmartSelectHelpView.qml"), props(), QSize(640, 420));
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("rule4"); }));
    harness.window()->requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == harness.window(); }));
    QQuickItem* scroller = harness.item(QStringLiteral("smartSelectScroller"));
    ASSERT_NE(scroller, nullptr);
    const qreal last = scroller->property("contentHeight").toReal() - scroller->height();
    ASSERT_GT(last, 100) << "the report overflows the window";
    const auto at = [&] { return scroller->property("contentY").toReal(); };
    // Done, then the report.
    for (int i = 0; i < 2 && !scroller->hasActiveFocus(); ++i) QTest::keyClick(harness.window(), Qt::Key_Tab);
    ASSERT_TRUE(scroller->hasActiveFocus()) << "Tab reaches the report";

    const struct {
        Qt::Key key;
        std::function<bool(qreal before, qreal after)> moved;
        const char* what;
    } steps[] = {
        {Qt::Key_Down, [](qreal b, qreal a) { return a > b && a - b < 100; }, "Down goes a line on"},
        {Qt::Key_PageDown, [&](qreal b, qreal a) { return a - b > scroller->height() / 2; }, "Page Down goes a page on"},
        {Qt::Key_End, [&](qreal, qreal a) { return qFuzzyCompare(a, last); }, "End shows the last rule"},
        {Qt::Key_PageUp, [&](qreal b, qreal a) { return b - a > scroller->height() / 2; }, "Page Up goes a page back"},
        {Qt::Key_Home, [](qreal, qreal a) { return a == 0; }, "Home shows the top"},
    };
    for (const auto& step : steps) {
        const qreal before = at();
        QTest::keyClick(harness.window(), step.key);
        test::QmlHarness::settle();
        EXPECT_TRUE(step.moved(before, at())) << step.what << ": from " << before << " to " << at();
    }
    QTest::keyClick(harness.window(), Qt::Key_End);
    test::QmlHarness::settle();
    QQuickItem* lastRule = harness.item(QStringLiteral("rule4"));
    ASSERT_NE(lastRule, nullptr);
    EXPECT_LE(lastRule->mapToItem(scroller, QPointF(0, lastRule->height())).y(), scroller->height()) << "the last rule shows whole";
}

// A model and the screen's controller over real files made by each test.
class RealFilesViewTest : public test::ViewTest {
protected:
    void TearDown() override {
        controller.reset();
        model.reset();
        ViewTest::TearDown();
    }
    // The screen's controller over the model, with the move of the selection prepared (only
    // prepared: nothing moves) and opened for its review.
    void prepareMoveForReview() {
        controller = std::make_unique<ResultsCleanupController>();
        controller->setModel(model.get());
        controller->moveToTrashFromCleanupBar();
        ASSERT_TRUE(test::waitUntil([&] { return controller->hasPendingConfirmation(); }));
        controller->triggerAlertButton(static_cast<int>(TrashAlertButton::Action::reviewSelectedFiles));
        ASSERT_TRUE(controller->hasTrashSelectionReview());
    }
    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<ResultsCleanupController> controller;
};

// Two groups whose copies share the folder dupes/, which is selected as a whole; the move is only
// prepared, for its review.
TEST_F(RealFilesViewTest, TheReviewListsTheVideosInsideAWholeSelectedFolder) {
    SharedAppContainer::userDefaults().set(settingsKeys::allowWholeFolderCleanup, true);
    const fs::path root = dir.path() / "library";
    folders->add(root);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"g0c0", "keep/first.mp4"}, {"g0c1", "dupes/first copy.mp4"}, {"g1c0", "keep/second.mp4"}, {"g1c1", "dupes/second copy.mp4"}};
    for (const auto& [id, relative] : files) {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "video " << id;
        VideoAsset video = test::AssetBuilder(id, path.string()).size(id.ends_with("c0") ? 1000 : 10);
        video.fileIdentitySnapshot = FileIdentitySnapshot::capture(video.url);
        scan.result.assets.push_back(video);
    }
    scan.result.decisions = {test::decision("g0c0", "g0c1", MatchKind::exact), test::decision("g1c0", "g1c1", MatchKind::exact)};
    scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
    model = makeModel(false); // not test mode: the folders are the scan roots
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); }));
    model->setSelectedAssetIDs({"g0c1", "g1c1"});
    ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
    const std::string dupes = (root / "dupes").string();
    const auto candidate = std::find_if(model->folderCandidates().begin(), model->folderCandidates().end(),
                                        [&](const FolderCleanupCandidate& c) { return c.folderPath == dupes; });
    ASSERT_NE(candidate, model->folderCandidates().end());
    ASSERT_TRUE(candidate->canTrashWholeFolder()) << candidate->knownVideoCount << " known, "
                                                  << candidate->selectedKnownVideoCount << " selected";
    model->toggleFolderSelection(*candidate);
    ASSERT_TRUE(test::waitUntil([&] { return model->selectedFolderPaths().contains(dupes) && !model->isPreparingResultViews(); }));

    ASSERT_NO_FATAL_FAILURE(prepareMoveForReview());

    test::QmlHarness harness(QStringLiteral("TrashSelectionReviewView.qml"),
                             {{"controller", QVariant::fromValue(controller.get())}}, QSize(1000, 700));
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("trashReviewRow1"); }));
    EXPECT_EQ(harness.text("sheetSubtitle"), QStringLiteral("2 videos in 2 duplicate groups"));
    EXPECT_EQ(accessible(harness, "trashReviewRow0", "name").section(QStringLiteral(", "), 0, 0), QStringLiteral("first copy.mp4"));
    EXPECT_EQ(accessible(harness, "trashReviewRow1", "name").section(QStringLiteral(", "), 0, 0), QStringLiteral("second copy.mp4"));
    EXPECT_EQ(harness.find("trashReviewRow2"), nullptr); // the folder itself is no row
    EXPECT_EQ(symbol(harness, "trashReviewSymbol0"), QStringLiteral("film"));
    ASSERT_TRUE(harness.click("trashReviewDone"));
    EXPECT_FALSE(controller->hasTrashSelectionReview());
    EXPECT_TRUE(fs::exists(root / "dupes" / "first copy.mp4")); // only prepared, never moved
}

// A move of twelve copies (one from each of twelve groups), prepared for its review, in windows of
// the laptop screens it must serve: a screen reader is offered every file of the list, those below
// its edge included, and End brings the last file into view from the keyboard.
TEST_F(RealFilesViewTest, EveryFileOfALongReviewIsOfferedToAScreenReaderAndReachedByTheKeys) {
    const fs::path root = dir.path() / "library";
    folders->add(root);
    const int groups = 12;
    std::set<std::string> copies;
    for (int g = 0; g < groups; ++g) {
        for (const bool keeper : {true, false}) {
            const std::string id = "g" + std::to_string(g) + (keeper ? "keep" : "copy");
            const fs::path path = root / (keeper ? "keep" : "dupes") / ("video " + std::to_string(g) + ".mp4");
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "video " << id;
            VideoAsset video = test::AssetBuilder(id, path.string()).size(keeper ? 1000 : 10);
            video.fileIdentitySnapshot = FileIdentitySnapshot::capture(video.url);
            scan.result.assets.push_back(video);
            if (!keeper) copies.insert(id);
        }
        const std::string g0 = "g" + std::to_string(g);
        scan.result.decisions.push_back(test::decision(g0 + "keep", g0 + "copy", MatchKind::exact));
    }
    scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
    model = makeModel(false);
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); }));
    model->setSelectedAssetIDs(copies);
    ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
    ASSERT_NO_FATAL_FAILURE(prepareMoveForReview());

    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        SCOPED_TRACE(QStringLiteral("%1×%2").arg(size.width()).arg(size.height()).toStdString());
        test::QmlHarness harness(QStringLiteral("TrashSelectionReviewView.qml"),
                                 {{"controller", QVariant::fromValue(controller.get())}}, size);
        ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("trashReviewRow0"); }));
        QQuickItem* list = harness.item(QStringLiteral("trashReviewList"));
        ASSERT_NE(list, nullptr);
        const QRectF listRect = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        QQuickItem* last = harness.item(QStringLiteral("trashReviewRow%1").arg(groups - 1));
        ASSERT_TRUE(!last || !listRect.contains(last->mapRectToScene(QRectF(0, 0, last->width(), last->height()))))
            << "the list shows every file at once";

        // The files a screen reader is offered: the list's items, each named by its file.
        std::set<std::string> heard;
        for (const auto& node : test::accessibleNodes(harness.window())) {
            if (node.role == QAccessible::ListItem) heard.insert(node.name.section(QStringLiteral(", "), 0, 0).toStdString());
        }
        std::set<std::string> listed;
        for (int g = 0; g < groups; ++g) listed.insert("video " + std::to_string(g) + ".mp4");
        EXPECT_EQ(heard, listed);

        harness.window()->requestActivate();
        ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == harness.window(); }));
        list->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(harness.window(), Qt::Key_End);
        ASSERT_TRUE(test::waitUntil([&] {
            last = harness.item(QStringLiteral("trashReviewRow%1").arg(groups - 1));
            return last && listRect.contains(last->mapRectToScene(QRectF(0, 0, last->width(), last->height())));
        })) << "End does not bring the last file into view";
    }
    EXPECT_TRUE(fs::exists(root / "dupes" / "video 0.mp4")); // only prepared, never moved
}

// The inspector over a real scan of generated clips: one clip and its byte copy.
TEST_F(RealFilesViewTest, TheInspectorLoadsRealFramesAndDrawsPlaceholdersForFramesThatFailed) {
    VERADON_REQUIRE_FFMPEG();
    const fs::path library = dir.path() / "library";
    fs::create_directories(library);
    ASSERT_TRUE(test::makeClip(library / "a.mp4", "testsrc2=size=320x240:rate=25:duration=4",
                               {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    fs::copy_file(library / "a.mp4", library / "a-copy.mp4");
    folders->add(library);
    auto env = environment(false);
    env.scanRunner = nullptr; // the scan pipeline
    model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
    controller = std::make_unique<ResultsCleanupController>();
    controller->setModel(model.get());
    test::QmlHarness harness(QStringLiteral("ProofInspectorView.qml"),
                             {{"controller", QVariant::fromValue(controller.get())}}, QSize(520, 900));
    EXPECT_TRUE(harness.isShown("inspectorEmpty"));

    // The scan ends by focusing its group: "Loading proof frames" until the model has its frames.
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("proofLoading"); }, std::chrono::seconds(120)));
    EXPECT_TRUE(model->proofFrames().empty());
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("proofImage_4_1"); }, std::chrono::seconds(60)));
    EXPECT_EQ(harness.text("proofLabel0"), QStringLiteral("10%"));
    EXPECT_EQ(harness.text("proofLabel4"), QStringLiteral("90%"));
    ASSERT_TRUE(test::waitUntil([&] { return harness.read("proofImage_0_0", "status").toInt() == 1; })); // Image.Ready
    EXPECT_GT(harness.read("proofImage_0_0", "implicitWidth").toInt(), 100); // a real frame, not the empty image
    EXPECT_FALSE(harness.isShown("proofPlaceholder_0_0"));

    // A member whose file is gone gets no frame: its cells are placeholders, the others keep theirs.
    auto groups = std::make_shared<std::vector<MatchGroup>>(*model->groups());
    ASSERT_EQ(groups->size(), 1U);
    VideoAsset gone = groups->front().assets.back();
    gone.id = "gone";
    gone.url = FileURL((library / "gone.mp4").string());
    groups->front().assets.push_back(gone);
    model->setGroups(groups);
    ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews() && !controller->isPreparingProjection(); }));
    controller->selectGroup(QString::fromStdString(groups->front().id));
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("proofPlaceholder_0_2"); }, std::chrono::seconds(60)));
    EXPECT_TRUE(harness.isShown("proofImage_0_0"));
    EXPECT_TRUE(harness.isShown("proofImage_0_1"));
    EXPECT_EQ(accessible(harness, "proofCell_0_2", "name"), QStringLiteral("Preview unavailable for gone.mp4 at 10 percent"));
}

// The symbol names the lists' tables hand to the views all have a bundled icon (the foundation's
// test covers the names written in the QML files).
TEST(ResultListSymbolsTest, EverySymbolTheTablesNameHasABundledIcon) {
    test::guiApplication();
    std::set<std::string> names;
    VideoAsset plain = test::AssetBuilder("a", "/v/Lib.photoslibrary/a.mp4").tag("t");
    VideoAsset bundled = test::AssetBuilder("b", "/v/Lib.photoslibrary/b.mp4").inBundle();
    for (const auto wording : {AssetRowStatus::Wording::fileList, AssetRowStatus::Wording::inspector}) {
        for (int flags = 0; flags < 8; ++flags) {
            for (const VideoAsset* video : {&plain, &bundled}) {
                const auto status = AssetRowStatus::make(wording, *video, flags & 1, flags & 2, flags & 4);
                names.insert(status.statusImage);
                names.insert(status.glyph);
            }
        }
    }
    for (const auto kind : {MatchKind::exact, MatchKind::same, MatchKind::probable}) {
        names.insert(FileGroupCardContent::make(MatchGroup{"g", {}, {test::decision("a", "b", kind)}, {}}, 0).matchIcon);
    }
    for (const bool root : {false, true}) {
        for (const std::int64_t selected : {0, 1}) {
            FolderCleanupCandidate candidate{"/v/x", {}, 1, selected, 0, root, !root};
            for (const bool isSelected : {false, true}) {
                const auto row = FolderCandidateRowContent::make(candidate, isSelected);
                names.insert({row.folderImage, row.pillImage, row.glyph});
            }
        }
    }
    for (const auto& rule : SmartSelectReportContent::make({}, 0, 0).rules) names.insert(rule.systemImage);
    TrashConfirmation confirmation;
    confirmation.reviewAssets = {plain, bundled};
    for (const auto& row : TrashSelectionReviewContent::make(confirmation).rows) names.insert(row.symbol);
    ASSERT_GE(names.size(), 12U);
    for (const auto& name : names) {
        EXPECT_TRUE(QFile::exists(SymbolImageProvider::resourcePath(QString::fromStdString(name))))
            << "no bundled icon for the symbol \"" << name << "\"";
    }
}

} // namespace
} // namespace veradon
