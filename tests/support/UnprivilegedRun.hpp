#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace veradon::test {

// What a body run as an ordinary user printed, or why it could not run.
struct UnprivilegedRun {
    std::optional<std::string> output; // the body's text; nullopt when it could not run
    std::string whyNot;                // the reason when it could not run
};

// Runs `body` in a child process under an ordinary user, so that permission bits apply to it (they
// do not stop root). As root the child becomes "nobody" first, after `folder` and everything in it
// have been handed to that user and the folders above it up to the sandbox have been opened for
// passing through. The child's file-system calls are real; its gtest assertions would not count, so
// the body reports in the text it returns, which the caller checks.
UnprivilegedRun runAsOrdinaryUser(const std::filesystem::path& folder, const std::function<std::string()>& body);

// Copies `program` into `folder` (which the next runAsOrdinaryUser hands over) and returns the
// copy's path. The build tree may lie below a folder that only its owner can enter (root's home, a
// private temporary folder), where an ordinary user cannot execute the built program itself.
std::filesystem::path programReachableFrom(const std::filesystem::path& folder, const std::filesystem::path& program);

} // namespace veradon::test

// Skips the current test when no ordinary user can run the body, else yields its output.
// The body is last, so that the commas of a lambda need no extra parentheses.
#define VERADON_OUTPUT_AS_ORDINARY_USER(variable, folder, ...)                                 \
    const auto variable##Run = ::veradon::test::runAsOrdinaryUser(folder, __VA_ARGS__);        \
    if (!variable##Run.output) GTEST_SKIP() << variable##Run.whyNot;                          \
    const std::string variable = *variable##Run.output
