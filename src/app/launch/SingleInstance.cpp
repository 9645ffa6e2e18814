/*
 * A file lock decides which process is first, and a local socket beside it carries later launches'
 * requests to that process. becomePrimary prepares the folder, takes the lock and then listens; a
 * timer calls keepListening, which listens again once the socket file is not the one recorded. For
 * a received connection the sender's disconnect marks the end of the message and leads to finish,
 * which decodes it and emits requestReceived. Disconnect, size limit, deadline and capacity limit
 * all go through drop, so only the first of them acts on a connection. forward is the sending
 * side, with a blocking socket of its own.
 */
#include "app/launch/SingleInstance.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/files/paths/PrivateFolder.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

namespace {

constexpr std::string_view kLogCategory = "SingleInstance";

// A real folder (not a link) of this user that nobody else may enter.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat status {};
    // lstat does not follow a link, so a link to a good folder fails the S_ISDIR test. Mode 0700 &
    // 0077 is 0 and passes; 0750 & 0077 is 0050 and is refused.
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & 0077) == 0;
}

void ensurePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    privateFolder::make(folder.parent_path(), ec);
    // An existing entry is no error here, since every launch after the first finds one; the lstat
    // below judges what it is.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("Could not create " + folder.string());
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        throw std::runtime_error(folder.string() + " is not a folder of this user");
    }
    // Our own folder with looser rights (made so by this user): tighten it.
    if ((status.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        throw std::runtime_error(folder.string() + " cannot be made private");
    }
}

// Device and inode together tell one socket file from another at the same path. Nothing is
// returned when the path is missing or holds something other than a socket.
std::optional<std::pair<dev_t, ino_t>> socketIdentity(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
    return std::pair(status.st_dev, status.st_ino);
}

} // namespace

SingleInstance::SingleInstance(std::optional<std::filesystem::path> folder, QObject* parent)
    : SingleInstance(std::move(folder), Limits{}, parent) {}

SingleInstance::SingleInstance(std::optional<std::filesystem::path> folder, Limits limits, QObject* parent)
    : QObject(parent), folder_(folder ? *folder : std::filesystem::path()), limits_(limits) {}

SingleInstance::~SingleInstance() = default;

std::filesystem::path SingleInstance::defaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && isPrivateFolder(runtime)) return std::filesystem::path(runtime) / "veradon";
    return containerPaths::cachesDirectory() / "instance";
}

std::filesystem::path SingleInstance::socketPath() const { return folder_ / "instance.socket"; }

bool SingleInstance::becomePrimary() {
    // Kept in the member, so that socketPath and the later socket checks stay with the folder that
    // was locked.
    if (folder_.empty()) folder_ = defaultFolder();
    ensurePrivateFolder(folder_);
    LockFile lock(folder_ / "instance.lock");
    // The lock must come before the socket: listen removes any socket file at the path, which only
    // the lock's holder may do.
    if (!lock.tryLock(LockFile::Mode::exclusive)) return false;
    lock_ = std::move(lock);
    server_ = new QLocalServer(this);
    // Has to be set before listening starts, as it sets the access rights of the socket file being
    // made.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    listen();
    socketCheck_ = new QTimer(this);
    socketCheck_->setInterval(limits_.socketCheckInterval);
    connect(socketCheck_, &QTimer::timeout, this, &SingleInstance::keepListening);
    socketCheck_->start();
    return true;
}

void SingleInstance::listen() {
    // QLocalServer refuses to listen while it is already listening, so a repeated call has to
    // close it first.
    server_->close();
    socketIdentity_.reset();
    // A socket left by a process that ended without cleaning up, or one that is no longer ours: the
    // lock says nobody else serves it.
    QLocalServer::removeServer(QString::fromStdString(socketPath().string()));
    if (!server_->listen(QString::fromStdString(socketPath().string()))) {
        // The socket check retries at each interval, so a lasting failure is logged once, until a
        // successful listen clears the flag.
        if (!listenFailureLogged_) {
            Log::error(kLogCategory, "Could not listen on " + socketPath().string() + ": " +
                                         server_->errorString().toStdString() + "; later launches cannot hand over");
        }
        listenFailureLogged_ = true;
        return;
    }
    listenFailureLogged_ = false;
    socketIdentity_ = socketIdentity(socketPath());
}

