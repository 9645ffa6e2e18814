/*
 * Decides which selected files and folders a cleanup may move and which folders must stay.
 * Preparation checks the retained copies, compares the files with their scan-time identities, then
 * inspects the folders and sorts them into whole moves and downgrades. Revalidation runs the same
 * preparation again on its stored result, so a change on disk in between either throws or
 * downgrades a folder. Paths are compared as canonical text throughout, which is why URLs pass
 * through canonicalPath() before they enter a set or map.
 */
#include "app/fileops/trash/TrashService.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_map>

#include "app/cleanup/CleanupPathResolver.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/files/handles/DirectoryEntry.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The number of characters of a URL's plain path text, a folder URL counting its final "/".
std::size_t pathTextLength(const FileURL& url) {
    // The folder /a counts 3, as "/a/", while the root stays at 1 because its path already is the
    // slash.
    return url.path().size() + (url.isDirectory() && url.path() != "/" ? 1 : 0);
}

std::string lastComponentOr(const FileURL& url, const std::string& fallback) {
    // The root has no usable name of its own, so messages about it show the fallback instead.
    const std::string name = url.lastPathComponent();
    return name.empty() || name == "/" ? fallback : name;
}

} // namespace

TrashService::TrashService(std::optional<FileURL> journalDirectory, TrashItem trashItem)
    : journalDirectory_(std::move(journalDirectory)), trashItem_(std::move(trashItem)) {}

// Normalizes the text first and resolves links second, so /a/link/../b becomes /a/b even if link
// points elsewhere. weakly_canonical accepts a path whose last parts do not exist, so a missing
// item still gets a comparable path. If resolving fails, the normalized text is used rather than
// an exception thrown.
std::string TrashService::canonicalPath(const FileURL& url) {
    const fs::path lexical = fs::path(url.path()).lexically_normal();
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(lexical, ec);
    if (ec) resolved = lexical;
    std::string text = resolved.string();
    // Paths are matched as exact strings, so "/a/" and "/a" must come out the same; the root keeps
    // its slash.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Climbs from the path to its parents and looks each one up, so the cost follows the depth and not
// the size of the set. For /a/b/c and a set holding /a it tries /a/b/c, /a/b, then /a. Whole
// components are compared, so /ab is not covered by /a. The path itself counts as covered, and
// both sides must be canonical.
bool TrashService::isCovered(std::string_view path, const std::unordered_set<std::string>& paths) {
    if (paths.empty()) return false;
    std::string current(path);
    for (;;) {
        if (paths.contains(current)) return true;
        if (current == "/") return false;
        const auto slash = current.rfind('/');
        if (slash == std::string::npos) return false;
        current = slash == 0 ? "/" : current.substr(0, slash);
    }
}

bool TrashService::isDescendant(std::string_view path, std::string_view folder) {
    return cleanup_path::isInside(path, folder);
}

TrashService::FileIdentity TrashService::fileIdentity(const FileURL& url, bool expectedDirectory) {
    const auto refuse = [&]() -> TrashError {
        return expectedDirectory ? TrashError::folderUnavailable(url.lastPathComponent())
                                 : TrashError::selectedItemMissing(url);
    };
    std::error_code ec;
    // A dangling link fails here as missing, and a file where a folder is expected, or the
    // reverse, is refused too.
    const auto followed = fs::status(url.fsPath(), ec); // follows symbolic links, like an existence test
    if (ec || !fs::exists(followed) || fs::is_directory(followed) != expectedDirectory) throw refuse();
    FileStatus status;
    try {
        status = FileStatus::read(url.fsPath());
    } catch (const std::exception&) {
        throw refuse();
    }
    // The check above looked through a link to its target. A selection that is itself a link is
    // refused, while links among its parent folders are accepted and resolved by canonicalPath().
    if (status.isSymbolicLink) throw refuse();
    FileIdentity identity;
    identity.canonicalPath = canonicalPath(url);
    identity.resourceIdentifier = status.fileIdentifier();
    identity.volumeIdentifier = "number:" + numbers::decimal(status.device);
    identity.fileSize = status.size;
    identity.modifiedAt = status.modifiedAt;
    identity.isDirectory = status.isDirectory;
    identity.isSymbolicLink = status.isSymbolicLink;
    return identity;
}

// Keeps the first URL of each canonical path, in input order and with that URL's directory flag.
// Nothing has to exist, so missing items pass through.
std::vector<FileURL> TrashService::deduplicatedURLs(const std::vector<FileURL>& urls) {
    std::unordered_set<std::string> seen;
    std::vector<FileURL> out;
    for (const auto& url : urls) {
        std::string canonical = canonicalPath(url);
        if (!seen.insert(canonical).second) continue;
        out.emplace_back(std::move(canonical), url.isDirectory());
    }
    return out;
}

// Unlike deduplicatedURLs(), this needs each item to be an existing file: one that is missing, a
// folder or a link makes fileIdentity() throw and ends the whole call. The result is sorted by
// path, so it does not depend on the order of selection.
std::vector<std::pair<FileURL, TrashService::FileIdentity>>
TrashService::deduplicatedExistingFiles(const std::vector<FileURL>& urls) {
    std::unordered_set<std::string> seen;
    std::vector<std::pair<FileURL, FileIdentity>> out;
    for (const auto& url : urls) {
        FileIdentity identity = fileIdentity(url, false);
        if (!seen.insert(identity.canonicalPath).second) continue;
        FileURL canonicalURL(identity.canonicalPath);
        out.emplace_back(std::move(canonicalURL), std::move(identity));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second.canonicalPath < b.second.canonicalPath; });
    return out;
}

