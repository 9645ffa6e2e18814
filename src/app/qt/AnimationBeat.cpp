#include "app/qt/AnimationBeat.hpp"

#include <algorithm>
#include <cmath>

namespace veradon {

AnimationBeat::AnimationBeat() {
    timer_.setParent(this); // so that the timer can be told apart by whom it serves
    timer_.setInterval(kInterval);
    connect(&timer_, &QTimer::timeout, this, [this] { emit beat(++count_); });
}

AnimationBeat& AnimationBeat::shared() {
    // Made on first use on the main thread, kept for the process's life.
    static AnimationBeat* const beat = new AnimationBeat();
    return *beat;
}

int AnimationBeat::beatsFor(double seconds) {
    const double interval = std::chrono::duration<double>(kInterval).count();
    return std::max(1, static_cast<int>(std::lround(seconds / interval)));
}

void AnimationBeat::joined() {
    if (++listeners_ == 1) timer_.start();
}

void AnimationBeat::left() {
    if (--listeners_ == 0) timer_.stop();
}

void AnimationBeat::Listener::join(int every) {
    leave();
    every = std::max(every, 1);
    AnimationBeat& beat = shared();
    connection_ = QObject::connect(&beat, &AnimationBeat::beat, &beat, [this, every](std::int64_t count) {
        if (count % every == 0) step_();
    });
    beat.joined();
}

void AnimationBeat::Listener::leave() {
    if (!connection_) return;
    QObject::disconnect(connection_);
    connection_ = {};
    shared().left();
}

} // namespace veradon
