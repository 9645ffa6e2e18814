/*
 * Runs a gtest test again in a child with its own mount namespace, and provides mounts that last
 * as long as their objects. The parent starts this same program through unshare, filtered to the
 * current test and marked by an environment variable; the child sees the mark and goes on to the
 * test body. The parent then judges the run from the child's output and exit status.
 */
#include "support/PrivateMounts.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/process/ChildProcess.hpp"
#include "support/ScopedEnvironmentVariable.hpp"

namespace veradon::test {
namespace {

constexpr const char* kInsideVariable = "VERADON_PRIVATE_MOUNTS";

// Gives "Suite.Name", the form --gtest_filter takes. Call it only while a test is running, as
// gtest has no current test otherwise.
std::string currentTestName() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

} // namespace

bool inPrivateMountNamespace() {
    const char* value = std::getenv(kInsideVariable);
    return value && std::string(value) == "1";
}

PrivateMountRun runCurrentTestInPrivateMountNamespace() {
    std::error_code ec;
    // Resolved here because the link, if passed on as it is, would name unshare once that runs.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {true, "cannot find this test program: " + ec.message()};
    // Set before the spawn so that the child finds it; without it the child would start a child of
    // its own, and so on.
    const ScopedEnvironmentVariable inside(kInsideVariable, "1");
    ChildProcess::Output output;
    try {
        auto child = ChildProcess::spawn("/usr/bin/unshare", {"--mount", "--propagation", "private", self.string(),
                                                              "--gtest_filter=" + currentTestName()});
        output = child->collect();
    } catch (const std::system_error& error) {
        return {true, std::string("unshare could not start: ") + error.what()};
    }
    const std::string& out = output.standardOutput;
    // gtest prints this banner as it begins, so without it the test program never ran and the
    // refusal came from unshare.
    if (out.find("[==========] Running") == std::string::npos) {
        return {true, "a private mount namespace was refused: " + output.standardError};
    }
    // Must come before the check for a pass: a skipped test exits with 0 but reports "0 tests"
    // passed, which would count as a failure below.
    if (out.find("[  SKIPPED ]") != std::string::npos) return {true, out};
    // Exit status 0 is not enough, since a filter that matches no test also gives 0.
    if (output.termination.signaled || output.termination.status != 0 ||
        out.find("[  PASSED  ] 1 test") == std::string::npos) {
        ADD_FAILURE() << "the test failed in its private mount namespace:\n" << out << output.standardError;
        return {false, out};
    }
    return {};
}

ScratchVolume::ScratchVolume(std::filesystem::path mountPoint, std::string options) : path_(std::move(mountPoint)) {
    std::filesystem::create_directories(path_);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "mount tmpfs on " + path_.string());
    }
    mounted_ = true;
}

ScratchVolume::~ScratchVolume() { unmount(); }

void ScratchVolume::unmount() {
    if (!mounted_) return;
    // Cleared first, so the destructor does nothing after an explicit unmount, whatever its
    // outcome.
    mounted_ = false;
    // A plain unmount fails while a file is open on the volume. Detaching removes it from the tree
    // at once, and the kernel frees it when the last use ends.
    if (::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
}

BindMount::BindMount(const std::filesystem::path& source, std::filesystem::path mountPoint)
    : path_(std::move(mountPoint)) {
    std::filesystem::create_directories(path_);
    if (::mount(source.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "bind " + source.string() + " on " + path_.string());
    }
}

BindMount::~BindMount() {
    // Needs no flag as ScratchVolume does: a constructor that throws never leads here, so the
    // mount was made.
    if (::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
}

} // namespace veradon::test
