/*
 * Turns a captured exception into text for the user.
 */
#include "app/presenters/common/ErrorDescription.hpp"

#include "core/base/Localization.hpp"

namespace veradon {

std::string describeError(const std::exception_ptr& error) {
    try {
        // Rethrowing lets the catch clauses tell the type; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return L10n::tr("An unknown error occurred.");
    }
}

} // namespace veradon
