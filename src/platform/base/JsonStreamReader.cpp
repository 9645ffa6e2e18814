#include "platform/base/JsonStreamReader.hpp"

#include <array>
#include <iterator>
#include <optional>
#include <utility>

namespace veradon {

namespace {

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

// Passes the text through while watching its tokens, so that an oversized string or number, or too
// deep a nesting, is refused before the parser has buffered it.
class WatchedText final : public std::streambuf {
public:
    WatchedText(std::streambuf& source, const JsonStreamReader::Limits& limits) : source_(source), limits_(limits) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const std::streamsize count = source_.sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        if (count <= 0) return traits_type::eof();
        for (std::streamsize i = 0; i < count; ++i) watch(buffer_[static_cast<std::size_t>(i)]);
        setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
        return traits_type::to_int_type(*gptr());
    }

private:
    void watch(char c) {
        if (inString_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                inString_ = false;
                return;
            }
            if (++stringBytes_ > limits_.maximumStringBytes) {
                throw json::JsonError("The file holds a text longer than " + mebibytes(limits_.maximumStringBytes) +
                                      ", more than any of its values can hold.");
            }
            return;
        }
        const bool numeric = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        numberLength_ = numeric ? numberLength_ + 1 : 0;
        if (numberLength_ > limits_.maximumNumberLength) {
            throw json::JsonError("The file holds a number written with more than " +
                                  std::to_string(limits_.maximumNumberLength) + " characters.");
        }
        if (c == '"') {
            inString_ = true;
            stringBytes_ = 0;
        } else if (c == '[' || c == '{') {
            if (++depth_ > limits_.maximumDepth) {
                throw json::JsonError("The file nests values more than " + std::to_string(limits_.maximumDepth) +
                                      " levels deep.");
            }
        } else if ((c == ']' || c == '}') && depth_ > 0) {
            --depth_;
        }
    }

    std::streambuf& source_;
    const JsonStreamReader::Limits& limits_;
    std::array<char, 64 * 1024> buffer_{};
    bool inString_ = false;
    bool escaped_ = false;
    std::size_t stringBytes_ = 0;
    std::size_t numberLength_ = 0;
    std::size_t depth_ = 0;
};

// Builds the kept document and one streamed element at a time from the parser's events.
class Builder final : public nlohmann::json_sax<Json> {
public:
    Builder(const std::vector<JsonStreamReader::StreamedList>& lists, const JsonStreamReader::Limits& limits)
        : lists_(lists), limits_(limits) {}

    Json document;

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t&) override { throw json::JsonError("binary values are not JSON text"); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool key(string_t& key) override {
        countText(key.size());
        frames_.back().key = std::move(key);
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        throw json::JsonError(error.what());
    }

private:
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
        Json& slot = (*parent.value)[parent.key];
        slot = std::move(value);
        return &slot;
    }

    bool add(Json value) {
        if (frames_.empty()) {
            document = std::move(value); // a document of one value, which the text's own limits bound
            return true;
        }
        Frame& parent = frames_.back();
        if (parent.list) { // a whole element in one value, which the text's own limits bound
            hand(parent, value);
            return true;
        }
        countValue();
        if (value.is_string()) countText(value.get_ref<const std::string&>().size());
        place(std::move(value));
        return true;
    }

    bool open(Json container) {
        Frame frame;
        if (frames_.empty()) {
            countValue();
            document = std::move(container);
            frame.value = &document;
            frame.onPath = true;
            frames_.push_back(std::move(frame));
            return true;
        }
        Frame& parent = frames_.back();
        if (parent.list) {
            element_ = {};
            elementDepth_ = frames_.size() + 1;
            countValue();
            current_ = std::move(container);
            frame.value = &current_;
        } else {
            countValue();
            frame.onPath = parent.onPath && parent.value->is_object() && !elementDepth_;
            if (frame.onPath) path_.push_back(parent.key);
            frame.value = place(std::move(container));
            if (frame.onPath && frame.value->is_array()) {
                for (const auto& list : lists_) {
                    if (list.path == path_) frame.list = &list;
                }
            }
        }
        frames_.push_back(std::move(frame));
        return true;
    }

    bool close() {
        const Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (frame.onPath && !frames_.empty()) path_.pop_back();
        if (elementDepth_ && frames_.size() + 1 == elementDepth_) {
            elementDepth_ = 0;
            Json element = std::move(current_);
            current_ = Json();
            hand(frames_.back(), element);
        }
        return true;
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

} // namespace

void JsonStreamReader::streamList(std::vector<std::string> path, ElementHandler handler) {
    lists_.push_back({std::move(path), std::move(handler)});
}

Json JsonStreamReader::read(std::streambuf& in) const {
    WatchedText text(in, limits_);
    Builder builder(lists_, limits_);
    try {
        Json::sax_parse(std::istreambuf_iterator<char>(&text), std::istreambuf_iterator<char>(), &builder);
    } catch (const nlohmann::json::exception& error) {
        throw json::JsonError(error.what());
    }
    return std::move(builder.document);
}

} // namespace veradon
