#pragma once

#include <string>
#include <string_view>

namespace veradon {

// A small logging facade with subsystem and category, writing one line per message to standard
// error (journald keeps it when the desktop starts the program). Messages carry file names and
// paths as they are: the facade writes each message as logText::visible shows it, so no name can
// end the line, forge another or drive the terminal. Thread-safe.
class Log {
public:
    enum class Level { debug, info, notice, error, fault };

    // The subsystem is the program's identifier, set once at start-up.
    static void setSubsystem(std::string subsystem);
    static std::string subsystem();

    // Tests can capture lines instead of writing them (nullptr restores standard error); the sink
    // gets the message as it would be written.
    using Sink = void (*)(Level, std::string_view category, std::string_view message);
    static void setSink(Sink sink);

    static void write(Level level, std::string_view category, std::string_view message);
    static void info(std::string_view category, std::string_view message) { write(Level::info, category, message); }
    static void error(std::string_view category, std::string_view message) { write(Level::error, category, message); }
    static void debug(std::string_view category, std::string_view message) { write(Level::debug, category, message); }
};

} // namespace veradon
