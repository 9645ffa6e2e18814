/*
 * Builds the results projection in the background and delivers only the newest request's result on
 * the main executor. Each request stops the previous build and raises a generation number that the
 * delivery compares with its own. The shared block outlives the refresher for as long as a build
 * or delivery holds it, so late work never needs the refresher itself.
 */
#include "app/presenters/results/ProjectionRefresher.hpp"

#include "platform/concurrency/BackgroundActivity.hpp"

namespace veradon {

// The generation of the newest request, read by deliveries on the main thread.
struct ProjectionRefresher::Shared {
    std::uint64_t generation = 0;
    bool* running = nullptr; // the refresher's flag; cleared when the refresher goes
};

ProjectionRefresher::ProjectionRefresher(std::shared_ptr<MainExecutor> main, Builder builder)
    : main_(std::move(main)), builder_(std::move(builder)), shared_(std::make_shared<Shared>()) {
    // An empty builder selects the real projection build.
    if (!builder_) {
        builder_ = [](const CleanupResultsProjectionInput& input, std::stop_token stop) {
            return CleanupResultsProjection::build(input, std::move(stop));
        };
    }
    shared_->running = &running_;
}

ProjectionRefresher::~ProjectionRefresher() {
    stop_.request_stop();
    // Together with the null pointer below, this makes an already posted delivery return before it
    // touches the destroyed flag.
    ++shared_->generation;
    shared_->running = nullptr;
}

// The flag pointer is kept, unlike in the destructor, so a later request works as usual.
void ProjectionRefresher::cancel() {
    stop_.request_stop();
    ++shared_->generation;
    running_ = false;
}

void ProjectionRefresher::request(const CleanupResultsProjectionRequestKey& key, CleanupResultsProjectionInput input,
                                  Delivered done) {
    stop_.request_stop();
    // A stopped source cannot be reset, so each request needs a new one.
    stop_ = std::stop_source();
    // With requests 4 and 5 issued, a late delivery of 4 finds 5 in the shared block and is
    // dropped.
    const std::uint64_t generation = ++shared_->generation;
    requestedKey_ = key;
    running_ = true;
    ++startedBuilds_;
    // Captures copies and shared pointers, not the refresher, which may be destroyed during the
    // build.
    BackgroundActivity::start([builder = builder_, main = main_, shared = shared_, stop = stop_.get_token(),
            input = std::move(input), generation, done = std::move(done)]() mutable {
        auto built = builder(input, stop);
        if (!built || stop.stop_requested()) return;
        auto projection = std::make_shared<const CleanupResultsProjection>(std::move(*built));
        main->post([shared, generation, projection = std::move(projection), done = std::move(done)]() mutable {
            // A newer request (or the refresher's end) supersedes this build even when it finished.
            if (shared->generation != generation || !shared->running) return;
            *shared->running = false;
            // Called after the flag is cleared, so a request made inside the callback can set it
            // again without being overwritten.
            done(std::move(projection));
        });
    });
}

} // namespace veradon
