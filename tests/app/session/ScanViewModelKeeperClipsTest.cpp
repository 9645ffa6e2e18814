#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app/session/SessionTestSupport.hpp"
#include "app/session/cleanup/TrashConfirmation.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "support/FfmpegClips.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

// What the user sees of one result and what a Move to Trash would take, by path below the library.
struct Cleanup {
    Names keepers;  // each group's keeper
    Names selected; // the selection
};

// A visual group of four copies of one clip (the original a/orig.mp4, a larger lossless copy
// b/lossless.mp4, an upscaled 640x480 copy c/big.mp4 and a small re-encode d/small.mp4, the newest)
// and three byte copies of another clip (a/x.mp4, b/x.mp4 and d/x.mp4, oldest to newest), scanned
// by the real pipeline and cleaned into the sandbox's real Trash. The clips are made once; each case
// works on its own copy of the library.
class ScanViewModelKeeperClipsTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        VERADON_REQUIRE_FFMPEG();
        source = dir.path() / "source";
        fs::create_directories(source);
        const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
        ASSERT_TRUE(test::makeClip(source / "orig.mp4", "testsrc2=size=320x240:rate=25:duration=4", h264));
        const std::string original = (source / "orig.mp4").string();
        ASSERT_TRUE(test::runFfmpeg({"-i", original, "-c:v", "libx264", "-qp", "0", (source / "lossless.mp4").string()}));
        ASSERT_TRUE(test::runFfmpeg({"-i", original, "-vf", "scale=640:480", "-c:v", "libx264", "-crf", "28",
                                     (source / "big.mp4").string()}));
        ASSERT_TRUE(test::runFfmpeg({"-i", original, "-vf", "scale=160:120", "-c:v", "libx264", "-crf", "35",
                                     (source / "small.mp4").string()}));
        ASSERT_TRUE(test::makeClip(source / "x.mp4", "mandelbrot=size=320x240:rate=25", {"-t", "4", "-c:v", "libx264",
                                                                                        "-pix_fmt", "yuv420p"}));
    }

    // A fresh library from the clips, the only authorized folder.
    void makeLibrary(const std::string& name) {
        library = dir.path() / name;
        const std::vector<std::pair<std::string, std::string>> files = {
            {"orig.mp4", "a/orig.mp4"}, {"lossless.mp4", "b/lossless.mp4"}, {"big.mp4", "c/big.mp4"},
            {"small.mp4", "d/small.mp4"}, {"x.mp4", "a/x.mp4"}, {"x.mp4", "b/x.mp4"}, {"x.mp4", "d/x.mp4"}};
        const auto now = fs::file_time_type::clock::now();
        int age = static_cast<int>(files.size());
        for (const auto& [from, to] : files) {
            fs::create_directories((library / to).parent_path());
            fs::copy_file(source / from, library / to);
            fs::last_write_time(library / to, now - std::chrono::hours(age--));
        }
        fs::last_write_time(library / "d/small.mp4", now); // newer than every byte copy too
        folders->list.clear();
        folders->add(library);
    }

    std::unique_ptr<ScanViewModel> scannedModel() {
        auto env = environment();
        env.scanRunner = nullptr; // the scan pipeline
        auto model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
        model->startScan();
        EXPECT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }, std::chrono::seconds(120)));
        EXPECT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
        return model;
    }

    std::string relative(const VideoAsset& asset) const {
        return fs::path(asset.url.path()).lexically_relative(library).string();
    }
    Names namesOf(const ScanViewModel& model, const std::set<std::string>& ids) const {
        Names names;
        for (const auto& group : *model.groups()) {
            for (const auto& asset : group.assets) {
                if (ids.contains(asset.id)) names.insert(relative(asset));
            }
        }
        return names;
    }
    Cleanup cleanupOf(const ScanViewModel& model) const {
        std::set<std::string> keeperIDs;
        for (const auto& group : *model.groups()) {
            if (group.suggestedKeepAssetID) keeperIDs.insert(*group.suggestedKeepAssetID);
        }
        return {namesOf(model, keeperIDs), namesOf(model, model.selectedAssetIDs())};
    }
    void untick(ScanViewModel& model, const std::string& name) const {
        for (const auto& group : *model.groups()) {
            for (const auto& asset : group.assets) {
                if (relative(asset) == name) model.toggleAssetSelection(asset);
            }
        }
    }

    fs::path source;
    fs::path library;
};

