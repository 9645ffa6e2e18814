/*
 * Gives each kind of archive failure its localized text, which is looked up once, when the
 * exception is constructed.
 */
#include "core/archive/ScanArchiveError.hpp"

#include <string>

#include "core/base/Localization.hpp"

namespace veradon {

namespace {
std::string descriptionOf(ScanArchiveError::Kind kind) {
    switch (kind) {
    case ScanArchiveError::Kind::noCachedScanData: return L10n::tr("There is no cached scan data to export yet.");
    case ScanArchiveError::Kind::incompatibleArchive:
        return L10n::tr("This scan archive was created by an incompatible version of Veradon.");
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about an unhandled kind.
    return {};
}
} // namespace

ScanArchiveError::ScanArchiveError(Kind kind) : std::runtime_error(descriptionOf(kind)), kind_(kind) {}

} // namespace veradon
