#pragma once

#include <string>

#include "app/fileops/merge/FinderMetadataWriter.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The tags of one target file before a merge changed them.
struct JournalTagBackup {
    std::string targetRelativePath;
    FinderMetadataWriter::TagSnapshot snapshot;

    bool operator==(const JournalTagBackup&) const = default;
};

void to_json(Json& out, const JournalTagBackup& backup);
void from_json(const Json& in, JournalTagBackup& backup); // throws json::JsonError

} // namespace veradon
