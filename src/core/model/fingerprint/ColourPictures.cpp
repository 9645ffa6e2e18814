/*
 * Makes a set of colour pictures once, on the first read, and then drops the maker and the source
 * bytes. Until then the source stands in for the pictures, both for comparing sets and for
 * counting memory.
 */
#include "core/model/fingerprint/ColourPictures.hpp"

namespace veradon {

namespace {

std::atomic<std::uint64_t> setsMade{0};

} // namespace

ColourPictures::ColourPictures(std::size_t count, Maker maker, Source source)
    : count_(count), source_(std::move(source)), maker_(std::move(maker)) {}

const GrayBytes& ColourPictures::at(std::size_t index) const {
    // Concurrent first readers wait here until one of them has made the whole set.
    std::call_once(once_, [this] { make(); });
    return pictures_.at(index);
}

void ColourPictures::make() const {
    try {
        pictures_ = maker_();
    } catch (const std::exception&) {
        pictures_.clear();
    }
    // Whatever went wrong, every frame finds a picture: an empty one says it has no colour.
    if (pictures_.size() != count_) pictures_.assign(count_, GrayBytes(GrayBytes::Bytes{}));
    // Readers dereference what at() returns, so a picture without a value becomes an empty one.
    for (GrayBytes& picture : pictures_) {
        if (!picture) picture = GrayBytes::Bytes{};
    }
    maker_ = nullptr;
    {
        // Other threads may be copying source_ through source(); maker_ is used only inside the
        // call_once and needs no lock.
        std::lock_guard lock(sourceMutex_);
        source_.reset();
    }
    setsMade.fetch_add(1, std::memory_order_relaxed);
    // Stored last: whoever sees true in isMade() also sees the finished pictures_.
    made_.store(true, std::memory_order_release);
}

std::size_t ColourPictures::heldBytes() const {
    if (isMade()) {
        std::size_t bytes = 0;
        for (const GrayBytes& picture : pictures_) bytes += picture ? picture->capacity() : 0;
        return bytes;
    }
    const Source kept = source();
    return kept ? kept->capacity() : 0;
}

ColourPictures::Source ColourPictures::source() const {
    std::lock_guard lock(sourceMutex_);
    return source_;
}

bool ColourPictures::hasSourceOf(const ColourPictures& other) const {
    if (this == &other) return true;
    if (count_ != other.count_) return false;
    // Each lock is released before the next is taken, and the copies keep the bytes alive during
    // the comparison.
    const Source mine = source();
    const Source theirs = other.source();
    return mine && theirs && (mine == theirs || *mine == *theirs);
}

std::uint64_t ColourPictures::madeSoFar() { return setsMade.load(std::memory_order_relaxed); }

} // namespace veradon
