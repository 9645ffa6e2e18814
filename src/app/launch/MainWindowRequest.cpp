/*
 * Converts a window request to and from JSON, with a missing review key standing for no review.
 */
#include "app/launch/MainWindowRequest.hpp"

#include "core/base/JsonScalars.hpp"

namespace veradon {

void to_json(Json& out, const MainWindowRequest& request) {
    out = Json::object();
    out["id"] = request.id.text();
    out["restoresLastAnalysis"] = request.restoresLastAnalysis;
    if (request.incomingReviewID) out["incomingReviewID"] = request.incomingReviewID->text();
}

void from_json(const Json& in, MainWindowRequest& request) {
    // Filled apart and assigned last, so a missing or malformed key throws with the caller's
    // request still untouched.
    MainWindowRequest read;
    read.id = json::requireUuid(in, "id");
    read.restoresLastAnalysis = json::requireBool(in, "restoresLastAnalysis");
    if (json::has(in, "incomingReviewID")) read.incomingReviewID = json::requireUuid(in, "incomingReviewID");
    request = read;
}

} // namespace veradon
