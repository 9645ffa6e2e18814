#include <gtest/gtest.h>

#include <system_error>

#include "platform/process/ChildProcess.hpp"

namespace veradon {
namespace {

std::shared_ptr<ChildProcess> cat() { return ChildProcess::spawn("/bin/cat", {}, ChildProcess::StandardInput::pipe); }

TEST(ChildProcessInput, LinesComeBackOneByOneAndTheLastWithoutNewlineAtTheEnd) {
    auto child = cat();
    child->writeInput("one\ntwo\nthree");
    EXPECT_EQ(child->readOutputLine(), "one");
    EXPECT_EQ(child->readOutputLine(), "two");
    child->closeInput();
    EXPECT_EQ(child->readOutputLine(), "three");
    EXPECT_EQ(child->readOutputLine(), std::nullopt);
    const auto output = child->collect();
    EXPECT_EQ(output.standardOutput, "");
    EXPECT_EQ(output.termination.status, 0);
    EXPECT_FALSE(output.termination.signaled);
}

TEST(ChildProcessInput, CollectKeepsWhatNoLineReadTookAndEndsTheInput) {
    auto child = cat();
    child->writeInput("a\nb\nc\n");
    EXPECT_EQ(child->readOutputLine(), "a");
    // cat ends only at end of input: collect() has to close it.
    EXPECT_EQ(child->collect().standardOutput, "b\nc\n");
}

TEST(ChildProcessInput, WritingToAChildThatEndedFailsWithoutASignal) {
    // The child closes its input before it says so, so the write below meets a pipe with no reader
    // whatever the timing of the child's exit.
    auto child = ChildProcess::spawn("/bin/sh", {"-c", "exec 0<&-; echo closed"}, ChildProcess::StandardInput::pipe);
    EXPECT_EQ(child->readOutputLine(), std::optional<std::string>("closed"));
    try {
        child->writeInput("too late\n");
        ADD_FAILURE() << "the write succeeded";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::broken_pipe);
    }
    EXPECT_EQ(child->collect().termination.status, 0);
}

TEST(ChildProcessInput, WithoutAPipeTheChildReadsNothing) {
    auto child = ChildProcess::spawn("/bin/cat", {});
    EXPECT_THROW(child->writeInput("x"), std::system_error);
    const auto output = child->collect();
    EXPECT_EQ(output.standardOutput, "");
    EXPECT_EQ(output.termination.status, 0);
}

} // namespace
} // namespace veradon
