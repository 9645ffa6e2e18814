#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include <QObject>
#include <QTimer>

namespace veradon {

// The one beat of everything a window changes on its own while it works: a scan's published
// progress, the dashboard radar's steps and the scan guide's card all step on it, each on its own
// multiple of the beat, so that their changes land in the same frames. With timers of their own,
// out of step, each change was drawn in a frame of its own. Twice a second: a window draws at most
// two frames a second for them together. The timer runs only while a listener is joined.
//
// Threading: main thread only.
class AnimationBeat : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInterval{500};

    // A step on the beat: while joined, `step` runs on every `every`-th beat. Beats are counted
    // once for all, so that listeners of one multiple step together.
    class Listener {
    public:
        explicit Listener(std::function<void()> step) : step_(std::move(step)) {}
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;
        ~Listener() { leave(); }

        // Joins (again) with this multiple (at least 1).
        void join(int every);
        void leave();
        bool isJoined() const { return static_cast<bool>(connection_); }

    private:
        std::function<void()> step_;
        QMetaObject::Connection connection_;
    };

    // Beats `seconds` apart at the least, for a listener asked to step about every `seconds`.
    static int beatsFor(double seconds);

    static AnimationBeat& shared();
    bool isRunning() const { return timer_.isActive(); }

signals:
    void beat(std::int64_t count);

private:
    AnimationBeat();
    void joined();
    void left();

    QTimer timer_;
    int listeners_ = 0;
    std::int64_t count_ = 0;
};

} // namespace veradon