// Smart Select under "Keep newest file", then a Settings change that moves the keepers: each
// group's new keeper leaves the selection, a proposed selection is proposed again under the new
// strategy, files the user set by hand keep their state. The rows, the plan, the confirmation and
// the Trash agree, and every keeper is still on disk afterwards.
TEST_F(ScanViewModelKeeperClipsTest, AKeeperChangeNeverSendsTheNewKeeperToTheTrash) {
    struct Case {
        std::string name;
        std::function<void(ScanViewModel&)> byHand; // after Smart Select
        std::function<void(ScanViewModel&)> change;
        Cleanup after;
    };
    const auto strategy = [](const char* value) {
        return [value](ScanViewModel& model) {
            SharedAppContainer::userDefaults().set(settingsKeys::keeperStrategy, value);
            model.reloadPreferences();
        };
    };
    const auto nothing = [](ScanViewModel&) {};
    // Settings' "Prefer selected folders" with the folder chosen in its panel.
    const auto preferring = [this](const char* folder) {
        return [this, folder](ScanViewModel& model) {
            SharedAppContainer::userDefaults().set(settingsKeys::keeperStrategy, "preferredFolders");
            model.reloadPreferences();
            dialogs->answers.push_back(std::vector<FileURL>{FileURL((library / folder).string(), true)});
            model.choosePreferredKeeperFolder();
        };
    };
    const std::vector<Case> cases = {
        {"largest", nothing, strategy("largest"),
         {{"b/lossless.mp4", "d/x.mp4"}, {"a/orig.mp4", "c/big.mp4", "d/small.mp4", "a/x.mp4", "b/x.mp4"}}},
        // The upscaled copy holds no more picture than the original: of the copies at the original's
        // size, the lossless re-encode is kept.
        {"highest resolution", nothing, strategy("highestResolution"),
         {{"b/lossless.mp4", "d/x.mp4"}, {"a/orig.mp4", "c/big.mp4", "d/small.mp4", "a/x.mp4", "b/x.mp4"}}},
        {"smart", nothing, strategy("smart"),
         {{"b/lossless.mp4", "d/x.mp4"}, {"a/orig.mp4", "c/big.mp4", "d/small.mp4", "a/x.mp4", "b/x.mp4"}}},
        {"preferred folders", nothing, preferring("a"),
         {{"a/orig.mp4", "a/x.mp4"}, {"b/lossless.mp4", "c/big.mp4", "d/small.mp4", "b/x.mp4", "d/x.mp4"}}},
        // Smart Select leaves visual groups alone: only the byte copies stay proposed.
        {"exact groups only", nothing, strategy("exactOnly"), {{"b/lossless.mp4", "d/x.mp4"}, {"a/x.mp4", "b/x.mp4"}}},
        // The byte copies were set by hand: they keep their state but for the new keeper a/x.mp4,
        // and the old keeper d/x.mp4 stays unticked; the visual group follows its new keeper.
        {"preferred folders after a hand change", [this](ScanViewModel& model) { untick(model, "b/x.mp4"); },
         preferring("a"), {{"a/orig.mp4", "a/x.mp4"}, {"b/lossless.mp4", "c/big.mp4", "d/small.mp4"}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetSettings();
        SharedAppContainer::userDefaults().set(settingsKeys::keeperStrategy, "newest");
        makeLibrary("library" + std::to_string(index++));
        auto model = scannedModel();
        ASSERT_EQ(model->groups()->size(), 2U);
        model->smartSelect();
        ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
        const Cleanup before = cleanupOf(*model);
        c.byHand(*model);
        c.change(*model);
        ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
        const Cleanup after = cleanupOf(*model);
        EXPECT_EQ(before.keepers, (Names{"d/small.mp4", "d/x.mp4"}));
        EXPECT_EQ(after.keepers, c.after.keepers);
        EXPECT_EQ(after.selected, c.after.selected);
        for (const auto& keeper : after.keepers) EXPECT_FALSE(after.selected.contains(keeper)) << keeper;

        // The rows, the plan and the confirmation say the same.
        const CleanupPlan& plan = model->cleanupPlan();
        EXPECT_EQ(plan.assetIDs, model->selectedAssetIDs());
        for (const auto& row : model->resultRows()) {
            EXPECT_EQ(row.isSelected, plan.assetIDs.contains(row.asset.id)) << relative(row.asset);
            if (after.keepers.contains(relative(row.asset))) {
                EXPECT_FALSE(row.isSelected) << relative(row.asset);
            }
        }
        if (after.selected.empty()) continue;
        std::optional<TrashConfirmation> confirmation;
        bool prepared = false;
        model->prepareSelectedTrash(false, [&](std::optional<TrashConfirmation> ready) {
            confirmation = std::move(ready);
            prepared = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return prepared; }));
        ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
        Names listed;
        for (const auto& asset : confirmation->reviewAssets) listed.insert(relative(asset));
        EXPECT_EQ(listed, after.selected);
        EXPECT_EQ(confirmation->cleanupPlan.assetIDs, plan.assetIDs);

        model->moveSelectedToTrash(*confirmation, CleanupDestination::macOSTrash());
        ASSERT_TRUE(test::waitUntil([&] { return model->cleanupReport().has_value() && !model->isMovingToTrash(); }));
        EXPECT_EQ(model->cleanupReport()->movedCount, static_cast<std::int64_t>(after.selected.size()));
        for (const auto& keeper : after.keepers) EXPECT_TRUE(fs::exists(library / keeper)) << keeper;
        for (const auto& moved : after.selected) EXPECT_FALSE(fs::exists(library / moved)) << moved;
        model->waitForDatabaseWrites();
    }
}

} // namespace
} // namespace veradon
