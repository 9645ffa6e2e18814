/*
 * Splits, joins and checks "/"-separated relative paths purely as text, without touching the disk.
 * The joining and splitting functions take their input as it comes; isPlainRelativePath is the one
 * that refuses, so text from outside has to pass it before descendantURL, which appends ".." like
 * any other piece.
 */
#include "app/fileops/merge/RelativePaths.hpp"

namespace veradon::relativePaths {

std::string joined(std::string_view parent, std::string_view name) {
    if (parent.empty()) return std::string(name);
    std::string path(parent);
    path += '/';
    path += name;
    return path;
}

std::string parent(std::string_view relativePath) {
    const auto slash = relativePath.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(relativePath.substr(0, slash));
}

std::string lastComponent(std::string_view relativePath) {
    const auto slash = relativePath.rfind('/');
    return std::string(slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1));
}

FileURL descendantURL(std::string_view relativePath, const FileURL& root) {
    FileURL url = root;
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        const auto slash = relativePath.find('/', start);
        const auto end = slash == std::string_view::npos ? relativePath.size() : slash;
        // Empty pieces add nothing: "a//b/" appends "a" and "b", and the empty piece at the end
        // stops the loop.
        if (end > start) url = url.appending(relativePath.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return url;
}

bool isPlainRelativePath(std::string_view relativePath) {
    if (relativePath.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        const auto slash = relativePath.find('/', start);
        const auto piece =
            relativePath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // A leading, trailing or doubled "/" shows up here as an empty piece, so "/a", "a/" and
        // "a//b" fail. A NUL is refused because C file calls would end the path there.
        if (piece.empty() || piece == "." || piece == ".." || piece.find('\0') != std::string_view::npos) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

} // namespace veradon::relativePaths
