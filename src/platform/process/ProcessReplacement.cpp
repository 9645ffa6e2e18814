/*
 * Hands the process over to another program through execv, which comes back only on failure, so
 * the throw after it needs no test of a result.
 */
#include "platform/process/ProcessReplacement.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/process/ArgumentVector.hpp"

namespace veradon {

void replaceProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const ArgumentVector argv(program, arguments);
    ::execv(argv.program().c_str(), argv.argv());
    throw std::system_error(errno, std::generic_category(), "execv " + argv.program());
}

} // namespace veradon
