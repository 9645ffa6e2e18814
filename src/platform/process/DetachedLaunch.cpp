#include "platform/process/DetachedLaunch.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/process/ArgumentVector.hpp"

extern char** environ;

namespace veradon {
namespace {

// What the children tell the launcher through the report pipe: the program could not start (an
// error number, from the grandchild) or it ended within the patience (its status, from the
// intermediate child). Nothing at all: it runs.
struct Report {
    enum Kind : int { startFailed = 1, ended = 2 };
    int kind = 0;
    int value = 0;
};

// Writes the whole report to `fd` in one write (a pipe takes it at once); only async-signal-safe
// calls (it runs between fork and exec).
void reportFromChild(int fd, Report report) {
    while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
    }
}

// Waits up to `patience` for the grandchild to end and reports how it ended; only
// async-signal-safe calls.
void awaitGrandchild(pid_t grandchild, long patienceMilliseconds, int reportFd) {
    constexpr long kStep = 20;
    for (long waited = 0;; waited += kStep) {
        int status = 0;
        const pid_t ended = ::waitpid(grandchild, &status, WNOHANG);
        if (ended == grandchild) {
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            reportFromChild(reportFd, {Report::ended, code});
            return;
        }
        if (ended < 0 && errno != EINTR) return;
        if (waited >= patienceMilliseconds) return;
        const timespec pause{0, kStep * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

// Runs in the intermediate child: a session of its own, then the program in a grandchild; it ends
// once the program ended or the patience is over, so that init adopts a program that runs on.
// Only async-signal-safe calls.
[[noreturn]] void startGrandchild(const ArgumentVector& argv, int reportFd, long patienceMilliseconds) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
        reportFromChild(reportFd, {Report::startFailed, errno});
        ::_exit(1);
    }
    if (grandchild > 0) {
        if (patienceMilliseconds > 0) awaitGrandchild(grandchild, patienceMilliseconds, reportFd);
        ::_exit(0);
    }
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, 0) < 0) {
        reportFromChild(reportFd, {Report::startFailed, errno});
        ::_exit(127);
    }
    if (input != 0) ::close(input);
    ::execve(argv.program().c_str(), argv.argv(), environ);
    reportFromChild(reportFd, {Report::startFailed, errno});
    ::_exit(127);
}

} // namespace

void launchDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    launchDetachedAwaitingExit(program, arguments, std::chrono::milliseconds(0));
}

std::optional<int> launchDetachedAwaitingExit(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments,
                                              std::chrono::milliseconds patience) {
    const ArgumentVector argv(program, arguments);

    // The program's exec closes its end of the pipe; the intermediate child's ends with it. A start
    // failure or the program's end is reported through it, in that order.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw std::system_error(error, std::generic_category(), "fork " + argv.program());
    }
    if (child == 0) {
        ::close(report[0]);
        startGrandchild(argv, report[1], static_cast<long>(patience.count()));
    }
    ::close(report[1]);

    // The intermediate child ends once it forked (or watched the program for the patience): reaped
    // here, nothing is left to wait on.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::optional<int> startError;
    std::optional<int> ended;
    for (;;) {
        Report received;
        const ssize_t step = ::read(report[0], &received, sizeof received);
        if (step < 0 && errno == EINTR) continue;
        if (step != static_cast<ssize_t>(sizeof received)) break;
        if (received.kind == Report::startFailed && !startError) startError = received.value;
        if (received.kind == Report::ended) ended = received.value;
    }
    ::close(report[0]);
    if (startError) throw std::system_error(*startError, std::generic_category(), "start " + argv.program());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::system_error(ECHILD, std::generic_category(), "start " + argv.program());
    return ended;
}

} // namespace veradon
