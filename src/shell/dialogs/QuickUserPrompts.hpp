#pragma once

#include <functional>

#include <QPointer>

#include "app/session/UserPrompts.hpp"

class QQmlEngine;
class QWindow;

namespace veradon::shell {

// The in-window alerts the scan session model asks for, drawn by the module's `Alert` over the
// window `host` names when asked: the title, the message and the buttons in the given order, the
// last one in the cancelling role. The chosen button's index comes back once the alert closes;
// closing it without a button (Escape) answers the last button.
//
// Threading: main thread only.
class QuickUserPrompts final : public UserPrompts {
public:
    QuickUserPrompts(QQmlEngine& engine, std::function<QWindow*()> host);

    void ask(const Alert& alert, Answered done) override;

private:
    QPointer<QQmlEngine> engine_;
    std::function<QWindow*()> host_;
};

} // namespace veradon::shell
