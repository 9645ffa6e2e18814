// What a log line shows of a text that came from the disk, and that the facade writes every
// message as one line whatever its text holds.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/log/Log.hpp"
#include "platform/log/LogText.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

TEST(LogText, ShowsControlsLineBreaksAndStrayBytesAsEscapesAndKeepsReadableTextAsItIs) {
    struct Case {
        const char* name;
        // A `std::string`, so that it can hold a NUL: the case with one gives its length, 7, since
        // a plain literal would end there.
        std::string text;
        std::string shown;
    };
    // Each escaped byte becomes `%` and two hex digits, and a character of several bytes is
    // escaped whole: U+009B is C2 9B, shown as %C2%9B. A percent sign is itself escaped, as %25,
    // when two hex digits follow it, so `%0A` turns into `%250A` while `%zz` and `%4` stay. Some
    // literals are split because a hex escape takes in all the hex digits after it: `\x9B2J` would
    // read 9B2 as one value.
    const Case cases[] = {
        {"plain name", "/clips/holiday (2).mp4", "/clips/holiday (2).mp4"},
        {"letters beyond ASCII", "/Média/été 東京.mp4", "/Média/été 東京.mp4"},
        {"line feed before a forged line", "a.mp4\n[x:y] info: stopping", "a.mp4%0A[x:y] info: stopping"},
        {"carriage return, tab, NUL", std::string("a\rb\tc\0d", 7), "a%0Db%09c%00d"},
        {"terminal title and clear screen", "\x1B]0;owned\x07\x1B[2J.mp4", "%1B]0;owned%07%1B[2J.mp4"},
        {"delete", "a\x7F", "a%7F"},
        {"C1 control sequence introducer", "a\xC2\x9B" "2J", "a%C2%9B2J"},
        {"next line", "a\xC2\x85" "b", "a%C2%85b"},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a%E2%80%A8b%E2%80%A9"},
        {"right-to-left override", "clip\xE2\x80\xAE" "4pm.exe", "clip%E2%80%AE4pm.exe"},
        {"bidirectional isolate", "\xE2\x81\xA6x\xE2\x81\xA9", "%E2%81%A6x%E2%81%A9"},
        {"bytes that are not UTF-8", "caf\xE9\xFF.mp4", "caf%E9%FF.mp4"},
        {"a name that reads as an escape", "a%0Ab.mp4", "a%250Ab.mp4"},
        {"percent signs that read as none", "50% done, 100%, %zz, %4", "50% done, 100%, %zz, %4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logText::visible(c.text), c.shown);
    }
    // A name written with a real line feed and one holding the text "%0A" stay apart.
    EXPECT_NE(logText::visible("a\nb"), logText::visible("a%0Ab"));
}

// Runs `write` with standard error sent to a file; what was written there.
template <typename Write>
std::string standardErrorOf(Write write) {
    test::TempDir dir;
    const auto file = dir / "stderr";
    // Text buffered earlier goes to the real standard error, not into the file.
    std::fflush(stderr);
    // The copy keeps the real standard error open while its number points at the file.
    const int saved = ::dup(STDERR_FILENO);
    FILE* target = std::fopen(file.c_str(), "w");
    ::dup2(::fileno(target), STDERR_FILENO);
    write();
    // Flushed while the number still points at the file, or buffered text would miss it.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(target);
    return test::readFile(file);
}

TEST(LogText, TheFacadeWritesOneLinePerMessageWhateverItsFileNamesHold) {
    // Has the form of the facade's own lines, so a raw line feed before it would make part of a
    // file name look like a message.
    const std::string forged = "[" + Log::subsystem() + ":Monitor] info: received SIGTERM, stopping";
    const std::string written = standardErrorOf([&] {
        Log::info("Scanner", "Skipping video /v/a.mp4\n" + forged + "\n.mp4: broken");
        Log::error("Scanner", "Could not read /v/\x1B]0;owned\x07\x1B[2J.mp4");
    });
    // Two messages, two line feeds; were the two inside the first message let through, there would
    // be four.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
    EXPECT_EQ(written.find('\x1B'), std::string::npos) << written;
    EXPECT_EQ(written.find('\x07'), std::string::npos) << written;
    EXPECT_NE(written.find("Skipping video /v/a.mp4%0A" + forged + "%0A.mp4: broken\n"), std::string::npos) << written;
    EXPECT_NE(written.find("] error: Could not read /v/%1B]0;owned%07%1B[2J.mp4\n"), std::string::npos) << written;
}

} // namespace
} // namespace veradon
