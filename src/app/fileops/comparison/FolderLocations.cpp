/*
 * Resolves folder paths to canonical ones and refuses pairs that cannot be compared. A path is
 * first cleaned up as text, then resolved by the operating system, then checked to be a directory.
 * The pair check runs on those results, so two spellings of one folder, or a link to it, come out
 * as the same string.
 */
#include "app/fileops/comparison/FolderLocations.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/files/volumes/VolumeLocation.hpp"

namespace veradon::folderLocations {
namespace {

std::string standardizedPath(const FileURL& url) {
    // Works on the text alone: "/a/b/../c/" becomes "/a/c/", and the next line drops the slash. A
    // lone "/" is kept.
    const std::string normal = std::filesystem::path(url.path()).lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/') return normal.substr(0, normal.size() - 1);
    return normal;
}

[[noreturn]] void throwUnavailable(const FileURL& url) {
    // Asked first, so that a folder on a disconnected disk is reported by the disk's name.
    if (auto volume = disconnectedVolumeName(url.fsPath())) {
        throw FolderComparisonError(FolderComparisonError::Kind::volumeUnavailable, *volume);
    }
    throw FolderComparisonError(FolderComparisonError::Kind::folderUnavailable, itemDisplayName(url));
}

} // namespace

std::optional<std::string> realPath(const FileURL& url) {
    // With a null buffer realpath allocates the result itself, so it must be released with free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(standardizedPath(url).c_str(), nullptr),
                                                               &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::string normalizedPath(const std::string& path) { return containerPaths::normalizedPath(path); }

FileURL canonicalFolderURL(const FileURL& folder) {
    // This platform has no alias files: a folder is reached through its path and symbolic links.
    const FileURL standardized(standardizedPath(folder), true);
    const auto real = realPath(standardized);
    if (!real) throwUnavailable(standardized);
    const FileURL canonical(*real, true);
    std::error_code error;
    // The error_code overload returns false on failure instead of throwing, so a failed check also
    // ends in throwUnavailable.
    if (!std::filesystem::is_directory(canonical.fsPath(), error)) throwUnavailable(canonical);
    return canonical;
}

std::pair<FileURL, FileURL> validatedFolders(const FileURL& first, const FileURL& second) {
    FileURL a = canonicalFolderURL(first);
    FileURL b = canonicalFolderURL(second);
    const std::string pathA = normalizedPath(a.path());
    const std::string pathB = normalizedPath(b.path());
    if (pathA == pathB) throw FolderComparisonError(FolderComparisonError::Kind::sameFolder);
    const auto contains = [](const std::string& outer, const std::string& inner) {
        // The added slash keeps siblings apart: "/a/bc" starts with "/a/b" but not with "/a/b/".
        return inner.starts_with(outer + "/");
    };
    if (contains(pathA, pathB) || contains(pathB, pathA)) {
        throw FolderComparisonError(FolderComparisonError::Kind::nestedFolders);
    }
    return {std::move(a), std::move(b)};
}

} // namespace veradon::folderLocations
