#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/model/fingerprint/GrayBytes.hpp"

namespace veradon {

// The colour pictures of a fingerprint's frames as a stored record holds them, made on first use: a
// rescan that compares no colours never pays for them. The first read makes every picture of the
// set at once; later reads share them.
//
// Threading: all members may be called concurrently; the pictures are made once.
class ColourPictures {
public:
    // Makes the pictures, `count` of them; a picture that cannot be made is empty.
    using Maker = std::function<std::vector<GrayBytes>()>;
    // What the pictures are made from: sets of one maker made from equal bytes hold equal pictures.
    using Source = std::shared_ptr<const std::vector<std::uint8_t>>;

    // Pictures made by `maker` from `source`, which the set keeps until it makes them, to compare
    // sets by.
    ColourPictures(std::size_t count, Maker maker, Source source);
    ColourPictures(const ColourPictures&) = delete;
    ColourPictures& operator=(const ColourPictures&) = delete;

    std::size_t count() const { return count_; }
    // Picture `index` (below count()), made with the others on the first call.
    const GrayBytes& at(std::size_t index) const;
    // Whether the pictures have been made.
    bool isMade() const { return made_.load(std::memory_order_acquire); }
    // The memory the set holds: what it makes the pictures from and, once made, the pictures.
    std::size_t heldBytes() const;
    // Whether both are, or will be, made from equal bytes (by one maker, as the sets of stored
    // fingerprints are), so that their pictures are equal, place for place: told without making
    // either, while neither is made (false otherwise, unless both are one set).
    bool hasSourceOf(const ColourPictures& other) const;

    // How many sets have made their pictures in this process: a rescan that compares no colours
    // leaves it as it was.
    static std::uint64_t madeSoFar();

private:
    void make() const;

    // Until the pictures are made, what they are made from (under sourceMutex_).
    Source source() const;

    std::size_t count_;
    mutable std::mutex sourceMutex_;
    mutable Source source_;  // released once the pictures are made
    mutable Maker maker_;    // released once the pictures are made
    mutable std::once_flag once_;
    mutable std::vector<GrayBytes> pictures_;
    mutable std::atomic<bool> made_{false};
};

} // namespace veradon
