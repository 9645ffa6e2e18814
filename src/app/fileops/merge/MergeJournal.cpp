/*
 * Turns a merge journal into JSON and back, whole or as small step records, and checks that its
 * paths are laid out as a merge writes them. progress() marks a point, progressRecordSince()
 * describes what changed after it, and apply() replays such a record on a journal that stands at
 * that point, so records must be applied in the order they were made. Decoding checks the shape of
 * the fields and the range of the indices, while the path layout is checked only by
 * hasExpectedLayout(), which from_json does not call.
 */
#include "app/fileops/merge/MergeJournal.hpp"

#include <filesystem>
#include <limits>

#include "app/fileops/merge/RelativePaths.hpp"
#include "platform/files/paths/PathText.hpp"

namespace veradon {
namespace {

// Throws rather than let the narrowing cast wrap: 4294967297 would otherwise turn into index 1.
int toIndex(std::int64_t value) {
    if (value < 0 || value > std::numeric_limits<int>::max()) throw json::JsonError("operation index out of range");
    return static_cast<int>(value);
}

// Accepts only a spelling that normalizing leaves alone: "/a/b" passes, while "/a/../b", "/a/b/"
// and "/" fail. hasExpectedLayout compares paths as plain strings, so a folder must not come in
// two spellings.
bool isNormalFolderPath(const std::string& path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    return std::filesystem::path(path).lexically_normal().string() == path;
}

// Needs a path with a slash in it, which isNormalFolderPath has made sure of before
// hasExpectedLayout gets here. For "/Photos" the last slash is at 0, where the substring would be
// empty instead of the root.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The root is joined separately, since adding a slash to it would give "//name", which does not
// equal a stored "/name".
std::string beside(const std::string& path, const std::string& name) {
    const std::string parent = parentOf(path);
    return parent == "/" ? "/" + name : parent + "/" + name;
}

} // namespace

void to_json(Json& out, const JournalTagBackup& backup) {
    out = Json::object();
    pathText::putPath(out, "targetRelativePath", backup.targetRelativePath);
    out["snapshot"] = backup.snapshot;
    if (backup.merged) out["merged"] = *backup.merged;
}

void from_json(const Json& in, JournalTagBackup& backup) {
    // Decoded into a local first, so a missing or malformed field throws with `backup` untouched.
    JournalTagBackup decoded;
    decoded.targetRelativePath = pathText::requirePath(in, "targetRelativePath");
    decoded.snapshot = json::require(in, "snapshot").get<FinderMetadataWriter::TagSnapshot>();
    if (in.contains("merged")) decoded.merged = in.at("merged").get<FinderMetadataWriter::TagSnapshot>();
    backup = std::move(decoded);
}

// The lengths of the two lists are enough: entries are added at the end, so a later record can cut
// off the new ones by position.
MergeJournal::Progress MergeJournal::progress() const {
    return {committedOperationIndices.size(), pendingOperationIndex, tagBackups.size(), pendingTagBackup};
}

Json MergeJournal::progressRecordSince(const Progress& before) const {
    Json record = Json::object();
    // With 2 operations committed before and {0, 1, 3} now, the record gets addCommitted [3]. A
    // list shorter than before would add nothing here, so the caller has to rule that out, as
    // MergeJournalStore::record does.
    if (committedOperationIndices.size() > before.committedCount) {
        record["addCommitted"] = std::vector<int>(committedOperationIndices.begin() + static_cast<std::ptrdiff_t>(before.committedCount),
                                                  committedOperationIndices.end());
    }
    // A missing key means unchanged and null means cleared. When pending operation 3 becomes
    // committed and none follows, the record holds both addCommitted [3] and a null here.
    if (pendingOperationIndex != before.pendingOperationIndex) {
        record["pendingOperationIndex"] = pendingOperationIndex ? Json(*pendingOperationIndex) : Json(nullptr);
    }
    if (tagBackups.size() > before.tagBackupCount) {
        record["addTagBackups"] = std::vector<JournalTagBackup>(tagBackups.begin() + static_cast<std::ptrdiff_t>(before.tagBackupCount),
                                                                tagBackups.end());
    }
    if (pendingTagBackup != before.pendingTagBackup) {
        record["pendingTagBackup"] = pendingTagBackup ? Json(*pendingTagBackup) : Json(nullptr);
    }
    // apply() refuses an empty object, so "no change" is told by null and must not be passed on as
    // a step.
    return record.empty() ? Json(nullptr) : record;
}

void MergeJournal::apply(const Json& record) {
    if (!record.is_object() || record.empty()) throw json::JsonError("a journal step is no object");
    // The steps go into a copy that replaces this journal only at the end. If a field throws,
    // nothing of the record is kept, and MergeJournalStore::read relies on that when it skips a
    // damaged last line.
    MergeJournal next = *this;
    if (record.contains("addCommitted")) {
        for (const auto& index : json::requireArray(record, "addCommitted"))
            next.committedOperationIndices.push_back(toIndex(json::asInt(index)));
    }
    if (record.contains("pendingOperationIndex")) {
        const auto& pending = record.at("pendingOperationIndex");
        next.pendingOperationIndex = pending.is_null() ? std::nullopt : std::optional(toIndex(json::asInt(pending)));
    }
    if (record.contains("addTagBackups")) {
        for (const auto& backup : json::requireArray(record, "addTagBackups"))
            next.tagBackups.push_back(backup.get<JournalTagBackup>());
    }
    if (record.contains("pendingTagBackup")) {
        const auto& pending = record.at("pendingTagBackup");
        next.pendingTagBackup = pending.is_null() ? std::nullopt : std::optional(pending.get<JournalTagBackup>());
    }
    *this = std::move(next);
}

std::string MergeJournal::stagingFolderName(const Uuid& id) { return ".tessalin-merge-" + id.text(); }

// The id stays whole and only the source's name is shortened. The same id and name give the same
// result each time, which hasExpectedLayout needs to compare a stored path with it.
std::string MergeJournal::quarantineFolderName(const Uuid& id, const std::string& sourceName) {
    const std::string prefix = ".tessalin-source-" + id.text() + "-";
    // A long name is cut so the whole stays a valid name; the folder takes its own name back before
    // it leaves.
    return prefix + std::string(pathText::leadingCharacters(sourceName, pathText::kLongestName - prefix.size()));
}

bool MergeJournal::hasExpectedLayout() const {
    if (!isNormalFolderPath(sourcePath) || !isNormalFolderPath(targetPath) || sourcePath == targetPath) return false;
    const std::string sourceName = sourcePath.substr(sourcePath.rfind('/') + 1);
    // The expected path is rebuilt from the id and the target instead of judging the stored one by
    // its look, so one differing character fails the check.
    if (stagingPath != beside(targetPath, stagingFolderName(id))) return false;
    if (quarantinePath != beside(sourcePath, quarantineFolderName(id, sourceName))) return false;
    for (const auto& operation : operations) {
        if (!relativePaths::isPlainRelativePath(operation.sourceRelativePath) ||
            !relativePaths::isPlainRelativePath(operation.destinationRelativePath)) {
            return false;
        }
    }
    for (const auto& backup : tagBackups) {
        if (!relativePaths::isPlainRelativePath(backup.targetRelativePath)) return false;
    }
    for (const auto& proof : itemProofs) {
        if (!relativePaths::isPlainRelativePath(proof.sourceRelativePath)) return false;
    }
    return !pendingTagBackup || relativePaths::isPlainRelativePath(pendingTagBackup->targetRelativePath);
}

void to_json(Json& out, const MergeJournal& journal) {
    out = Json::object();
    out["id"] = journal.id.text();
    pathText::putPath(out, "sourcePath", journal.sourcePath);
    pathText::putPath(out, "targetPath", journal.targetPath);
    pathText::putPath(out, "stagingPath", journal.stagingPath);
    pathText::putPath(out, "quarantinePath", journal.quarantinePath);
    out["phase"] = journal.phase;
    // Written even when empty, because from_json requires this array, unlike itemProofs below.
    out["committedOperationIndices"] = journal.committedOperationIndices;
    if (journal.pendingOperationIndex) out["pendingOperationIndex"] = *journal.pendingOperationIndex;
    out["tagBackups"] = journal.tagBackups;
    if (journal.pendingTagBackup) out["pendingTagBackup"] = *journal.pendingTagBackup;
    out["operations"] = journal.operations;
    if (!journal.itemProofs.empty()) out["itemProofs"] = journal.itemProofs;
    if (journal.stagingFolder) {
        out["stagingFolder"] = {{"device", journal.stagingFolder->first}, {"inode", journal.stagingFolder->second}};
    }
    if (journal.stagingChecked) out["stagingChecked"] = true;
}

void from_json(const Json& in, MergeJournal& journal) {
    // `journal` is replaced only after each field has been decoded, so a throw leaves it as it
    // was.
    MergeJournal decoded;
    const std::string idText = json::requireString(in, "id");
    const auto id = Uuid::parse(idText);
    if (!id) throw json::JsonError("journal id is no UUID: " + idText);
    decoded.id = *id;
    decoded.sourcePath = pathText::requirePath(in, "sourcePath");
    decoded.targetPath = pathText::requirePath(in, "targetPath");
    decoded.stagingPath = pathText::requirePath(in, "stagingPath");
    decoded.quarantinePath = pathText::requirePath(in, "quarantinePath");
    decoded.phase = json::require(in, "phase").get<JournalPhase>();
    for (const auto& operation : json::requireArray(in, "operations"))
        decoded.operations.push_back(operation.get<MergeOperation>());
    for (const auto& index : json::requireArray(in, "committedOperationIndices")) {
        decoded.committedOperationIndices.push_back(toIndex(json::asInt(index)));
    }
    if (auto pending = json::optionalInt(in, "pendingOperationIndex"))
        decoded.pendingOperationIndex = toIndex(*pending);
    for (const auto& backup : json::requireArray(in, "tagBackups"))
        decoded.tagBackups.push_back(backup.get<JournalTagBackup>());
    if (json::has(in, "pendingTagBackup"))
        decoded.pendingTagBackup = json::require(in, "pendingTagBackup").get<JournalTagBackup>();
    if (json::has(in, "itemProofs")) {
        for (const auto& proof : json::requireArray(in, "itemProofs"))
            decoded.itemProofs.push_back(proof.get<JournalItemProof>());
    }
    if (json::has(in, "stagingFolder")) {
        const Json& folder = json::require(in, "stagingFolder");
        // Once the key is there both numbers are required, since neither identifies a folder
        // without the other.
        decoded.stagingFolder = std::pair(json::requireUInt64(folder, "device"), json::requireUInt64(folder, "inode"));
    }
    // to_json writes the flag only when it is true, so a missing key reads as false.
    decoded.stagingChecked = json::optionalBool(in, "stagingChecked").value_or(false);
    journal = std::move(decoded);
}

} // namespace veradon
