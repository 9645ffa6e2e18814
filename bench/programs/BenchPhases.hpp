#pragma once

// Measuring programs that run each phase in a process of its own, so that each phase's peak memory
// is its own.

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.hpp"

namespace veradon::bench {

// The largest resident size this process has had, in MiB.
inline double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs this program again as "--phase <phase> <arguments...>", passes its output on and returns its
// exit status.
inline int runPhase(const std::string& phase, const std::vector<std::string>& arguments) {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> all = {"--phase", phase};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto result = test::runProgram(self, all);
    std::fputs(result.standardOutput.c_str(), stdout);
    std::fputs(result.standardError.c_str(), stderr);
    return test::exitStatus(result.termination);
}

} // namespace veradon::bench
