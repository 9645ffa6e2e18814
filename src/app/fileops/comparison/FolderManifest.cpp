/*
 * Walks a folder tree and records each item below the root under its relative path, with its
 * identity and, on request, a signature of its content. The walk supplies only paths; the kind,
 * size and time come from the identity read for each item. Any failure on the way throws, so a
 * manifest is returned complete or not at all.
 */
#include "app/fileops/comparison/FolderManifest.hpp"

#include <cerrno>
#include <fts.h>
#include <memory>

#include "app/fileops/comparison/ContentSignature.hpp"
#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "app/fileops/comparison/FolderLocations.hpp"

namespace veradon {
namespace {

struct FtsCloser {
    void operator()(FTS* fts) const { ::fts_close(fts); }
};

} // namespace

FolderManifest FolderManifest::read(const FileURL& folder, bool includeContentSignatures,
                                    const CaseSensitivityProbe& caseSensitivity) {
    return readAt(folderLocations::canonicalFolderURL(folder), includeContentSignatures, caseSensitivity);
}

FolderManifest FolderManifest::readAt(const FileURL& root, bool includeContentSignatures,
                                      const CaseSensitivityProbe& caseSensitivity) {
    FolderManifest manifest;
    manifest.rootURL = root;
    manifest.rootIdentity = ItemIdentity::of(manifest.rootURL);
    manifest.isCaseSensitive = caseSensitivity(manifest.rootURL.fsPath());

    const std::string rootPath = manifest.rootURL.path();
    // Cutting this prefix off gives the key: below "/a", the item "/a/b/c" becomes "b/c". The root
    // "/" already ends in a slash and must not get a second.
    const std::string prefix = rootPath == "/" ? rootPath : rootPath + "/";
    const auto unavailable = [&] {
        return FolderComparisonError(FolderComparisonError::Kind::folderUnavailable, itemDisplayName(manifest.rootURL));
    };
    std::string rootArgument = rootPath;
    char* arguments[] = {rootArgument.data(), nullptr};
    // FTS_PHYSICAL reports links themselves, FTS_NOCHDIR leaves the working directory alone, which
    // the whole process shares, and FTS_NOSTAT spares a status call that ItemIdentity::of makes
    // anyway.
    const std::unique_ptr<FTS, FtsCloser> walk(::fts_open(arguments, FTS_PHYSICAL | FTS_NOCHDIR | FTS_NOSTAT, nullptr));
    if (!walk) throw unavailable();
    for (;;) {
        // A null entry means either the end or a failure, and only errno tells them apart, so a
        // value left by the previous item's work must be cleared.
        errno = 0;
        FTSENT* entry = ::fts_read(walk.get());
        if (!entry) {
            // The walk ends with errno 0; anything else stopped it early.
            if (errno != 0) throw unavailable();
            break;
        }
        switch (entry->fts_info) {
        case FTS_DP: continue; // a folder's second visit, after its content
        // One unreadable folder fails the whole manifest, since a gap would look like missing
        // files.
        case FTS_DNR:
        case FTS_ERR:
        case FTS_NS: throw unavailable();
        default: break;
        }
        const std::string path(entry->fts_path, entry->fts_pathlen);
        if (!path.starts_with(prefix)) continue; // the root itself
        std::string relativePath = path.substr(prefix.size());
        if (relativePath.empty()) continue;

        ManifestItem item;
        // Provisional: the walk's entry type serves only until the identity gives the kind, and
        // the URL is then rebuilt from that.
        item.url = FileURL(path, entry->fts_info == FTS_D);
        item.identity = ItemIdentity::of(item.url);
        item.url = FileURL(path, item.identity.kind == ItemKind::directory);
        item.modifiedAt = Date::fromSecondsSince1970(item.identity.modifiedAt());
        if (includeContentSignatures && item.identity.kind == ItemKind::regularFile) {
            item.contentSignature = contentSignature(item.url, item.identity.size);
        }
        item.relativePath = relativePath;
        // The item received its own copy of the path above because the string is moved into the
        // key here. emplace refuses a key that is already present.
        if (!manifest.items.emplace(std::move(relativePath), std::move(item)).second) {
            throw FolderComparisonError(FolderComparisonError::Kind::folderChanged, itemDisplayName(manifest.rootURL));
        }
    }
    return manifest;
}

} // namespace veradon
