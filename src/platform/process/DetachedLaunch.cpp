#include "platform/process/DetachedLaunch.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process/ArgumentVector.hpp"

extern char** environ;

namespace veradon {
namespace {

// Writes the whole of `error` to `fd`; only async-signal-safe calls (it runs between fork and exec).
void reportFromChild(int fd, int error) {
    const auto* bytes = reinterpret_cast<const char*>(&error);
    std::size_t written = 0;
    while (written < sizeof error) {
        const ssize_t step = ::write(fd, bytes + written, sizeof error - written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) return;
        written += static_cast<std::size_t>(step);
    }
}

// Runs in the intermediate child: a session of its own, then the program in a grandchild, and
// ends at once so that init adopts the program. Only async-signal-safe calls.
[[noreturn]] void startGrandchild(const ArgumentVector& argv, int reportFd) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
        reportFromChild(reportFd, errno);
        ::_exit(1);
    }
    if (grandchild > 0) ::_exit(0);
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, 0) < 0) {
        reportFromChild(reportFd, errno);
        ::_exit(127);
    }
    if (input != 0) ::close(input);
    ::execve(argv.program().c_str(), argv.argv(), environ);
    reportFromChild(reportFd, errno);
    ::_exit(127);
}

} // namespace

void launchDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const ArgumentVector argv(program, arguments);

    // The program's start is reported through a pipe closed by its exec: end of file means it
    // runs, an error number means it could not start.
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
        startGrandchild(argv, report[1]);
    }
    ::close(report[1]);

    // The intermediate child ends as soon as it forked: reaped here, nothing is left to wait on.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    std::size_t received = 0;
    auto* bytes = reinterpret_cast<char*>(&error);
    while (received < sizeof error) {
        const ssize_t step = ::read(report[0], bytes + received, sizeof error - received);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) break;
        received += static_cast<std::size_t>(step);
    }
    ::close(report[0]);
    if (received == sizeof error) throw std::system_error(error, std::generic_category(), "start " + argv.program());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::system_error(ECHILD, std::generic_category(), "start " + argv.program());
}

} // namespace veradon
