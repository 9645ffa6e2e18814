#pragma once

#include <optional>
#include <string>

namespace veradon {

// Why the application cannot start for this account, in the user's language: a folder it keeps its
// files in that it cannot use (the container, the caches, the preferences), or a settings file it
// cannot read. Shown in an alert before the application ends with a failure; it changes no file but
// making the missing folders and closing to other users those an older version left open.
struct StartupProblem {
    std::string title;
    std::string message;

    // Makes the program's folders where missing and reads the shared settings; the first problem,
    // else none.
    static std::optional<StartupProblem> find();

    bool operator==(const StartupProblem&) const = default;
};

} // namespace veradon
