/*
 * Compares the last pictures of two videos and stores an end settling as JSON. Reading checks the
 * number of levels and the picture's size before filling the fixed arrays.
 */
#include "core/model/fingerprint/EndSettling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace veradon {

// The cell that differs most decides, so one bright spot or bar is enough to tell two pictures
// apart. With cells of 120 and 117 as the largest difference, 3 less 1 for rounding leaves 2
// levels to hold against the loosest one.
bool EndSettling::endOnOnePicture(const EndSettling& a, const EndSettling& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.lastPicture.size(); ++i) largest = std::max(largest, std::abs(a.lastPicture[i] - b.lastPicture[i]));
    // Each cell was rounded to a level: one more than the levels would tell.
    return static_cast<float>(std::max(0, largest - 1)) <= LumaGrid::kSettleLevels.back();
}

void to_json(Json& out, const EndSettling& s) {
    Json settled = Json::array();
    for (const double time : s.settledFrom) settled.push_back(json::number(time));
    out = Json{{"contentEnd", json::number(s.contentEnd)},
               {"held", s.held},
               {"settledFrom", std::move(settled)},
               {"lastPicture", json::data(s.lastPicture)}};
}

void from_json(const Json& in, EndSettling& s) {
    // Filled apart from `s`, so that a throw halfway leaves the caller's value as it was.
    EndSettling decoded;
    decoded.contentEnd = json::requireDouble(in, "contentEnd");
    decoded.held = json::requireBool(in, "held");
    const Json& settled = json::requireArray(in, "settledFrom");
    if (settled.size() != EndSettling::kLevels) throw json::JsonError("end settling has another number of levels");
    for (std::size_t level = 0; level < EndSettling::kLevels; ++level) decoded.settledFrom[level] = json::asDouble(settled[level]);
    const std::vector<std::uint8_t> picture = json::requireData(in, "lastPicture");
    // std::copy does not check its destination, so the size must match first.
    if (picture.size() != decoded.lastPicture.size()) throw json::JsonError("end settling's last picture has another size");
    std::copy(picture.begin(), picture.end(), decoded.lastPicture.begin());
    s = decoded;
}

} // namespace veradon
