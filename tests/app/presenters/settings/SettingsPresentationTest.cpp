/*
 * Checks the values behind the settings screen: reading and writing stored settings, the signature
 * built from the scan settings, the switch of the incoming monitor, and the texts of confirmations
 * and notices. The settings tests write to a suite in a temporary folder and read it back as a
 * SettingsValues snapshot, so a snapshot must be taken again after a write. Stored texts are kept
 * as they are and interpreted only when a typed value is asked for. The remaining tests need no
 * suite: they turn a confirmation, an error or an archive outcome into a notice and compare its
 * fields.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/presenters/settings/SettingsConfirmation.hpp"
#include "app/presenters/settings/SettingsNotice.hpp"
#include "app/presenters/settings/SettingsValues.hpp"
#include "app/session/scan/ScanSettingsError.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Step = SettingsValues::MonitorSwitchStep;

// The settings of a suite of their own, with the application's registered defaults.
class SettingsValuesTest : public ::testing::Test {
protected:
    // Each call takes a new snapshot, which lets a test hold the state before a write beside the
    // state after it.
    SettingsValues read() { return SettingsValues::read(suite); }

    // The folder must be declared before the suite: members are initialised in this order and the
    // suite's path is built from it. Destruction runs the other way round, so the folder outlives
    // the suite.
    test::TempDir dir;
    DefaultsSuite suite{dir.path() / "suite.json"};
};

TEST_F(SettingsValuesTest, AnEmptySuiteReadsTheRegisteredDefaultsAndTheirSignature) {
    const SettingsValues values = read();
    EXPECT_EQ(values.text("languageRaw"), "system");
    // The signature joins seventeen fields with "|", starting with precision and keeper strategy.
    // Order and spelling both count, so a moved or renamed field changes the whole text.
    EXPECT_EQ(values.scanSettingsSignature(),
              "allVisual|smart|true|true|false|true|false|false|true|true|true|unknown|false|false|true|true|false");
    EXPECT_FALSE(values.isIncomingMonitorEnabled());
}

// Each of the seventeen scan-affecting settings changes the signature, and only its own field; the
// language changes nothing.
TEST_F(SettingsValuesTest, EverySettingButTheLanguageChangesTheSignatureAlone) {
    const SettingsValues before = read();
    // The loop runs over the field table itself, so a setting added there is tested without a
    // change here.
    for (const auto& field : SettingsValues::fields()) {
        SCOPED_TRACE(std::string(field.name));
        if (field.kind == SettingsValues::Kind::flag) {
            // Inverting the value read before makes sure that the flag really differs from its
            // default.
            ASSERT_TRUE(SettingsValues::write(suite, field.name, !before.flag(field.name)));
        } else {
            // "english" differs from the defaults of the text settings, and write accepts it for
            // the precision and keeper strategy too. The explicit std::string keeps it a text,
            // since overload resolution prefers bool to std::string for a bare literal.
            ASSERT_TRUE(SettingsValues::write(suite, field.name, std::string("english")));
        }
        const SettingsValues after = read();
        if (field.name == "languageRaw") {
            EXPECT_EQ(after.scanSettingsSignature(), before.scanSettingsSignature());
            EXPECT_TRUE(after.changedSignatureFields(before).empty());
        } else {
            EXPECT_NE(after.scanSettingsSignature(), before.scanSettingsSignature());
            EXPECT_EQ(after.changedSignatureFields(before), std::vector<std::string_view>{field.name});
        }
        // Removing the key brings back the default, so the first snapshot stays the right
        // baseline. Otherwise the next round would report two changed fields instead of one.
        suite.remove(field.key);
    }
}

TEST_F(SettingsValuesTest, WritesOfAnUnknownNameOrTheWrongKindAreRefused) {
    EXPECT_FALSE(SettingsValues::write(suite, "noSuchSetting", true));
    // The kind has to fit exactly: the text "true" is not converted to a flag, and a flag is not
    // stored as a text.
    EXPECT_FALSE(SettingsValues::write(suite, "scanHiddenFiles", std::string("true")));
    EXPECT_FALSE(SettingsValues::write(suite, "languageRaw", true));
    EXPECT_EQ(read(), SettingsValues::read(suite));
}

TEST_F(SettingsValuesTest, UnrecognisedStoredTextsGiveTheDefaultsAndStayStored) {
    for (const char* key : {"settings.language.v1", "settings.resultPrecision.v1", "settings.keeperStrategy.v1",
                            "settings.incomingMonitorConsent.v1"}) {
        // The value goes into the suite directly, under the stored key and not the field name:
        // "settings.resultPrecision.v1" is read back as "resultPrecisionRaw".
        suite.set(key, Json("klingon"));
    }
    const SettingsValues values = read();
    EXPECT_EQ(values.currentLanguage(), AppLanguage::system);
    EXPECT_EQ(values.currentPrecision(), ResultPrecision::allVisual);
    EXPECT_EQ(values.currentKeeperStrategy(), KeeperStrategy::smart);
    EXPECT_EQ(values.incomingMonitorConsent(), IncomingMonitorConsent::unknown);
    EXPECT_EQ(values.text("resultPrecisionRaw"), "klingon");
    // The signature uses the stored texts and not the values they fall back to. Its first 15
    // characters are the precision, the separator and the keeper strategy, 7 + 1 + 7, so an
    // unrecognised text changes the signature although the precision in use is still allVisual.
    EXPECT_EQ(values.scanSettingsSignature().substr(0, 15), "klingon|klingon");
}

TEST_F(SettingsValuesTest, TheMonitorCountsAsOnOnlyWithConsentAndTheSwitch) {
    struct Case {
        const char* consent;
        bool enabled;
        bool on;
        Step step;
    };
    // Consent is looked at before the switch: with "unknown" the next step is to ask, even when
    // the switch is stored as on. "maybe" is no known consent and counts as unknown. Once consent
    // is granted, the switch alone decides between turnOn and turnOff.
    for (const Case& c : {Case{"unknown", false, false, Step::askConsent}, Case{"unknown", true, false, Step::askConsent},
                          Case{"maybe", true, false, Step::askConsent}, Case{"granted", false, false, Step::turnOn},
                          Case{"granted", true, true, Step::turnOff}}) {
        SCOPED_TRACE(std::string(c.consent) + (c.enabled ? " on" : " off"));
        // Both keys are written in every round, so nothing is left over from the case before.
        suite.set("settings.incomingMonitorConsent.v1", Json(c.consent));
        suite.set("settings.incomingMonitorEnabled.v1", Json(c.enabled));
        const SettingsValues values = read();
        EXPECT_EQ(values.isIncomingMonitorEnabled(), c.on);
        EXPECT_EQ(values.monitorSwitchStep(), c.step);
    }
}

TEST(SettingsConfirmationTest, EachResetHasItsIdAndTexts) {
    struct Case {
        SettingsConfirmation confirmation;
        const char* id;
        const char* actionTitle;
        const char* doneTitle;
    };
    for (const Case& c : {Case{SettingsConfirmation::clearCache, "clear-cache", "Clear Cache", "Cache Cleared"},
                          Case{SettingsConfirmation::resetIgnored, "reset-ignored", "Reset Ignored", "Ignored Matches Reset"},
                          Case{SettingsConfirmation::resetProtected, "reset-protected", "Reset Protected",
                               "Protected Folders Reset"},
                          Case{SettingsConfirmation::forgetFolders, "forget-folders", "Forget Folders", "Folders Forgotten"}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(textsOf(c.confirmation).id, c.id);
        // The id is also what the parser accepts, so the two must change together. The check after
        // the loop shows that the parser minds upper and lower case.
        EXPECT_EQ(parseSettingsConfirmation(c.id), c.confirmation);
        EXPECT_EQ(textsOf(c.confirmation).actionTitle, c.actionTitle);
        const SettingsNotice notice = SettingsNotice::resetDone(c.confirmation);
        EXPECT_EQ(notice.titleKey, c.doneTitle);
        EXPECT_EQ(notice.kind, SettingsNotice::Kind::success);
    }
    EXPECT_EQ(parseSettingsConfirmation("Clear-Cache"), std::nullopt);
}

TEST(SettingsNoticeTest, EveryNoticeHasANewIdAndItsKindsSymbolAndTint) {
    const SettingsNotice first = SettingsNotice::resetDone(SettingsConfirmation::clearCache);
    const SettingsNotice second = SettingsNotice::resetDone(SettingsConfirmation::clearCache);
    // Two notices for the same reset are alike in content, and only the id shows that the second
    // one is new.
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.systemImage(), "checkmark.circle.fill");
    EXPECT_EQ(first.tint(), "green");
    // The exception pointer is made without a throw. The notice takes its message from the error
    // it holds, while the title is the same for failures of other kinds.
    const SettingsNotice failure =
        SettingsNotice::failure(std::make_exception_ptr(ScanSettingsError(ScanSettingsError::Kind::scanInProgress)));
    EXPECT_EQ(failure.titleKey, "Could Not Complete Action");
    EXPECT_EQ(failure.message, "Stop the current scan before changing stored scan data.");
    EXPECT_EQ(failure.systemImage(), "exclamationmark.triangle.fill");
    EXPECT_EQ(failure.tint(), "red");
}

TEST(SettingsNoticeTest, ArchiveOutcomesMapToNoticesAndACancelToNone) {
    // Neither a result nor an error means that the user cancelled, and then there is no notice at
    // all.
    EXPECT_EQ(SettingsNotice::exported(std::nullopt, nullptr), std::nullopt);
    EXPECT_EQ(SettingsNotice::imported(std::nullopt, nullptr), std::nullopt);

    const auto saved = SettingsNotice::exported(FileURL("/home/a/Exports/Veradon Scan.veradon-scan.json"), nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->titleKey, "Scan Archive Exported");
    // Only the last part of the path is shown, including its blank and its double extension.
    EXPECT_EQ(saved->message, "Saved Veradon Scan.veradon-scan.json");

    const auto failed = SettingsNotice::exported(std::nullopt, std::make_exception_ptr(std::runtime_error("Disk full")));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->titleKey, "Could Not Complete Action");
    EXPECT_EQ(failed->message, "Disk full");

    struct Case {
        std::int64_t imported;
        std::int64_t restored;
        std::int64_t unmapped;
        const char* title;
        SettingsNotice::Kind kind;
    };
    // An import succeeds when it brought in entries or restored results, so 0 imported with 2
    // restored is a success. Nothing but 4 unmapped entries gives a failure notice, although no
    // error was passed.
    for (const Case& c : {Case{3, 0, 0, "Scan Archive Imported", SettingsNotice::Kind::success},
                          Case{0, 2, 0, "Scan Archive Imported", SettingsNotice::Kind::success},
                          Case{0, 0, 4, "Scan Archive Not Imported", SettingsNotice::Kind::failure}}) {
        ScanArchiveImportSummary summary;
        summary.importedEntries = c.imported;
        summary.restoredResultAssets = c.restored;
        summary.skippedUnmappedEntries = c.unmapped;
        const auto notice = SettingsNotice::imported(summary, nullptr);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->titleKey, c.title);
        EXPECT_EQ(notice->kind, c.kind);
        // The wording is left to the summary, so this check only ties the notice to it.
        EXPECT_EQ(notice->message, summary.message());
    }
}

} // namespace
} // namespace veradon
