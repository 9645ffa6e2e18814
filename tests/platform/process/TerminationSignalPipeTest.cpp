/*
 * Raises termination signals against the test's own process and checks that, while a
 * TerminationSignalPipe exists, each becomes readable on its descriptor and is fetched by take,
 * with the default action back once the object is gone.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>

#include "platform/process/TerminationSignalPipe.hpp"

namespace veradon {
namespace {

bool readable(int descriptor) {
    pollfd fd{descriptor, POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
}

TEST(TerminationSignalPipe, EachSignalArrivesOnThePipeAndTheDefaultActionComesBack) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(TerminationSignalPipe::name(number));
        {
            TerminationSignalPipe pipe;
            EXPECT_FALSE(readable(pipe.descriptor()));
            EXPECT_EQ(pipe.take(), 0);
            // Handled in this thread before raise returns: the process goes on.
            ASSERT_EQ(::raise(number), 0);
            // Two raises before one take: a take that read a single byte would leave the
            // descriptor readable.
            ASSERT_EQ(::raise(number), 0);
            EXPECT_TRUE(readable(pipe.descriptor()));
            EXPECT_EQ(pipe.take(), number);
            EXPECT_FALSE(readable(pipe.descriptor())) << "one take reads every byte";
        }
        struct sigaction current {};
        ASSERT_EQ(::sigaction(number, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
}

} // namespace
} // namespace veradon
