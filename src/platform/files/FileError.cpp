/*
 * Turns an errno into an exception whose message names the file without its folders and whose code
 * groups related errno values, so that callers can test the code and still read the exact errno.
 */
#include "platform/files/FileError.hpp"

#include <cerrno>
#include <cstring>

namespace veradon {

FileError FileError::fromErrno(int errorNumber, const std::string& path) {
    // Keeps what follows the last slash: "/a/b.txt" gives "b.txt", a text without a slash stays
    // whole, and one ending in a slash gives an empty name.
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
        return FileError(Code::fileReadNoSuchFile, errorNumber,
                         "The file \u201C" + name + "\u201D couldn\u2019t be opened because there is no such file.");
    case EACCES:
    case EPERM:
        return FileError(Code::fileReadNoPermission, errorNumber,
                         "The file \u201C" + name +
                             "\u201D couldn\u2019t be opened because you don\u2019t have permission to view it.");
    default:
        // Only here does the message carry the system's own text, since the code alone does not
        // tell these failures apart.
        return FileError(Code::fileReadUnknown, errorNumber,
                         "The file \u201C" + name + "\u201D couldn\u2019t be opened. (" + std::strerror(errorNumber) +
                             ")");
    }
}

FileError FileError::readUnknown() {
    return FileError(Code::fileReadUnknown, 0, "The file couldn\u2019t be opened.");
}

} // namespace veradon
