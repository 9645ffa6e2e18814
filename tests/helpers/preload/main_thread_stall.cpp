// Preloaded into a program under test (LD_PRELOAD): SIGUSR1 sent to the main thread (tgkill with the
// process id) stops that thread for good, as a loop that never returns would, while the program's
// other threads run on. It says so on standard error first.

#include <csignal>
#include <unistd.h>

namespace {

void stall(int) {
    static const char said[] = "main thread stalled\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, said, sizeof said - 1);
    for (;;) ::pause(); // other handlers may run on this thread; it never goes back
}

[[gnu::constructor]] void installStall() {
    struct sigaction action {};
    action.sa_handler = stall;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);
}

} // namespace
