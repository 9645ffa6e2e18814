/*
 * Turns the proof of one copied item into JSON and back, so that a rollback can compare identities
 * after a crash. Both directions go through one pair of identity helpers, which must agree on
 * every key. Optional parts are left out when unset, and a missing required key or bad value stops
 * the decoding with an exception.
 */
#include "app/fileops/merge/JournalItemProof.hpp"

#include <limits>

#include "platform/files/paths/PathText.hpp"

namespace veradon {
namespace {

Json identityJson(const ItemIdentity& identity) {
    Json out = Json::object();
    out["kind"] = identity.kind;
    out["device"] = identity.deviceID;
    out["file"] = identity.fileID;
    out["size"] = identity.size;
    out["modifiedSeconds"] = identity.modifiedSeconds;
    out["modifiedNanoseconds"] = identity.modifiedNanoseconds;
    out["mode"] = identity.posixMode;
    // An unset optional writes no key at all, so absence is what tells the reader there was none.
    if (identity.sampleSignature) out["sample"] = *identity.sampleSignature;
    if (identity.symbolicLinkDestination) pathText::putPath(out, "link", *identity.symbolicLinkDestination);
    return out;
}

ItemIdentity identityFrom(const Json& in) {
    ItemIdentity identity;
    identity.kind = json::require(in, "kind").get<ItemKind>();
    identity.deviceID = json::requireUInt64(in, "device");
    identity.fileID = json::requireUInt64(in, "file");
    identity.size = json::requireInt(in, "size");
    identity.modifiedSeconds = json::requireInt(in, "modifiedSeconds");
    identity.modifiedNanoseconds = json::requireInt(in, "modifiedNanoseconds");
    const std::int64_t mode = json::requireInt(in, "mode");
    // Checked before the cast, which would otherwise wrap: 65536 would become mode 0 and compare
    // as a different identity.
    if (mode < 0 || mode > std::numeric_limits<std::uint16_t>::max()) throw json::JsonError("mode out of range");
    identity.posixMode = static_cast<std::uint16_t>(mode);
    identity.sampleSignature = json::optionalString(in, "sample");
    identity.symbolicLinkDestination = pathText::optionalPath(in, "link");
    return identity;
}

} // namespace

void to_json(Json& out, const JournalItemProof& proof) {
    out = Json::object();
    pathText::putPath(out, "sourceRelativePath", proof.sourceRelativePath);
    out["source"] = identityJson(proof.source);
    // Missing in journals saved before the copies were checked.
    if (proof.staged) out["staged"] = identityJson(*proof.staged);
}

void from_json(const Json& in, JournalItemProof& proof) {
    JournalItemProof decoded;
    decoded.sourceRelativePath = pathText::requirePath(in, "sourceRelativePath");
    decoded.source = identityFrom(json::require(in, "source"));
    if (json::has(in, "staged")) decoded.staged = identityFrom(json::require(in, "staged"));
    // Assigned last, so a throw above leaves the caller's proof untouched.
    proof = std::move(decoded);
}

} // namespace veradon
