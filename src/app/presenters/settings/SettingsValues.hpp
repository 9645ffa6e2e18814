#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/AppLanguage.hpp"
#include "core/settings/IncomingMonitorConsent.hpp"
#include "core/settings/KeeperStrategy.hpp"
#include "core/settings/ResultPrecision.hpp"

namespace veradon {

class DefaultsSuite;

// The eighteen user settings the settings window edits, as they are stored in the shared defaults
// suite (the registered default where a key holds nothing), with the values derived from them.
// Each value is kept as its text: a raw enumeration text, or "true"/"false".
class SettingsValues {
public:
    enum class Kind { text, flag };
    struct Field {
        std::string_view name; // the name the view uses ("scanHiddenFiles")
        std::string_view key;  // the defaults key
        Kind kind;
    };
    // In declaration order; the language comes first and is the only one outside the signature.
    static const std::array<Field, 18>& fields();
    static const Field* field(std::string_view name);

    // Registers the defaults on the suite (never overwriting a stored value) and reads every field.
    static SettingsValues read(DefaultsSuite& suite);
    // Stores a field's new value in the suite; false for an unknown name or a value of the wrong kind.
    static bool write(DefaultsSuite& suite, std::string_view name, const std::string& text);
    static bool write(DefaultsSuite& suite, std::string_view name, bool flag);

    const std::string& text(std::string_view name) const;
    bool flag(std::string_view name) const;

    // Unrecognised stored texts give the defaults: system, allVisual, smart, unknown.
    AppLanguage currentLanguage() const;
    ResultPrecision currentPrecision() const;
    KeeperStrategy currentKeeperStrategy() const;
    IncomingMonitorConsent incomingMonitorConsent() const;
    // On only with the consent granted and the switch on.
    bool isIncomingMonitorEnabled() const;
    // The seventeen scan-affecting values in order, joined with "|".
    std::string scanSettingsSignature() const;
    // The names of the signature fields whose values differ between the two.
    std::vector<std::string_view> changedSignatureFields(const SettingsValues& other) const;

    // What the monitor switch does now: switch off, switch on, or ask for consent first.
    enum class MonitorSwitchStep { turnOff, turnOn, askConsent };
    MonitorSwitchStep monitorSwitchStep() const;

    bool operator==(const SettingsValues&) const = default;

private:
    std::array<std::string, 18> values_;
};

} // namespace veradon
