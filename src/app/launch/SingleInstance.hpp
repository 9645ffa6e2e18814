#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>

#include "app/launch/LaunchRequest.hpp"
#include "platform/files/io/LockFile.hpp"

class QByteArray;
class QLocalServer;
class QLocalSocket;
class QTimer;

namespace veradon {

// One running application per user. The first process takes the lock "instance.lock" and listens
// on the socket "instance.socket", both in the user's private folder (see `defaultFolder`: made with
// mode 0700, and refused when it is a link, another user owns it or it is no folder). A later launch
// sends its request there and exits; the first process reads each connection up to the message size
// limit, decodes it with the strict LaunchRequest parser and announces it.
//
// The hand-over server cannot be worn down by a client: each connection has a deadline to send its
// message, only so many are open at once (a new one pushes out the oldest, so idle ones never keep a
// real launch out), and the server listens again whenever its socket is closed or removed.
//
// Threading: main thread only (the server runs on the Qt event loop).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // How long a connection may take to deliver its message before it is dropped.
        std::chrono::milliseconds connectionDeadline{5000};
        // Connections open at once; a new one beyond this drops the oldest.
        std::size_t maximumConnections = 16;
        // How often the server checks that its socket is still the one it listens on.
        std::chrono::milliseconds socketCheckInterval{1000};
    };

    // `folder`: the private folder; empty: `defaultFolder()`.
    explicit SingleInstance(std::optional<std::filesystem::path> folder = std::nullopt, QObject* parent = nullptr);
    SingleInstance(std::optional<std::filesystem::path> folder, Limits limits, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The private folder: `$XDG_RUNTIME_DIR/veradon` when the runtime folder is set to an absolute
    // path and is a folder of this user that only this user may enter (not a link); otherwise
    // `<cache home>/veradon/instance`. Nothing is created here.
    static std::filesystem::path defaultFolder();

    // Makes the private folder, takes the lock and starts listening: true for the first instance,
    // false when another process holds the lock. Throws std::runtime_error when the folder cannot be
    // made private or the lock cannot be taken, so nobody runs unchecked. A socket that cannot be
    // listened on is logged and tried again later; the lock alone keeps a second instance out.
    bool becomePrimary();
    // Sends the request to the first instance, trying again for up to `patience` while it starts up.
    bool forward(const LaunchRequest& request, std::chrono::milliseconds patience = std::chrono::milliseconds(3000)) const;

    std::filesystem::path socketPath() const;

signals:
    // A well-formed request from a later launch.
    void requestReceived(const veradon::LaunchRequest& request);

private:
    void acceptConnections();
    void finish(QLocalSocket* socket, QByteArray message);
    bool drop(QLocalSocket* socket);
    void listen();
    void keepListening();

    std::filesystem::path folder_;
    Limits limits_;
    std::optional<LockFile> lock_;
    QLocalServer* server_ = nullptr;
    QTimer* socketCheck_ = nullptr;
    // The socket file the server made (device, inode), to notice it being removed or replaced.
    std::optional<std::pair<dev_t, ino_t>> socketIdentity_;
    bool listenFailureLogged_ = false;
    // Open connections, oldest first.
    std::vector<QLocalSocket*> connections_;
    bool capacityLogged_ = false;
    bool deadlineLogged_ = false;
};

} // namespace veradon
