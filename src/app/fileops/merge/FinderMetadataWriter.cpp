/*
 * Reads, unites and restores the tags of files, with a TagSnapshot as the common currency. A merge
 * first computes the united tags as a snapshot without writing, then puts it on the target through
 * the same function that restores an earlier one. To be able to undo a merge, a caller must
 * therefore take tagSnapshot of the target before the tags are written. The JSON functions let a
 * snapshot outlive the process in a journal.
 */
#include "app/fileops/merge/FinderMetadataWriter.hpp"

#include <algorithm>
#include <map>

#include "core/model/tags/FinderMetadataReader.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/tags/UserTagsAttributeValue.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"
#include "platform/text/LocalizedText.hpp"

namespace veradon::FinderMetadataWriter {
namespace {

// The stored form of a tag: the name, or the name, a line feed and the colour's label index.
std::string storedEntry(const FinderTag& tag) {
    if (!tag.color) return tag.name;
    return tag.name + "\n" + std::to_string(finderLabelIndex(*tag.color));
}

// No colour gives the empty text, which sorts before any colour name.
std::string colorText(const FinderTag& tag) { return tag.color ? std::string(rawValue(*tag.color)) : std::string(); }

// The tag names of a user-tags attribute's bytes, in stored order.
std::vector<std::string> displayNames(const std::string& metadata) {
    std::vector<std::string> names;
    // Bytes that do not decode give no names rather than an error; the raw bytes in the snapshot
    // are unaffected.
    for (const auto& entry : tags::decodeStringArray(metadata).value_or(std::vector<std::string>{})) {
        names.emplace_back(tags::entryName(entry));
    }
    return names;
}

} // namespace

void to_json(Json& out, const TagSnapshot& snapshot) {
    out = Json::object();
    out["displayNames"] = snapshot.displayNames;
    if (snapshot.metadata) out["metadata"] = base64::encode(*snapshot.metadata);
    // Written even when the file has no list, so that a reader can tell "had none" from "was not
    // recorded".
    if (snapshot.recordsXdgTags) out["recordsXdgTags"] = true;
    if (snapshot.xdgTags) out["xdgTags"] = base64::encode(*snapshot.xdgTags);
}

void from_json(const Json& in, TagSnapshot& snapshot) {
    // Filled separately and moved over at the end, so a throw halfway leaves the caller's snapshot
    // as it was.
    TagSnapshot decoded;
    for (const auto& name : json::requireArray(in, "displayNames"))
        decoded.displayNames.push_back(json::asString(name));
    if (auto bytes = json::optionalData(in, "metadata")) decoded.metadata = std::string(bytes->begin(), bytes->end());
    if (auto bytes = json::optionalData(in, "xdgTags")) decoded.xdgTags = std::string(bytes->begin(), bytes->end());
    // A stored list proves that it was recorded. With neither the list nor the flag the result is
    // false, and a restore then leaves the file's list alone.
    decoded.recordsXdgTags = decoded.xdgTags || json::optionalBool(in, "recordsXdgTags").value_or(false);
    snapshot = std::move(decoded);
}

std::vector<FinderTag> sortedForWriting(std::vector<FinderTag> tags) {
    std::stable_sort(tags.begin(), tags.end(), [](const FinderTag& a, const FinderTag& b) {
        if (a.name == b.name) return colorText(a) < colorText(b);
        const int order = text::localizedStandardCompare(a.name, b.name);
        // Names the collator holds equal but that differ in bytes keep a fixed order.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return tags;
}

std::optional<TagSnapshot> mergedTags(const FileURL& source, const FileURL& target) {
    const auto sourceTags = FinderMetadataReader::tags(source);
    if (sourceTags.empty()) return std::nullopt;

    // The target's own entries are written back exactly as stored.
    std::map<std::string, std::string> storedById;
    // Keyed by tag id, so a tag of the united set can find its original bytes; when two entries
    // share an id, emplace keeps the first.
    for (const auto& entry : tags::readUserTagEntries(target.fsPath())) {
        if (auto tag = FinderTag::parse(entry)) storedById.emplace(tag->id(), entry);
    }
    std::map<std::string, FinderTag> united;
    // Both sets go into one map by id, so a tag on both files appears once. The source replaces
    // the target's parsed tag here, but the stored entry looked up below still wins.
    for (const auto& tag : FinderMetadataReader::tags(target)) united.insert_or_assign(tag.id(), tag);
    for (const auto& tag : sourceTags) united.insert_or_assign(tag.id(), tag);

    std::vector<FinderTag> tags;
    for (auto& [id, tag] : united) tags.push_back(tag);
    std::vector<std::string> entries;
    std::vector<std::string> names;
    for (const auto& tag : sortedForWriting(std::move(tags))) {
        const auto stored = storedById.find(tag.id());
        entries.push_back(stored != storedById.end() ? stored->second : storedEntry(tag));
        names.push_back(tag.name);
    }
    TagSnapshot merged;
    merged.metadata = tags::encodeStringArray(entries);
    // Decoded from the new bytes just as tagSnapshot does it, so the names match what a later
    // snapshot of the target would show.
    merged.displayNames = displayNames(*merged.metadata);
    // No list is made for names that cannot be written into one: the target keeps its own.
    const std::string list = tags::encodeXdgTags(names);
    // Keeping the target's present value matters because a restore removes the list when xdgTags
    // is empty and recordsXdgTags is true, as it is here by default.
    merged.xdgTags = list.empty() ? tags::readUserTagsAttribute(target.fsPath(), tags::kXdgTagsAttribute)
                                  : std::optional<std::string>(list);
    return merged;
}

void mergeFinderTags(const FileURL& source, const FileURL& target) {
    if (const auto merged = mergedTags(source, target)) restoreTagSnapshot(*merged, target);
}

TagSnapshot tagSnapshot(const FileURL& url) {
    // recordsXdgTags keeps its default of true, so a missing list is recorded as absent and a
    // restore removes one added since.
    TagSnapshot snapshot;
    snapshot.metadata = tags::readUserTagsAttribute(url.fsPath());
    snapshot.xdgTags = tags::readUserTagsAttribute(url.fsPath(), tags::kXdgTagsAttribute);
    if (snapshot.metadata) snapshot.displayNames = displayNames(*snapshot.metadata);
    return snapshot;
}

void restoreTagSnapshot(const TagSnapshot& snapshot, const FileURL& url) {
    // An attribute present with empty bytes is written back, not removed; only nullopt means that
    // the file had none.
    if (snapshot.metadata) {
        tags::writeUserTagsAttribute(url.fsPath(), *snapshot.metadata);
    } else {
        tags::removeUserTagsAttribute(url.fsPath());
    }
    if (!snapshot.recordsXdgTags) return;
    if (snapshot.xdgTags) {
        tags::writeUserTagsAttribute(url.fsPath(), *snapshot.xdgTags, tags::kXdgTagsAttribute);
    } else {
        tags::removeUserTagsAttribute(url.fsPath(), tags::kXdgTagsAttribute);
    }
}

} // namespace veradon::FinderMetadataWriter
