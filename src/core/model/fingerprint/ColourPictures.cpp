#include "core/model/fingerprint/ColourPictures.hpp"

namespace veradon {

namespace {

std::atomic<std::uint64_t> setsMade{0};

} // namespace

ColourPictures::ColourPictures(std::size_t count, Maker maker, std::size_t heldBytes)
    : count_(count), sourceBytes_(heldBytes), maker_(std::move(maker)) {}

const GrayBytes& ColourPictures::at(std::size_t index) const {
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
    for (GrayBytes& picture : pictures_) {
        if (!picture) picture = GrayBytes::Bytes{};
    }
    maker_ = nullptr;
    setsMade.fetch_add(1, std::memory_order_relaxed);
    made_.store(true, std::memory_order_release);
}

std::size_t ColourPictures::heldBytes() const {
    if (!isMade()) return sourceBytes_;
    std::size_t bytes = 0;
    for (const GrayBytes& picture : pictures_) bytes += picture ? picture->capacity() : 0;
    return bytes;
}

std::uint64_t ColourPictures::madeSoFar() { return setsMade.load(std::memory_order_relaxed); }

} // namespace veradon
