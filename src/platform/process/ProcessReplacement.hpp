#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veradon {

// Replaces this process by `program` run with `arguments` (argv[0] is the program's path), keeping
// the process identifier and the environment: a relaunch after the program itself has ended its
// work. Returns only when the program could not be started, by throwing std::system_error.
void replaceProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace veradon
