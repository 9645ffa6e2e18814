/*
 * Turns the bytes of a stream into one JSON document while handing the elements of chosen lists to
 * callbacks as they complete. TextParser walks the text recursively and reports values, keys and
 * brackets to Builder, whose stack of open containers decides whether a value joins the kept
 * document or the streamed element being built. The parser bounds strings, numbers and nesting;
 * the builder counts values and text. Handlers run during the parse, so elements may already be
 * delivered when later text turns out malformed.
 */
#include "platform/base/JsonStreamReader.hpp"

#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

namespace veradon {

namespace {

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

// Builds the kept document and one streamed element at a time from the parser's events.
class Builder {
public:
    Builder(const std::vector<JsonStreamReader::StreamedList>& lists, const JsonStreamReader::Limits& limits)
        : lists_(lists), limits_(limits) {}

    Json document;

    void null() { add(Json(nullptr)); }
    void boolean(bool value) { add(Json(value)); }
    void number_integer(std::int64_t value) { add(Json(value)); }
    void number_unsigned(std::uint64_t value) { add(Json(value)); }
    void number_float(double value) { add(Json(value)); }
    void string(std::string& value) { add(Json(std::move(value))); }
    void start_object() { open(Json::object()); }
    void start_array() { open(Json::array()); }
    void key(std::string& key) {
        countText(key.size());
        frames_.back().key = std::move(key);
    }
    void end_object() { close(); }
    void end_array() { close(); }

private:
    // One open container. Its value pointer stays good because a container is added to only while
    // it is innermost: an array gets no new element, and so cannot reallocate, until the child
    // frame above it is closed.
    struct Frame {
        Json* value = nullptr;
        std::string key;                                   // the key whose value comes next (objects)
        const JsonStreamReader::StreamedList* list = nullptr; // set for a streamed list
        std::int64_t handed = 0;                           // its elements handed over
        bool onPath = false;                               // reached through object keys only
    };
    struct Budget {
        std::size_t values = 0;
        std::size_t textBytes = 0;
    };

    // Charges go to the element while one is being built (elementDepth_ is not 0) and to the kept
    // document otherwise, so a long list of small elements does not add up against the document's
    // limits.
    Budget& budget() { return elementDepth_ ? element_ : kept_; }

    void countValue() {
        if (++budget().values > limits_.maximumValues) {
            throw json::JsonError(std::string(elementDepth_ ? "An item of the file" : "The file") + " holds more than " +
                                  std::to_string(limits_.maximumValues) + " values.");
        }
    }
    void countText(std::size_t bytes) {
        budget().textBytes += bytes;
        if (budget().textBytes > limits_.maximumTextBytes) {
            throw json::JsonError(std::string(elementDepth_ ? "An item of the file" : "The file") + " holds more than " +
                                  mebibytes(limits_.maximumTextBytes) + " of text.");
        }
    }

    // Where a new value goes: into the innermost container, or as the start of a streamed element.
    Json* place(Json value) {
        Frame& parent = frames_.back();
        if (parent.value->is_array()) {
            parent.value->push_back(std::move(value));
            return &parent.value->back();
        }
        // A repeated key finds its existing slot: the later value replaces the earlier one, though
        // both stay counted in the budget.
        Json& slot = (*parent.value)[parent.key];
        slot = std::move(value);
        return &slot;
    }

    void add(Json value) {
        if (frames_.empty()) {
            document = std::move(value); // a document of one value, which the text's own limits bound
            return;
        }
        Frame& parent = frames_.back();
        if (parent.list) { // a whole element in one value, which the text's own limits bound
            hand(parent, value);
            return;
        }
        countValue();
        if (value.is_string()) countText(value.get_ref<const std::string&>().size());
        place(std::move(value));
    }

    void open(Json container) {
        Frame frame;
        if (frames_.empty()) {
            countValue();
            document = std::move(container);
            frame.value = &document;
            frame.onPath = true;
            frames_.push_back(std::move(frame));
            return;
        }
        Frame& parent = frames_.back();
        if (parent.list) {
            // Each element starts with a fresh budget, and elementDepth_ is set before
            // countValue() so that the container itself is charged to it. With the top object and
            // the list open, frames_.size() is 2 and elementDepth_ becomes 3.
            element_ = {};
            elementDepth_ = frames_.size() + 1;
            countValue();
            current_ = std::move(container);
            frame.value = &current_;
        } else {
            countValue();
            // A path runs through object keys alone, so a container inside an array is off it. For
            // {"a": {"b": []}} the list is reached with path_ holding "a" and "b".
            frame.onPath = parent.onPath && parent.value->is_object() && !elementDepth_;
            if (frame.onPath) path_.push_back(parent.key);
            frame.value = place(std::move(container));
            if (frame.onPath && frame.value->is_array()) {
                for (const auto& list : lists_) {
                    if (list.path == path_) frame.list = &list;
                }
            }
        }
        // Comes last because parent refers into frames_, and growing the vector may move its
        // frames.
        frames_.push_back(std::move(frame));
    }

