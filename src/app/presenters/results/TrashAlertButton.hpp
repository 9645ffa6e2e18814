#pragma once

#include <string>

namespace veradon {

// One button of the move confirmation alert: what it does, its title and its role.
struct TrashAlertButton {
    enum class Action { reviewSelectedFiles, reviewVideos, move, chooseFolder, cancel };
    enum class Role { plain, destructive, cancel };

    Action action = Action::cancel;
    std::string title;
    Role role = Role::plain;

    bool operator==(const TrashAlertButton&) const = default;
};

} // namespace veradon
