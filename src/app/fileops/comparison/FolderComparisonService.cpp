/*
 * Compares two folders file by file and reports what each side holds at every relative path.
 * compare first deals with pending transactions, then validates the folders, reads a manifest of
 * each and reduces it to a map from path to snapshot. The paths of both maps are merged, sorted
 * and walked once, which fills the items and the summary together. The constructor sets up the
 * hooks the service works with, supplying real implementations where it cannot do without one.
 */
#include "app/fileops/comparison/FolderComparisonService.hpp"

#include <algorithm>
#include <map>

#include "app/fileops/comparison/FolderLocations.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/files/volumes/CaseSensitivity.hpp"
#include "platform/text/LocalizedText.hpp"
#include "platform/trash/FreedesktopTrash.hpp"

namespace veradon {
namespace {

// What the comparison needs of one item that is not a folder.
struct FileSnapshot {
    FileURL url;
    std::int64_t size = 0;
    std::optional<Date> modifiedAt;
    // Comparable text for the content. Links and special items carry a prefix with a colon, which
    // Base64 never contains, so a regular file's digest cannot equal either.
    std::string signature;
};

// Keeps everything except directories, so an empty folder present on one side only does not show
// up as a difference.
std::map<std::string, FileSnapshot> fileMap(const FolderManifest& manifest) {
    std::map<std::string, FileSnapshot> files;
    for (const auto& [path, item] : manifest.items) {
        const auto& identity = item.identity;
        std::string signature;
        switch (identity.kind) {
        // Moves on to the next manifest item, not merely out of the switch.
        case ItemKind::directory: continue;
        case ItemKind::regularFile: signature = item.contentSignature.value_or(""); break;
        // A link is compared by the destination it names, not by the content behind it: two links
        // to "a.mov" match even if the targets differ.
        case ItemKind::symbolicLink: signature = "symlink:" + identity.symbolicLinkDestination.value_or(""); break;
        // Such items have no content signature here, so their mode and size stand in for it.
        case ItemKind::other:
            signature = "other:" + std::to_string(identity.posixMode) + ":" + std::to_string(identity.size);
            break;
        }
        files.emplace(path, FileSnapshot{item.url, identity.size, item.modifiedAt, std::move(signature)});
    }
    return files;
}

} // namespace

FolderComparisonService::FolderComparisonService() : FolderComparisonService(Collaborators{}) {}

// The trash handler and the case probe fall back to the platform's functions and so can be called
// without a check. The fault injector, observer and reporters stay empty when not given, so their
// users must test them first, as inject does.
FolderComparisonService::FolderComparisonService(Collaborators collaborators)
    : journalDirectory_(collaborators.journalDirectory.value_or(containerPaths::container() / "merge-transactions")),
      faultInjector_(std::move(collaborators.faultInjector)),
      trashHandler_(collaborators.trashHandler ? std::move(collaborators.trashHandler)
                                               : TrashHandler(&FreedesktopTrash::moveToTrash)),
      caseSensitivity_(collaborators.caseSensitivity ? std::move(collaborators.caseSensitivity)
                                                     : CaseSensitivityProbe(&isCaseSensitiveFolder)),
      journalWriteObserver_(std::move(collaborators.journalWriteObserver)),
      recoveryReporter_(std::move(collaborators.recoveryReporter)),
      progressReporter_(std::move(collaborators.progressReporter)) {}

FolderManifest FolderComparisonService::manifest(const FileURL& folder, bool includeContentSignatures) const {
    return FolderManifest::read(folder, includeContentSignatures, caseSensitivity_);
}

void FolderComparisonService::inject(const MergeCheckpoint& checkpoint) const {
    if (faultInjector_) faultInjector_(checkpoint);
}

FolderComparisonResult FolderComparisonService::compare(const FileURL& incomingFolder,
                                                        const FileURL& existingFolder) const {
    // Comes before validation and reading, so both manifests are taken after pending transactions
    // have been handled.
    recoverPendingTransactions({incomingFolder, existingFolder});
    const auto [incoming, existing] = folderLocations::validatedFolders(incomingFolder, existingFolder);
    // Signatures are requested because fileMap takes a regular file's signature from the manifest.
    const auto incomingFiles = fileMap(manifest(incoming, true));
    const auto existingFiles = fileMap(manifest(existing, true));

    // Collects the union of both key sets: {a, b} and {b, c} give a, b, c. Keys are unique within
    // a map, so checking the second map against the first is enough to avoid duplicates. The
    // reserved size is the upper limit, reached when nothing is shared.
    std::vector<std::string> paths;
    paths.reserve(incomingFiles.size() + existingFiles.size());
    for (const auto& [path, file] : incomingFiles) paths.push_back(path);
    for (const auto& [path, file] : existingFiles) {
        if (!incomingFiles.contains(path)) paths.push_back(path);
    }
    // The file browser's order over the whole relative path ("Clip 2" before "Clip 10").
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return text::localizedStandardCompare(a, b) < 0;
    });

    FolderComparisonResult result{incoming, existing, {}, {}};
    // A reference into the result, so the counts below are written straight into what is returned.
    auto& summary = result.summary;
    result.items.reserve(paths.size());
    for (const auto& path : paths) {
        const auto in = incomingFiles.find(path);
        const auto ex = existingFiles.find(path);
        FolderComparisonItem item;
        item.relativePath = path;
        if (in != incomingFiles.end()) {
            item.incomingURL = in->second.url;
            item.incomingSize = in->second.size;
            item.incomingModifiedAt = in->second.modifiedAt;
            // Links and special items count as files too, here and on the existing side, because
            // fileMap drops directories only.
            summary.incomingFileCount += 1;
            summary.incomingBytes += in->second.size;
        }
        if (ex != existingFiles.end()) {
            item.existingURL = ex->second.url;
            item.existingSize = ex->second.size;
            item.existingModifiedAt = ex->second.modifiedAt;
            summary.existingFileCount += 1;
            summary.existingBytes += ex->second.size;
        }
        // Each path came from at least one map, so the last branch can only mean the existing
        // side. One status counter grows per path: {a, b} against {b, c} with an identical b adds
        // one each to onlyIncoming, equal and onlyExisting.
        if (in != incomingFiles.end() && ex != existingFiles.end()) {
            // Modification dates play no part: the same content with different dates is equal. A
            // file facing a link at the same path is changed, since their signatures cannot match.
            const bool same = in->second.size == ex->second.size && in->second.signature == ex->second.signature;
            item.status = same ? FolderDifferenceStatus::equal : FolderDifferenceStatus::changed;
            (same ? summary.equalCount : summary.changedCount) += 1;
        } else if (in != incomingFiles.end()) {
            item.status = FolderDifferenceStatus::onlyIncoming;
            summary.onlyIncomingCount += 1;
        } else {
            item.status = FolderDifferenceStatus::onlyExisting;
            summary.onlyExistingCount += 1;
        }
        result.items.push_back(std::move(item));
    }
    return result;
}

} // namespace veradon
