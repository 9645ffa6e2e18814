#pragma once

#include <string>
#include <string_view>

namespace veradon::logText {

// A text as it may go into a log line or onto a terminal, where a file name taken from the disk
// must neither end the line, start a line of its own that looks like one the program wrote, nor
// drive the terminal (set its title, clear the screen), nor reorder what is shown after it.
//
// Each byte of these is written as "%XX" (upper-case hex): a control character (U+0000 to U+001F,
// U+007F to U+009F, tab and line feed among them), a line or paragraph separator (U+2028, U+2029),
// a bidirectional embedding, override or isolate (U+202A to U+202E, U+2066 to U+2069), and a
// sequence that is not well-formed UTF-8. A "%" followed by two hex digits becomes "%25", so a name
// holding such text is never read as an escape. Everything else stays as it is, and a readable
// name stays readable; the exact bytes come back by reading each "%XX" as its byte.
std::string visible(std::string_view text);

} // namespace veradon::logText
