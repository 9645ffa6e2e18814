/*
 * Reads C++ or QML source text and collects its string literals, plus the literals passed straight
 * to L10n's plural, tr and format. A Lexer turns the source into tokens with comments dropped and
 * escapes decoded; readSourceTexts then joins adjacent C++ literals and slides a window over the
 * tokens to find the calls. Nothing is parsed beyond that, so a call is recognised purely by its
 * token sequence. An unterminated comment or literal stops the lexing with a problem entry, and
 * the tokens read before it are still searched.
 */
#include "SourceTexts.hpp"

#include <cstdint>
#include <optional>

namespace veradon::l10nkeys {
namespace {

// Numbers and C++ character literals also become punctuation, with "0" and "'" as placeholder
// texts. They carry no value, but they hold a place in the sequence, so two literals with one of
// them in between are not taken as adjacent.
struct Token {
    enum class Kind { literal, identifier, punctuation };
    Kind kind;
    std::string text; // the decoded text of a literal, the spelling otherwise
    int line;
};

bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Appends one code point as one to four UTF-8 bytes, six bits in each byte after the first. For
// 0xE9 the top part is 0xE9 >> 6 = 3, giving 0xC3, and the low six bits are 0x29, giving 0xA9.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The -1 for a character that is no hex digit is what ends the digit loops in readQuoted.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Lexer {
public:
    Lexer(std::string_view source, SourceLanguage language) : s_(source), language_(language) {}

    // Each pass consumes one blank, comment, directive start or token at i_. The order of the
    // tests matters: comments go before punctuation, or "/" would become a token, and numbers go
    // before identifiers and quotes, so that suffixes and digit separators stay inside the number.
    std::vector<Token> tokens(std::vector<std::string>& problems) {
        std::vector<Token> out;
        bool lineStart = true;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '\n') {
                ++line_;
                ++i_;
                lineStart = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
                continue;
            }
            if (startsWith("//")) {
                skipLine();
                continue;
            }
            if (startsWith("/*")) {
                const size_t end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) {
                    problems.push_back(where() + "an unterminated comment");
                    return out;
                }
                // Must run before i_ moves, since it counts the line breaks being jumped over.
                // lineStart is left alone, so a directive after a comment at the start of a line
                // is still seen as one.
                countLines(i_, end + 2);
                i_ = end + 2;
                continue;
            }
            const bool wasLineStart = lineStart;
            lineStart = false;
            if (language_ == SourceLanguage::cpp && c == '#' && wasLineStart) {
                // A preprocessor line: an #include names a path, not a text; other directives are read on.
                size_t j = i_ + 1;
                while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t')) ++j;
                if (s_.substr(j, 7) == "include") {
                    skipLine();
                    continue;
                }
                // Only the "#" is dropped. The rest of the line is lexed as usual, so the text in
                // a #define is still found.
                ++i_;
                continue;
            }
            if (isDigit(c) || (c == '.' && i_ + 1 < s_.size() && isDigit(s_[i_ + 1]))) {
                skipNumber();
                out.push_back({Token::Kind::punctuation, "0", line_});
                continue;
            }
            if (isIdentifierStart(c)) {
                const size_t start = i_;
                while (i_ < s_.size() && isIdentifierPart(s_[i_])) ++i_;
                const std::string_view word = s_.substr(start, i_ - start);
                if (language_ == SourceLanguage::cpp && i_ < s_.size()) {
                    // A raw string has to be caught at its prefix: its body may hold quotes,
                    // backslashes and line breaks that readQuoted would misread. The prefix itself
                    // yields no token.
                    const bool rawPrefix = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
                    const bool textPrefix = word == "u8" || word == "u" || word == "U" || word == "L";
                    if (rawPrefix && s_[i_] == '"') {
                        if (!readRawString(out, problems)) return out;
                        continue;
                    }
                    // Drops the prefix and leaves i_ on the quote for the next pass, so tr(u8"x")
                    // gives the same tokens as tr("x").
                    if (textPrefix && (s_[i_] == '"' || s_[i_] == '\'')) continue; // the literal follows
                }
                out.push_back({Token::Kind::identifier, std::string(word), line_});
                continue;
            }
            if (c == '"' || (c == '\'' && language_ == SourceLanguage::qml) || (c == '`' && language_ == SourceLanguage::qml)) {
                // Taken before reading, because a template literal or a line continuation moves
                // line_ on; the token reports the line where the literal starts.
                const int line = line_;
                auto text = readQuoted(c);
                if (!text) {
                    problems.push_back(where() + "an unterminated literal");
                    return out;
                }
                out.push_back({Token::Kind::literal, std::move(*text), line});
                if (language_ == SourceLanguage::cpp) skipSuffix();
                continue;
            }
            if (c == '\'') { // a C++ character literal
                if (!readQuoted('\'')) {
                    problems.push_back(where() + "an unterminated character literal");
                    return out;
                }
                out.push_back({Token::Kind::punctuation, "'", line_});
                continue;
            }
            // Kept as one token because readSourceTexts compares the C++ scope operator with a
            // single token.
            if (startsWith("::")) {
                out.push_back({Token::Kind::punctuation, "::", line_});
                i_ += 2;
                continue;
            }
            out.push_back({Token::Kind::punctuation, std::string(1, c), line_});
            ++i_;
        }
        return out;
    }

