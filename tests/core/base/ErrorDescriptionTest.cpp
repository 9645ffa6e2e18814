/*
 * Passes describeError a table of exceptions and checks each answer twice, so that an error with a
 * text of its own gives it whatever the fallback, while a thrown int and an empty pointer give the
 * fallback.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/base/ErrorDescription.hpp"
#include "platform/files/handles/FileError.hpp"

namespace veradon {
namespace {

// Takes the error by value, so the pointer holds the argument's own type: a FileError, a
// std::runtime_error or, for 42, a plain int that has no what().
std::exception_ptr thrown(auto error) { return std::make_exception_ptr(error); }

struct DescriptionCase {
    const char* what;
    std::exception_ptr error;
    std::string expected;         // with the default fallback
    std::string expectedFallback; // with the fallback "fallback"
};

TEST(ErrorDescription, DescribesEveryKindOfThrownError) {
    const std::string unknown = "An unknown error occurred.";
    // The first row passes a full path and expects only its last part in the text:
    // "/videos/clip.mov" gives "clip.mov".
    const DescriptionCase cases[] = {
        {"a file error names its file", thrown(FileError::fromErrno(ENOENT, "/videos/clip.mov")),
         "The file \u201C" "clip.mov\u201D couldn\u2019t be opened because there is no such file.",
         "The file \u201C" "clip.mov\u201D couldn\u2019t be opened because there is no such file."},
        {"a file error without a name", thrown(FileError::readUnknown()), FileError::readUnknown().what(),
         FileError::readUnknown().what()},
        {"a standard exception gives its own text", thrown(std::runtime_error("disk full")), "disk full", "disk full"},
        {"anything else takes the fallback", thrown(42), unknown, "fallback"},
        {"no error at all takes the fallback", std::exception_ptr(), unknown, "fallback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describeError(c.error), c.expected);
        EXPECT_EQ(describeError(c.error, "fallback"), c.expectedFallback);
    }
}

} // namespace
} // namespace veradon
