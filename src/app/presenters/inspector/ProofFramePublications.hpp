#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/fingerprint/ProofFrame.hpp"

namespace veradon {

// The proof frames the inspectors show, each publication under a token of its own. An inspector
// publishes the model's frames whenever the model publishes new ones and withdraws the old
// publication; the image provider reads a thumbnail by token, frame and copy. A new token per
// publication keeps cached images of one group from ever standing in for another's.
//
// Threading: every member may be called from any thread (the image provider reads on the
// scene graph's loader threads).
class ProofFramePublications {
public:
    static ProofFramePublications& shared();

    // Stores the frames and returns their token ("1", "2", ... never reused in a process).
    std::string publish(std::shared_ptr<const std::vector<ProofFrame>> frames);
    void withdraw(const std::string& token);
    // The thumbnail of copy `cell` in frame `frame` of the publication; null when the publication
    // is gone, the indexes are out of range or the frame could not be made.
    std::shared_ptr<const Bitmap> image(const std::string& token, std::size_t frame, std::size_t cell) const;
    std::size_t publicationCount() const;

private:
    mutable std::mutex mutex_;
    std::uint64_t nextToken_ = 1;
    std::map<std::string, std::shared_ptr<const std::vector<ProofFrame>>> publications_;
};

} // namespace veradon
