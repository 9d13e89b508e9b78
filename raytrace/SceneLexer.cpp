// The scene language's lexer. Numbers are any run of characters that can
// belong to a C floating-point constant; whether the run is one is decided
// by the reader, which then reports the whole run.
#include "raytrace/SceneLexer.h"

#include <cstdio>
#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Inside a number: digits, hex digits and the 'x' and 'p' of hex floats,
// exponent letters, signs and the point.
bool continuesNumber(char c) { return isDigit(c) || isLetter(c) || c == '.' || c == '+' || c == '-'; }
// Inside a word: letters, digits, and the dash of "Qel-raytracer".
bool continuesWord(char c) { return isLetter(c) || isDigit(c) || c == '-'; }

}  // namespace

Token SceneLexer::next()
{
    while (pos_ < size_ && isSpace(text_[pos_])) {
        if (text_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++pos_;
    }
    Token token;
    token.start = pos_;
    token.line = line_;
    token.column = column_;
    if (pos_ >= size_)
        return token;
    const char c = text_[pos_];
    std::size_t end = pos_ + 1;
    if (isDigit(c) || c == '.' || c == '+' || c == '-') {
        token.kind = TOKEN_NUMBER;
        while (end < size_ && continuesNumber(text_[end]))
            ++end;
    } else if (isLetter(c)) {
        token.kind = TOKEN_WORD;
        while (end < size_ && continuesWord(text_[end]))
            ++end;
    } else {
        token.kind = TOKEN_PUNCT;
    }
    token.length = end - pos_;
    column_ += int(token.length);
    pos_ = end;
    return token;
}

bool SceneLexer::is(const Token& token, const char* literal) const
{
    const std::size_t n = std::strlen(literal);
    return token.kind != TOKEN_END && token.length == n && std::memcmp(text_ + token.start, literal, n) == 0;
}

std::string SceneLexer::describe(const Token& token) const
{
    if (token.kind == TOKEN_END)
        return "end of file";
    const std::size_t kMaxShown = 40;
    std::string shown = "'";
    for (std::size_t i = 0; i < token.length && i < kMaxShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text_[token.start + i]);
        if (c >= 0x20 && c < 0x7f) {
            shown += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    if (token.length > kMaxShown)
        shown += "...";
    return shown + "'";
}
