/*
 * Checks where the program keeps its data folder and settings file, and how older settings move
 * into the shared ones. The folder tests redirect XDG_DATA_HOME to a temporary directory and
 * capture log lines, so they can check both the result and what was reported. The migration tests
 * work on two suites of their own in temporary files and leave the program's real settings object
 * alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/log/Log.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// Global because the log sink is a plain function with no object to write to.
std::vector<std::string> gLogLines;

void captureLine(Log::Level, std::string_view, std::string_view message) { gLogLines.emplace_back(message); }

class CapturedLog {
public:
    // Empties the list before installing the sink, so a test counts only its own lines. The
    // destructor takes the sink out again, also when an ASSERT ends the test early.
    CapturedLog() {
        gLogLines.clear();
        Log::setSink(captureLine);
    }
    ~CapturedLog() { Log::setSink(nullptr); }
};

TEST(SharedAppContainer, TheContainerIsTheProgramsFolderInTheDataHome) {
    test::TempDir data;
    const test::ScopedEnvironmentVariable home("XDG_DATA_HOME", data.path().c_str());
    const CapturedLog log;
    const FileURL folder = SharedAppContainer::applicationSupportDirectory();
    EXPECT_EQ(folder.fsPath(), data / "veradon");
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_TRUE(std::filesystem::is_directory(folder.fsPath()));
    EXPECT_TRUE(gLogLines.empty());
}

TEST(SharedAppContainer, ThrowsWithALogLineWhenTheContainerCannotBeCreated) {
    test::TempDir data;
    // A regular file in the folder's place makes creation fail for every user, whereas a
    // permission bit wouldn't stop root.
    data.write("veradon", "a file where the container should be");
    const test::ScopedEnvironmentVariable home("XDG_DATA_HOME", data.path().c_str());
    const CapturedLog log;
    EXPECT_THROW(SharedAppContainer::applicationSupportDirectory(), std::filesystem::filesystem_error);
    ASSERT_EQ(gLogLines.size(), 1u);
    // Only the start is compared, as the system's own error text follows the colon.
    EXPECT_TRUE(gLogLines[0].starts_with("Veradon could not use its folder " + (data / "veradon").string() + ": "))
        << gLogLines[0];
    // The failed attempt must not delete or replace the file in the way.
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "veradon"));
}

TEST(SharedAppContainer, TheSettingsFileLivesInTheContainer) {
    EXPECT_EQ(SharedAppContainer::userDefaults().file(), test::sandboxRoot() / "data" / "veradon" / "settings.json");
    // Every call returns the same object, so a value set through one call is seen through the
    // next.
    EXPECT_EQ(&SharedAppContainer::userDefaults(), &SharedAppContainer::userDefaults());
}

TEST(SharedAppContainer, LegacyMigrationCopiesMissingKeysOnce) {
    test::TempDir dir;
    DefaultsSuite shared(dir / "shared.json");
    DefaultsSuite standard(dir / "standard.json");
    shared.registerDefaults({{"settings.scanHiddenFiles.v1", false}});
    ASSERT_TRUE(standard.set("settings.language.v1", "italian"));
    ASSERT_TRUE(standard.set("settings.keeperStrategy.v1", "largest"));
    ASSERT_TRUE(standard.set("settings.scanHiddenFiles.v1", true)); // only registered in shared: copied
    ASSERT_TRUE(standard.set("authorizedFolders.v1", Json::array({"/a"})));
    ASSERT_TRUE(standard.set("cleanup.collectionPaths.v1", Json::array({"/kept"}))); // not a legacy key
    ASSERT_TRUE(shared.set("settings.keeperStrategy.v1", "newest"));

    SharedAppContainer::migrateLegacyDefaults(shared, standard);
    // Comparing the whole store also proves what was left out: "newest" isn't overwritten by
    // "largest", and the collection paths are absent.
    EXPECT_EQ(shared.storedValues(), (Json{{"settings.language.v1", "italian"},
                                           {"settings.keeperStrategy.v1", "newest"},
                                           {"settings.scanHiddenFiles.v1", true},
                                           {"authorizedFolders.v1", Json::array({"/a"})},
                                           {"sharedDefaultsMigration.v1", true}}));

    // The second run copies nothing, even keys removed from the shared suite since.
    ASSERT_TRUE(shared.remove("settings.language.v1"));
    SharedAppContainer::migrateLegacyDefaults(shared, standard);
    EXPECT_EQ(shared.storedObject("settings.language.v1"), std::nullopt);
}

TEST(SharedAppContainer, LegacyMigrationWithoutOlderSettingsOnlySetsTheFlag) {
    test::TempDir dir;
    DefaultsSuite shared(dir / "shared.json");
    const DefaultsSuite standard(dir / "standard.json");
    SharedAppContainer::migrateLegacyDefaults(shared, standard);
    EXPECT_EQ(shared.storedValues(), (Json{{"sharedDefaultsMigration.v1", true}}));
    // Reading a suite that has no file must not create one.
    EXPECT_FALSE(std::filesystem::exists(dir / "standard.json"));
}

} // namespace
} // namespace veradon
