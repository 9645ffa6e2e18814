/*
 * Holds published proof frames in a map under counted tokens, with one mutex guarding both the map
 * and the counter. An entry stays until it is withdrawn.
 */
#include "app/presenters/inspector/ProofFramePublications.hpp"

namespace veradon {

ProofFramePublications& ProofFramePublications::shared() {
    static ProofFramePublications publications;
    return publications;
}

std::string ProofFramePublications::publish(std::shared_ptr<const std::vector<ProofFrame>> frames) {
    std::lock_guard lock(mutex_);
    std::string token = std::to_string(nextToken_++);
    publications_.emplace(token, std::move(frames));
    return token;
}

void ProofFramePublications::withdraw(const std::string& token) {
    std::lock_guard lock(mutex_);
    publications_.erase(token);
}

std::shared_ptr<const Bitmap> ProofFramePublications::image(const std::string& token, std::size_t frame,
                                                            std::size_t cell) const {
    std::lock_guard lock(mutex_);
    const auto found = publications_.find(token);
    if (found == publications_.end() || !found->second || frame >= found->second->size()) return nullptr;
    const auto& thumbnails = (*found->second)[frame].thumbnails;
    // The shared pointer is copied while the lock is held, so a caller's image stays alive even if
    // the publication is withdrawn straight afterwards.
    return cell < thumbnails.size() ? thumbnails[cell].image : nullptr;
}

std::size_t ProofFramePublications::publicationCount() const {
    std::lock_guard lock(mutex_);
    return publications_.size();
}

} // namespace veradon
