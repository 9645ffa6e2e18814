#pragma once

#include <stdexcept>
#include <string>

namespace veradon {

// A failure to read a file or its attributes. `code` follows the file-read error codes the rest of
// the system tests for; `errorNumber` is the errno behind it (0 when there is none).
class FileError : public std::runtime_error {
public:
    enum class Code {
        fileReadUnknown,      // not a regular file, missing attributes, or an unclassified read failure
        fileReadNoSuchFile,   // ENOENT, ENOTDIR
        fileReadNoPermission, // EACCES, EPERM
    };

    FileError(Code code, int errorNumber, const std::string& message)
        : std::runtime_error(message), code_(code), errorNumber_(errorNumber) {}

    // The error for a failed system call on `path`, classified by `errorNumber`.
    static FileError fromErrno(int errorNumber, const std::string& path);
    // The plain "could not be read" error without further detail.
    static FileError readUnknown();

    Code code() const { return code_; }
    int errorNumber() const { return errorNumber_; }

private:
    Code code_;
    int errorNumber_;
};

} // namespace veradon
