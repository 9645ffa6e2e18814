#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Json.hpp"
#include "platform/base/Uuid.hpp"

namespace veradon {

// The identifier of a review (a batch of incoming-duplicate events, one monitor_batches row) and
// its link form "veradon://incoming-review/<UUID>", which travels from a notification click to a
// main window. Equality and hashing by id.
struct IncomingReviewRequest {
    Uuid id = Uuid::random();

    IncomingReviewRequest() = default;
    explicit IncomingReviewRequest(Uuid id) : id(id) {}

    // The request a review link names, or nullopt for any other URL text. Strict: scheme exactly
    // "veradon", host exactly "incoming-review", no user, password, port, query or fragment, and a
    // path of "/" and one more component that is UUID text (after percent-decoding).
    static std::optional<IncomingReviewRequest> fromURL(std::string_view url);
    // "veradon://incoming-review/" and the upper-case UUID text.
    std::string url() const;

    bool operator==(const IncomingReviewRequest&) const = default;
};

void to_json(Json& out, const IncomingReviewRequest& request);
void from_json(const Json& in, IncomingReviewRequest& request); // "id" required; throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::IncomingReviewRequest> {
    std::size_t operator()(const veradon::IncomingReviewRequest& request) const noexcept {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(request.id.bytes().data()),
                                                              request.id.bytes().size()));
    }
};
