#include "core/model/fingerprint/EdgeSettling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace veradon {

int EdgeSettling::levelsApart(const EdgeSettling& a, const EdgeSettling& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.picture.size(); ++i) largest = std::max(largest, std::abs(a.picture[i] - b.picture[i]));
    // Each cell was rounded to a level: one more than the levels would tell.
    return std::max(0, largest - 1);
}

bool EdgeSettling::onOnePicture(const EdgeSettling& a, const EdgeSettling& b) {
    return static_cast<float>(levelsApart(a, b)) <= LumaGrid::kSettleLevels[LumaGrid::kCodingLevel];
}

void to_json(Json& out, const EdgeSettling& s) {
    Json settled = Json::array();
    for (const double time : s.settled) settled.push_back(json::number(time));
    out = Json{{"contentEdge", json::number(s.contentEdge)},
               {"held", s.held},
               {"settled", std::move(settled)},
               {"picture", json::data(s.picture)}};
}

// Records written before the start had its own settling name the end's fields after it; they are
// read as they were written. Records written before the looser levels were looked for stop at
// `LumaGrid::kCodingLevel`: each looser level reads as that one, as if the pictures settled no
// further, so that no copy is credited with a stretch its settling does not show.
void from_json(const Json& in, EdgeSettling& s) {
    const bool endOnly = !json::has(in, "contentEdge") && json::has(in, "contentEnd");
    EdgeSettling decoded;
    decoded.contentEdge = json::requireDouble(in, endOnly ? "contentEnd" : "contentEdge");
    decoded.held = json::requireBool(in, "held");
    const Json& settled = json::requireArray(in, endOnly ? "settledFrom" : "settled");
    constexpr std::size_t kEarlierLevels = LumaGrid::kCodingLevel + 1;
    if (settled.size() != EdgeSettling::kLevels && settled.size() != kEarlierLevels)
        throw json::JsonError("edge settling has another number of levels");
    for (std::size_t level = 0; level < EdgeSettling::kLevels; ++level)
        decoded.settled[level] = json::asDouble(settled[std::min(level, settled.size() - 1)]);
    const std::vector<std::uint8_t> picture = json::requireData(in, endOnly ? "lastPicture" : "picture");
    if (picture.size() != decoded.picture.size()) throw json::JsonError("edge settling's picture has another size");
    std::copy(picture.begin(), picture.end(), decoded.picture.begin());
    s = decoded;
}

} // namespace veradon