    void close() {
        const Frame frame = std::move(frames_.back());
        frames_.pop_back();
        // The top-level frame is on the path but pushed no key, so nothing is popped for it.
        if (frame.onPath && !frames_.empty()) path_.pop_back();
        // The element is complete once its own frame is gone: with elementDepth_ 3, that is when 2
        // frames remain. Containers inside it close with more frames left.
        if (elementDepth_ && frames_.size() + 1 == elementDepth_) {
            // Reset before the handler runs, so that what follows the element is charged to the
            // kept document again.
            elementDepth_ = 0;
            Json element = std::move(current_);
            current_ = Json();
            hand(frames_.back(), element);
        }
    }

    void hand(Frame& list, Json& element) { list.list->handler(++list.handed, element); }

    const std::vector<JsonStreamReader::StreamedList>& lists_;
    const JsonStreamReader::Limits& limits_;
    std::vector<Frame> frames_;
    std::vector<std::string> path_;
    Json current_;            // the streamed element being built
    std::size_t elementDepth_ = 0; // frames while an element is built: the element's own frame count
    Budget kept_;
    Budget element_;
};

// Reads the text byte by byte and hands its values to the builder, holding no more of it than the
// string or number being read (each within its limit): whitespace, brackets, commas and literals
// cost nothing however long they run. A string or number that breaks its limit is refused before
// it is read further, and so is nesting deeper than the limit.
class TextParser {
public:
    TextParser(std::streambuf& in, const JsonStreamReader::Limits& limits, Builder& builder)
        : in_(in), limits_(limits), builder_(builder) {}

    void document() {
        skipByteOrderMark();
        value(next(), 0);
        if (next() != kEnd) fail("text follows the document");
    }

private:
    using Traits = std::char_traits<char>;
    static constexpr int kEnd = Traits::eof();

    [[noreturn]] void fail(const std::string& what) const {
        throw json::JsonError("The file is no JSON text: parse error at byte " + std::to_string(offset_) + ": " + what + ".");
    }

    // The offset grows only for real bytes, so an error names the last byte taken, counted from 1,
    // or the text's length when it ended too early.
    int take() {
        const int c = in_.sbumpc();
        if (c != kEnd) ++offset_;
        return c;
    }

    // The next byte that is not whitespace, or kEnd.
    int next() {
        for (;;) {
            const int c = take();
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c;
        }
    }

    void skipByteOrderMark() {
        if (in_.sgetc() != 0xEF) return;
        take();
        if (take() != 0xBB || take() != 0xBF) fail("an incomplete byte order mark");
    }

