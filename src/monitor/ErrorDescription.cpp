/*
 * Rethrows the stored exception to learn its type, testing for FileError first. A null pointer or
 * a type outside std::exception falls through to the generic sentence.
 */
#include "monitor/ErrorDescription.hpp"

#include "core/base/Localization.hpp"
#include "platform/files/FileError.hpp"

namespace veradon {

std::string localizedDescription(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const FileError& fileError) {
        if (fileError.fileName().empty()) return L10n::tr(fileError.messageFormat());
        return L10n::format(fileError.messageFormat(), {fileError.fileName()});
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
    }
    return L10n::tr("An unknown error occurred.");
}

} // namespace veradon
