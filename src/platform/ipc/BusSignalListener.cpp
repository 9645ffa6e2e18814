/*
 * Runs each listener's bus connection on a thread of its own and hands incoming signals to the
 * given handlers. BusSignalListener::start makes the first connection on the caller's thread, so a
 * missing bus shows at once as nullptr; from then on State::run has the connection to itself,
 * polls it, and drops and remakes it when it fails. The event descriptor `stop` carries the
 * destructor's request to end. The connection may be touched from outside only before the thread
 * starts and after it is joined; `connected` is atomic so it can be read at any time.
 */
#include "platform/ipc/BusSignalListener.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/files/handles/FileDescriptor.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

struct BusSignalListener::State {
    Bus bus = Bus::session;
    std::vector<Match> matches;
    std::string category;
    std::string purpose;
    Retry retry = kDefaultRetry;

    // Owned by the listening thread once it runs; the slots go before their connection.
    std::unique_ptr<sdbus::IConnection> connection;
    // Declared after the connection, so plain destruction also releases the slots first.
    std::vector<sdbus::Slot> slots;

    FileDescriptor stop{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<bool> connected{false};
    std::thread thread;

    std::string busName() const { return bus == Bus::session ? "session" : "system"; }

    // Connects and adds every rule; throws sdbus::Error, leaving nothing half made.
    void attach() {
        auto fresh = bus == Bus::session ? sdbus::createSessionBusConnection() : sdbus::createSystemBusConnection();
        // Slots gather in a local first: if a rule is refused, they and the fresh connection are
        // released and the members stay empty. Each handler holds a reference into `matches`,
        // which must therefore not change after this.
        std::vector<sdbus::Slot> added;
        for (const Match& match : matches) {
            added.push_back(fresh->addMatch(match.rule, [this, &match](sdbus::Message& message) {
                try {
                    match.handler(message);
                } catch (const std::exception& error) {
                    Log::error(category, "A " + busName() + " bus signal for " + purpose + " failed: " + error.what());
                }
            }));
        }
        connection = std::move(fresh);
        slots = std::move(added);
        connected = true;
    }

    void detach() {
        connected = false;
        slots.clear();
        connection.reset();
    }

    // Waits up to `timeout` (milliseconds, -1 for ever) for `fd` or the stop request; true when
    // asked to stop.
    bool wait(int fd, short events, int timeout) const {
        // Nothing reads the event descriptor back, so once written it stays readable and a request
        // made before the poll still counts. With a negative `fd` only the first entry is polled.
        // A timeout and a failed poll both give false.
        pollfd fds[2] = {{stop.get(), POLLIN, 0}, {fd, events, 0}};
        const int ready = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
        return ready > 0 && (fds[0].revents & POLLIN);
    }

    // With the default retry the waits before successive failed attempts are 1, 2, 4, 8, 16, 32
    // and then 60 seconds; a success returns to 1.
    void run() {
        auto pause = retry.first;
        for (;;) {
            if (!connection) {
                if (wait(-1, 0, static_cast<int>(pause.count()))) return;
                try {
                    attach();
                    pause = retry.first;
                    Log::info(category, "Connected to the " + busName() + " bus again for " + purpose);
                } catch (const sdbus::Error&) {
                    pause = std::min(pause * 2, retry.longest);
                }
                continue;
            }
            try {
                // Empties the queue before sleeping: messages already read into it would not make
                // the descriptor readable.
                while (connection->processPendingRequest()) {
                }
                const auto poll = connection->getEventLoopPollData();
                if (wait(poll.fd, poll.events, poll.getPollTimeout())) return;
            } catch (const sdbus::Error& error) {
                Log::error(category, "Lost the " + busName() + " bus for " + purpose + " (" + error.getMessage() +
                                         "); connecting again");
                detach();
            }
        }
    }
};

std::unique_ptr<BusSignalListener> BusSignalListener::start(Bus bus, std::vector<Match> matches, std::string category,
                                                            std::string purpose, Retry retry) {
    auto state = std::make_unique<State>();
    state->bus = bus;
    state->matches = std::move(matches);
    state->category = std::move(category);
    state->purpose = std::move(purpose);
    state->retry = retry;
    try {
        state->attach();
    } catch (const sdbus::Error& error) {
        Log::info(state->category, "No " + state->busName() + " bus for " + state->purpose + ": " + error.getMessage());
        return nullptr;
    }
    // Without this descriptor the destructor could not wake the thread and its join would not
    // return.
    if (!state->stop.isOpen()) {
        Log::error(state->category, "No " + state->busName() + " bus listener for " + state->purpose + ": no event descriptor");
        return nullptr;
    }
    // The State stays at its heap address when the unique_ptr moves, and the destructor joins
    // before it is freed.
    State* running = state.get();
    state->thread = std::thread([running] { running->run(); });
    return std::unique_ptr<BusSignalListener>(new BusSignalListener(std::move(state)));
}

BusSignalListener::BusSignalListener(std::unique_ptr<State> state) : state_(std::move(state)) {}

BusSignalListener::~BusSignalListener() {
    const std::uint64_t one = 1;
    while (::write(state_->stop.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    state_->thread.join();
    state_->detach();
}

bool BusSignalListener::isConnected() const { return state_->connected; }

// Pending messages are processed on the calling thread, so no other thread may use the connection
// meanwhile.
bool isAlive(sdbus::IConnection& connection) {
    try {
        while (connection.processPendingRequest()) {
        }
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

} // namespace veradon
