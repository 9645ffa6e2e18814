#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veradon {

// Starts a program that outlives its starter (the desktop application opened by the agent): argv
// only, never a shell, in a session of its own, standard input from /dev/null, standard output and
// error inherited. It is started through an intermediate child that ends at once, so init adopts it
// and nothing of this process waits on it (no thread outlives the caller). Throws std::system_error
// when it cannot be started.
void launchDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace veradon