    // Expects the value's first byte in c, already taken, and consumes up to the value's last byte
    // and no further, so callers can go on with next().
    void value(int c, std::size_t depth) {
        switch (c) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': {
            std::string text = string();
            builder_.string(text);
            return;
        }
        case 't':
            literal("rue");
            builder_.boolean(true);
            return;
        case 'f':
            literal("alse");
            builder_.boolean(false);
            return;
        case 'n':
            literal("ull");
            builder_.null();
            return;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) return number(c);
            fail(c == kEnd ? "the text ends where a value should be" : "a value was expected");
        }
    }

    // Runs before the container is opened and its contents are parsed, so it bounds the parser's
    // own recursion too. With a limit of 64, the 65th nested bracket is refused.
    void enter(std::size_t depth) const {
        if (depth > limits_.maximumDepth) {
            throw json::JsonError("The file nests values more than " + std::to_string(limits_.maximumDepth) +
                                  " levels deep.");
        }
    }

    void object(std::size_t depth) {
        enter(depth);
        builder_.start_object();
        int c = next();
        // An empty object skips the loop. Inside it a comma must be followed by another key, so
        // {"a":1,} fails at the closing brace.
        if (c != '}') {
            for (;;) {
                if (c != '"') fail("a key was expected");
                std::string key = string();
                builder_.key(key);
                if (next() != ':') fail("':' was expected after a key");
                value(next(), depth);
                c = next();
                if (c == '}') break;
                if (c != ',') fail("',' or '}' was expected");
                c = next();
            }
        }
        builder_.end_object();
    }

    void array(std::size_t depth) {
        enter(depth);
        builder_.start_array();
        int c = next();
        if (c != ']') {
            for (;;) {
                value(c, depth);
                c = next();
                if (c == ']') break;
                if (c != ',') fail("',' or ']' was expected");
                c = next();
            }
        }
        builder_.end_array();
    }

    void literal(std::string_view rest) {
        for (const char expected : rest) {
            if (take() != Traits::to_int_type(expected)) fail("an unknown literal");
        }
    }

    // A string's text after its opening quote, up to the closing one, escapes decoded. Its bytes as
    // written (escapes included) count against the limit.
    std::string string() {
        std::string text;
        bool plain = true; // printable ASCII only: the text is the value
        for (;;) {
            int c = take();
            if (c == '"') break;
            if (c == kEnd) fail("the text ends inside a string");
            if (c == '\\') {
                plain = false;
                keep(text, c);
                c = take();
                if (c == kEnd) fail("the text ends inside a string");
            } else if (c < 0x20 || c >= 0x80) {
                plain = false;
            }
            keep(text, c);
        }
        if (plain) return text;
        try {
            // The JSON library does the decoding, from the raw text put back between quotes. Every
            // inner quote still has its backslash, so the wrapped text cannot end early.
            return json::parse("\"" + text + "\"").get<std::string>();
        } catch (const json::JsonError&) {
            fail("a string holds an invalid escape, control character or UTF-8 sequence");
        }
    }

    void keep(std::string& text, int c) const {
        if (text.size() >= limits_.maximumStringBytes) {
            throw json::JsonError("The file holds a text longer than " + mebibytes(limits_.maximumStringBytes) +
                                  ", more than any of its values can hold.");
        }
        text.push_back(Traits::to_char_type(c));
    }

    static bool isNumberByte(int c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    // A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    static bool isNumberText(std::string_view text, bool& integral) {
        std::size_t i = 0;
        const auto digits = [&] {
            const std::size_t from = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
            return i > from;
        };
        if (i < text.size() && text[i] == '-') ++i;
        if (i < text.size() && text[i] == '0') {
            ++i;
        } else if (!digits()) {
            return false;
        }
        integral = true;
        if (i < text.size() && text[i] == '.') {
            integral = false;
            ++i;
            if (!digits()) return false;
        }
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            integral = false;
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            if (!digits()) return false;
        }
        return i == text.size();
    }

    void number(int first) {
        std::string text(1, Traits::to_char_type(first));
        // Peeks before taking, so the byte that ends the number stays in the stream: after the 12
        // in [12], next() still finds the bracket.
        while (isNumberByte(in_.sgetc())) {
            if (text.size() >= limits_.maximumNumberLength) {
                throw json::JsonError("The file holds a number written with more than " +
                                      std::to_string(limits_.maximumNumberLength) + " characters.");
            }
            text.push_back(Traits::to_char_type(take()));
        }
        bool integral = false;
        if (!isNumberText(text, integral)) fail("a number is not written as JSON writes numbers");
        const char* begin = text.data();
        const char* end = begin + text.size();
        // Negative integers go to the signed type, the others to the unsigned one, which reaches
        // 18446744073709551615. One more makes from_chars report an overflow, and the text is read
        // as a double below.
        if (integral && text[0] == '-') {
            std::int64_t value = 0;
            if (std::from_chars(begin, end, value).ec == std::errc()) return void(builder_.number_integer(value));
        } else if (integral) {
            std::uint64_t value = 0;
            if (std::from_chars(begin, end, value).ec == std::errc()) return void(builder_.number_unsigned(value));
        }
        // A real, or an integer too large for 64 bits, read as the nearest double.
        double value = 0;
        if (std::from_chars(begin, end, value).ec == std::errc()) return void(builder_.number_float(value));
        // Out of a double's range: what the JSON library makes of it (0 below the smallest, a
        // refusal above the largest).
        try {
            value = json::parse(text).get<double>();
        } catch (const json::JsonError&) {
            fail("a number is larger than a double can hold");
        }
        builder_.number_float(value);
    }

    std::streambuf& in_;
    const JsonStreamReader::Limits& limits_;
    Builder& builder_;
    std::uint64_t offset_ = 0; // bytes taken so far
};

} // namespace

// Frames of a running read() point into lists_, so a handler must not call this on the reader that
// is running it.
void JsonStreamReader::streamList(std::vector<std::string> path, ElementHandler handler) {
    lists_.push_back({std::move(path), std::move(handler)});
}

Json JsonStreamReader::read(std::streambuf& in) const {
    Builder builder(lists_, limits_);
    try {
        TextParser(in, limits_, builder).document();
    } catch (const nlohmann::json::exception& error) {
        throw json::JsonError(error.what());
    }
    return std::move(builder.document);
}

} // namespace veradon
