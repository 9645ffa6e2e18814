#include "app/launch/SingleInstance.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/log/Log.hpp"

namespace veradon {

namespace {

constexpr std::string_view kLogCategory = "SingleInstance";

void ensurePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("Could not create " + folder.string());
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        throw std::runtime_error(folder.string() + " is not a folder of this user");
    }
    if ((status.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        throw std::runtime_error(folder.string() + " cannot be made private");
    }
}

} // namespace

SingleInstance::SingleInstance(std::optional<std::filesystem::path> folder, QObject* parent)
    : QObject(parent), folder_(folder ? *folder : std::filesystem::path()) {}

SingleInstance::~SingleInstance() = default;

std::filesystem::path SingleInstance::defaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base = runtime && *runtime == '/'
                                     ? std::filesystem::path(runtime)
                                     : std::filesystem::temp_directory_path() / ("veradon-" + std::to_string(::getuid()));
    if (!runtime || *runtime != '/') ensurePrivateFolder(base);
    return base / "veradon";
}

std::filesystem::path SingleInstance::socketPath() const { return folder_ / "instance.socket"; }

bool SingleInstance::becomePrimary() {
    if (folder_.empty()) folder_ = defaultFolder();
    ensurePrivateFolder(folder_);
    LockFile lock(folder_ / "instance.lock");
    if (!lock.tryLock(LockFile::Mode::exclusive)) return false;
    lock_ = std::move(lock);
    // A socket left by a process that ended without cleaning up: the lock says nobody serves it.
    QLocalServer::removeServer(QString::fromStdString(socketPath().string()));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QString::fromStdString(socketPath().string()))) {
        throw std::runtime_error("Could not listen on " + socketPath().string() + ": " +
                                 server_->errorString().toStdString());
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer] {
            buffer->append(socket->readAll());
            if (static_cast<std::size_t>(buffer->size()) > LaunchRequest::kMaximumMessageSize) {
                Log::error(kLogCategory, "A launch message exceeded the size limit and was dropped");
                buffer->clear();
                socket->abort();
            }
        });
        auto finish = [this, socket, buffer] {
            buffer->append(socket->readAll());
            socket->deleteLater();
            if (buffer->isEmpty() || static_cast<std::size_t>(buffer->size()) > LaunchRequest::kMaximumMessageSize) return;
            if (auto request = LaunchRequest::decode(std::string_view(buffer->constData(), buffer->size()))) {
                emit requestReceived(*request);
            } else {
                Log::error(kLogCategory, "A malformed launch message was ignored");
            }
        };
        connect(socket, &QLocalSocket::disconnected, this, finish);
        if (socket->state() == QLocalSocket::UnconnectedState) finish();
    }
}

bool SingleInstance::forward(const LaunchRequest& request, std::chrono::milliseconds patience) const {
    const std::filesystem::path folder = folder_.empty() ? defaultFolder() : folder_;
    const QString name = QString::fromStdString((folder / "instance.socket").string());
    const std::string message = request.encode();
    const auto deadline = std::chrono::steady_clock::now() + patience;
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
            return written;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace veradon
