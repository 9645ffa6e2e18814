/*
 * Keeps the list of authorized folders in memory and mirrors it to the defaults. A URL becomes an
 * entry in authorizedFolder, which checks that it is a directory and makes its bookmark; the entry
 * then passes the overlap rules before setFolders installs it and save writes it out. Loading runs
 * the stored list through the same collapsing step and, until the conversion flag is set, remakes
 * its bookmarks. Path comparisons rest on normalizedPath, which asks the file system, so their
 * result can depend on what is on disk at that moment.
 */
#include "app/fileops/access/FolderAccessStore.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "core/base/Localization.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/Bookmark.hpp"
#include "platform/log/Log.hpp"
#include "platform/text/LocalizedText.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "FolderAccess";

void logRefusal(const FileURL& url, const std::string& reason) {
    Log::error(kLogCategory, L10n::fill("Could not create persistent bookmark for %@: %@", {url.path(), reason}));
}

// Counts path components by their first characters: "/" gives 0, "/a/b" gives 2, and doubled
// slashes add nothing.
std::size_t depth(const std::string& path) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/' && (i == 0 || path[i - 1] == '/')) ++count;
    }
    return count;
}

} // namespace

std::optional<std::string> FolderAccessStore::canonicalPOSIXPath(std::string_view path) {
    // With a null buffer realpath allocates the result with malloc, hence the free deleter. It
    // fails for a path that does not exist.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(std::string(path).c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::string FolderAccessStore::normalizedPath(std::string_view path) {
    std::string text;
    if (auto real = canonicalPOSIXPath(path)) {
        text = std::move(*real);
    } else {
        // The added slash gives the text one uniform ending: "/a/b/../c" becomes "/a/c/", and the
        // step below cuts it to "/a/c".
        text = std::filesystem::path(std::string(path) + "/").lexically_normal().string();
    }
    // The length check keeps the root "/" from becoming empty.
    if (text.size() >= 2 && text.back() == '/') text.pop_back();
    return text;
}

bool FolderAccessStore::isSameOrDescendant(std::string_view candidate, std::string_view ancestor) {
    const std::string c = normalizedPath(candidate);
    const std::string a = normalizedPath(ancestor);
    if (c == a) return true;
    // The root needs its own case, because appending a slash would give "//", which no normalized
    // child path starts with.
    if (a == "/") return c.starts_with('/');
    // The slash makes the match end at a component: "/a/bc" is not inside "/a/b", while "/a/b/c"
    // is.
    return c.starts_with(a + "/");
}

FolderAccessStore::FolderAccessStore(DefaultsSuite& defaults) : defaults_(defaults) { load(); }

// The one place that assigns the list, so the observer hears of each change. Callers save
// afterwards, so an observer that reads the defaults still finds the earlier text. During
// construction no observer is set yet, and the first load is silent.
void FolderAccessStore::setFolders(std::vector<AuthorizedFolder> folders) {
    folders_ = std::move(folders);
    if (foldersChanged_) foldersChanged_();
}

void FolderAccessStore::sortByPath(std::vector<AuthorizedFolder>& folders) {
    std::stable_sort(folders.begin(), folders.end(), [](const AuthorizedFolder& a, const AuthorizedFolder& b) {
        return text::localizedStandardCompare(a.path, b.path) < 0;
    });
}

// Makes a new entry with a random id, or nothing. stat follows symbolic links, so a link to a
// directory is accepted and stored under its real path. A failed stat or bookmark is logged; an
// item that is not a directory is turned down without a log entry.
std::optional<AuthorizedFolder> FolderAccessStore::authorizedFolder(const FileURL& url) {
    struct stat st {};
    if (::stat(url.path().c_str(), &st) != 0) {
        logRefusal(url, std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    const std::string path = normalizedPath(url.path());
    AuthorizedFolder folder;
    try {
        folder.bookmarkData = makeBookmarkData(path);
    } catch (const std::exception& error) {
        logRefusal(url, error.what());
        return std::nullopt;
    }
    const FileURL directory(path, true);
    const std::string name = directory.lastPathComponent();
    folder.id = Uuid::random();
    // A root has no useful last component, so its path serves as the name.
    folder.displayName = name.empty() || name == "/" ? path : name;
    folder.path = path;
    return folder;
}

// Remakes the bookmark from where the old one leads, or from the stored path when it no longer
// resolves. The id is carried over, because remove finds entries by id.
std::optional<AuthorizedFolder> FolderAccessStore::regularBookmarkFolder(const AuthorizedFolder& folder) {
    const FileURL url = folder.url().value_or(FileURL(folder.path, true));
    auto fresh = authorizedFolder(url);
    if (!fresh) return std::nullopt;
    fresh->id = folder.id;
    return fresh;
}

// Reduces a list to its outermost folders. Entries with the same normalized path merge first, the
// later one winning. Sorting by depth then puts each parent ahead of its children, so one pass
// against the kept folders is enough: "/a/b", "/c", "/a" are visited as "/a", "/c", "/a/b", and
// the last is dropped as covered.
std::vector<AuthorizedFolder> FolderAccessStore::collapsedFolders(const std::vector<AuthorizedFolder>& folders) {
    std::map<std::string, AuthorizedFolder> byPath;
    for (const auto& folder : folders) {
        AuthorizedFolder copy = folder;
        copy.path = normalizedPath(folder.path);
        byPath.insert_or_assign(copy.path, std::move(copy));
    }
    std::vector<AuthorizedFolder> ordered;
    for (auto& entry : byPath) ordered.push_back(std::move(entry.second));
    std::stable_sort(ordered.begin(), ordered.end(), [](const AuthorizedFolder& a, const AuthorizedFolder& b) {
        const auto da = depth(a.path);
        const auto db = depth(b.path);
        if (da != db) return da < db;
        return text::localizedStandardCompare(a.path, b.path) < 0;
    });
    std::vector<AuthorizedFolder> kept;
    for (auto& folder : ordered) {
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const AuthorizedFolder& k) {
            return isSameOrDescendant(folder.path, k.path);
        });
        if (!covered) kept.push_back(std::move(folder));
    }
    sortByPath(kept);
    return kept;
}

