// Stands in for a program started for the user (the application opened from a notification). It
// writes its arguments, one a line, to "<argv0>.args", and its nice value and I/O scheduling class
// (ioprio_get: 0 none, 1 real time, 2 best effort, 3 idle) as "<nice> <class>" to
// "<argv0>.priority", each through a temporary file and a rename, so a reader never sees half a file.

#include <cerrno>
#include <cstdio>
#include <string>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string arguments;
    for (int i = 1; i < argc; ++i) arguments += std::string(argv[i]) + "\n";
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return 2;
    const long ioprio = ::syscall(SYS_ioprio_get, 1 /* IOPRIO_WHO_PROCESS */, 0);
    if (ioprio < 0) return 3;
    const long ioClass = ioprio >> 13;
    // The priority first: a reader that sees the arguments finds the priority written too.
    if (!writeFile(std::string(argv[0]) + ".priority", std::to_string(nice) + " " + std::to_string(ioClass) + "\n")) return 4;
    return writeFile(std::string(argv[0]) + ".args", arguments) ? 0 : 5;
}
