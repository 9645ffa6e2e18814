#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace veradon {

// The four resets of the settings window that wait for the user's confirmation.
enum class SettingsConfirmation { clearCache, resetIgnored, resetProtected, forgetFolders };

// The English texts of a reset: its alert and the notice of its success (keys for L10n::tr).
struct SettingsConfirmationTexts {
    std::string_view id;
    std::string_view title;
    std::string_view message;
    std::string_view actionTitle;
    std::string_view doneTitle;
    std::string_view doneMessage;
};

std::span<const SettingsConfirmation> allSettingsConfirmations();
const SettingsConfirmationTexts& textsOf(SettingsConfirmation confirmation);
// The case of an id ("clear-cache", ...); none for any other text.
std::optional<SettingsConfirmation> parseSettingsConfirmation(std::string_view id);

} // namespace veradon
