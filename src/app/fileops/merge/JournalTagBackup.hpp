#pragma once

#include <optional>
#include <string>

#include "app/fileops/merge/FinderMetadataWriter.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The tags of one target file before a merge changed them, and after.
struct JournalTagBackup {
    std::string targetRelativePath;
    FinderMetadataWriter::TagSnapshot snapshot;
    // The tags as the merge leaves them: a rollback restores `snapshot` only over these. Absent
    // in a journal of an earlier version.
    std::optional<FinderMetadataWriter::TagSnapshot> merged;

    bool operator==(const JournalTagBackup&) const = default;
};

void to_json(Json& out, const JournalTagBackup& backup);
void from_json(const Json& in, JournalTagBackup& backup); // throws json::JsonError

} // namespace veradon
