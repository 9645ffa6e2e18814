#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veradon {

// Starts a program that outlives its starter (the desktop application opened by the agent): argv
// only, never a shell, in a session of its own, standard input from /dev/null, standard output and
// error inherited. It is started through an intermediate child that ends at once, so init adopts it
// and nothing of this process waits on it (no thread outlives the caller). Throws std::system_error
// when it cannot be started.
void launchDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// As launchDetached, but the intermediate child watches the program for up to `patience` before it
// ends: the program's exit status when it ended within that time (a signal that ended it counts
// as 128 plus its number), nullopt when it runs on. This process waits that long at most. For an
// opener that hands the request on and ends, or fails at once.
std::optional<int> launchDetachedAwaitingExit(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments,
                                              std::chrono::milliseconds patience);

} // namespace veradon
