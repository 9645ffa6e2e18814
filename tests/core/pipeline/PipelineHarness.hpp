#pragma once

#include <algorithm>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeVideoScanner.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "platform/concurrency/PauseGate.hpp"

namespace veradon::test {

// One line per event: the case and what tells it apart, e.g. "progress: Quick exact prefilter".
inline std::string describe(const ScanEvent& event) {
    std::ostringstream out;
    out << caseName(event.kind());
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ScanEvent::PhaseStarted> || std::is_same_v<T, ScanEvent::PhaseFinished>) {
                out << ": " << rawValue(e.phase);
            } else if constexpr (std::is_same_v<T, ScanEvent::Discovered>) {
                out << ": " << e.urls.size();
            } else if constexpr (std::is_same_v<T, ScanEvent::MetadataChecked> || std::is_same_v<T, ScanEvent::ProbeScreened>) {
                out << ": " << e.asset.displayName();
            } else if constexpr (std::is_same_v<T, ScanEvent::MetadataSkipped>) {
                out << ": " << e.url.lastPathComponent();
            } else if constexpr (std::is_same_v<T, ScanEvent::CandidateFound>) {
                out << ": " << e.candidate.leftID << "+" << e.candidate.rightID;
            } else if constexpr (std::is_same_v<T, ScanEvent::PairVerified>) {
                out << ": " << e.decision.leftAssetID << "+" << e.decision.rightAssetID;
            } else if constexpr (std::is_same_v<T, ScanEvent::GroupBuilt>) {
                out << ": " << e.group.assets.size();
            } else if constexpr (std::is_same_v<T, ScanEvent::Progress>) {
                out << ": " << e.progress.currentFile;
            } else if constexpr (std::is_same_v<T, ScanEvent::Warning>) {
                out << ": " << e.text;
            }
        },
        event.payload);
    return out.str();
}

// Checks that `result` holds one group of `members` files, that it waits for review when the scan ran
// out of time on `name` (`outOfTime`) and not otherwise, and that its cautions say so then.
inline void expectOneGroupLeftForReviewOnlyOutOfTime(const ScanResult& result, std::size_t members,
                                                     const std::string& name, bool outOfTime) {
    ASSERT_EQ(result.groups.size(), 1u);
    const MatchGroup& group = result.groups[0];
    EXPECT_EQ(group.assets.size(), members);
    EXPECT_EQ(group.needsReview(), outOfTime);
    const std::vector<std::string> cautions = group.keeperCautions();
    EXPECT_EQ(std::count(cautions.begin(), cautions.end(), name + " could not be checked in time; scan again to check it."),
              outOfTime ? 1 : 0);
}

// An executor that runs each task at once on the posting thread, and counts them.
class PostingThreadExecutor final : public MainExecutor {
public:
    void post(std::function<void()> task) override {
        ++posts;
        task();
    }
    int posts = 0;
};

// Runs pipelines over a fake scanner on a scan thread of their own, with a main executor thread
// that receives the events; or, for a check that needs the scan's state at the moment an event is
// sent, with the events handled on the scan thread as they are sent.
class PipelineHarness {
public:
    enum class Delivery { mainThread, scanThread };

    explicit PipelineHarness(Delivery delivery = Delivery::mainThread) : delivery_(delivery) {}

    FakeVideoScanner scanner;
    PauseGate gate;
    std::vector<ScanEvent> events; // written where events are handled only, read after the run
    // Called with every event, after it was recorded.
    std::function<void(const ScanEvent&)> onEvent;
    // Called on the scan thread whenever the scan comes to the pause gate, before it passes.
    std::function<void()> onPauseGate;
    std::stop_source stop;

    ScanPipeline::EventHandler handler() {
        return [this](const ScanEvent& event) {
            if (delivery_ == Delivery::mainThread) {
                EXPECT_TRUE(main_.isCurrentThread()) << "events must arrive on the main executor";
            }
            events.push_back(event);
            if (onEvent) onEvent(event);
        };
    }
    ScanPipeline::PauseGateWait pauseWait() {
        return [this] {
            if (onPauseGate) onPauseGate();
            gate.wait(cancellation::currentToken());
        };
    }

    // Runs `body(pipeline)` on a scan thread whose stop token is `stop`'s; the future gives its result.
    template <typename Body>
    auto startOnScanThread(Body body) {
        return std::async(std::launch::async, [this, body] {
            ScanPipeline pipeline(scanner, MatchEngine{}, executor());
            cancellation::Scope scope(stop.get_token());
            return body(pipeline);
        });
    }
    template <typename Body>
    auto onScanThread(Body body) {
        return startOnScanThread(body).get();
    }

    std::future<ScanResult> startRun(const ScanSession& session) {
        return startOnScanThread([this, session](ScanPipeline& p) { return p.run(session, handler(), pauseWait()); });
    }
    ScanResult run(const ScanSession& session) { return startRun(session).get(); }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(describe(e));
        return out;
    }
    std::vector<std::string> linesOf(ScanEvent::Kind kind) const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e.kind() == kind) out.push_back(describe(e));
        }
        return out;
    }
    // The tasks posted so far to the executor that handles events on the scan thread.
    int scanThreadPosts() const { return scanThread_.posts; }
    // The status texts of the progress events, each change once.
    std::vector<std::string> statusTexts() const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e.kind() != ScanEvent::Kind::progress) continue;
            const std::string& text = e.progress()->currentFile;
            if (out.empty() || out.back() != text) out.push_back(text);
        }
        return out;
    }

private:
    MainExecutor& executor() {
        if (delivery_ == Delivery::scanThread) return scanThread_;
        return main_;
    }

    Delivery delivery_;
    ThreadExecutor main_;
    PostingThreadExecutor scanThread_;
};

} // namespace veradon::test
