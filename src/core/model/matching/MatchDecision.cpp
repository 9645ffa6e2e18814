/*
 * Turns the verdict on a pair into JSON and back, and hashes it. Nine keys are written each time
 * and required on reading, while the two flags appear just when set and read as false when absent,
 * so what one function writes the other can read. A new field has to be added to both functions
 * and to the hash.
 */
#include "core/model/matching/MatchDecision.hpp"

#include "core/base/HashCombine.hpp"

namespace veradon {

void to_json(Json& out, const MatchDecision& d) {
    out = Json::object();
    out["id"] = d.id;
    out["leftAssetID"] = d.leftAssetID;
    out["rightAssetID"] = d.rightAssetID;
    out["kind"] = d.kind;
    out["confidence"] = json::number(d.confidence);
    out["visualScore"] = json::number(d.visualScore);
    out["temporalConsistency"] = json::number(d.temporalConsistency);
    out["durationDelta"] = json::number(d.durationDelta);
    out["explanation"] = d.explanation;
    // A flag left at false writes no key, so JSON without these keys and JSON from an unflagged
    // decision read back alike.
    if (d.paceChanged) out["paceChanged"] = true;
    if (d.endsApart) out["endsApart"] = true;
}

void from_json(const Json& in, MatchDecision& d) {
    // Decoding goes into a local first: a missing required key throws before the last line, and
    // the caller's object keeps its old value.
    MatchDecision decoded;
    decoded.id = json::requireString(in, "id");
    decoded.leftAssetID = json::requireString(in, "leftAssetID");
    decoded.rightAssetID = json::requireString(in, "rightAssetID");
    decoded.kind = json::requireEnum<MatchKind>(in, "kind");
    decoded.confidence = json::requireDouble(in, "confidence");
    decoded.visualScore = json::requireDouble(in, "visualScore");
    decoded.temporalConsistency = json::requireDouble(in, "temporalConsistency");
    decoded.durationDelta = json::requireDouble(in, "durationDelta");
    decoded.explanation = json::requireString(in, "explanation");
    decoded.paceChanged = json::optionalBool(in, "paceChanged").value_or(false);
    decoded.endsApart = json::optionalBool(in, "endsApart").value_or(false);
    d = std::move(decoded);
}

} // namespace veradon

std::size_t std::hash<veradon::MatchDecision>::operator()(const veradon::MatchDecision& d) const noexcept {
    return veradon::hashValues(d.id, d.leftAssetID, d.rightAssetID, d.kind, d.confidence, d.visualScore,
                               d.temporalConsistency, d.durationDelta, d.explanation, d.paceChanged, d.endsApart);
}
