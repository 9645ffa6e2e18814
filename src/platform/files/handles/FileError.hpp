#pragma once

#include <stdexcept>
#include <string>

namespace veradon {

// A failure to read a file or its attributes. `code` follows the file-read error codes the rest of
// the system tests for; `errorNumber` is the errno behind it (0 when there is none).
//
// what() is the English description. The platform layer has no translation tables, so code that
// shows the error to the user localizes it as L10n::format(messageFormat(), {fileName()}).
class FileError : public std::runtime_error {
public:
    enum class Code {
        fileReadUnknown,      // not a regular file, missing attributes, or an unclassified read failure
        fileReadNoSuchFile,   // ENOENT, ENOTDIR
        fileReadNoPermission, // EACCES, EPERM
    };

    // The error for a failed system call on `path`, classified by `errorNumber`.
    static FileError fromErrno(int errorNumber, const std::string& path);
    // The plain "could not be opened" error without further detail.
    static FileError readUnknown();
    // A file that is there but is not read (fileReadUnknown): no regular file, a link where none may
    // be, or larger than its kind may be. `reason` ends "... couldn't be opened because <reason>.".
    static FileError unsuitableFile(const std::string& path, const std::string& reason);

    Code code() const { return code_; }
    int errorNumber() const { return errorNumber_; }
    // The English format text with one "%@" for the file name, or without one when there is no name.
    const std::string& messageFormat() const { return format_; }
    const std::string& fileName() const { return fileName_; }
    // Made by unsuitableFile.
    bool isUnsuitable() const { return unsuitable_; }

private:
    FileError(Code code, int errorNumber, std::string format, std::string fileName);

    Code code_;
    int errorNumber_;
    std::string format_;
    std::string fileName_;
    bool unsuitable_ = false;
};

} // namespace veradon
