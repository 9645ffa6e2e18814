/*
 * Works out which cleanup destinations fit a selection by grouping its files by volume. options()
 * asks the replaceable `volume` and `canTrash` functions about the files, gathers the network
 * roots that need another destination, and keeps those whose recycle folder passes
 * isUsableRecycleDirectory. isTrashUnavailable serves the later moment, when a move has already
 * failed, and digs the cause out of wrapped errors.
 */
#include "app/fileops/transfer/CleanupDestinationResolver.hpp"

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/fileops/trash/BatchFailure.hpp"
#include "app/fileops/transfer/CleanupTransferFailure.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/handles/UserAccess.hpp"
#include "platform/files/volumes/VolumeLocation.hpp"
#include "platform/trash/FreedesktopTrash.hpp"
#include "platform/trash/TrashOperationError.hpp"

namespace veradon {
namespace {

constexpr std::string_view kRecycleName = "#recycle";

// Textual only, so links stay unresolved. "/mnt/a/../nas/" becomes "/mnt/nas", while "/" keeps its
// slash because the length test spares it.
std::string standardized(const FileURL& url) {
    std::string text = std::filesystem::path(url.path()).lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The "/" added to the root keeps "/mnt/nas2/x" from counting as inside "/mnt/nas".
bool isWithinVolume(const FileURL& file, const NASRecycleLocation& location) {
    const std::string root = location.volumeURL.path();
    return file.path().starts_with(root == "/" ? "/" : root + "/") && file.path().size() > root.size() + 1;
}

} // namespace

CleanupDestinationResolver::Volume CleanupDestinationResolver::defaultVolume(const FileURL& url) {
    const auto location = VolumeLocation::of(url.fsPath());
    return Volume{FileURL(location.root.string(), true), location.isLocal};
}

bool CleanupDestinationResolver::defaultTrashProbe(const FileURL& url) { return FreedesktopTrash::canTrash(url.fsPath()); }

CleanupDestinationOptions CleanupDestinationResolver::options(const std::vector<FileURL>& urls,
                                                              bool forceAlternative) const {
    std::vector<FileURL> roots; // distinct, in first-seen order
    for (const auto& url : urls) {
        const Volume found = volume(url);
        // Files on local volumes add no root and are not probed, so they alone never make an
        // alternative necessary.
        if (found.isLocal) continue;
        if (forceAlternative || !canTrash(url)) {
            const FileURL root(standardized(found.url), true);
            if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
        }
    }
    CleanupDestinationOptions options;
    options.needsAlternative = forceAlternative || !roots.empty();
    // Sorting makes the result independent of the order in which the files were selected.
    std::sort(roots.begin(), roots.end(), [](const FileURL& a, const FileURL& b) { return a.path() < b.path(); });
    for (const auto& root : roots) {
        const FileURL candidate = root.appending(kRecycleName, true);
        if (isUsableRecycleDirectory(candidate, root)) options.nasLocations.push_back({root, candidate});
    }
    // Equal sizes mean that each collected root has a usable bin: two roots with one bin give
    // false. The per-file test then catches files outside those roots, such as one on a share
    // whose trash works, since no bin was collected for it.
    options.canUseNASRecycleBin =
        options.needsAlternative && options.nasLocations.size() == roots.size() &&
        std::all_of(urls.begin(), urls.end(), [&](const FileURL& url) {
            return std::any_of(options.nasLocations.begin(), options.nasLocations.end(),
                               [&](const NASRecycleLocation& location) { return isWithinVolume(url, location); });
        });
    return options;
}

bool CleanupDestinationResolver::isUsableRecycleDirectory(const FileURL& url, const FileURL& volumeRoot) {
    if (url.lastPathComponent() != kRecycleName) return false;
    if (standardized(url.deletingLastPathComponent()) != standardized(volumeRoot)) return false;
    try {
        const FileStatus status = FileStatus::read(url.fsPath());
        if (!status.isDirectory || status.isSymbolicLink) return false;
    } catch (const std::exception&) {
        // A folder that is missing or cannot be examined counts as not usable, so the caller gets
        // an answer instead of an error.
        return false;
    }
    const std::string root = standardized(volumeRoot);
    // For root "/" the prefix is emptied, giving "/#recycle" rather than "//#recycle". Comparing
    // with the canonical path refuses a folder whose real place differs from the one its path
    // names.
    const std::string expected = (root == "/" ? "" : root) + "/" + std::string(kRecycleName);
    if (TrashService::canonicalPath(url) != expected) return false;
    return isReadableByUser(url.fsPath()) && isWritableByUser(url.fsPath());
}

// Unwraps by rethrowing and recursing until a TrashOperationError answers. The handlers run in
// order, so the specific types come before std::nested_exception; a null cause or any other error
// ends the search with false.
bool CleanupDestinationResolver::isTrashUnavailable(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const TrashOperationError& e) {
        return e.isUnavailable();
    } catch (const BatchFailure& e) {
        return isTrashUnavailable(e.underlying());
    } catch (const CleanupTransferFailure& e) {
        return isTrashUnavailable(e.underlying());
    } catch (const std::nested_exception& e) {
        return isTrashUnavailable(e.nested_ptr());
    } catch (...) {
        return false;
    }
}

} // namespace veradon
