/*
 * Recognises a full disk in a captured exception by rethrowing it and catching by type; throwing
 * and describing both rest on that one test.
 */
#include "core/store/DiskFullError.hpp"

#include "core/base/ErrorDescription.hpp"
#include "core/base/Localization.hpp"
#include "core/store/SQLiteDatabase.hpp"

namespace veradon {

DiskFullError::DiskFullError()
    : std::runtime_error(L10n::tr("The disk holding Veradon's data is full. Free some space and scan again.")) {}

bool DiskFullError::matches(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const DiskFullError&) {
        return true;
    } catch (const SQLiteError& e) {
        return e.isDiskFull();
    } catch (...) {
    }
    // A null pointer and an exception of another type both end here, since the catch-all swallows
    // what was rethrown.
    return false;
}

void DiskFullError::throwIfMatches(const std::exception_ptr& error) {
    if (matches(error)) throw DiskFullError();
}

std::string DiskFullError::describe(const std::exception_ptr& error) {
    return matches(error) ? DiskFullError().what() : describeError(error);
}

} // namespace veradon