void SingleInstance::keepListening() {
    // The middle test matters after a failed listen: without a recorded identity and without a
    // file, both sides of the comparison would be empty and count as equal.
    if (server_->isListening() && socketIdentity_ && socketIdentity(socketPath()) == socketIdentity_) return;
    if (!listenFailureLogged_) Log::info(kLogCategory, "The hand-over socket was closed or removed; listening again");
    try {
        ensurePrivateFolder(folder_); // the folder may have gone with the socket
    } catch (const std::exception&) {
        // listen() fails below and says so
    }
    listen();
}

void SingleInstance::acceptConnections() {
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (connections_.size() >= limits_.maximumConnections) {
            if (!capacityLogged_) Log::error(kLogCategory, "Too many launch connections at once; the oldest are dropped");
            capacityLogged_ = true;
            drop(connections_.front());
        }
        connections_.push_back(socket);
        // Shared by the two handlers below, so bytes gathered over several reads are still there
        // when the connection ends.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (static_cast<std::size_t>(buffer->size()) > LaunchRequest::kMaximumMessageSize) {
                Log::error(kLogCategory, "A launch message exceeded the size limit and was dropped");
                drop(socket);
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] { finish(socket, *buffer); });
        // The time runs from acceptance and arriving data does not extend it. With the socket as
        // context, the timer does nothing once the socket is deleted.
        QTimer::singleShot(limits_.connectionDeadline, socket, [this, socket] {
            if (!drop(socket) || deadlineLogged_) return;
            Log::info(kLogCategory, "A launch connection sent nothing in time and was dropped");
            deadlineLogged_ = true;
        });
        // A sender may have closed before the handlers were connected; its disconnected signal
        // would then have been missed.
        if (socket->state() == QLocalSocket::UnconnectedState) finish(socket, *buffer);
    }
}

void SingleInstance::finish(QLocalSocket* socket, QByteArray message) {
    // The last bytes must be read before drop, because abort discards what is still unread.
    message.append(socket->readAll());
    if (!drop(socket)) return;
    if (message.isEmpty()) return;
    if (auto request = LaunchRequest::decode(std::string_view(message.constData(), message.size()))) {
        emit requestReceived(*request);
    } else {
        Log::error(kLogCategory, "A malformed launch message was ignored");
    }
}

// Closes a connection that is still open and forgets it; false when it was already gone.
bool SingleInstance::drop(QLocalSocket* socket) {
    const auto open = std::find(connections_.begin(), connections_.end(), socket);
    if (open == connections_.end()) return false;
    connections_.erase(open);
    // The capacity message may be logged again only after all connections are gone, so one crowded
    // spell gives one line.
    if (connections_.empty()) capacityLogged_ = false;
    socket->disconnect(this); // nothing more reaches us from it, not even the abort's own signals
    socket->abort();
    // Deletion waits for the event loop because drop can run inside a signal of this same socket.
    socket->deleteLater();
    return true;
}

bool SingleInstance::forward(const LaunchRequest& request, std::chrono::milliseconds patience) const {
    const std::filesystem::path folder = folder_.empty() ? defaultFolder() : folder_;
    const QString name = QString::fromStdString((folder / "instance.socket").string());
    const std::string message = request.encode();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The body runs before the time is looked at, so even a patience of zero makes one attempt.
    do {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(500)) {
            socket.write(message.data(), static_cast<qint64>(message.size()));
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(2000)) {
            }
            const bool written = socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(2000);
            // There is no second attempt after a connection, even if writing failed, so a request
            // is not sent twice. True means the bytes left this socket's buffer, not that the
            // request was accepted.
            return written;
        }
        // A missing socket fails at once, so this pause sets the pace: about 30 attempts in the
        // default 3000 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace veradon
