/*
 * Persists snapshots through a single waiting slot that one background loop drains. save() fills
 * the slot and starts run() only when no loop is going; run() takes jobs until the slot is empty,
 * and write() encodes each into a staged file. Callers and the loop share the slot, the running
 * flag and the two generation marks, all touched under mutex_ alone. The finished callbacks run
 * after that lock is released, so one of them may ask for another save.
 */
#include "app/session/lastanalysis/LastAnalysisWriter.hpp"

#include <unistd.h>

#include "core/base/Localization.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/files/io/StagedFile.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

namespace {

// Thrown out of the encoder when the save being written was overtaken.
struct Overtaken {};

// How many pieces of text are encoded between two looks at the generation.
constexpr std::size_t kPiecesPerGenerationCheck = 256;

} // namespace

LastAnalysisWriter::LastAnalysisWriter(Location location) : location_(std::move(location)) {}

std::shared_ptr<LastAnalysisWriter> LastAnalysisWriter::shared() {
    static const auto writer = std::make_shared<LastAnalysisWriter>([] { return processFile(); });
    return writer;
}

std::filesystem::path LastAnalysisWriter::processFile() {
    return SharedAppContainer::applicationSupportDirectory().fsPath() / PersistedAnalysisSnapshot::kFileName;
}

std::uint64_t LastAnalysisWriter::save(PersistedAnalysisSnapshot snapshot, Finished finished) {
    std::optional<Job> replaced;
    std::uint64_t generation = 0;
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        generation = ++generation_;
        // With save 4 being written and 5 waiting, a new call takes 6: 5 falls out of the slot and
        // its callback gets nullopt on this thread, while 4 stops at its next generation check, if
        // one is still ahead.
        replaced = std::exchange(pending_, Job{generation, std::move(snapshot), std::move(finished)});
        start = !running_;
        running_ = true;
    }
    if (replaced && replaced->finished) replaced->finished(std::nullopt);
    if (start) {
        BackgroundActivity::start([self = shared_from_this()] { self->run(); });
    }
    return generation;
}

void LastAnalysisWriter::remove() {
    std::optional<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        dropped = std::exchange(pending_, std::nullopt);
        deleteFileLocked();
    }
    if (dropped && dropped->finished) dropped->finished(std::nullopt);
}

void LastAnalysisWriter::cancel(std::uint64_t generation) {
    std::optional<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        if (pending_ && pending_->generation == generation) {
            dropped = std::exchange(pending_, std::nullopt);
        } else {
            // Generations of saves start at 1 and are not reused, so marking one that already
            // finished stops nothing, and the initial 0 matches no save.
            cancelled_ = generation; // the save being written, if it is that one
        }
    }
    if (dropped && dropped->finished) dropped->finished(std::nullopt);
}

bool LastAnalysisWriter::removeIfUnchangedSince(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation_ != generation) return false;
    // pending_ is left alone: a save of this same generation that still waits is taken by run()
    // and refused by the first check in write().
    ++generation_;
    return deleteFileLocked();
}

std::uint64_t LastAnalysisWriter::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

void LastAnalysisWriter::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !running_; });
}

bool LastAnalysisWriter::isCurrent(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return generation_ == generation && cancelled_ != generation;
}

// The caller holds mutex_. A missing file gives false as well, because unlink fails then.
bool LastAnalysisWriter::deleteFileLocked() {
    try {
        return ::unlink(location_().c_str()) == 0;
    } catch (const std::exception&) {
        return false; // no folder: no file either
    }
}

void LastAnalysisWriter::run() {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (!pending_) {
                // Cleared under the same lock that saw the slot empty, so the next save() starts a
                // new loop and its job is not left waiting.
                running_ = false;
                idle_.notify_all();
                return;
            }
            job = std::move(*pending_);
            pending_.reset();
        }
        std::optional<std::string> failure;
        try {
            write(job);
        } catch (const Overtaken&) {
        } catch (const std::exception& error) {
            failure = error.what();
            Log::error("Storage", L10n::format("Veradon could not save the last completed analysis: %@", {*failure}));
        }
        if (job.finished) job.finished(failure);
    }
}

void LastAnalysisWriter::write(const Job& job) {
    if (!isCurrent(job.generation)) throw Overtaken{};
    StagedFile file(location_(), 0600);
    std::size_t pieces = 0;
    job.snapshot.writeJSON([&](std::string_view text) {
        file.append(text);
        if (++pieces % kPiecesPerGenerationCheck == 0 && !isCurrent(job.generation)) throw Overtaken{};
    });
    file.finish();
    if (beforeCommit) beforeCommit();
    {
        // The fields are compared directly because isCurrent() would lock mutex_ again, which
        // std::mutex does not allow on one thread.
        std::lock_guard lock(mutex_);
        // Overtaken or cancelled: the temporary file goes with `file`.
        if (generation_ != job.generation || cancelled_ == job.generation) throw Overtaken{};
        file.commit();
    }
    // Done after the lock is released, so other callers do not wait for it.
    file.syncFolder();
}

} // namespace veradon
