/*
 * Keeps the fixed texts of the settings resets in a table reached by enum value, and finds the
 * value for a text id by walking the same table. The returned span and references point at
 * constants, so they stay valid for the whole run.
 */
#include "app/presenters/settings/SettingsConfirmation.hpp"

#include <array>

namespace veradon {
namespace {

constexpr std::array kAll = {SettingsConfirmation::clearCache, SettingsConfirmation::resetIgnored,
                             SettingsConfirmation::resetProtected, SettingsConfirmation::forgetFolders};

// The rows must follow the order of the enum, since textsOf uses the value as index:
// resetProtected is 2 and takes the third row. A new case needs a row here and an entry in kAll.
constexpr std::array<SettingsConfirmationTexts, 4> kTexts = {{
    {"clear-cache", "Clear scan cache?",
     "Cached fingerprints and metadata will be deleted. Your videos will not be changed.", "Clear Cache",
     "Cache Cleared", "The scan cache was cleared. The next scan will rebuild it."},
    {"reset-ignored", "Reset ignored matches?", "Ignored groups may appear again after the next scan.",
     "Reset Ignored", "Ignored Matches Reset", "Ignored duplicate groups can appear again after the next scan."},
    {"reset-protected", "Reset protected folders?", "Smart Select will be allowed to consider every folder again.",
     "Reset Protected", "Protected Folders Reset", "Smart Select can consider every folder again."},
    {"forget-folders", "Forget authorized folders?",
     "The app will forget folder permissions and clear current results. Your files will not be changed.",
     "Forget Folders", "Folders Forgotten", "Stored folder access and current results were cleared."},
}};

} // namespace

std::span<const SettingsConfirmation> allSettingsConfirmations() { return kAll; }

const SettingsConfirmationTexts& textsOf(SettingsConfirmation confirmation) {
    // The index is not checked, so the argument must be one of the enumerators.
    return kTexts[static_cast<std::size_t>(confirmation)];
}

std::optional<SettingsConfirmation> parseSettingsConfirmation(std::string_view id) {
    for (const SettingsConfirmation confirmation : kAll) {
        // The match is exact, including letter case.
        if (textsOf(confirmation).id == id) return confirmation;
    }
    return std::nullopt;
}

} // namespace veradon
