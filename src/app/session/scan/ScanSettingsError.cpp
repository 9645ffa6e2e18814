/*
 * Gives each refusal kind its localized sentence, which the constructor passes to
 * `std::runtime_error`, so `what()` keeps the text as it was translated when the error was made.
 */
#include "app/session/scan/ScanSettingsError.hpp"

#include "core/base/Localization.hpp"

namespace veradon {

ScanSettingsError::ScanSettingsError(Kind kind) : std::runtime_error(description(kind)), kind_(kind) {}

std::string ScanSettingsError::description(Kind kind) {
    switch (kind) {
    case Kind::scanInProgress:
        return L10n::tr("Stop the current scan before changing stored scan data.");
    case Kind::cleanupInProgress:
        return L10n::tr("Wait for the current cleanup to finish before changing scan data.");
    case Kind::exportInProgress:
        return L10n::tr("Wait for the current export to finish before starting another one.");
    case Kind::importInProgress:
        return L10n::tr("Wait for the current import to finish before starting another archive operation.");
    }
    // Only a value outside the enumeration gets here; without a `default`, compilers can warn
    // about a kind that has no text.
    return {};
}

} // namespace veradon
