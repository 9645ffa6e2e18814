#pragma once

#include <cstdint>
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
// and only the file as it was.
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

    explicit UpcomingSampleCache(std::size_t capacityBytes);

    // Keeps `entry` (replacing one of the same file), dropping the oldest beyond the capacity.
    void put(Entry entry);
    // The entry of the file, removed from the cache; nullopt when none is kept.
    std::optional<Entry> take(const FileKey& file);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::list<Entry> entries_; // newest first
    std::unordered_map<std::string, std::list<Entry>::iterator> byPath_;
    std::size_t bytes_ = 0;
    std::size_t capacityBytes_;
};

} // namespace veradon
