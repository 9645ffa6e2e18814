/*
 * Builds the banners that report how a settings action ended. Each factory picks a title, message
 * and kind from the error or result it receives and hands them to make(), which adds the id. The
 * kind alone then decides the icon and the colour.
 */
#include "app/presenters/settings/SettingsNotice.hpp"

#include "core/base/ErrorDescription.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {

// The fresh id takes part in operator==, so two notices with the same title and message still
// compare unequal.
SettingsNotice SettingsNotice::make(std::string titleKey, std::string message, Kind kind) {
    return SettingsNotice{Uuid::random().text(), std::move(titleKey), std::move(message), kind};
}

SettingsNotice SettingsNotice::failure(const std::exception_ptr& error) {
    return make("Could Not Complete Action", describeError(error), Kind::failure);
}

SettingsNotice SettingsNotice::notSaved(const std::filesystem::path& file, const std::exception_ptr& error) {
    return make("Setting Not Saved",
                L10n::format("The change could not be saved in %@ and was undone: %@",
                             {containerPaths::abbreviatingHome(file.string()), describeError(error)}),
                Kind::failure);
}

// Only the message is translated here; the title has to stay a key because its lookup happens on
// display.
SettingsNotice SettingsNotice::resetDone(SettingsConfirmation confirmation) {
    const SettingsConfirmationTexts& texts = textsOf(confirmation);
    return make(std::string(texts.doneTitle), L10n::tr(texts.doneMessage), Kind::success);
}

// An error wins even if a file is also given. With neither, the result is empty and there is no
// banner to show.
std::optional<SettingsNotice> SettingsNotice::exported(const std::optional<FileURL>& written,
                                                       const std::exception_ptr& error) {
    if (error) return failure(error);
    if (!written) return std::nullopt;
    return make("Scan Archive Exported", L10n::format("Saved %@", {written->lastPathComponent()}), Kind::success);
}

// A summary that imported nothing comes without an error but still becomes a failure notice,
// explained by the summary's own message.
std::optional<SettingsNotice> SettingsNotice::imported(const std::optional<ScanArchiveImportSummary>& summary,
                                                       const std::exception_ptr& error) {
    if (error) return failure(error);
    if (!summary) return std::nullopt;
    if (summary->importedSomething()) return make("Scan Archive Imported", summary->message(), Kind::success);
    return make("Scan Archive Not Imported", summary->message(), Kind::failure);
}

std::string SettingsNotice::systemImage() const {
    return kind == Kind::success ? "checkmark.circle.fill" : "exclamationmark.triangle.fill";
}

std::string SettingsNotice::tint() const { return kind == Kind::success ? "green" : "red"; }

} // namespace veradon
