/*
 * Holds a snapshot of the settings as text and translates between view names, suite keys and typed
 * values. One static table drives it: read() fills a value for each row, the write() overloads use
 * the row to find the key and check the kind, and the typed getters parse the stored text. Writing
 * goes to the suite and leaves existing snapshots unchanged, so a new read() is needed to see the
 * result. Comparing the signatures of two snapshots shows whether a setting other than the
 * language differs.
 */
#include "app/presenters/settings/SettingsValues.hpp"

#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

namespace veradon {
namespace {

using Kind = SettingsValues::Kind;
namespace keys = settingsKeys;

// A row's position is also the index of its value in values_, and it fixes the order of the
// signature. The language has to stay at kLanguageIndex, or the signature would leave out another
// setting.
const std::array<SettingsValues::Field, 18> kFields = {{
    {"languageRaw", keys::language, Kind::text},
    {"resultPrecisionRaw", keys::resultPrecision, Kind::text},
    {"keeperStrategyRaw", keys::keeperStrategy, Kind::text},
    {"autoStartDroppedFolders", keys::autoStartDroppedFolders, Kind::flag},
    {"useFingerprintCache", keys::useFingerprintCache, Kind::flag},
    {"scanHiddenFiles", keys::scanHiddenFiles, Kind::flag},
    {"scanInsideMediaBundles", keys::scanInsideMediaBundles, Kind::flag},
    {"allowTaggedFiles", keys::allowTaggedFiles, Kind::flag},
    {"allowBundleFiles", keys::allowBundleFiles, Kind::flag},
    {"allowWholeFolderCleanup", keys::allowWholeFolderCleanup, Kind::flag},
    {"confirmBeforeTrash", keys::confirmBeforeTrash, Kind::flag},
    {"showSmartSelectReport", keys::showSmartSelectReport, Kind::flag},
    {"incomingMonitorConsentRaw", keys::incomingMonitorConsent, Kind::text},
    {"incomingMonitorEnabled", keys::incomingMonitorEnabled, Kind::flag},
    {"incomingMonitorOnlyWhenCharging", keys::incomingMonitorOnlyWhenCharging, Kind::flag},
    {"incomingMonitorTagDuplicates", keys::incomingMonitorTagDuplicates, Kind::flag},
    {"incomingMonitorNotify", keys::incomingMonitorNotify, Kind::flag},
    {"incomingMonitorPaused", keys::incomingMonitorPaused, Kind::flag},
}};

constexpr std::size_t kLanguageIndex = 0;

// Returns the table size, 18, for an unknown name; callers must compare against the size before
// indexing.
std::size_t indexOf(std::string_view name) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i].name == name) return i;
    }
    return kFields.size();
}

const char* flagText(bool value) { return value ? "true" : "false"; }

} // namespace

const std::array<SettingsValues::Field, 18>& SettingsValues::fields() { return kFields; }

const SettingsValues::Field* SettingsValues::field(std::string_view name) {
    const std::size_t index = indexOf(name);
    return index < kFields.size() ? &kFields[index] : nullptr;
}

// Registers the defaults before the first lookup so that the reads below can see them. Flags are
// stored as "true" or "false", and a text without a value becomes an empty string.
SettingsValues SettingsValues::read(DefaultsSuite& suite) {
    AppSettingsSnapshot::registerDefaults(suite);
    SettingsValues values;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        values.values_[i] = kFields[i].kind == Kind::flag ? flagText(suite.boolean(kFields[i].key))
                                                          : suite.string(kFields[i].key).value_or("");
    }
    return values;
}

// False means an unknown name, a flag's name, or a suite that did not store the value; the result
// does not tell these apart.
bool SettingsValues::write(DefaultsSuite& suite, std::string_view name, const std::string& text) {
    const Field* found = field(name);
    if (!found || found->kind != Kind::text) return false;
    return suite.set(found->key, Json(text));
}

bool SettingsValues::write(DefaultsSuite& suite, std::string_view name, bool flag) {
    const Field* found = field(name);
    if (!found || found->kind != Kind::flag) return false;
    return suite.set(found->key, Json(flag));
}

// Returns a reference, so an unknown name needs an empty string that outlives the call, hence the
// static.
const std::string& SettingsValues::text(std::string_view name) const {
    static const std::string none;
    const std::size_t index = indexOf(name);
    return index < values_.size() ? values_[index] : none;
}

// Unknown names and text settings holding anything but "true" read as false.
bool SettingsValues::flag(std::string_view name) const { return text(name) == "true"; }

// Text that does not parse falls back to the system language, but the snapshot keeps the raw text.
// The getters below work the same way with their own fallbacks.
AppLanguage SettingsValues::currentLanguage() const {
    return parseAppLanguage(text("languageRaw")).value_or(AppLanguage::system);
}

ResultPrecision SettingsValues::currentPrecision() const {
    return parse<ResultPrecision>(text("resultPrecisionRaw")).value_or(ResultPrecision::allVisual);
}

KeeperStrategy SettingsValues::currentKeeperStrategy() const {
    return parse<KeeperStrategy>(text("keeperStrategyRaw")).value_or(KeeperStrategy::smart);
}

IncomingMonitorConsent SettingsValues::incomingMonitorConsent() const {
    return parse<IncomingMonitorConsent>(text("incomingMonitorConsentRaw")).value_or(IncomingMonitorConsent::unknown);
}

// The stored switch counts only together with granted consent: "true" with unreadable consent text
// still gives false, as that parses to unknown.
bool SettingsValues::isIncomingMonitorEnabled() const {
    return incomingMonitorConsent() == IncomingMonitorConsent::granted && flag("incomingMonitorEnabled");
}

std::string SettingsValues::scanSettingsSignature() const {
    std::string signature;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i == kLanguageIndex) continue;
        // The index test keeps the separator when the values so far are empty. With an empty
        // precision and the keeper "smart", the signature starts "|smart"; testing for emptiness
        // alone would drop that bar and shift the positions.
        if (!signature.empty() || i > kLanguageIndex + 1) signature += '|';
        signature += values_[i];
    }
    return signature;
}

// The names refer to the static table, so they stay valid after both snapshots are gone.
std::vector<std::string_view> SettingsValues::changedSignatureFields(const SettingsValues& other) const {
    std::vector<std::string_view> changed;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i != kLanguageIndex && values_[i] != other.values_[i]) changed.push_back(kFields[i].name);
    }
    return changed;
}

SettingsValues::MonitorSwitchStep SettingsValues::monitorSwitchStep() const {
    if (isIncomingMonitorEnabled()) return MonitorSwitchStep::turnOff;
    // Reached only when the monitor is not enabled, so granted consent here means that just the
    // switch is off. A switch stored as on without consent leads to askConsent.
    if (incomingMonitorConsent() == IncomingMonitorConsent::granted) return MonitorSwitchStep::turnOn;
    return MonitorSwitchStep::askConsent;
}

} // namespace veradon
