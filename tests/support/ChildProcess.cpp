/*
 * Gives tests a line-by-line exchange with a child process by forwarding to the platform's class,
 * and turns the way a child ended into one number.
 */
#include "support/ChildProcess.hpp"

namespace veradon::test {

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
    : process_(veradon::ChildProcess::spawn(program, arguments, veradon::ChildProcess::StandardInput::pipe)) {}

// An empty line and the end of output both come back as "", so a caller cannot tell them apart.
std::string ChildProcess::readLine() { return process_->readOutputLine().value_or(std::string()); }

void ChildProcess::writeLine(const std::string& line) { process_->writeInput(line + "\n"); }

int ChildProcess::wait() { return exitStatus(process_->collect().termination); }

veradon::ChildProcess::Output runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    return veradon::ChildProcess::spawn(program, arguments)->collect();
}

int exitStatus(const veradon::ChildProcess::Termination& termination) {
    // Signal 9 gives 137, while a plain exit with status 3 stays 3.
    return termination.signaled ? 128 + termination.status : termination.status;
}

std::filesystem::path helperProgram(const std::string& name) {
    return std::filesystem::path(VERADON_TEST_HELPER_DIR) / name;
}

} // namespace veradon::test
