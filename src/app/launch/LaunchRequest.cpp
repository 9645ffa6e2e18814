/*
 * Carries a launch's wishes from its command line to another process and picks the review they
 * name. The launching side fills a request from its arguments and encodes it as JSON; the
 * receiving side decodes that text and asks for the review. Encoding trims what exceeds the
 * limits, whereas decoding refuses the whole message.
 */
#include "app/launch/LaunchRequest.hpp"

#include "app/launch/MainWindowRequestFactory.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

LaunchRequest LaunchRequest::fromArguments(const std::vector<std::string>& arguments) {
    LaunchRequest request;
    for (const auto& argument : arguments) {
        if (argument.starts_with(MainWindowRequestFactory::kReviewArgumentPrefix)) {
            // The first review argument wins, even when its UUID later fails to parse; a repeat is
            // dropped. Testing the prefix first keeps it clear of the link limit.
            if (!request.reviewArgument) request.reviewArgument = argument;
        } else if (!argument.starts_with("-") && request.urls.size() < kMaximumURLs) {
            request.urls.push_back(argument);
        }
    }
    return request;
}

std::optional<IncomingReviewRequest> LaunchRequest::reviewRequest() const {
    for (const auto& url : urls) {
        if (auto request = IncomingReviewRequest::fromURL(url)) return request;
    }
    if (reviewArgument) {
        if (const auto text = MainWindowRequestFactory::reviewArgument({*reviewArgument})) {
            if (const auto id = Uuid::parse(*text)) return IncomingReviewRequest(*id);
        }
    }
    return std::nullopt;
}

std::string LaunchRequest::encode() const {
    auto build = [&](std::size_t urlCount) {
        Json message = Json::object();
        Json list = Json::array();
        for (std::size_t i = 0; i < urlCount; ++i) list.push_back(urls[i]);
        message["urls"] = list;
        // An argument of 32768 bytes or more is omitted whole, since a shortened one would name no
        // valid review.
        if (reviewArgument && reviewArgument->size() < kMaximumMessageSize / 2) message["reviewArgument"] = *reviewArgument;
        if (activationToken.size() < 4096) message["activationToken"] = activationToken;
        return json::dump(message);
    };
    std::size_t count = std::min(urls.size(), kMaximumURLs);
    // Links go from the end, one per round, with the text rebuilt each time because escaping makes
    // its length hard to predict. For example, 32 plain links of 3000 bytes shrink to 21.
    std::string text = build(count);
    while (text.size() > kMaximumMessageSize && count > 0) text = build(--count);
    return text;
}

std::optional<LaunchRequest> LaunchRequest::decode(std::string_view message) {
    if (message.size() > kMaximumMessageSize) return std::nullopt;
    try {
        const Json object = json::parse(message);
        if (!object.is_object()) return std::nullopt;
        LaunchRequest request;
        const Json& list = json::requireArray(object, "urls");
        if (list.size() > kMaximumURLs) return std::nullopt;
        for (const auto& url : list) request.urls.push_back(json::asString(url));
        request.reviewArgument = json::optionalString(object, "reviewArgument");
        // A present argument must carry the prefix, which reviewRequest() needs to find the UUID.
        if (request.reviewArgument &&
            !request.reviewArgument->starts_with(MainWindowRequestFactory::kReviewArgumentPrefix)) {
            return std::nullopt;
        }
        request.activationToken = json::optionalString(object, "activationToken").value_or("");
        return request;
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

} // namespace veradon
