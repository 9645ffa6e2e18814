#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "platform/base/Json.hpp"
#include "platform/base/Uuid.hpp"

namespace veradon {

// The value a main window presents: its identity, whether it restores the last completed analysis
// when it opens, and the review whose duplicates it shows. Windows are matched by the whole value.
struct MainWindowRequest {
    Uuid id = Uuid::random();
    bool restoresLastAnalysis = false;
    std::optional<Uuid> incomingReviewID;

    bool operator==(const MainWindowRequest&) const = default;
};

// Keys "id", "restoresLastAnalysis" and "incomingReviewID"; the last is written only when present.
void to_json(Json& out, const MainWindowRequest& request);
void from_json(const Json& in, MainWindowRequest& request); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::MainWindowRequest> {
    std::size_t operator()(const veradon::MainWindowRequest& request) const noexcept {
        std::size_t seed = std::hash<std::string>{}(request.id.text());
        seed = seed * 31 + (request.restoresLastAnalysis ? 1 : 0);
        if (request.incomingReviewID) seed = seed * 31 + std::hash<std::string>{}(request.incomingReviewID->text());
        return seed;
    }
};
