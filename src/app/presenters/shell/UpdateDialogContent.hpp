#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/update/UpdateCheckStatus.hpp"

namespace veradon {

// What the update dialog shows for one moment of an update, all texts looked up in the current
// language: a title, a sentence, the release notes, a progress bar (indeterminate while checking)
// and the buttons, each with its enable rule.
struct UpdateDialogContent {
    // What a button does; the dialog's controller carries it out.
    enum class Action { cancel, close, retry, installOnQuit, installAndRelaunch };
    struct Button {
        Action action = Action::close;
        std::string title{};
        bool enabled = true;
        bool isDefault = false; // the one Return presses
        bool operator==(const Button&) const = default;
    };
    // What the content is made of: the update's status, this build's version, whether an
    // installation waits for work to finish, and the last problem the update side reported (the
    // agent did not stop in time), if any.
    struct Facts {
        UpdateCheckStatus status{};
        std::string currentVersion{};
        bool isWaitingToInstall = false;
        std::optional<std::string> problem{};
    };

    std::string title;
    std::string message;
    std::string notes;          // plain text; empty: none
    bool showsProgress = false;
    double progress = -1;       // 0...1; below 0: indeterminate
    std::string progressText;   // "1.2 MB of 40 MB"; empty while indeterminate
    std::vector<Button> buttons;

    static UpdateDialogContent make(const Facts& facts);
    // The button name the views use for an action ("installAndRelaunch") and back.
    static std::string actionName(Action action);
    static std::optional<Action> actionNamed(const std::string& name);
};

} // namespace veradon
