#pragma once

#include <string>

namespace veradon {

// One warning count of the cleanup bar: a capsule with a symbol, the count shown verbatim and a
// looked-up label. `tint` names a colour of the results theme ("red", "yellow", "orange",
// "secondary").
struct RiskBadgeContent {
    std::string title;
    std::string systemImage;
    std::string tint;
    std::string label;
    bool opensBundleReview = false;   // the badge is a button that opens the bundle review
    std::string accessibilityLabel;   // set for the button badge only

    bool operator==(const RiskBadgeContent&) const = default;
};

} // namespace veradon