private:
    bool startsWith(std::string_view text) const { return s_.substr(i_, text.size()) == text; }
    std::string where() const { return "line " + std::to_string(line_) + ": "; }

    // Covers from up to but not including to, which may not exceed the source's length.
    void countLines(size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            if (s_[k] == '\n') ++line_;
        }
    }

    // Stops on the line break without consuming it, so that tokens() counts it and sets lineStart
    // again.
    void skipLine() {
        // A backslash at the end continues a preprocessor line or a line comment.
        while (i_ < s_.size() && s_[i_] != '\n') {
            if (s_[i_] == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') {
                ++line_;
                ++i_;
            }
            ++i_;
        }
    }

    // A number with its digit separators (1'000), exponent signs and suffixes.
    void skipNumber() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (isIdentifierPart(c) || c == '.') {
                ++i_;
            } else if (c == '\'' && language_ == SourceLanguage::cpp && i_ + 1 < s_.size() && isIdentifierPart(s_[i_ + 1])) {
                // Taken only when a digit or letter follows, as in 1'000; otherwise the quote is
                // left to open a character literal.
                ++i_;
            } else if ((c == '+' || c == '-') && (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E' || s_[i_ - 1] == 'p' || s_[i_ - 1] == 'P')) {
                // A sign belongs to the number only right after an exponent letter: 1e+5 is one
                // number, 1+5 is two. Looking back one character is possible because the first
                // one, a digit or a dot, was taken by the first branch.
                ++i_;
            } else {
                break;
            }
        }
    }

    // Without this, the sv of "a"sv would become an identifier and keep the literal from being
    // joined to the next one or matched as a whole argument.
    void skipSuffix() {
        while (i_ < s_.size() && isIdentifierPart(s_[i_])) ++i_;
    }

    // The literal starting at the quote at i_, escapes decoded; none when it does not end.
    std::optional<std::string> readQuoted(char quote) {
        std::string text;
        ++i_;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == quote) {
                ++i_;
                return text;
            }
            if (c == '\n') {
                // Only a template literal may span lines; a bare line break in another literal
                // means it was never closed.
                if (quote != '`') return std::nullopt;
                ++line_;
            }
            if (c != '\\') {
                text += c;
                ++i_;
                continue;
            }
            if (i_ + 1 >= s_.size()) return std::nullopt;
            const char e = s_[i_ + 1];
            i_ += 2;
            switch (e) {
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case 'a': text += '\a'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'v': text += '\v'; break;
            case '\n': ++line_; break; // a line continuation
            case 'x': {
                std::uint32_t value = 0;
                while (i_ < s_.size() && hexValue(s_[i_]) >= 0) value = value * 16 + static_cast<std::uint32_t>(hexValue(s_[i_++]));
                text += static_cast<char>(value & 0xFF);
                break;
            }
            case 'u':
            case 'U': {
                std::uint32_t value = 0;
                if (language_ == SourceLanguage::qml && e == 'u' && i_ < s_.size() && s_[i_] == '{') {
                    ++i_;
                    while (i_ < s_.size() && s_[i_] != '}') value = value * 16 + static_cast<std::uint32_t>(std::max(0, hexValue(s_[i_++])));
                    ++i_;
                } else {
                    const size_t digits = e == 'u' ? 4 : 8;
                    for (size_t k = 0; k < digits && i_ < s_.size() && hexValue(s_[i_]) >= 0; ++k) {
                        value = value * 16 + static_cast<std::uint32_t>(hexValue(s_[i_++]));
                    }
                }
                appendUtf8(text, value);
                break;
            }
            default:
                // The first octal digit is already in e, so at most two more follow: \101 gives 1,
                // then 8, then 65, which is "A".
                if (e >= '0' && e <= '7' && language_ == SourceLanguage::cpp) {
                    std::uint32_t value = static_cast<std::uint32_t>(e - '0');
                    for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k) {
                        value = value * 8 + static_cast<std::uint32_t>(s_[i_++] - '0');
                    }
                    text += static_cast<char>(value & 0xFF);
                } else if (e == '0') {
                    text += '\0';
                } else {
                    text += e; // \" \' \\ \? and, in JavaScript, any other character as itself
                }
            }
        }
        return std::nullopt;
    }

    // R"delimiter( ... )delimiter" with i_ on the opening quote.
    bool readRawString(std::vector<Token>& out, std::vector<std::string>& problems) {
        const int line = line_;
        const size_t open = s_.find('(', i_);
        if (open == std::string_view::npos) {
            problems.push_back(where() + "an unterminated raw string");
            return false;
        }
        // The delimiter is part of the closing mark: for R"x(a)"b)x" it is )x", so the )" inside
        // stays in the text.
        const std::string closing = ")" + std::string(s_.substr(i_ + 1, open - i_ - 1)) + "\"";
        const size_t close = s_.find(closing, open + 1);
        if (close == std::string_view::npos) {
            problems.push_back(where() + "an unterminated raw string");
            return false;
        }
        out.push_back({Token::Kind::literal, std::string(s_.substr(open + 1, close - open - 1)), line});
        countLines(i_, close);
        i_ = close + closing.size();
        skipSuffix();
        return true;
    }

    // A view only: the source must outlive the lexer. Tokens hold their own strings and do not
    // depend on it.
    std::string_view s_;
    SourceLanguage language_;
    size_t i_ = 0;
    // The line of i_, counted from 1. Code that moves i_ past a line break must count it here, or
    // all later tokens report a wrong line.
    int line_ = 1;
};

