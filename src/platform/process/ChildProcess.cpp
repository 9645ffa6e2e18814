/*
 * Starts a program with its standard streams redirected, exchanges text with it and reports how it
 * ended. spawn wires the descriptors, starts the child, opens a pidfd for it and hands this
 * process's pipe ends to the object, which owns them from then on. Input may then be written and
 * output lines read, before collect drains both outputs until the pidfd signals the exit, and
 * reaps the child. Text read past the last returned line waits in pendingOutput_ for collect. The
 * destructor kills and reaps a child that was not collected.
 */
#include "platform/process/ChildProcess.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace veradon {
namespace {

// Closes a descriptor it owns; -1 means none.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Reads errno, so it must be called before anything else that may change it.
std::system_error lastError(const char* what) { return {errno, std::generic_category(), what}; }

struct Pipe {
    OwnedFd read;
    OwnedFd write;
};

// A pipe whose both ends are close-on-exec; the read end does not block (the child's end must).
Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw lastError("pipe2");
    Pipe pipe;
    pipe.read = OwnedFd(fds[0]);
    pipe.write = OwnedFd(fds[1]);
    // The flag belongs to the read end's own open file description, so the child's writes still
    // block.
    const int flags = ::fcntl(fds[0], F_GETFL);
    if (flags < 0 || ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) != 0) throw lastError("fcntl");
    return pipe;
}

// A posix_spawn attribute or file-action object, destroyed on every path.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
public:
    // When Init fails the constructor throws and the destructor does not run, so Destroy never
    // meets an object that was not set up.
    SpawnObject() { check(Init(&object_)); }
    ~SpawnObject() { Destroy(&object_); }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    T* get() { return &object_; }
    static void check(int rc) {
        if (rc != 0) throw std::system_error(rc, std::generic_category(), "posix_spawn");
    }

private:
    T object_;
};

using SpawnActions = SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// Reads what the pipe holds now into `sink`; closes the descriptor at end of file.
void readAvailable(int& fd, std::string& sink) {
    std::array<char, 65536> buffer;
    // Reads until the pipe is empty, so the descriptor must be non-blocking. The -1 stored on
    // closing reaches the caller's variable: poll then ignores it and nothing closes it twice.
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            sink.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
            ::close(fd);
            fd = -1;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else {
            ::close(fd);
            fd = -1;
        }
    }
}

int pollTimeout(bool watching, std::chrono::steady_clock::time_point deadline) {
    if (!watching) return -1;
    // Rounded up: 0.4 ms left becomes 1, not 0, which would make the caller spin until the
    // deadline.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (remaining <= 0) return 0;
    // The cap keeps the value within int; with 90 s left the caller waits 60 s, then comes round
    // for the rest.
    return remaining > 60'000 ? 60'000 : static_cast<int>(remaining);
}

} // namespace

std::shared_ptr<ChildProcess> ChildProcess::spawn(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments, StandardInput input) {
    // The child's ends stay in these locals and close when spawn returns. If this process kept a
    // write end open, reading would never reach end of file.
    Pipe out = makePipe();
    Pipe err = makePipe();
    // The input pipe blocks at both ends: writeInput waits while the child has not read enough.
    Pipe in;
    if (input == StandardInput::pipe) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw lastError("pipe2");
        in.read = OwnedFd(fds[0]);
        in.write = OwnedFd(fds[1]);
    }

    SpawnActions actions;
    if (input == StandardInput::pipe) {
        actions.check(::posix_spawn_file_actions_adddup2(actions.get(), in.read.get(), STDIN_FILENO));
    } else {
        actions.check(::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0));
    }
    // Actions run in the order added: these copies must be made before the last action closes
    // everything above 2, the originals included.
    actions.check(::posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO));
    actions.check(::posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO));
    // Descriptors that other code opened without close-on-exec must not reach the program either.
    actions.check(::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1));

    // The program starts with default signal dispositions and no blocked signals, whatever this
    // process ignores or blocks in the spawning thread.
    SpawnAttributes attributes;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(attributes.get(), &all);
    ::posix_spawnattr_setsigmask(attributes.get(), &none);
    ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // The pointers lead into programText and arguments, which must stay unchanged until
    // posix_spawn returns. The two extra slots hold the program and the closing null.
    std::vector<char*> argv;
    std::string programText = program.string();
    argv.reserve(arguments.size() + 2);
    argv.push_back(programText.data());
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (int rc = ::posix_spawn(&pid, programText.c_str(), actions.get(), attributes.get(), argv.data(), environ); rc != 0) {
        throw std::system_error(rc, std::generic_category(), programText);
    }
    // The child stays a zombie until we reap it, so its id cannot be reused before the pidfd exists.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Without a pidfd the object could neither watch nor kill the child, so it is ended and reaped
    // here. errno is saved first because these calls may overwrite it.
    if (pidfd < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        throw std::system_error(error, std::generic_category(), "pidfd_open");
    }
    return std::shared_ptr<ChildProcess>(
        new ChildProcess(pid, pidfd, in.write.release(), out.read.release(), err.read.release()));
}

ChildProcess::ChildProcess(pid_t pid, int pidfd, int standardInput, int standardOutput, int standardError)
    : pid_(pid), pidfd_(pidfd), standardInput_(standardInput), standardOutput_(standardOutput),
      standardError_(standardError) {}

