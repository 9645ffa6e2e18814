#pragma once

#include <functional>
#include <string>
#include <vector>

namespace veradon {

// In-window alerts of the application, shown by the shell with the given texts and buttons. The
// answer (the index of the chosen button) comes back on the main thread through the callback; an
// alert closed without a button answers the last one, so callers put the cancelling button last.
// Tests replace the prompts with scripted answers.
class UserPrompts {
public:
    struct Alert {
        std::string title;
        std::string message;
        std::vector<std::string> buttons; // in display order
    };
    using Answered = std::function<void(int buttonIndex)>;

    virtual ~UserPrompts() = default;
    virtual void ask(const Alert& alert, Answered done) = 0;
};

} // namespace veradon
