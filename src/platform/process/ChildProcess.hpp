#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace veradon {

// One child process started with posix_spawn (never through a shell): standard input reads
// /dev/null (or a pipe from this process, on request), standard output and standard error each go
// to a pipe of their own, and no other
// descriptor of this process reaches the child (ours are close-on-exec, and the child closes every
// descriptor above 2 before it runs the program). The child is addressed through a pidfd, so a kill
// can never reach an unrelated process that was given a reused process id.
//
// Threading: `kill()` may be called from any thread at any time, also after the child has been
// reaped (it then does nothing). The other calls belong to one thread; `collect()` may be called once.
class ChildProcess {
public:
    // What the child's standard input reads: nothing, or a pipe this process writes with `writeInput`.
    enum class StandardInput { none, pipe };

    // How the child ended: `status` is the exit code when it exited, else the number of the
    // signal that ended it (as the platform's process object reports it).
    struct Termination {
        int status = 0;
        bool signaled = false;
    };

    struct Output {
        std::string standardOutput;
        std::string standardError;
        Termination termination;
    };

    // Starts `program` (an absolute path) with `arguments` (without the program name) in this
    // process's working folder and environment. Throws std::system_error when it cannot start.
    static std::shared_ptr<ChildProcess> spawn(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments,
                                               StandardInput input = StandardInput::none);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // With StandardInput::pipe: writes all of `text` to the child's standard input, waiting while
    // the pipe is full. Throws std::system_error when the child no longer reads it (never SIGPIPE).
    void writeInput(std::string_view text);
    // Closes the child's standard input, so that it reads end of file. Does nothing when closed.
    void closeInput() noexcept;

    // Waits for the next line of standard output and returns it without its newline; at end of
    // output, what is left after the last newline, or none when nothing is. A line read here is not
    // part of what `collect()` returns.
    std::optional<std::string> readOutputLine();

    // Closes standard input, reads both pipes concurrently until the child has exited, then takes
    // what is left in them without waiting for descendants that may still hold them open, and reaps
    // the child. `onDeadline` is called once, on this thread, when `deadline` passes while the child
    // runs.
    Output collect(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                   const std::function<void()>& onDeadline = {});

    // Sends SIGKILL through the pidfd. Returns true when the signal was delivered (the child had
    // not yet been reaped).
    bool kill() noexcept;

    pid_t pid() const { return pid_; }

private:
    ChildProcess(pid_t pid, int pidfd, int standardInput, int standardOutput, int standardError);
    void reap();

    pid_t pid_;
    int pidfd_;
    int standardInput_; // -1 when the child reads /dev/null or the pipe is closed
    int standardOutput_;
    int standardError_;
    std::string pendingOutput_; // read by readOutputLine() past the last line returned
    bool reaped_ = false;
    Termination termination_;
};

} // namespace veradon
