#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QSocketNotifier;

namespace veradon {
class TerminationSignalPipe;
}

namespace veradon::shell {

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a service manager, a terminal) into a call
// on the main thread: the event loop watches the signal pipe (TerminationSignalPipe).
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void()> onSignal_;
    std::unique_ptr<TerminationSignalPipe> pipe_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace veradon::shell
