/*
 * Writes an archived result as JSON and reads it back. Both directions must agree on the ISO 8601
 * date form as well as on the key names. Nothing is caught while reading, so one asset or decision
 * that throws ends the whole read instead of being skipped.
 */
#include "core/archive/ScanArchiveResult.hpp"

#include "core/base/HashCombine.hpp"

namespace veradon {

Json toJson(const ScanArchiveResult& r) {
    Json out = Json::object();
    Json assets = Json::array();
    for (const auto& asset : r.assets) assets.push_back(toJson(asset, JsonDateForm::iso8601));
    out["assets"] = std::move(assets);
    out["decisions"] = Json(r.decisions);
    if (r.completedAt) out["completedAt"] = json::date(*r.completedAt, JsonDateForm::iso8601);
    return out;
}

ScanArchiveResult scanArchiveResultFromJson(const Json& in) {
    ScanArchiveResult r;
    for (const auto& asset : json::requireArray(in, "assets")) r.assets.push_back(videoAssetFromJson(asset, JsonDateForm::iso8601));
    for (const auto& decision : json::requireArray(in, "decisions")) r.decisions.push_back(decision.get<MatchDecision>());
    r.completedAt = json::optionalDate(in, "completedAt", JsonDateForm::iso8601);
    return r;
}

} // namespace veradon

// Hashes the same three members that the defaulted operator== compares.
std::size_t std::hash<veradon::ScanArchiveResult>::operator()(const veradon::ScanArchiveResult& r) const noexcept {
    return veradon::hashValues(r.assets, r.decisions, r.completedAt);
}
