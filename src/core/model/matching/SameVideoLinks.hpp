#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/matching/MatchDecision.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// Which copies of a group are known to show one video: two copies are linked when an exact or
// same-video decision joins them, directly or through other copies each joined so, or when they
// are byte-identical (one non-empty exact hash) or names of one file. A probable decision links
// nothing: a look-alike tied to the others by probable decisions alone stands apart from them.
//
// Built for `Span::samePictures`, only the decisions that found one span of pictures played at two
// paces (`MatchDecision::paceChanged`) link copies besides byte-identical ones and names of one file:
// copies known to hold the same pictures from first to last, whatever their lengths.
//
// A plain value built from the records handed in; it keeps pointers into the asset list.
class SameVideoLinks {
public:
    enum class Span { anyPart, samePictures };

    SameVideoLinks(std::span<const VideoAsset* const> assets, std::span<const MatchDecision> decisions,
                   Span span = Span::anyPart);

    // Whether the copies with these ids are linked; a copy is linked to itself. False for an id
    // that is no asset of the list.
    bool linked(std::string_view leftID, std::string_view rightID) const;
    // The copies of the linked sets of the most files (names of one file count once), in input
    // order: the copies the others are known copies of. Every copy when no set outnumbers another
    // (no decision links any two); empty only for an empty list.
    std::vector<const VideoAsset*> largestSets() const;

private:
    std::size_t root(std::size_t index) const;
    void join(std::size_t a, std::size_t b);

    std::vector<const VideoAsset*> assets_;
    std::unordered_map<std::string_view, std::size_t> indexOf_;
    mutable std::vector<std::size_t> parent_;
};

} // namespace veradon
