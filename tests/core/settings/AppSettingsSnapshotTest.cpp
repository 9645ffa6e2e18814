/*
 * Stores raw JSON values under versioned keys in a DefaultsSuite, takes an AppSettingsSnapshot
 * with current() and compares its typed fields and the keeper policy and monitor settings derived
 * from them. Taking a snapshot is not a pure read: the first call on a suite also runs the consent
 * migration, which writes to that suite. The order of set() and current() therefore matters, and a
 * test that needs an unmigrated suite has to start with a new file. The last tests need no suite
 * and check path normalization and the enum tables directly.
 */
#include <gtest/gtest.h>

#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

class AppSettings : public testing::Test {
protected:
    // Has to stay declared before defaults_: members are initialized in declaration order, and the
    // suite takes its path from this directory. Destruction runs the other way round, so the suite
    // goes first.
    test::TempDir dir_;
    DefaultsSuite defaults_{dir_ / "suite.json"};
};

TEST_F(AppSettings, AFreshSuiteGivesTheDocumentedDefaults) {
    const AppSettingsSnapshot snapshot = AppSettingsSnapshot::current(defaults_);
    // Ties the member defaults of the struct to the defaults a suite gives. Changing one side
    // without the other fails here.
    EXPECT_EQ(snapshot, AppSettingsSnapshot{});

    // The registered defaults, key by key, as documented.
    const std::pair<const char*, Json> registered[] = {
        {"settings.language.v1", "system"},
        {"settings.resultPrecision.v1", "allVisual"},
        {"settings.keeperStrategy.v1", "smart"},
        {"settings.preferredKeeperFolders.v1", Json::array()},
        {"settings.autoStartDroppedFolders.v1", true},
        {"settings.useFingerprintCache.v1", true},
        {"settings.scanHiddenFiles.v1", false},
        {"settings.scanInsideMediaBundles.v1", true},
        {"settings.includeProbableMatches.v1", true},
        {"settings.allowTaggedFiles.v1", false},
        {"settings.allowBundleFiles.v1", false},
        {"settings.allowWholeFolderCleanup.v1", true},
        {"settings.confirmBeforeTrash.v1", true},
        {"settings.showSmartSelectReport.v1", true},
        {"settings.incomingMonitorConsent.v1", "unknown"},
        {"settings.incomingMonitorEnabled.v1", false},
        {"settings.incomingMonitorOnlyWhenCharging.v1", false},
        {"settings.incomingMonitorTagDuplicates.v1", true},
        {"settings.incomingMonitorNotify.v1", true},
        {"settings.incomingMonitorPaused.v1", false},
    };
    // Only two of these twenty keys end up stored, as the next check shows, so for the other
    // eighteen object() has to answer from the registered defaults.
    for (const auto& [key, value] : registered) EXPECT_EQ(defaults_.object(key), value) << key;

    // Only the consent migration wrote anything.
    EXPECT_EQ(defaults_.storedValues(), (Json{{"settings.incomingMonitorConsent.v1", "unknown"},
                                              {"settings.incomingMonitorEnabled.v1", false},
                                              {"settings.incomingMonitorConsentMigrationCompleted.v1", true}}));
    EXPECT_EQ(snapshot.keeperPolicy(), KeeperPolicy::smart());
    // By position: enabled, only when charging, tag duplicates, notify, paused.
    EXPECT_EQ(snapshot.incomingMonitorSettings(), (IncomingMonitorSettings{false, false, true, true, false}));
}

