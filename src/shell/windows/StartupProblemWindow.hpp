#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include "app/launch/StartupProblem.hpp"

class QQmlEngine;

namespace veradon::shell {

class QuickUserPrompts;

// What the application shows when it cannot start: a window of its own with the problem in the
// module's alert and one button, Quit. `ended` runs once, when the alert is answered or the window
// is closed.
//
// Threading: main thread only.
class StartupProblemWindow : public QObject {
    Q_OBJECT
public:
    StartupProblemWindow(QQmlEngine& engine, const StartupProblem& problem, std::function<void()> ended);
    ~StartupProblemWindow() override;

    QQuickWindow* window() const { return window_; }

private:
    void end();

    QPointer<QQuickWindow> window_;
    std::unique_ptr<QuickUserPrompts> prompts_;
    std::function<void()> ended_;
};

} // namespace veradon::shell
