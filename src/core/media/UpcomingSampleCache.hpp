#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/media/ImageHashResult.hpp"

namespace veradon {

// The answers to sample requests that a fingerprint of a file met on its way to its own samples,
// kept for the larger fingerprint of the same file that is likely to follow: frames of the nested
// sample set lying inside the groups of pictures the smaller one decoded anyway. The larger one then
// needs neither an open nor a decode when every sample it lacks is answered. An entry serves once,
// and only the file as it was. The owner of the work that fills it empties it when that work ends
// (clear); an entry older than the maximum age is dropped at the next put or take, so answers nobody
// took do not stay in a long-running process.
//
// Threading: all members may be called concurrently.
class UpcomingSampleCache {
public:
    // What one request gave, as the decoding of a batch counts it.
    struct Outcome {
        enum class Kind {
            failed,    // the decoder failed there
            cutShort,  // after the end of a cut file's data
            noPicture, // no picture of the file's own (none, damaged, or after the end of a shorter video)
            decoded,
        };
        Kind kind = Kind::failed;
        bool broken = false;       // noPicture: none or damaged, as against a video ending early
        double frameTime = 0;      // decoded: the time of the picture
        std::optional<ImageHashResult> hash; // decoded: empty when hashing failed
    };

    // The file as it was when its samples were decoded.
    struct FileKey {
        std::string path;
        std::int64_t size = 0;
        double modifiedAt = 0;
        std::uint64_t inode = 0;
        std::uint64_t device = 0;
        bool operator==(const FileKey&) const = default;
    };

    struct Entry {
        FileKey file;
        std::int64_t requestedSamples = 0; // of the fingerprint it serves
        double duration = 0;   // the file's stated duration
        double span = 0;       // the video's own length the samples are spread over
        double videoStart = 0;
        std::map<double, Outcome> outcomes; // by requested time

        std::size_t bytes() const;
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::minutes kDefaultMaximumAge{5};

    explicit UpcomingSampleCache(std::size_t capacityBytes,
                                 std::chrono::steady_clock::duration maximumAge = kDefaultMaximumAge,
                                 Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Keeps `entry` (replacing one of the same file), dropping the oldest beyond the capacity.
    void put(Entry entry);
    // The entry of the file, removed from the cache; nullopt when none is kept.
    std::optional<Entry> take(const FileKey& file);
    // Drops every entry and gives their memory back.
    void clear();
    std::size_t size() const;
    std::size_t bytes() const;

private:
    struct Kept {
        Entry entry;
        std::size_t bytes = 0;
        std::chrono::steady_clock::time_point keptAt;
    };

    // Both with mutex_ held.
    void dropExpired(std::chrono::steady_clock::time_point now);
    void dropLast();

    mutable std::mutex mutex_;
    std::list<Kept> entries_; // newest first
    std::unordered_map<std::string, std::list<Kept>::iterator> byPath_;
    std::size_t bytes_ = 0;
    std::size_t capacityBytes_;
    std::chrono::steady_clock::duration maximumAge_;
    Clock clock_;
};

} // namespace veradon
