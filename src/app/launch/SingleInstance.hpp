#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include <QObject>

#include "app/launch/LaunchRequest.hpp"
#include "platform/files/LockFile.hpp"

class QLocalServer;

namespace veradon {

// One running application per user. The first process takes the lock "instance.lock" and listens
// on the socket "instance.socket", both in the user's private folder `$XDG_RUNTIME_DIR/veradon`
// (made with mode 0700 and refused when another user owns it or others may enter it). A later
// launch sends its request there and exits; the first process reads each connection up to the
// message size limit, decodes it with the strict LaunchRequest parser and announces it.
//
// Threading: main thread only (the server runs on the Qt event loop).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: the private folder; empty: `$XDG_RUNTIME_DIR/veradon`.
    explicit SingleInstance(std::optional<std::filesystem::path> folder = std::nullopt, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The private folder (`$XDG_RUNTIME_DIR/veradon`, or a per-user folder under the temporary
    // folder when the runtime folder is not set), created 0700. Throws std::runtime_error when it
    // cannot be made private.
    static std::filesystem::path defaultFolder();

    // Takes the lock and starts listening: true for the first instance. False when another process
    // holds the lock. Throws std::runtime_error when the folder or the socket cannot be set up.
    bool becomePrimary();
    // Sends the request to the first instance, trying again for up to `patience` while it starts up.
    bool forward(const LaunchRequest& request, std::chrono::milliseconds patience = std::chrono::milliseconds(3000)) const;

    std::filesystem::path socketPath() const;

signals:
    // A well-formed request from a later launch.
    void requestReceived(const veradon::LaunchRequest& request);

private:
    void acceptConnections();

    std::filesystem::path folder_;
    std::optional<LockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace veradon