std::vector<FileURL> TrashService::collapsedFolderURLs(const std::vector<FileURL>& urls) {
    auto ordered = deduplicatedURLs(urls);
    // A parent's path is shorter than that of anything inside it, so this order puts parents into
    // kept before their descendants are tested. From /a/b, /ab and /a, the folders /a and /ab
    // remain.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const FileURL& a, const FileURL& b) { return pathTextLength(a) < pathTextLength(b); });
    std::unordered_set<std::string> kept;
    std::vector<FileURL> out;
    for (const auto& url : ordered) {
        const std::string& path = url.path(); // FileURL paths carry no final "/"
        if (isCovered(path, kept)) continue;
        kept.insert(path);
        out.emplace_back(path, true);
    }
    return out;
}

// Lists everything below the folder at all depths, with only the path and type fields filled in.
// It gives a full list or throws: an entry that was silently left out could make a folder look fit
// to move whole.
std::vector<TrashService::FileIdentity> TrashService::inspectContents(const FileURL& folder) {
    const std::string root = folder.path();
    const auto unavailable = [&] { return TrashError::folderUnavailable(folder.lastPathComponent()); };
    std::vector<FileIdentity> items;
    std::error_code ec;
    // With no options set, the walk does not enter linked folders, and a subfolder that may not be
    // read is an error instead of being skipped.
    fs::recursive_directory_iterator it(folder.fsPath(), fs::directory_options::none, ec);
    if (ec) throw unavailable();
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) throw unavailable();
        const auto type = it->symlink_status(ec).type();
        if (ec) throw unavailable();
        FileIdentity identity;
        identity.isDirectory = type == fs::file_type::directory;
        // A link is listed under its target's path, so the caller treats a link to a selected file
        // as selected.
        identity.isSymbolicLink = type == fs::file_type::symlink;
        // The folder is canonical and the walk follows no link, so only a link needs resolving.
        identity.canonicalPath = identity.isSymbolicLink
                                     ? canonicalPath(FileURL(it->path().string()))
                                     : (root == "/" ? "" : root) + "/" + it->path().lexically_relative(root).string();
        items.push_back(std::move(identity));
    }
    // A failed increment can leave the iterator at its end, which stops the loop before its own
    // check runs. Without this test a partial list would be returned as complete.
    if (ec) throw unavailable();
    std::stable_sort(items.begin(), items.end(),
                     [](const FileIdentity& a, const FileIdentity& b) { return a.canonicalPath < b.canonicalPath; });
    return items;
}

