/*
 * Builds file-read errors that keep the message format and the file name as separate parts beside
 * the finished text. The factories choose a code and a format with a "%@" placeholder, and the
 * constructor fills in the name.
 */
#include "platform/files/handles/FileError.hpp"

#include <cerrno>

namespace veradon {
namespace {

// Replaces the first "%@" only: "File %@ is missing" with "a.txt" gives "File a.txt is missing".
// The inserted name is not searched again, so a "%@" within it stays as it is.
std::string filled(const std::string& format, const std::string& name) {
    const auto at = format.find("%@");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + name + format.substr(at + 2);
}

// The last component of a path text.
std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The base class is initialized before the members, so filled() reads both strings before they are
// moved from.
FileError::FileError(Code code, int errorNumber, std::string format, std::string fileName)
    : std::runtime_error(filled(format, fileName)), code_(code), errorNumber_(errorNumber), format_(std::move(format)),
      fileName_(std::move(fileName)) {}

FileError FileError::fromErrno(int errorNumber, const std::string& path) {
    std::string name = fileNameOf(path);
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
        return FileError(Code::fileReadNoSuchFile, errorNumber,
                         "The file \u201C%@\u201D couldn\u2019t be opened because there is no such file.", std::move(name));
    case EACCES:
    case EPERM:
        return FileError(Code::fileReadNoPermission, errorNumber,
                         "The file \u201C%@\u201D couldn\u2019t be opened because you don\u2019t have permission to view it.",
                         std::move(name));
    default:
        return FileError(Code::fileReadUnknown, errorNumber, "The file \u201C%@\u201D couldn\u2019t be opened.",
                         std::move(name));
    }
}

// The reason becomes part of the format, but the name's placeholder comes first, so a "%@" in the
// reason is left alone. No system call failed, hence errno 0.
FileError FileError::unsuitableFile(const std::string& path, const std::string& reason) {
    FileError error(Code::fileReadUnknown, 0, "The file \u201C%@\u201D couldn\u2019t be opened because " + reason + ".",
                    fileNameOf(path));
    error.unsuitable_ = true;
    return error;
}

FileError FileError::readUnknown() { return FileError(Code::fileReadUnknown, 0, "The file couldn\u2019t be opened.", ""); }

} // namespace veradon
