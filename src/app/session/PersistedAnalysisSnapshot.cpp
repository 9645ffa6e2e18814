/*
 * Writes an analysis as one JSON object and reads it back while keeping little JSON in memory at a
 * time. Writing hands the sink one list element after another; reading decodes the list elements
 * inside the parser's callback and takes the small fields from the document that remains. Those
 * fields are read after parsing, so the order of the keys in the input does not matter. Both
 * directions must use the same date form.
 */
#include "app/session/PersistedAnalysisSnapshot.hpp"

#include <iterator>
#include <optional>

#include "core/base/JsonDateForm.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

namespace {

constexpr JsonDateForm kDateForm = JsonDateForm::iso8601;

// The top-level lists whose elements are decoded as soon as each has been read.
enum class List { none, assets, decisions };

} // namespace

// assets and decisions are dereferenced unchecked, so both must be set. The sink gets fragments of
// one document and has to append them in call order.
void PersistedAnalysisSnapshot::writeJSON(const std::function<void(std::string_view)>& sink) const {
    sink("{\"assets\":[");
    bool first = true;
    for (const auto& asset : *assets) {
        if (!first) sink(",");
        first = false;
        sink(json::dump(toJson(asset, kDateForm)));
    }
    sink("],\"decisions\":[");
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
    sink("}");
}

PersistedAnalysisSnapshot PersistedAnalysisSnapshot::readJSON(std::streambuf& in) {
    using Event = Json::parse_event_t;
    auto assets = std::make_shared<std::vector<VideoAsset>>();
    auto decisions = std::make_shared<std::vector<MatchDecision>>();
    std::string key;
    List list = List::none;
    // Each element of "assets" and "decisions" is decoded when its text ends and its JSON dropped,
    // so the document kept by the parser holds the small keys and two empty lists.
    const Json::parser_callback_t decodeElements = [&](int depth, Event event, Json& parsed) {
        // Depth 1 is the root object's keys and their values, depth 2 the elements of a list
        // there. In {"assets":[{"id":"x"}]} the key and the array start arrive at 1 and the end of
        // the element at 2; the inner key "id" comes deeper and so does not overwrite key.
        if (depth == 1) {
            if (event == Event::key) key = parsed.is_string() ? parsed.get<std::string>() : std::string();
            if (event == Event::array_start) {
                list = key == "assets" ? List::assets : key == "decisions" ? List::decisions : List::none;
            }
            // Without this reset, the members of a later object such as "progress", also at depth
            // 2, would be taken for list elements.
            if (event == Event::array_end) list = List::none;
        } else if (depth == 2 && list != List::none &&
                   (event == Event::object_end || event == Event::array_end || event == Event::value)) {
            if (list == List::assets) {
                assets->push_back(videoAssetFromJson(parsed, kDateForm));
            } else {
                decisions->push_back(parsed.get<MatchDecision>());
            }
            // False makes the parser discard the element just decoded; the list itself stays in
            // the document for the checks after parsing.
            return false;
        }
        return true;
    };
    PersistedAnalysisSnapshot snapshot;
    try {
        const Json document =
            Json::parse(std::istreambuf_iterator<char>(&in), std::istreambuf_iterator<char>(), decodeElements);
        if (!document.is_object()) throw json::JsonError("the last analysis is not a JSON object");
        // Both lists must be present as lists; their elements were taken out while parsing.
        json::requireArray(document, "assets");
        json::requireArray(document, "decisions");
        snapshot.progress = json::require(document, "progress").get<ScanProgress>();
        snapshot.completedAt = json::requireDate(document, "completedAt", kDateForm);
        snapshot.appVersion = json::requireString(document, "appVersion");
        // This key may be absent, which leaves the set empty; when present it has to be a list.
        if (json::has(document, "manualKeeperAssetIDs")) {
            const Json& ids = json::require(document, "manualKeeperAssetIDs");
            if (!ids.is_array()) throw json::JsonError("\"manualKeeperAssetIDs\" is not a list");
            for (const auto& id : ids) snapshot.manualKeeperAssetIDs.insert(json::asString(id));
        }
    } catch (const nlohmann::json::exception& error) {
        // Also covers library exceptions thrown by the decoders in the callback, which pass
        // through the parser, so callers see them as JsonError like the syntax errors.
        throw json::JsonError(error.what());
    }
    snapshot.assets = std::move(assets);
    snapshot.decisions = std::move(decisions);
    return snapshot;
}

} // namespace veradon
