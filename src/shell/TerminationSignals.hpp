#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace veradon::shell {

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a service manager, a terminal) into a call
// on the main thread: the signal handler only writes a byte to a pipe that the event loop watches.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace veradon::shell
