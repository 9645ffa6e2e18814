/*
 * Converts a finished analysis to and from its JSON document piece by piece. writeJSON spells out
 * the outer object by hand and dumps one list element at a time into the sink; readJSON registers
 * a handler for each list, lets the reader feed them while it parses, then checks the small keys
 * that remain. Both sides must agree on key names and date form, so a change to one needs the same
 * change to the other.
 */
#include "app/session/lastanalysis/PersistedAnalysisSnapshot.hpp"

#include <iterator>
#include <optional>

#include "core/base/JsonDateForm.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/JsonStreamReader.hpp"

namespace veradon {

namespace {

constexpr JsonDateForm kDateForm = JsonDateForm::iso8601;


} // namespace

void PersistedAnalysisSnapshot::writeJSON(const std::function<void(std::string_view)>& sink) const {
    sink("{\"assets\":[");
    bool first = true;
    for (const auto& asset : *assets) {
        if (!first) sink(",");
        first = false;
        sink(json::dump(toJson(asset, kDateForm)));
    }
    sink("],\"decisions\":[");
    // Reset for the second list; otherwise its first element would follow a comma and the text
    // would start "[,".
    first = true;
    for (const auto& decision : *decisions) {
        if (!first) sink(",");
        first = false;
        sink(json::dump(Json(decision)));
    }
    sink("],\"progress\":");
    sink(json::dump(Json(progress)));
    sink(",\"completedAt\":");
    sink(json::dump(json::date(completedAt, kDateForm)));
    sink(",\"appVersion\":");
    sink(json::dump(Json(appVersion)));
    sink(",\"manualKeeperAssetIDs\":");
    sink(json::dump(Json(manualKeeperAssetIDs)));
    // A zero is left out, and readJSON turns the missing key back into 0.
    if (unconfirmedArchiveMatches != 0) {
        sink(",\"unconfirmedArchiveMatches\":");
        sink(json::dump(Json(unconfirmedArchiveMatches)));
    }
    sink("}");
}

PersistedAnalysisSnapshot PersistedAnalysisSnapshot::readJSON(std::streambuf& in) {
    // Filled through non-const pointers, since the snapshot's own lists are const; they are handed
    // over once the document has passed its checks. The handlers capture these locals by
    // reference, so they must outlive the read.
    auto assets = std::make_shared<std::vector<VideoAsset>>();
    auto decisions = std::make_shared<std::vector<MatchDecision>>();
    std::set<std::string> manualKeepers;
    // Each element of the three lists is decoded when its text ends and its JSON dropped, so the
    // document kept by the reader holds the small keys and three empty lists.
    JsonStreamReader reader;
    reader.streamList({"assets"}, [&](std::int64_t, Json& value) { assets->push_back(videoAssetFromJson(value, kDateForm)); });
    reader.streamList({"decisions"}, [&](std::int64_t, Json& value) { decisions->push_back(value.get<MatchDecision>()); });
    reader.streamList({"manualKeeperAssetIDs"},
                      [&](std::int64_t, Json& value) { manualKeepers.insert(json::asString(value)); });
    PersistedAnalysisSnapshot snapshot;
    // The list handlers run during the read, so a library exception from decoding a single asset
    // or decision is covered here too, not just one from the small keys.
    try {
        const Json document = reader.read(in);
        if (!document.is_object()) throw json::JsonError("the last analysis is not a JSON object");
        // Both lists must be present as lists; their elements were taken out while parsing.
        json::requireArray(document, "assets");
        json::requireArray(document, "decisions");
        snapshot.progress = json::require(document, "progress").get<ScanProgress>();
        snapshot.completedAt = json::requireDate(document, "completedAt", kDateForm);
        snapshot.appVersion = json::requireString(document, "appVersion");
        if (json::has(document, "manualKeeperAssetIDs") && !json::require(document, "manualKeeperAssetIDs").is_array()) {
            throw json::JsonError("\"manualKeeperAssetIDs\" is not a list");
        }
        // A missing key gives 0 and 3 stays 3, while -1 is refused on the next line.
        snapshot.unconfirmedArchiveMatches = json::optionalInt(document, "unconfirmedArchiveMatches").value_or(0);
        if (snapshot.unconfirmedArchiveMatches < 0) throw json::JsonError("\"unconfirmedArchiveMatches\" is negative");
    } catch (const nlohmann::json::exception& error) {
        throw json::JsonError(error.what());
    }
    snapshot.assets = std::move(assets);
    snapshot.decisions = std::move(decisions);
    snapshot.manualKeeperAssetIDs = std::move(manualKeepers);
    return snapshot;
}

} // namespace veradon
