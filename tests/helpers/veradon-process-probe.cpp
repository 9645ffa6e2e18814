// A program the process-runner tests start as a child. The first argument picks what it does:
//   write <stdout text> <stderr text> <exit code>   writes both texts and exits with the code
//   flood <bytes>                                   writes that many bytes to each stream, interleaved
//   sleep <seconds> [<file>]                        creates the file (when given), sleeps, then exits 0
//   fds                                             lists its open descriptors on standard output
//   stdin                                           reads standard input to the end, prints the byte count
//   orphan <fifo>                                   leaves a grandchild holding both pipes until a writer
//                                                   opens and closes the FIFO (at most ten minutes), exits 0
//   signal <number>                                 ends itself with that signal

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) std::exit(90);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const std::string& text) { writeAll(fd, text.data(), text.size()); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const std::string mode = argv[1];
    if (mode == "write" && argc == 5) {
        writeText(STDOUT_FILENO, argv[2]);
        writeText(STDERR_FILENO, argv[3]);
        return std::atoi(argv[4]);
    }
    if (mode == "flood" && argc == 3) {
        const long total = std::atol(argv[2]);
        const std::string outChunk(4096, 'o');
        const std::string errChunk(4096, 'e');
        for (long written = 0; written < total; written += 4096) {
            const std::size_t size = static_cast<std::size_t>(std::min<long>(4096, total - written));
            writeAll(STDOUT_FILENO, outChunk.data(), size);
            writeAll(STDERR_FILENO, errChunk.data(), size);
        }
        return 0;
    }
    if (mode == "sleep" && (argc == 3 || argc == 4)) {
        if (argc == 4) {
            const int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) return 94;
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
        return 0;
    }
    if (mode == "fds") {
        DIR* dir = ::opendir("/proc/self/fd");
        if (!dir) return 91;
        const int own = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            if (std::atoi(entry->d_name) == own) continue;
            writeText(STDOUT_FILENO, std::string(entry->d_name) + "\n");
        }
        ::closedir(dir);
        return 0;
    }
    if (mode == "stdin") {
        char buffer[4096];
        long total = 0;
        ssize_t n;
        while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) total += n;
        writeText(STDOUT_FILENO, std::to_string(total));
        return n < 0 ? 92 : 0;
    }
    if (mode == "orphan" && argc == 3) {
        if (::fork() == 0) {
            ::alarm(600);
            const int fd = ::open(argv[2], O_RDONLY | O_CLOEXEC); // blocks until the test opens it to write
            char byte;
            while (fd >= 0 && ::read(fd, &byte, 1) > 0) {
            }
            _exit(0);
        }
        writeText(STDOUT_FILENO, "parent done");
        return 0;
    }
    if (mode == "signal" && argc == 3) {
        ::raise(std::atoi(argv[2]));
        return 93;
    }
    return 64;
}
