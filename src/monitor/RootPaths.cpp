/*
 * Expresses a path below a library root as a URL built on the root's given URL. Both paths are
 * normalized before they are compared.
 */
#include "monitor/RootPaths.hpp"

#include "core/scanner/VideoScanner.hpp"

namespace veradon {

std::string RootPaths::normalizedDirectoryPath(std::string_view path) {
    std::string normalized = VideoScanner::canonicalURL(FileURL(std::string(path))).path();
    // The size test keeps "/" itself from becoming empty.
    if (normalized.size() > 1 && normalized.back() == '/') normalized.pop_back();
    return normalized;
}

std::optional<FileURL> RootPaths::descendantURL(std::string_view path, const std::optional<LibraryRoot>& root,
                                                const std::optional<FileURL>& rootURL) {
    if (!root || !rootURL) return std::nullopt;
    const std::string rootPath = normalizedDirectoryPath(root->path);
    const std::string filePath = normalizedDirectoryPath(path);
    if (filePath == rootPath) return rootURL;
    // The closing slash stops "/Videos2/a.mp4" from counting as inside "/Videos"; the root "/"
    // already ends in one.
    const std::string prefix = rootPath == "/" ? rootPath : rootPath + "/";
    if (!filePath.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = std::string_view(filePath).substr(prefix.size());
    // For root "/a" and file "/a/b/c.mp4" the loop appends "b", then "c.mp4".
    FileURL url = *rootURL;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = rest.find('/', start);
        const std::string_view component = rest.substr(start, slash == std::string_view::npos ? rest.npos : slash - start);
        url = url.appending(component);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return url;
}

} // namespace veradon
