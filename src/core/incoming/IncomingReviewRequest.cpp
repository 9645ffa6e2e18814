#include "core/incoming/IncomingReviewRequest.hpp"

#include "core/base/JsonScalars.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

namespace {
constexpr std::string_view kScheme = "veradon";
constexpr std::string_view kHost = "incoming-review";
} // namespace

std::optional<IncomingReviewRequest> IncomingReviewRequest::fromURL(std::string_view text) {
    // Scheme: the text before the first ":", exactly "veradon" (case-sensitive).
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || text.substr(0, colon) != kScheme) return std::nullopt;
    std::string_view rest = text.substr(colon + 1);

    // Any query or fragment, even an empty one, fails.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;

    // Authority: host only. A user or password ("@") or a port (":") fails.
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    if (authority != kHost) return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt; // no path

    // Path: "/" and exactly one more, non-empty component.
    const std::string_view component = rest.substr(slash + 1);
    if (component.empty() || component.find('/') != std::string_view::npos) return std::nullopt;
    const auto decoded = url::percentDecode(component);
    if (!decoded) return std::nullopt;
    const auto id = Uuid::parse(*decoded);
    if (!id) return std::nullopt;
    return IncomingReviewRequest(*id);
}

std::string IncomingReviewRequest::url() const {
    return std::string(kScheme) + "://" + std::string(kHost) + "/" + id.text();
}

void to_json(Json& out, const IncomingReviewRequest& request) {
    out = Json::object();
    out["id"] = request.id.text();
}

void from_json(const Json& in, IncomingReviewRequest& request) { request = IncomingReviewRequest(json::requireUuid(in, "id")); }

} // namespace veradon
