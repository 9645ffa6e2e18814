/*
 * Runs a TerminationHandler through the outcomes of a quit: at once, refused, or held until the
 * update side gives its deferred yes or no. ScriptedQuit supplies the two callbacks the handler is
 * built from: one counts the question, stores the deferred answer and returns the scripted reply,
 * the other counts quits. A test sets the reply before requestQuit, since it is read when the
 * question is asked, and may then call the stored answer.
 */
#include <gtest/gtest.h>

#include "app/launch/TerminationHandler.hpp"

namespace veradon {
namespace {

using Reply = TerminationHandler::Reply;

// The update side answers as scripted and keeps the deferred answer for the test to give.
struct ScriptedQuit {
    Reply reply = Reply::terminateNow;
    int asked = 0;
    int quits = 0;
    std::function<void(bool)> answer;

    // Both callbacks capture this, so the script must outlive the handler and must not move; the
    // tests declare it first.
    TerminationHandler handler() {
        return TerminationHandler(
            [this](std::function<void(bool)> deferred) {
                ++asked;
                answer = std::move(deferred);
                return reply;
            },
            [this] { ++quits; });
    }
};

TEST(TerminationHandlerTest, TheUpdateSideDecidesAUserQuit) {
    const struct {
        const char* name;
        Reply reply;
        std::optional<bool> later; // the deferred answer, when one is given
        int quits;
    } cases[] = {
        {"no update waits: quit at once", Reply::terminateNow, std::nullopt, 1},
        {"work runs: refused", Reply::cancel, std::nullopt, 0},
        {"deferred, the update installed", Reply::terminateLater, true, 1},
        {"deferred, the agent did not stop", Reply::terminateLater, false, 0},
        {"deferred, no answer yet", Reply::terminateLater, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedQuit script;
        script.reply = c.reply;
        auto handler = script.handler();
        EXPECT_EQ(handler.requestQuit(), c.reply);
        EXPECT_EQ(handler.isWaiting(), c.reply == Reply::terminateLater);
        // Only the cases with a value answer; with none, a deferred quit must still be waiting
        // below.
        if (c.later) script.answer(*c.later);
        EXPECT_EQ(script.quits, c.quits);
        EXPECT_EQ(handler.isWaiting(), c.reply == Reply::terminateLater && !c.later);
    }
}

TEST(TerminationHandlerTest, AQuitWhileWaitingIsNotAskedAgainAndARefusalAllowsTheNextTry) {
    ScriptedQuit script;
    script.reply = Reply::terminateLater;
    auto handler = script.handler();
    handler.requestQuit();
    // The first request still waits, so this one must not ask again: asked stays 1.
    handler.requestQuit();
    EXPECT_EQ(script.asked, 1);
    script.answer(false);
    EXPECT_FALSE(handler.isWaiting());
    script.reply = Reply::terminateNow;
    handler.requestQuit();
    EXPECT_EQ(script.asked, 2);
    EXPECT_EQ(script.quits, 1);
}

TEST(TerminationHandlerTest, ASignalOrSessionEndQuitsWithoutAskingTheUpdateSide) {
    ScriptedQuit script;
    // This reply would refuse a user quit, so the one quit counted below shows that it was not
    // consulted.
    script.reply = Reply::cancel;
    auto handler = script.handler();
    handler.quitWithoutWaiting();
    EXPECT_EQ(script.asked, 0);
    EXPECT_EQ(script.quits, 1);
}

TEST(TerminationHandlerTest, AnAnswerGivenAtOnceIsNotLeftWaiting) {
    int quits = 0;
    TerminationHandler handler(
        [](std::function<void(bool)> answer) {
            // The answer comes before the callback has returned terminateLater, so that reply must
            // not put the handler back into waiting.
            answer(true);
            return Reply::terminateLater;
        },
        [&] { ++quits; });
    handler.requestQuit();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(handler.isWaiting());
}

} // namespace
} // namespace veradon
