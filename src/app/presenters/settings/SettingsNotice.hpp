#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "app/presenters/settings/SettingsConfirmation.hpp"
#include "core/archive/ScanArchiveImportSummary.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The outcome banner of the settings window: a new id for every notice, an English title (looked up
// when shown) and a message already in the user's language.
struct SettingsNotice {
    enum class Kind { success, failure };

    std::string id;
    std::string titleKey;
    std::string message;
    Kind kind = Kind::success;

    static SettingsNotice make(std::string titleKey, std::string message, Kind kind);
    // "Could Not Complete Action" with the error's description.
    static SettingsNotice failure(const std::exception_ptr& error);
    // "Setting Not Saved": the settings file and why it could not be written.
    static SettingsNotice notSaved(const std::filesystem::path& file, const std::exception_ptr& error);
    static SettingsNotice resetDone(SettingsConfirmation confirmation);
    // The outcome of an archive export or import; none when the user cancelled the panel.
    static std::optional<SettingsNotice> exported(const std::optional<FileURL>& written, const std::exception_ptr& error);
    static std::optional<SettingsNotice> imported(const std::optional<ScanArchiveImportSummary>& summary,
                                                  const std::exception_ptr& error);

    bool operator==(const SettingsNotice&) const = default;

    // "checkmark.circle.fill" or "exclamationmark.triangle.fill".
    std::string systemImage() const;
    // The theme colour: "green" or "red".
    std::string tint() const;
};

} // namespace veradon