ChildProcess::~ChildProcess() {
    closeInput();
    // Killing comes first, or reap would wait for as long as the child runs. The pidfd is closed
    // afterwards because kill needs it.
    if (!reaped_) {
        kill();
        reap();
    }
    for (int fd : {standardOutput_, standardError_, pidfd_}) {
        if (fd >= 0) ::close(fd);
    }
}

void ChildProcess::writeInput(std::string_view text) {
    if (standardInput_ < 0) throw std::system_error(EBADF, std::generic_category(), "standard input");
    // A child that closed its end raises SIGPIPE on this thread: keep it blocked for the write and
    // take a signal that became pending here, so the write fails with EPIPE instead.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    // A SIGPIPE that was already pending is not ours to take; one raised by the write would merge
    // with it.
    const bool wasPending = [&] {
        sigset_t pending;
        return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }();
    int error = 0;
    while (!text.empty()) {
        const ssize_t n = ::write(standardInput_, text.data(), text.size());
        if (n >= 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    // Must happen before the old mask returns, or the pending signal could be delivered then. The
    // zero timeout takes the signal without waiting.
    if (error == EPIPE && !wasPending) {
        const timespec none{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {}
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0) throw std::system_error(error, std::generic_category(), "write to standard input");
}

void ChildProcess::closeInput() noexcept {
    if (standardInput_ >= 0) ::close(standardInput_);
    standardInput_ = -1;
}

// Serves buffered lines before touching the pipe. After a read of "a\nb\nc", calls return a, then
// b, then wait for more; at end of file c is returned once, then nullopt.
std::optional<std::string> ChildProcess::readOutputLine() {
    for (;;) {
        if (const auto newline = pendingOutput_.find('\n'); newline != std::string::npos) {
            std::string line = pendingOutput_.substr(0, newline);
            pendingOutput_.erase(0, newline + 1);
            return line;
        }
        if (standardOutput_ < 0) {
            if (pendingOutput_.empty()) return std::nullopt;
            return std::exchange(pendingOutput_, std::string());
        }
        pollfd fd{standardOutput_, POLLIN, 0};
        // An interrupted wait does no harm: the read below returns at once on an empty pipe and
        // the loop polls again.
        if (::poll(&fd, 1, -1) < 0 && errno != EINTR) throw lastError("poll");
        readAvailable(standardOutput_, pendingOutput_);
    }
}

// A child that ended but was not reaped still accepts the signal, so true does not prove that the
// signal ended it. A caller on another thread must hold a shared_ptr, since the destructor closes
// the pidfd.
bool ChildProcess::kill() noexcept {
    return ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) == 0;
}

void ChildProcess::reap() {
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    // Set even when waitpid failed, so that the destructor does not signal or wait a second time.
    reaped_ = true;
    if (rc == pid_ && WIFEXITED(status)) {
        // Exit code 3 gives {3, false}; an end by SIGKILL gives {9, true}.
        termination_ = {WEXITSTATUS(status), false};
    } else if (rc == pid_ && WIFSIGNALED(status)) {
        termination_ = {WTERMSIG(status), true};
    } else {
        // Someone else reaped it (a SIGCHLD handler elsewhere); its status is lost.
        termination_ = {SIGKILL, true};
    }
}

ChildProcess::Output ChildProcess::collect(std::optional<std::chrono::steady_clock::time_point> deadline,
                                           const std::function<void()>& onDeadline) {
    // A child that reads its input to the end could otherwise wait forever.
    closeInput();
    Output output;
    output.standardOutput = std::exchange(pendingOutput_, std::string());
    bool watching = deadline.has_value();
    const auto due = deadline.value_or(std::chrono::steady_clock::time_point{});
    bool exited = false;
    while (!exited) {
        if (watching && std::chrono::steady_clock::now() >= due) {
            // Cleared before the call, so the callback runs once and poll then waits without
            // limit. The loop still ends only with the child, so a callback meant to stop it has
            // to do so itself, for example through kill.
            watching = false;
            if (onDeadline) onDeadline();
        }
        // Rebuilt each turn because readAvailable may have set a descriptor to -1. A pipe at end
        // of file left in the set would wake poll again and again.
        std::array<pollfd, 3> fds{{{standardOutput_, POLLIN, 0}, {standardError_, POLLIN, 0}, {pidfd_, POLLIN, 0}}};
        const int rc = ::poll(fds.data(), fds.size(), pollTimeout(watching, due));
        if (rc < 0) {
            if (errno == EINTR) continue;
            throw lastError("poll");
        }
        if (fds[0].revents != 0) readAvailable(standardOutput_, output.standardOutput);
        if (fds[1].revents != 0) readAvailable(standardError_, output.standardError);
        // The exit alone ends the loop, not end of file, since a child may close its outputs and
        // run on.
        if (fds[2].revents != 0) exited = true;
    }
    // Everything the child wrote is in the pipes now; descendants that kept them open are not awaited.
    readAvailable(standardOutput_, output.standardOutput);
    readAvailable(standardError_, output.standardError);
    reap();
    output.termination = termination_;
    return output;
}

} // namespace veradon
