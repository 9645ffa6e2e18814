#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace veradon {

// Veradon's data could not be written because the disk that holds it is full. Ends a scan: its
// result would be incomplete. what() is the localized text the user sees.
class DiskFullError : public std::runtime_error {
public:
    DiskFullError();

    // True for a DiskFullError and for a store write the full disk refused (SQLiteError::isDiskFull).
    static bool matches(const std::exception_ptr& error);
    // Throws a DiskFullError when `matches(error)`; returns otherwise.
    static void throwIfMatches(const std::exception_ptr& error);
    // The error as the user reads it: this error's text when `matches(error)`, else describeError's.
    static std::string describe(const std::exception_ptr& error);
};

} // namespace veradon
