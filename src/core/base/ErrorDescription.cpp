/*
 * Turns a captured exception into user text by rethrowing it and letting the catch clauses sort it
 * by type.
 */
#include "core/base/ErrorDescription.hpp"

#include "core/base/Localization.hpp"
#include "platform/files/handles/FileError.hpp"

namespace veradon {

std::string describeError(const std::exception_ptr& error) {
    return describeError(error, L10n::tr("An unknown error occurred."));
}

std::string describeError(const std::exception_ptr& error, const std::string& fallback) {
    try {
        // Rethrowing a null pointer is undefined, so an empty one skips to the fallback.
        if (error) std::rethrow_exception(error);
    } catch (const FileError& fileError) {
        // Without a file name there is nothing to fill in, so the message is only translated.
        if (fileError.fileName().empty()) return L10n::tr(fileError.messageFormat());
        return L10n::format(fileError.messageFormat(), {fileError.fileName()});
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
    }
    return fallback;
}

} // namespace veradon
