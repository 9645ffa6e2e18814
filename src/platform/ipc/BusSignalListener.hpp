#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sdbus {
class IConnection;
class Message;
} // namespace sdbus

namespace veradon {

// Listens for D-Bus signals on a thread of its own and outlives the bus it listens on. When the
// connection is lost (the bus daemon ended, the desktop session's bus restarted) it logs one line and
// connects again after a pause that doubles from `Retry::first` up to `Retry::longest`, adding its
// match rules again; it logs one more line once it is back. Nothing escapes its thread: a failing
// handler is logged and the listening goes on. Handlers run on that thread, one at a time.
class BusSignalListener {
public:
    enum class Bus { session, system };

    struct Match {
        std::string rule; // a D-Bus match rule
        std::function<void(sdbus::Message& message)> handler;
    };

    struct Retry {
        std::chrono::milliseconds first;
        std::chrono::milliseconds longest;
    };
    static constexpr Retry kDefaultRetry{std::chrono::seconds(1), std::chrono::minutes(1)};

    // Connects and adds the rules. Without a reachable bus now: one log line ("No session bus for
    // <purpose>: …") and nullptr. `category` and `purpose` name the listener in its log lines.
    static std::unique_ptr<BusSignalListener> start(Bus bus, std::vector<Match> matches, std::string category,
                                                    std::string purpose, Retry retry = kDefaultRetry);

    // Stops the thread and waits for a running handler to return.
    ~BusSignalListener();
    BusSignalListener(const BusSignalListener&) = delete;
    BusSignalListener& operator=(const BusSignalListener&) = delete;

    // False from the loss of the connection until it is back.
    bool isConnected() const;

private:
    struct State;
    explicit BusSignalListener(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Whether a connection that no thread listens on still reaches its bus: reads what arrived on it
// meanwhile, which shows a bus that went away. For connections kept between calls.
bool isAlive(sdbus::IConnection& connection);

} // namespace veradon
