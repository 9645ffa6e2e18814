/*
 * Fills the English text for what() and keeps the format and arguments beside it, so a translated
 * copy can still be built from them.
 */
#include "platform/media/MediaError.hpp"

#include <utility>

namespace veradon {
namespace {

std::string filled(const std::string& format, const std::vector<std::string>& arguments) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Inserted arguments are not scanned again, so a "%@" inside a file name stays.
        // Placeholders left without an argument stay too.
        if (format.compare(i, 2, "%@") == 0 && next < arguments.size()) {
            text += arguments[next++];
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

} // namespace

MediaError::MediaError(Kind kind, std::string format, std::vector<std::string> arguments)
    : std::runtime_error(filled(format, arguments)), kind_(kind), format_(std::move(format)),
      arguments_(std::move(arguments)) {}

MediaError::MediaError(const MediaError& error, const std::string& description)
    : std::runtime_error(description), kind_(error.kind_), format_(error.format_), arguments_(error.arguments_) {}

} // namespace veradon