// Refuses the file system root, the home folder and the root of a mounted volume. Both sides of
// each comparison are canonical, so reaching one of them through a link does not get past the
// check.
void TrashService::validateDeletableRoot(const FileURL& url, const std::vector<MountEntry>& mounts) {
    const std::string path = canonicalPath(url);
    const std::string home = canonicalPath(FileURL(containerPaths::homeDirectory().string()));
    const auto volume = MountInfo::volumeRoot(mounts, path);
    const bool isVolumeRoot = volume && canonicalPath(FileURL(*volume)) == path;
    if (path == "/" || path == home || isVolumeRoot) {
        throw TrashError::protectedLocation(lastComponentOr(url, path));
    }
}

// True when the retained copy still matches its recorded identity and is not itself among the
// items about to move. A link, a mismatch or any failure to read the copy counts as not intact, so
// doubt blocks the cleanup.
bool TrashService::isIntact(const AssetExpectation& asset, const std::vector<FileURL>& movingItems) {
    try {
        const FileStatus status = FileStatus::read(asset.url.fsPath());
        if (status.isSymbolicLink) return false;
        if (!asset.identity.matches(FileIdentitySnapshot::capture(asset.url))) return false;
    } catch (const std::exception&) {
        return false;
    }
    // The very entry that moves (or lies inside a folder that moves), seen through another path,
    // is not a copy that stays.
    for (const auto& item : movingItems) {
        // A moving item that has no entry any more cannot be the retained copy, so it is passed
        // over.
        const auto entry = DirectoryEntry::at(item.fsPath());
        if (entry && reachesEntry(asset.url.fsPath(), *entry)) return false;
    }
    return true;
}

void TrashService::validateRetainedCopies(const std::vector<RetentionCheck>& checks,
                                          const std::optional<FileURL>& beforeMoving) const {
    // Without beforeMoving each check is tested against all its selected copies. With it, only
    // checks that select this item or something inside it count: before moving the folder /a, a
    // check selecting /a/x.jpg applies and one selecting only /b/y.jpg is skipped. One intact copy
    // is enough for each check.
    for (const auto& check : checks) {
        std::vector<FileURL> moving;
        if (beforeMoving) {
            const std::string& item = beforeMoving->path();
            const bool applies = std::any_of(check.selectedURLs.begin(), check.selectedURLs.end(), [&](const FileURL& u) {
                return cleanup_path::isAtOrInside(u.path(), item);
            });
            if (!applies) continue;
            moving.push_back(*beforeMoving);
        } else {
            moving = check.selectedURLs;
        }
        if (check.retainedAssets.empty()) throw TrashError::retainedCopyUnavailable();
        const bool kept = std::any_of(check.retainedAssets.begin(), check.retainedAssets.end(),
                                      [&](const AssetExpectation& asset) { return isIntact(asset, moving); });
        if (!kept) throw TrashError::retainedCopyUnavailable();
    }
}

