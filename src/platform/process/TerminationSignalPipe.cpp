/*
 * Turns termination signals into bytes on a non-blocking pipe: the handler writes, and take drains
 * what an event loop saw arrive. The pipe's ends are file-wide variables, since a signal handler
 * is given no object. The constructor sets both ends before it installs the handlers, and the
 * destructor restores the default handlers before it closes them.
 */
#include "platform/process/TerminationSignalPipe.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace veradon {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The handler reaches the pipe through these; only async-signal-safe calls touch them there.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

void handleSignal(int number) {
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // On a full pipe the non-blocking write fails instead of stalling the interrupted thread.
    [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

void setHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

} // namespace

TerminationSignalPipe::TerminationSignalPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    readEnd = ends[0];
    writeEnd = ends[1];
    setHandlers(handleSignal);
}

TerminationSignalPipe::~TerminationSignalPipe() {
    setHandlers(SIG_DFL);
    const int end = writeEnd;
    writeEnd = -1;
    ::close(end);
    ::close(readEnd);
    readEnd = -1;
}

int TerminationSignalPipe::descriptor() const { return readEnd; }

int TerminationSignalPipe::take() {
    int last = 0;
    unsigned char buffer[16];
    for (;;) {
        const ssize_t count = ::read(readEnd, buffer, sizeof buffer);
        if (count > 0) {
            // The newest byte wins: SIGINT followed by SIGTERM gives SIGTERM.
            last = buffer[count - 1];
            continue;
        }
        // An empty pipe gives EAGAIN, which ends the loop.
        if (count < 0 && errno == EINTR) continue;
        return last;
    }
}

const char* TerminationSignalPipe::name(int signal) {
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

} // namespace veradon
