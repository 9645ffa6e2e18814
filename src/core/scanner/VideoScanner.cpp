/*
 * Reduces URLs to comparable paths and drops duplicates by them. Canonical paths need the file
 * system and merge links with their targets; standardized paths are worked out from the text
 * alone, so a link and its target stay distinct.
 */
#include "core/scanner/VideoScanner.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <stdlib.h>

#include "core/store/FingerprintStore.hpp"

namespace veradon {
namespace {

// realpath allocates its result with malloc when given a null buffer, so it must be released with
// free, not delete.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// ".", ".." and repeated slashes removed; no file-system access.
std::string standardizedPath(const std::string& path) {
    return FileURL(std::filesystem::path(path).lexically_normal().string()).path();
}

} // namespace

VideoScanner::VideoScanner(std::shared_ptr<FingerprintStore> fingerprintStore,
                           std::shared_ptr<VideoContentExtracting> extractor, MachineStateReader machineState)
    : fingerprintStore_(std::move(fingerprintStore)), extractor_(std::move(extractor)),
      machineState_(std::move(machineState)) {}

FileURL VideoScanner::canonicalURL(const FileURL& url) {
    if (std::unique_ptr<char, FreeDeleter> resolved{::realpath(url.path().c_str(), nullptr)}) {
        return FileURL(resolved.get(), url.isDirectory());
    }
    // Reached when realpath fails, for example because the file no longer exists. The error_code
    // overload reports failure without throwing, and the unresolved path then stands in.
    std::error_code error;
    auto path = std::filesystem::weakly_canonical(url.fsPath(), error);
    if (error) path = url.fsPath();
    return FileURL(standardizedPath(path.string()), url.isDirectory());
}

std::vector<FileURL> VideoScanner::deduplicatedURLsByCanonicalPath(const std::vector<FileURL>& urls) {
    std::unordered_set<std::string> seen;
    std::vector<FileURL> unique;
    for (const auto& url : urls) {
        // The canonical path is only the key; the caller's own URL is what is returned, links
        // unresolved.
        if (seen.insert(canonicalURL(url).path()).second) unique.push_back(url);
    }
    return unique;
}

std::vector<FileURL> VideoScanner::deduplicatedURLsByPath(const std::vector<FileURL>& urls) {
    std::unordered_set<std::string> seen;
    std::vector<FileURL> unique;
    for (const auto& url : urls) {
        // "/a/./b" and "/a//b" both give the key "/a/b", so the second is dropped.
        if (seen.insert(standardizedPath(url.path())).second) unique.push_back(url);
    }
    return unique;
}

} // namespace veradon