// The monitor settings are five bools in a row, so two swapped ones would still compile. The two
// rounds give charging, tagging and paused different patterns (true then false, false twice, false
// then true). Enabled and notify are true in both rounds; the defaults test tells those two apart,
// with false and true.
TEST_F(AppSettings, MonitorSwitchesKeepTheirOrder) {
    const std::pair<const char*, Json> stored[] = {
        {"settings.incomingMonitorConsent.v1", "granted"},
        {"settings.incomingMonitorEnabled.v1", true},
        {"settings.incomingMonitorOnlyWhenCharging.v1", true},
        {"settings.incomingMonitorTagDuplicates.v1", false},
        {"settings.incomingMonitorNotify.v1", true},
        {"settings.incomingMonitorPaused.v1", false},
    };
    // Consent is stored before the first snapshot. Without it the migration in current() would
    // switch the enabled value off, and the first expected value would be wrong.
    for (const auto& [key, value] : stored) ASSERT_TRUE(defaults_.set(key, value));
    EXPECT_EQ(AppSettingsSnapshot::current(defaults_).incomingMonitorSettings(),
              (IncomingMonitorSettings{true, true, false, true, false}));
    ASSERT_TRUE(defaults_.set("settings.incomingMonitorPaused.v1", true));
    ASSERT_TRUE(defaults_.set("settings.incomingMonitorOnlyWhenCharging.v1", false));
    EXPECT_EQ(AppSettingsSnapshot::current(defaults_).incomingMonitorSettings(),
              (IncomingMonitorSettings{true, false, false, true, true}));
}

