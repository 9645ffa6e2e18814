#include "core/settings/CleanupScanExclusions.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {
namespace {

// Compared exactly: the other desktop's own names, a NAS's "#recycle", the bin of QNAP shares
// "@Recycle" (on case-sensitive file systems), and "RECYCLER", the bin of older Windows versions on
// NTFS, which they always write in capitals.
constexpr std::array<std::string_view, 5> kRecycleFolderNames{".Trash", ".Trashes", "#recycle", "@Recycle", "RECYCLER"};
// The bin of current Windows versions on every drive, compared without regard to letter case as
// Windows does on NTFS, exFAT and FAT: "$RECYCLE.BIN" on most drives, "$Recycle.Bin" on the
// system drive.
constexpr std::string_view kWindowsRecycleBin = "$RECYCLE.BIN";
constexpr std::string_view kVolumeTrashPrefix = ".Trash-";

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
               return upper(x) == upper(y);
           });
}

bool isRecycleComponent(std::string_view component) {
    if (std::find(kRecycleFolderNames.begin(), kRecycleFolderNames.end(), component) != kRecycleFolderNames.end()) {
        return true;
    }
    if (equalsIgnoringASCIICase(component, kWindowsRecycleBin)) return true;
    // The freedesktop.org per-volume trash ".Trash-<uid>".
    if (!component.starts_with(kVolumeTrashPrefix) || component.size() == kVolumeTrashPrefix.size()) return false;
    const auto digits = component.substr(kVolumeTrashPrefix.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasRecycleComponent(std::string_view path) {
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start && isRecycleComponent(path.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

// `path` equals `folder` or lies below it.
bool isWithin(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

// The path standardized and with symbolic links resolved as far as it exists, without a trailing "/".
std::string canonicalPath(const std::string& path) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec) canonical = std::filesystem::path(path).lexically_normal();
    return FileURL(canonical.string()).path();
}

// The home trash, as written and resolved.
struct HomeTrash {
    std::string path;
    std::string canonical;
};

HomeTrash homeTrash() {
    const std::string path = FileURL(containerPaths::homeTrash().lexically_normal().string()).path();
    return {path, canonicalPath(path)};
}

bool isCollectionDirectory(const std::string& folderPath) {
    std::error_code ec;
    const auto marker = std::filesystem::path(folderPath) / CleanupScanExclusions::kMarkerFileName;
    return std::filesystem::exists(marker, ec);
}

// The rule without the marker test, for a URL and its canonical path.
bool containsWith(const FileURL& url, const std::string& canonical, const std::vector<std::string>& paths,
                  const HomeTrash& trash) {
    if (hasRecycleComponent(url.path()) || isWithin(url.path(), trash.path)) return true;
    if (hasRecycleComponent(canonical) || isWithin(canonical, trash.canonical)) return true;
    for (std::string_view p : paths) {
        if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
        if (isWithin(canonical, p)) return true;
    }
    return false;
}

std::mutex& registrationLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

CleanupScanExclusions::Matcher::Matcher() : Matcher(registeredPaths()) {}

CleanupScanExclusions::Matcher::Matcher(std::vector<std::string> paths) : paths_(std::move(paths)) {
    const HomeTrash trash = homeTrash();
    homeTrash_ = trash.path;
    homeTrashCanonical_ = trash.canonical;
}

// The canonical path of a URL: the canonical parent folder (resolved once per folder and kept)
// joined with the name, unless the item itself is a link or missing, which is resolved in full.
CleanupScanExclusions::Matcher::Resolved CleanupScanExclusions::Matcher::resolve(const FileURL& url) {
    const auto path = std::filesystem::path(url.path()).lexically_normal();
    const auto name = path.filename();
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    const bool isRegularFile = !ec && std::filesystem::is_regular_file(status);
    if (ec || name.empty() || name == "." || name == ".." || std::filesystem::is_symlink(status) ||
        !path.has_parent_path() || path.parent_path() == path) {
        return {canonicalPath(url.path()), isRegularFile};
    }
    const std::string parent = path.parent_path().string();
    auto it = canonicalFolders_.find(parent);
    if (it == canonicalFolders_.end()) it = canonicalFolders_.emplace(parent, canonicalPath(parent)).first;
    return {it->second == "/" ? "/" + name.string() : it->second + "/" + name.string(), isRegularFile};
}

bool CleanupScanExclusions::Matcher::contains(const FileURL& url) {
    const Resolved item = resolve(url);
    const FileURL canonical(item.canonicalPath);
    if (containsWith(url, canonical.path(), paths_, HomeTrash{homeTrash_, homeTrashCanonical_})) return true;
    // A receipt lies in a folder: a regular file holds none (a link or a missing item is looked at).
    if (!item.isRegularFile && isCollectionDirectory(canonical.path())) return true;
    FileURL folder = canonical.deletingLastPathComponent();
    if (folder.path() == "/") return false;

    std::vector<std::string> visited;
    bool result = false;
    for (;;) {
        if (const auto it = ancestorResults_.find(folder.path()); it != ancestorResults_.end()) {
            result = it->second;
            break;
        }
        visited.push_back(folder.path());
        if (isCollectionDirectory(folder.path())) {
            result = true;
            break;
        }
        folder = folder.deletingLastPathComponent();
        if (folder.path() == "/") break;
    }
    for (auto& path : visited) ancestorResults_[std::move(path)] = result;
    return result;
}

bool CleanupScanExclusions::contains(const FileURL& url, const std::vector<std::string>& paths) {
    return containsWith(url, canonicalPath(url.path()), paths, homeTrash());
}

bool CleanupScanExclusions::containsIncludingCollectionMarkers(const FileURL& url) {
    Matcher matcher;
    return matcher.contains(url) || isCollectionDirectory(url.path());
}

std::vector<FileURL> CleanupScanExclusions::eligibleURLs(const std::vector<FileURL>& urls) {
    Matcher matcher;
    std::vector<FileURL> eligible;
    for (const auto& url : urls) {
        if (!matcher.contains(url)) eligible.push_back(url);
    }
    return eligible;
}

void CleanupScanExclusions::registerFolder(const FileURL& folder, DefaultsSuite& defaults) {
    const std::string canonical = canonicalPath(folder.path());
    std::lock_guard guard(registrationLock());
    defaults.modify(kCollectionPathsKey, [&canonical](std::optional<Json> current) -> std::optional<Json> {
        std::vector<std::string> paths;
        if (current && current->is_array()) {
            for (const auto& element : *current) {
                if (element.is_string()) paths.push_back(element.get<std::string>());
            }
        }
        paths.push_back(canonical);
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        return Json(paths);
    });
}

std::vector<std::string> CleanupScanExclusions::registeredPaths() {
    return SharedAppContainer::userDefaults().stringList(kCollectionPathsKey).value_or(std::vector<std::string>{});
}

} // namespace veradon