bool is(const Token& token, Token::Kind kind, std::string_view text) { return token.kind == kind && token.text == text; }

} // namespace

SourceTexts readSourceTexts(std::string_view source, SourceLanguage language) {
    SourceTexts result;
    std::vector<Token> tokens = Lexer(source, language).tokens(result.problems);

    // C++ joins adjacent literals into one.
    if (language == SourceLanguage::cpp) {
        std::vector<Token> joined;
        for (auto& token : tokens) {
            if (token.kind == Token::Kind::literal && !joined.empty() && joined.back().kind == Token::Kind::literal) {
                // The joined literal keeps the line of its first part. Comments leave no token, so
                // parts separated by one are joined too.
                joined.back().text += token.text;
            } else {
                joined.push_back(std::move(token));
            }
        }
        tokens = std::move(joined);
    }

    const std::string_view scope = language == SourceLanguage::cpp ? "::" : ".";
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& token = tokens[k];
        // Records each literal, including those that the call patterns below record again.
        if (token.kind == Token::Kind::literal) result.texts.push_back({token.line, token.text});
        // L10n :: plural ( "one" , "other"
        if (k + 6 < tokens.size() && is(token, Token::Kind::identifier, "L10n") &&
            is(tokens[k + 1], Token::Kind::punctuation, scope) && is(tokens[k + 2], Token::Kind::identifier, "plural") &&
            is(tokens[k + 3], Token::Kind::punctuation, "(") && tokens[k + 4].kind == Token::Kind::literal &&
            is(tokens[k + 5], Token::Kind::punctuation, ",") && tokens[k + 6].kind == Token::Kind::literal) {
            result.counted.push_back({token.line, tokens[k + 4].text, tokens[k + 6].text});
        }
        // L10n :: tr ( "text" ,|)
        if (k + 5 < tokens.size() && is(token, Token::Kind::identifier, "L10n") &&
            is(tokens[k + 1], Token::Kind::punctuation, scope) &&
            (is(tokens[k + 2], Token::Kind::identifier, "tr") || is(tokens[k + 2], Token::Kind::identifier, "format")) &&
            is(tokens[k + 3], Token::Kind::punctuation, "(") && tokens[k + 4].kind == Token::Kind::literal &&
            (is(tokens[k + 5], Token::Kind::punctuation, ",") || is(tokens[k + 5], Token::Kind::punctuation, ")"))) {
            // The comma or parenthesis required after the literal ensures that it is the whole
            // argument: in QML, tr("a" + name) is not recorded here, as "+" follows.
            result.lookedUp.push_back({tokens[k + 4].line, tokens[k + 4].text});
        }
    }
    return result;
}

} // namespace veradon::l10nkeys