// Reads the Base64 text, then the JSON array in it. The list is taken whole or not at all: one
// entry that fails to decode clears those read before it.
void FolderAccessStore::load() {
    std::vector<AuthorizedFolder> decoded;
    bool readable = false;
    if (const auto stored = defaults_.storedObject(kFoldersKey); stored && stored->is_string()) {
        if (const auto bytes = base64::decode(stored->get<std::string>())) {
            try {
                const Json list = json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
                if (list.is_array()) {
                    for (const auto& item : list) decoded.push_back(item.get<AuthorizedFolder>());
                    readable = true;
                }
            } catch (const json::JsonError&) {
                decoded.clear();
            }
        }
    }
    // Reached for an absent list as well as an undecodable one. The list in memory becomes empty
    // and the flag is set, but the stored text is not overwritten here.
    if (!readable) {
        setFolders({});
        defaults_.set(kRegularBookmarksKey, true);
        return;
    }
    const bool converted = defaults_.boolean(kRegularBookmarksKey);
    std::vector<AuthorizedFolder> list;
    bool complete = true;
    if (converted || decoded.empty()) {
        list = decoded;
    } else {
        for (const auto& folder : decoded) {
            if (auto fresh = regularBookmarkFolder(folder)) {
                list.push_back(std::move(*fresh));
            } else {
                // A folder whose bookmark cannot be remade now, such as one on an unplugged drive,
                // keeps its old entry. The flag then stays unset, so the next load tries again.
                list.push_back(folder);
                complete = false;
            }
        }
    }
    setFolders(collapsedFolders(list));
    // Writes only when conversion, collapsing or sorting changed something, so an ordinary load
    // leaves the stored text alone.
    if (folders_ != decoded) save();
    if (converted || complete) defaults_.set(kRegularBookmarksKey, true);
}

// If encoding fails, the previously stored text stays, while the list in memory keeps its new
// content.
void FolderAccessStore::save() {
    std::string text;
    try {
        text = json::dump(Json(folders_));
    } catch (const json::JsonError&) {
        return;
    }
    defaults_.set(kFoldersKey, base64::encode(text));
}

void FolderAccessStore::chooseFolder(const FolderChooser& chooser) {
    const auto chosen = chooser(L10n::tr("Choose"), L10n::tr("Choose folders or drives to scan for duplicate videos."));
    if (!chosen) return;
    // Folders are added one at a time, each with its own notification and save; a refused one does
    // not stop the rest.
    for (const auto& url : *chosen) addFolder(url);
}

// Returns false when the folder cannot be authorized or lies inside a stored one. Otherwise it
// takes the place of the stored folders it contains: adding "/v" drops "/v/a" and "/v/b".
bool FolderAccessStore::addFolder(const FileURL& url) {
    auto folder = authorizedFolder(url);
    if (!folder) return false;
    for (const auto& stored : folders_) {
        // An equal path is let through on purpose of the rule below: the old entry is dropped and
        // the new one, with a fresh bookmark and id, replaces it.
        if (stored.path != folder->path && isSameOrDescendant(folder->path, stored.path)) return false;
    }
    std::vector<AuthorizedFolder> next;
    for (const auto& stored : folders_) {
        if (!isSameOrDescendant(stored.path, folder->path)) next.push_back(stored);
    }
    next.push_back(std::move(*folder));
    sortByPath(next);
    setFolders(std::move(next));
    save();
    return true;
}

// URLs that cannot be authorized are skipped. When none is left the current list stays untouched,
// so this cannot be used to empty it; removeAll does that.
bool FolderAccessStore::replaceFolders(const std::vector<FileURL>& urls) {
    std::vector<AuthorizedFolder> made;
    for (const auto& url : urls) {
        if (auto folder = authorizedFolder(url)) made.push_back(std::move(*folder));
    }
    auto collapsed = collapsedFolders(made);
    if (collapsed.empty()) return false;
    setFolders(std::move(collapsed));
    save();
    return true;
}

// Matches by id alone, so a copy with an outdated path or bookmark still removes its entry. The
// observer and the save run even when nothing matched.
void FolderAccessStore::remove(const AuthorizedFolder& folder) {
    std::vector<AuthorizedFolder> next;
    for (const auto& stored : folders_) {
        if (stored.id != folder.id) next.push_back(stored);
    }
    setFolders(std::move(next));
    save();
}

void FolderAccessStore::removeAll() {
    setFolders({});
    defaults_.remove(kFoldersKey);
    defaults_.set(kRegularBookmarksKey, true);
}

// Folders whose bookmark does not resolve are left out, so the result can be shorter than
// folders() and its positions need not correspond.
std::vector<FileURL> FolderAccessStore::resolvedFolderURLs() const {
    std::vector<FileURL> urls;
    for (const auto& folder : folders_) {
        if (auto url = folder.url()) urls.push_back(std::move(*url));
    }
    return urls;
}

} // namespace veradon
