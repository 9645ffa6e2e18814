#include "shell/TerminationSignals.hpp"

#include <exception>

#include <QSocketNotifier>

#include "platform/process/TerminationSignalPipe.hpp"

namespace veradon::shell {

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    try {
        pipe_ = std::make_unique<TerminationSignalPipe>();
    } catch (const std::exception&) {
        return; // no pipe: the signals keep their default action
    }
    notifier_ = new QSocketNotifier(pipe_->descriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        pipe_->take();
        if (onSignal_) onSignal_();
    });
}

TerminationSignals::~TerminationSignals() {
    delete notifier_; // before the pipe it watches closes
}

} // namespace veradon::shell
