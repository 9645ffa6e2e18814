#pragma once

#include <optional>
#include <string>

#include "app/fileops/comparison/ItemIdentity.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// What proves, after a crash, that an item a merge copied is still the merge's own: the source
// item's identity when the merge planned (the original the copy came from) and the staged copy's
// identity once the copies were checked (a move into the target keeps it). A rollback takes an
// item out of the target only while both still match: the copy is unchanged and its original is
// still in the source. Journals of earlier versions carry no proofs; their items prove nothing.
struct JournalItemProof {
    std::string sourceRelativePath; // below the source root, also the staged copy's path in the payload
    ItemIdentity source;
    std::optional<ItemIdentity> staged;

    bool operator==(const JournalItemProof&) const = default;
};

void to_json(Json& out, const JournalItemProof& proof);
void from_json(const Json& in, JournalItemProof& proof); // throws json::JsonError

} // namespace veradon
