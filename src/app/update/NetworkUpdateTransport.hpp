#pragma once

#include <chrono>

#include "app/update/UpdateTransport.hpp"

namespace veradon {

// The update engine's network: HTTPS through Qt's network access (certificates verified by the
// system's trust store, as Qt does by default), redirects followed only to https addresses (at
// most five), a time-out when no data moves, and only a 200 answer counts. Each fetch makes its own
// network access object with an event loop on the calling worker thread, and watches that
// thread's stop token.
class NetworkUpdateTransport final : public UpdateTransport {
public:
    explicit NetworkUpdateTransport(std::chrono::milliseconds idleTimeout = std::chrono::seconds(60))
        : idleTimeout_(idleTimeout) {}

    void get(const HttpsURL& address, const BodySink& sink) override;

private:
    std::chrono::milliseconds idleTimeout_;
};

} // namespace veradon
