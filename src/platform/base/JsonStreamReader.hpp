#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/base/Json.hpp"

namespace veradon {

// Reads one JSON document from a stream with memory bounded by what a value of each kind can hold,
// whatever the file's size. Chosen lists ("streamed lists", named by the object keys leading to them
// from the top) are not kept: each element is built on its own, handed over as soon as its text
// ends, and dropped. Everything else is kept as the document.
//
// The reader parses the text itself, in one pass, and holds none of it but the string or number
// being read: whitespace, brackets, commas and literals cost no memory however long they run, and
// an error names the byte offset where the text went wrong without quoting it. The text is refused,
// before it is buffered, for a string or key longer than `maximumStringBytes`, a number written
// with more than `maximumNumberLength` characters, or values nested deeper than `maximumDepth`.
// One streamed element, and the kept document as a whole, may hold at most `maximumValues` values
// and `maximumTextBytes` bytes of strings and keys. A refusal throws
// json::JsonError with a sentence that says which limit the file broke.
class JsonStreamReader {
public:
    struct Limits {
        std::size_t maximumStringBytes;
        std::size_t maximumNumberLength;
        std::size_t maximumDepth;
        std::size_t maximumValues;
        std::size_t maximumTextBytes;
    };
    // 1 MiB strings, 64-character numbers, 64 levels, 65,536 values and 8 MiB of text.
    static constexpr Limits kDefaultLimits{1024 * 1024, 64, 64, 65536, 8 * 1024 * 1024};

    // Receives an element of a streamed list: its position in the list (from 1) and its value.
    using ElementHandler = std::function<void(std::int64_t position, Json& element)>;

    explicit JsonStreamReader(Limits limits = kDefaultLimits) : limits_(limits) {}

    // Streams the list at `path` (object keys from the top-level object, e.g. {"entries"} or
    // {"currentResult", "assets"}). The list stays in the document, empty.
    void streamList(std::vector<std::string> path, ElementHandler handler);

    // Parses the whole document. Throws json::JsonError for malformed text or a broken limit, what
    // a handler throws, and what reading `in` throws.
    Json read(std::streambuf& in) const;

    struct StreamedList {
        std::vector<std::string> path;
        ElementHandler handler;
    };

private:
    Limits limits_;
    std::vector<StreamedList> lists_;
};

} // namespace veradon
