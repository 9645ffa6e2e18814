#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veradon::test {

// Files that are no regular files, made where a program expects one of its own.

// Makes a FIFO at `path` (its parent folders too). Throws std::system_error.
void makeFifo(const std::filesystem::path& path);

// A way to put something at a path, named for a test's trace.
struct PathMaker {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
};

// What no program should ever wait on or read without end: a FIFO and a link to /dev/zero.
std::vector<PathMaker> specialFiles();

// Runs `work` on a thread of its own and waits for it. True when it ended by itself; false when it
// was still running after the waiting helpers' patience, blocked on the FIFO at `fifo`: the FIFO is
// then opened for writing and closed until `work` ends, so that a blocked reader sees its end and
// `work` returns before this does. What `work` throws is thrown again.
bool endsWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& work);

} // namespace veradon::test
