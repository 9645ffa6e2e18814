#pragma once

// One QCoreApplication for a test program, made on first use, and a wait that spins its event loop.

#include <chrono>
#include <cstdlib>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "support/Waiting.hpp"

namespace veradon::test {

inline QCoreApplication& qtApplication() {
    // A program of view tests makes its GUI application first; the model tests then run under it.
    if (auto* existing = QCoreApplication::instance()) return *existing;
    static int argc = 1;
    static char name[] = "veradon-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QCoreApplication(argc, argv);
    }();
    return *application;
}

// Runs the event loop until the predicate holds or the time runs out; returns the predicate's value.
inline bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = kPatience) {
    qtApplication();
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeout.count()) return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for the given time: a window in which something that must not happen would
// show. Never a wait for something that must happen (that is `waitUntil`). However few turns a
// loaded machine gives the loop, everything posted or due by the end is handled before it returns.
inline void spin(std::chrono::milliseconds duration) {
    qtApplication();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace veradon::test
