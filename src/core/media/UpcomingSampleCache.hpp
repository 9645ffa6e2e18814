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
#include "core/model/fingerprint/BarCrop.hpp"
#include "platform/image/Bitmap.hpp"
#include "core/model/fingerprint/EdgeSettling.hpp"

namespace veradon {

// The answers to sample requests that a fingerprint of a file met on its way to its own samples,
// kept for the larger fingerprint of the same file that is likely to follow: frames of the nested
// sample set lying inside the groups of pictures the smaller one decoded anyway. The larger one then
// needs neither an open nor a decode when every sample it lacks is answered. An entry serves once,
// and only the file as it was. The owner of the work that fills it empties it when that work ends
// (clear); an entry older than the maximum age is dropped at the next use, so answers nobody took do
// not stay in a long-running process. A full cache keeps what it holds and refuses what does not fit:
// a kept entry is as likely to be taken as a new one, and a caller that asks for room first
// (hasRoomFor) answers no samples ahead that would only push out others'.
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
        // decoded: the picture until it is hashed, once the video's bars are judged over all the
        // pictures of the pass; an outcome is kept only when hashed, without it.
        Bitmap picture{};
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
        std::optional<double> pictureLength; // VideoFile::pictureLength of the file
        std::optional<double> contentLength = std::nullopt; // BlackEdges::content of the file, its length
        bool lengthsDecoded = false; // both lengths read from the decoded pictures
        std::optional<double> detailScale = std::nullopt; // VisualFingerprint::detailScale of the file
        std::optional<double> pictureRate = std::nullopt; // VisualFingerprint::pictureRate of the file
        BarCrop bars{}; // the cells the answers' pictures were cut to
        std::optional<EdgeSettling> endSettling = std::nullopt; // measured with contentLength
        std::optional<EdgeSettling> startSettling = std::nullopt; // measured with contentLength

        std::size_t bytes() const;
        // What an entry of `file` with `decodedCount` decoded answers, each of `pictureBytes` gray
        // and colour picture bytes, takes (as bytes() counts it).
        static std::size_t bytesOf(const FileKey& file, std::size_t decodedCount, std::size_t pictureBytes);
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::minutes kDefaultMaximumAge{5};

    explicit UpcomingSampleCache(std::size_t capacityBytes,
                                 std::chrono::steady_clock::duration maximumAge = kDefaultMaximumAge,
                                 Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Keeps `entry` in place of any of the same file when it fits in the room the others leave;
    // false when it does not (and the file then has none).
    bool put(Entry entry);
    // Whether an entry of `bytes` would be kept now (after dropping the expired ones).
    bool hasRoomFor(std::size_t bytes);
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

    // All with mutex_ held.
    // Removes a kept entry and gives it back.
    Entry erase(std::list<Kept>::iterator kept);
    void dropExpired(std::chrono::steady_clock::time_point now);

    mutable std::mutex mutex_;
    std::list<Kept> entries_; // newest first
    std::unordered_map<std::string, std::list<Kept>::iterator> byPath_;
    std::size_t bytes_ = 0;
    std::size_t capacityBytes_;
    std::chrono::steady_clock::duration maximumAge_;
    Clock clock_;
};

} // namespace veradon
