#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/tags/FinderTag.hpp"
#include "platform/base/Json.hpp"
#include "platform/files/paths/FileURL.hpp"

// Writes a file's tags, and takes and restores snapshots of them so that a merge can undo its tag
// changes. Tags live in two extended attributes that are written together: the user-tags attribute
// (a binary property list of "name" or "name\n<colour index>" texts, as the other desktop keeps
// them) and the freedesktop list of names `user.xdg.tags` that Linux file managers show. Stateless;
// each call touches only the file it is given. Every failure is thrown to the caller.
namespace veradon::FinderMetadataWriter {

// A file's tags as found.
struct TagSnapshot {
    std::vector<std::string> displayNames; // the tag names of the user-tags attribute, in stored order
    std::optional<std::string> metadata;   // the user-tags attribute's raw bytes; nullopt when the file has none
    std::optional<std::string> xdgTags;    // the freedesktop list's raw bytes; nullopt when the file has none
    // False for a snapshot read from a journal written before the freedesktop list was kept: a
    // restore leaves that list as it is.
    bool recordsXdgTags = true;

    bool operator==(const TagSnapshot&) const = default;
};

// JSON {"displayNames": [...], "metadata": Base64, "xdgTags": Base64, "recordsXdgTags": true};
// "metadata" and "xdgTags" are left out when absent, "recordsXdgTags" for an older journal's snapshot.
void to_json(Json& out, const TagSnapshot& snapshot);
void from_json(const Json& in, TagSnapshot& snapshot); // throws json::JsonError

// Unites the source file's tags into the target's: tags are the same when name and colour are;
// the result is sorted by name (the file browser's order; equal names by colour, no colour first).
// Target tags keep their stored entries exactly. Both attributes are written: the freedesktop list
// gets the names in the same order, each once (a name holding a comma stays out of it). A source
// without tags leaves the target untouched. Throws std::system_error when an attribute cannot be
// written.
void mergeFinderTags(const FileURL& source, const FileURL& target);
// The tags mergeFinderTags would leave on the target (it writes them with restoreTagSnapshot);
// nothing when the source has none. Throws std::system_error when an attribute cannot be read.
std::optional<TagSnapshot> mergedTags(const FileURL& source, const FileURL& target);

// The file's tags as found. Throws std::system_error when the attribute cannot be read for a reason
// other than its absence.
TagSnapshot tagSnapshot(const FileURL& url);

// Puts the snapshot back: the stored bytes of each attribute are written unchanged, and an
// attribute the file did not have is removed, so no merged tag stays behind. Throws
// std::system_error.
void restoreTagSnapshot(const TagSnapshot& snapshot, const FileURL& url);

// The tags in the order a merge writes them.
std::vector<FinderTag> sortedForWriting(std::vector<FinderTag> tags);

} // namespace veradon::FinderMetadataWriter