// Without granted consent the migration turns a stored "enabled" into false. Consent itself only
// permits: the last case is granted but was switched off, and it stays off.
TEST_F(AppSettings, ConsentMigrationSwitchesOffAMonitorEnabledWithoutConsent) {
    struct Case {
        // Empty means the key is not stored at all, which is a different start from a stored
        // "unknown" but must end the same way.
        std::optional<Json> storedConsent;
        bool storedEnabled;
        IncomingMonitorConsent consent;
        bool enabledAfter; // stored and read
    };
    // "maybe" parses to no consent value, so it counts as unknown: enabled goes from true to
    // false, and the consent key reads "unknown" afterwards.
    const Case cases[] = {
        {std::nullopt, true, IncomingMonitorConsent::unknown, false},
        {Json("unknown"), true, IncomingMonitorConsent::unknown, false},
        {Json("maybe"), true, IncomingMonitorConsent::unknown, false},
        {Json("granted"), true, IncomingMonitorConsent::granted, true},
        {Json("granted"), false, IncomingMonitorConsent::granted, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own suite file. The completed flag is stored in the suite, so a
        // shared one would run the migration for the first case only.
        test::TempDir dir;
        DefaultsSuite defaults(dir / "suite.json");
        if (c.storedConsent) {
            ASSERT_TRUE(defaults.set("settings.incomingMonitorConsent.v1", *c.storedConsent));
        }
        ASSERT_TRUE(defaults.set("settings.incomingMonitorEnabled.v1", c.storedEnabled));
        const auto snapshot = AppSettingsSnapshot::current(defaults);
        const std::string label = c.storedConsent ? c.storedConsent->dump() : "none";
        EXPECT_EQ(snapshot.incomingMonitorConsent, c.consent) << label;
        EXPECT_EQ(snapshot.incomingMonitorEnabled, c.enabledAfter) << label;
        // Looks at the stored value, not the snapshot, to show that the switch was written back
        // and not merely hidden while reading.
        EXPECT_EQ(defaults.storedObject("settings.incomingMonitorEnabled.v1"), Json(c.enabledAfter)) << label;
        EXPECT_EQ(defaults.string("settings.incomingMonitorConsent.v1"),
                  c.consent == IncomingMonitorConsent::granted ? "granted" : "unknown")
            << label;
        EXPECT_TRUE(defaults.boolean("settings.incomingMonitorConsentMigrationCompleted.v1"));
    }
}

// Two separate guards are at work: the migration, which rewrites the stored switch once, and the
// snapshot, which reports the monitor as off while consent is missing.
TEST_F(AppSettings, TheMigrationRunsOnceButTheMonitorStillNeedsConsent) {
    // The result is dropped on purpose; this call only gets the migration done while the suite is
    // still empty.
    AppSettingsSnapshot::current(defaults_);
    ASSERT_TRUE(defaults_.set("settings.incomingMonitorEnabled.v1", true));
    const auto snapshot = AppSettingsSnapshot::current(defaults_);
    EXPECT_FALSE(snapshot.incomingMonitorEnabled);
    EXPECT_EQ(defaults_.storedObject("settings.incomingMonitorEnabled.v1"), Json(true)); // not rewritten

    // Granting consent is enough here, because the stored switch is still true from the step
    // above. Had a second migration rewritten it, the monitor would stay off.
    ASSERT_TRUE(defaults_.set("settings.incomingMonitorConsent.v1", "granted"));
    EXPECT_TRUE(AppSettingsSnapshot::current(defaults_).incomingMonitorEnabled);
}

TEST_F(AppSettings, StoredValuesAreReadAndInvalidOnesFallBack) {
    // The last three values are not JSON booleans: "NO" and 0 read as false, "YES" as true. Each
    // result is the opposite of that key's default, so a value that was ignored would show up.
    const std::pair<const char*, Json> stored[] = {
        {"settings.language.v1", "italian"},
        {"settings.resultPrecision.v1", "exactOnly"},
        {"settings.keeperStrategy.v1", "highestResolution"},
        {"settings.scanHiddenFiles.v1", true},
        {"settings.confirmBeforeTrash.v1", "NO"},
        {"settings.showSmartSelectReport.v1", 0},
        {"settings.incomingMonitorPaused.v1", "YES"},
    };
    for (const auto& [key, value] : stored) ASSERT_TRUE(defaults_.set(key, value));
    auto snapshot = AppSettingsSnapshot::current(defaults_);
    EXPECT_EQ(snapshot.language, AppLanguage::italian);
    EXPECT_EQ(snapshot.resultPrecision, ResultPrecision::exactOnly);
    EXPECT_EQ(snapshot.keeperStrategy, KeeperStrategy::highestResolution);
    EXPECT_TRUE(snapshot.scanHiddenFiles);
    EXPECT_FALSE(snapshot.confirmBeforeTrash);
    EXPECT_FALSE(snapshot.showSmartSelectReport);
    EXPECT_TRUE(snapshot.incomingMonitorPaused);
    EXPECT_EQ(snapshot.keeperPolicy(), KeeperPolicy::keepHighestResolution());

    // Names are matched by exact case, so "Italian" is no language. One entry of the wrong type
    // rejects the whole folder list: "/a" beside 1 gives an empty list, not a list with "/a".
    const std::pair<const char*, Json> invalid[] = {
        {"settings.language.v1", "Italian"},
        {"settings.resultPrecision.v1", "strict"},
        {"settings.keeperStrategy.v1", "biggest"},
        {"settings.preferredKeeperFolders.v1", Json::array({"/a", 1})},
    };
    // These overwrite the valid values stored above, so the checks below also show that the
    // fallback is the default and not the last good value.
    for (const auto& [key, value] : invalid) ASSERT_TRUE(defaults_.set(key, value));
    snapshot = AppSettingsSnapshot::current(defaults_);
    EXPECT_EQ(snapshot.language, AppLanguage::system);
    EXPECT_EQ(snapshot.resultPrecision, ResultPrecision::allVisual);
    EXPECT_EQ(snapshot.keeperStrategy, KeeperStrategy::smart);
    EXPECT_TRUE(snapshot.preferredKeeperFolders.empty());
}

TEST_F(AppSettings, PreferredFoldersAreNormalizedIntoTheKeeperPolicy) {
    const std::string home = containerPaths::homeDirectory().string();
    ASSERT_TRUE(defaults_.set("settings.keeperStrategy.v1", "preferredFolders"));
    // The strategy asks for preferred folders but none are stored yet, so the policy falls back to
    // smart.
    EXPECT_EQ(AppSettingsSnapshot::current(defaults_).keeperPolicy(), KeeperPolicy::smart());

    // Five entries become two. "~/Movies/" expands to the home folder and loses its slash, the
    // empty entry is dropped, and "/Volumes/A/" and the last entry repeat folders already listed.
    // The first occurrence keeps its place, which matters because the order is the priority.
    ASSERT_TRUE(defaults_.set("settings.preferredKeeperFolders.v1",
                              Json::array({"~/Movies/", "/Volumes/A", "", "/Volumes/A/", home + "/Movies"})));
    const auto snapshot = AppSettingsSnapshot::current(defaults_);
    const std::vector<std::string> expected{home + "/Movies", "/Volumes/A"};
    EXPECT_EQ(snapshot.preferredKeeperFolders, expected);
    EXPECT_EQ(snapshot.keeperPolicy(), KeeperPolicy::keepFolderPriority(expected));
}

TEST(AppSettingsPaths, NormalizedFolderPath) {
    const std::string home = containerPaths::homeDirectory().string();
    // Trailing slashes go, but the root keeps its single one: "//" gives "/", not an empty path. A
    // relative path stays relative, and an empty path stays empty; dropping it is left to the
    // reading of the folder list.
    const std::pair<std::string, std::string> cases[] = {
        {"/", "/"}, {"//", "/"}, {"/a//", "/a"}, {"/a/b", "/a/b"}, {"~", home}, {"~/x/", home + "/x"},
        {"", ""},   {"a/", "a"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(AppSettingsSnapshot::normalizedFolderPath(path), expected) << path;
}

TEST(SettingsChoices, ResultPrecisionAllowsItsMatchKinds) {
    struct Case {
        ResultPrecision precision;
        const char* raw;
        // Each precision allows what the one before it allows plus one more kind of match.
        bool exact, same, probable;
    };
    const Case cases[] = {
        {ResultPrecision::exactOnly, "exactOnly", true, false, false},
        {ResultPrecision::confident, "confident", true, true, false},
        {ResultPrecision::allVisual, "allVisual", true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.precision), c.raw);
        EXPECT_EQ(parse<ResultPrecision>(c.raw), c.precision);
        EXPECT_EQ(allows(c.precision, MatchKind::exact), c.exact) << c.raw;
        EXPECT_EQ(allows(c.precision, MatchKind::same), c.same) << c.raw;
        EXPECT_EQ(allows(c.precision, MatchKind::probable), c.probable) << c.raw;
        // Even the widest precision leaves out videos judged different.
        EXPECT_FALSE(allows(c.precision, MatchKind::different)) << c.raw;
    }
    EXPECT_EQ(titleKey(ResultPrecision::confident), "Exact and same video");
    // parse() reports an unknown name as nullopt and picks no default; falling back is up to the
    // snapshot.
    EXPECT_EQ(parse<ResultPrecision>("ExactOnly"), std::nullopt);
}

TEST(SettingsChoices, KeeperStrategyGivesItsPolicy) {
    // Handed to every strategy below, though only preferredFolders carries it into its policy.
    const std::vector<std::string> folders{"/a"};
    struct Case {
        KeeperStrategy strategy;
        const char* raw;
        KeeperPolicy policy;
    };
    const Case cases[] = {
        {KeeperStrategy::smart, "smart", KeeperPolicy::smart()},
        {KeeperStrategy::largest, "largest", KeeperPolicy::keepLargest()},
        {KeeperStrategy::newest, "newest", KeeperPolicy::keepNewest()},
        {KeeperStrategy::highestResolution, "highestResolution", KeeperPolicy::keepHighestResolution()},
        {KeeperStrategy::preferredFolders, "preferredFolders", KeeperPolicy::keepFolderPriority(folders)},
        {KeeperStrategy::exactOnly, "exactOnly", KeeperPolicy::exactOnly()},
    };
    // The loop indexes both lists with the same i, so their sizes must agree before it starts. A
    // new strategy needs a row here at the same position as in kAllKeeperStrategies.
    ASSERT_EQ(kAllKeeperStrategies.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(kAllKeeperStrategies[i], c.strategy);
        EXPECT_EQ(rawValue(c.strategy), c.raw);
        EXPECT_EQ(parse<KeeperStrategy>(c.raw), c.strategy);
        EXPECT_EQ(keeperPolicy(c.strategy, folders), c.policy) << c.raw;
    }
    EXPECT_EQ(detailKey(KeeperStrategy::exactOnly), "Smart Select acts only on byte-for-byte duplicate groups.");
    EXPECT_EQ(parse<IncomingMonitorConsent>("granted"), IncomingMonitorConsent::granted);
    EXPECT_EQ(parse<IncomingMonitorConsent>("unknown"), IncomingMonitorConsent::unknown);
    EXPECT_EQ(parse<IncomingMonitorConsent>("Granted"), std::nullopt);
}

} // namespace
} // namespace veradon
