#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace veradon {

// Byte buffers of pictures given back once used, for the next pictures to be made in. A picture of a
// few hundred kilobytes is too large for the allocator to keep at hand: each new one is fresh memory
// whose pages fault in as they are first written, and freeing it hands them back to the system. A
// decoder that holds many pictures at once, lets them all go, then holds as many again, writes them
// into warm memory instead.
//
// Threading: thread-safe; pictures may be taken and given back on any thread.
class PictureBufferPool {
public:
    // Keeps buffers of at most `capacityBytes` bytes of capacity together.
    explicit PictureBufferPool(std::size_t capacityBytes);

    // An empty buffer that holds `size` bytes without growing: the smallest kept one that does, else
    // a new one. A kept buffer of more than twice `size` is left for a larger picture.
    std::vector<std::uint8_t> take(std::size_t size);
    // Keeps `bytes`' memory for a later take; the buffers kept longest are let go first when the
    // pool would hold more than its capacity.
    void give(std::vector<std::uint8_t> bytes);

    // Lets every kept buffer go.
    void clear();

    // The capacity of the buffers kept now.
    std::size_t keptBytes() const;

private:
    const std::size_t capacityBytes_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> kept_; // the longest kept first
    std::size_t keptBytes_ = 0;
};

} // namespace veradon
