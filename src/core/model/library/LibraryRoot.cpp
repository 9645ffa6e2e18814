/*
 * Finds where a library folder is now from its bookmark, never from the stored `path`, and hashes
 * a root by the fields its equality compares.
 */
#include "core/model/library/LibraryRoot.hpp"

#include "core/base/HashCombine.hpp"

#include <unistd.h>

#include <filesystem>

#include "platform/files/paths/Bookmark.hpp"

namespace veradon {

std::optional<FileURL> LibraryRoot::url() const {
    const auto resolution = resolveBookmarkData(bookmarkData);
    if (!resolution) return std::nullopt;
    return FileURL::fromPath(resolution->path, true);
}

std::optional<FileURL> LibraryRoot::accessibleURL() const {
    auto folder = url();
    if (!folder) return std::nullopt;
    std::error_code error;
    // With the error code, a failed lookup gives false instead of throwing.
    if (!std::filesystem::is_directory(folder->fsPath(), error)) return std::nullopt;
    // On a folder, read permission lists the entries and execute permission reaches them; scanning
    // needs both.
    if (::access(folder->path().c_str(), R_OK | X_OK) != 0) return std::nullopt;
    return folder;
}

} // namespace veradon

std::size_t std::hash<veradon::LibraryRoot>::operator()(const veradon::LibraryRoot& r) const noexcept {
    // A field added to the struct joins the defaulted equality by itself, but not this list.
    return veradon::hashValues(r.id, r.bookmarkData, r.displayName, r.path, r.monitorEnabled, r.comparisonEnabled,
                               r.lastEventID, r.lastIndexedAt, r.monitoringChoice, r.eventVolumeID,
                               r.initialReconciliationPending);
}
