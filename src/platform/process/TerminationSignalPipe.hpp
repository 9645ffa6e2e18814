#pragma once

namespace veradon {

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a service manager, a terminal) into bytes on
// a pipe that an event loop watches: the handler only writes the signal's number, whichever thread
// the signal lands on. One instance per process at a time; the destructor puts the default handlers
// back and closes the pipe.
class TerminationSignalPipe {
public:
    // Throws std::system_error when the pipe cannot be made.
    TerminationSignalPipe();
    ~TerminationSignalPipe();
    TerminationSignalPipe(const TerminationSignalPipe&) = delete;
    TerminationSignalPipe& operator=(const TerminationSignalPipe&) = delete;

    // Readable once a signal has arrived.
    int descriptor() const;
    // Reads what has arrived: the last signal's number, or 0 when none.
    int take();

    // "SIGTERM", "SIGINT", "SIGHUP", or "a signal" for any other number.
    static const char* name(int signal);
};

} // namespace veradon
