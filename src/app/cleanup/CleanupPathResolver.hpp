#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veradon {

// Normalizes paths the way cleanup planning compares them and remembers every answer, so that
// each distinct path is resolved on disk once per planning run rather than once per comparison.
//
// The normal form: the path read as a folder location, made absolute, "." and ".." resolved
// textually, then symbolic links resolved in the part that exists (the rest stays as written),
// and one trailing "/" dropped ("/" stays "/"). Paths are normalized whether or not they exist.
//
// Not thread-safe: one instance per planning run and thread. Answers can go stale when the disk
// changes, so an instance should not outlive the run it serves.
class CleanupPathResolver {
public:
    const std::string& normalized(const std::string& path);

    // Distinct paths resolved on disk so far (cache misses, their parent folders included).
    std::int64_t resolutionCount() const { return resolutions_; }
    // System calls made for them: one lstat per resolved path, and a realpath per symbolic link.
    std::int64_t systemCallCount() const { return systemCalls_; }
    // Paths asked for so far, cached or not.
    std::int64_t lookupCount() const { return lookups_; }

    // One-off normalization without a cache.
    static std::string normalize(std::string_view path);

private:
    const std::string& cached(const std::string& path);
    std::string resolveLexical(const std::string& lexicalPath);

    std::unordered_map<std::string, std::string> cache_;
    std::int64_t resolutions_ = 0;
    std::int64_t systemCalls_ = 0;
    std::int64_t lookups_ = 0;
};

namespace cleanup_path {
// Whether `path` lies inside `folder`: it starts with the folder followed by "/". A path never lies
// inside itself; every other absolute path lies inside "/".
bool isInside(std::string_view path, std::string_view folder);
// `path` equals `folder` or lies inside it.
bool isAtOrInside(std::string_view path, std::string_view folder);
} // namespace cleanup_path

} // namespace veradon