TrashService::PreparedSelection TrashService::prepareCleanupSelection(
    const std::vector<AssetExpectation>& assets, const std::vector<FileURL>& folderURLs,
    const std::vector<FileURL>& authorizedRootURLs, const std::vector<RetentionCheck>& retentionChecks) const {
    // 1. Selected URLs of the checks in canonical form.
    std::vector<RetentionCheck> checks = retentionChecks;
    // Later checks compare these URLs with the canonical paths of moving items as text, so another
    // spelling of the same path would go unmatched.
    for (auto& check : checks) {
        for (auto& url : check.selectedURLs) url = FileURL(canonicalPath(url));
    }
    // 2. Every affected group keeps an intact copy before anything else is looked at.
    validateRetainedCopies(checks, std::nullopt);

    // 3. Scan-time identities by canonical path (a later asset replaces an earlier one).
    std::unordered_map<std::string, const AssetExpectation*> scanTime;
    std::vector<FileURL> assetURLs;
    assetURLs.reserve(assets.size());
    for (const auto& asset : assets) {
        // The map points into the caller's vector, which outlives it; the identities are copied
        // out only when the result is built.
        scanTime[canonicalPath(asset.url)] = &asset;
        assetURLs.push_back(asset.url);
    }
    // 4.-6. The files exist and are the files scanned.
    const auto files = deduplicatedExistingFiles(assetURLs);
    std::unordered_set<std::string> selectedPaths;
    for (const auto& [url, identity] : files) {
        const auto found = scanTime.find(identity.canonicalPath);
        // Paths are resolved a second time while the files are examined, so a link changed in
        // between can yield a path that has no recorded identity.
        if (found == scanTime.end()) throw TrashError::scanIdentityUnavailable(url);
        FileIdentitySnapshot fresh;
        try {
            fresh = FileIdentitySnapshot::capture(url);
        } catch (const std::exception&) {
            throw TrashError::scanIdentityUnavailable(url);
        }
        if (!found->second->identity.matches(fresh)) throw TrashError::selectedItemChanged(url);
        selectedPaths.insert(identity.canonicalPath);
    }

    // 7. The authorized roots that exist as folders.
    std::vector<std::pair<std::string, FileURL>> roots; // table order: first insertion of each path
    // A root that is missing or not a folder is dropped without an error. If two roots lead to the
    // same folder, the later URL replaces the earlier one but keeps its position.
    for (const auto& root : authorizedRootURLs) {
        try {
            const auto identity = fileIdentity(root, true);
            auto same = std::find_if(roots.begin(), roots.end(), [&](const auto& r) { return r.first == identity.canonicalPath; });
            if (same == roots.end()) {
                roots.emplace_back(identity.canonicalPath, root);
            } else {
                same->second = root;
            }
        } catch (const TrashError&) {
        }
    }

    // 8. Inspect the selected folders.
    const auto mounts = MountInfo::current();
    std::vector<FolderInspection> inspections;
    for (const auto& given : deduplicatedURLs(folderURLs)) {
        // Selected folders are treated more strictly than roots: one that is missing or is a link
        // throws and ends the preparation.
        const auto identity = fileIdentity(given, true);
        FolderInspection inspection;
        inspection.url = FileURL(identity.canonicalPath, true);
        inspection.isAuthorizedRoot = std::any_of(roots.begin(), roots.end(),
                                                  [&](const auto& r) { return r.first == identity.canonicalPath; });
        validateDeletableRoot(inspection.url, mounts);
        std::int64_t otherFiles = 0;
        std::int64_t unselectedItems = 0;
        // Only entries that are not folders hold a folder back. With one selected photo, an empty
        // subfolder and an unselected notes.txt, unselectedItems is 2 and otherFiles is 1, so the
        // folder stays. Without notes.txt, otherFiles is 0 and the folder may move whole,
        // subfolder included.
        for (const auto& item : inspectContents(inspection.url)) {
            if (selectedPaths.contains(item.canonicalPath)) continue;
            ++unselectedItems;
            if (!item.isDirectory) ++otherFiles;
        }
        // An authorized root stays even when everything in it is selected, and its count then
        // includes the unselected subfolders.
        inspection.isSafeWholeFolder = !inspection.isAuthorizedRoot && otherFiles == 0;
        inspection.otherItemCount = inspection.isAuthorizedRoot ? unselectedItems : otherFiles;
        inspections.push_back(std::move(inspection));
    }

    PreparedSelection prepared;
    prepared.id = Uuid::random();
    // 9.-10. Whole folders, and the files outside them.
    std::vector<FileURL> safeFolders;
    for (const auto& inspection : inspections) {
        if (inspection.isSafeWholeFolder) safeFolders.push_back(inspection.url);
    }
    // Nested whole folders shrink to the outermost one, since moving it takes the inner ones
    // along.
    prepared.folderURLs = collapsedFolderURLs(safeFolders);
    std::unordered_set<std::string> folderPaths;
    for (const auto& folder : prepared.folderURLs) folderPaths.insert(folder.path());
    for (const auto& [url, identity] : files) {
        // A file inside a whole folder moves with it; listing it as well would make the move look
        // for it after it has gone.
        if (!isCovered(identity.canonicalPath, folderPaths)) prepared.assetURLs.push_back(url);
    }
    // 11., 14. Downgraded folders.
    for (const auto& inspection : inspections) {
        if (inspection.isSafeWholeFolder) continue;
        prepared.downgradedFolderURLs.push_back(inspection.url);
        prepared.downgradedOtherItemCount += inspection.otherItemCount;
    }
    std::stable_sort(prepared.downgradedFolderURLs.begin(), prepared.downgradedFolderURLs.end(),
                     [](const FileURL& a, const FileURL& b) { return a.path() < b.path(); });
    // 12.-13., 15.
    for (const auto& [url, identity] : files) {
        // Stores the scan-time identity and not the one just captured, so a later revalidation
        // still compares against the scan.
        prepared.requestedAssets.push_back({url, scanTime.at(identity.canonicalPath)->identity});
    }
    for (const auto& root : roots) prepared.authorizedRootURLs.push_back(root.second);
    prepared.retentionChecks = std::move(checks);
    return prepared;
}

