/*
 * Makes paths that can block or feed a reader forever, and runs code against them without letting
 * the test hang. A stuck reader is freed by a writer that opens the FIFO briefly, again and again.
 */
#include "support/SpecialFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <system_error>

#include "support/Waiting.hpp"

namespace veradon::test {

void makeFifo(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo " + path.string());
}

// The link maker, unlike makeFifo, needs the parent folder to exist already.
std::vector<PathMaker> specialFiles() {
    return {
        {"a FIFO", makeFifo},
        {"a link to /dev/zero", [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
}

bool endsWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& work) {
    // Without launch::async the work could be deferred, and wait_for() would then never report it
    // ready.
    std::future<void> running = std::async(std::launch::async, work);
    const auto ended = [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    const bool byItself = pollUntil(ended);
    if (!byItself) {
        // A reader blocked in open() or read() on the FIFO sees its end once a writer came and went.
        while (!ended()) {
            // With O_NONBLOCK the open fails at once when nobody is reading, where a plain one
            // would block this thread; the loop then tries again after at most 50 ms.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
            running.wait_for(std::chrono::milliseconds(50));
        }
    }
    running.get();
    return byItself;
}

} // namespace veradon::test
