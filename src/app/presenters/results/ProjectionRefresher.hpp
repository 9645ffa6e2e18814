#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "app/cleanup/CleanupResultsProjection.hpp"
#include "app/cleanup/CleanupResultsProjectionInput.hpp"
#include "app/cleanup/CleanupResultsProjectionRequestKey.hpp"
#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

// Builds results projections off the main thread, newest request only: a request cancels the build
// still running (it stops at its next checkpoint) and its result, even one that already finished,
// is never delivered. Only the build of the newest request reaches `done`, on the main thread.
//
// Threading: `request`, `cancel` and the destructor on the main thread; each build runs on a thread
// of its own that holds a `BackgroundActivity` and its snapshot by value, so destroying the
// refresher never waits for a build.
class ProjectionRefresher {
public:
    using Projection = std::shared_ptr<const CleanupResultsProjection>;
    using Delivered = std::function<void(Projection)>;
    // The build; returns nothing when stopped. Replaceable for tests and benchmarks.
    using Builder = std::function<std::optional<CleanupResultsProjection>(const CleanupResultsProjectionInput&,
                                                                          std::stop_token)>;

    explicit ProjectionRefresher(std::shared_ptr<MainExecutor> main, Builder builder = {});
    ~ProjectionRefresher();
    ProjectionRefresher(const ProjectionRefresher&) = delete;
    ProjectionRefresher& operator=(const ProjectionRefresher&) = delete;

    void request(const CleanupResultsProjectionRequestKey& key, CleanupResultsProjectionInput input, Delivered done);
    // Stops the running build and drops its result.
    void cancel();
    // The key of the newest request, none before the first.
    const std::optional<CleanupResultsProjectionRequestKey>& requestedKey() const { return requestedKey_; }
    // A request has not delivered yet.
    bool isRunning() const { return running_; }
    // How many builds were started (one per request).
    std::int64_t startedBuilds() const { return startedBuilds_; }

private:
    struct Shared;
    std::shared_ptr<MainExecutor> main_;
    Builder builder_;
    std::shared_ptr<Shared> shared_;
    std::stop_source stop_;
    std::optional<CleanupResultsProjectionRequestKey> requestedKey_;
    bool running_ = false;
    std::int64_t startedBuilds_ = 0;
};

} // namespace veradon