// Repeats all checks on the stored selection and throws if one fails now. Only folders that were
// to move whole are offered again, so a folder downgraded earlier cannot be promoted. If a new
// file has appeared in a whole folder, the folder is downgraded and its selected files are listed
// one by one. The receipt URL stays unset.
TrashService::MoveResult TrashService::revalidatedCleanupTargets(const PreparedSelection& selection) const {
    const auto again = prepareCleanupSelection(selection.requestedAssets, selection.folderURLs,
                                               selection.authorizedRootURLs, selection.retentionChecks);
    std::unordered_set<std::string> folderPaths;
    for (const auto& folder : again.folderURLs) folderPaths.insert(canonicalPath(folder));
    MoveResult targets;
    for (const auto& asset : selection.requestedAssets) {
        if (!isCovered(canonicalPath(asset.url), folderPaths)) targets.assetURLs.push_back(asset.url);
    }
    targets.folderURLs = again.folderURLs;
    // Joins the earlier downgrades with the new ones, since the second run was not given the
    // earlier ones and cannot report them.
    std::vector<FileURL> downgraded = selection.downgradedFolderURLs;
    downgraded.insert(downgraded.end(), again.downgradedFolderURLs.begin(), again.downgradedFolderURLs.end());
    targets.downgradedFolderURLs = deduplicatedURLs(downgraded);
    std::stable_sort(targets.downgradedFolderURLs.begin(), targets.downgradedFolderURLs.end(),
                     [](const FileURL& a, const FileURL& b) { return canonicalPath(a) < canonicalPath(b); });
    return targets;
}

// Builds one move list without repeats: files first, by path, then the outermost folders, shortest
// first. Files inside a listed folder are left out. From the file /a/x.jpg, the file /b/y.jpg and
// the folder /a come /b/y.jpg and then /a. Existence is not checked here.
std::vector<FileURL> TrashService::deduplicatedTrashURLs(const std::vector<FileURL>& assetURLs,
                                                         const std::vector<FileURL>& folderURLs) {
    const auto folders = collapsedFolderURLs(folderURLs);
    std::unordered_set<std::string> folderPaths;
    for (const auto& folder : folders) folderPaths.insert(canonicalPath(folder));
    std::vector<std::pair<std::string, FileURL>> files;
    for (const auto& url : deduplicatedURLs(assetURLs)) {
        std::string path = canonicalPath(url);
        if (!isCovered(path, folderPaths)) files.emplace_back(std::move(path), url);
    }
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FileURL> items;
    for (auto& file : files) items.push_back(std::move(file.second));
    items.insert(items.end(), folders.begin(), folders.end());
    return items;
}

} // namespace veradon
