// The scene language's lexer. Numbers are any run of characters that can
// belong to a C floating-point constant; whether the run is one is decided
// by the reader, which then reports the whole run.
#include "rayscene/SceneLexer.h"

#include <cstdio>
#include <cstring>

namespace {

// Cuts the text into tokens in one forward pass. next() drops blanks and comments, picks a kind
// from the first character, looks ahead with `end` for where the token stops, and then moves there
// through step(), which keeps line and column true to the position. Tokens hold offsets into the
// caller's buffer, not copies, so the buffer must outlive them. rawUntil() reads from the same
// position under other rules, and is of use only before next() has taken the text it wants.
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

void SceneLexer::step()
{
    if (text_[pos_] == '\n') {
        ++line_;
        column_ = 1;
    } else {
        ++column_;
    }
    ++pos_;
}

void SceneLexer::skipBlanksAndComments()
{
    for (;;) {
        while (pos_ < size_ && isSpace(text_[pos_]))
            step();
        if (pos_ + 1 >= size_ || text_[pos_] != '/')
            return;
        if (text_[pos_ + 1] == '/') {
            while (pos_ < size_ && text_[pos_] != '\n')
                step();
        } else if (text_[pos_ + 1] == '*') {
            std::size_t close = pos_ + 2;
            while (close + 1 < size_ && !(text_[close] == '*' && text_[close + 1] == '/'))
                ++close;
            if (close + 1 >= size_)
                return;   // next() makes it an unterminated token
            while (pos_ < close + 2)
                step();
        } else {
            return;
        }
    }
}

Token SceneLexer::next()
{
    skipBlanksAndComments();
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
        // "1.5e-3" is one token, but so is "1-2", which number() then refuses as a whole.
        while (end < size_ && continuesNumber(text_[end]))
            ++end;
    } else if (isLetter(c)) {
        token.kind = TOKEN_WORD;
        while (end < size_ && continuesWord(text_[end]))
            ++end;
    } else if (c == '"') {
        // Stopping at the newline keeps a forgotten quote from swallowing the lines below.
        while (end < size_ && text_[end] != '"' && text_[end] != '\n')
            ++end;
        if (end < size_ && text_[end] == '"') {
            token.kind = TOKEN_STRING;
            ++end;
        } else {
            token.kind = TOKEN_UNTERMINATED;
        }
    } else if (c == '/' && end < size_ && text_[end] == '*') {
        token.kind = TOKEN_UNTERMINATED;   // a comment that is never closed
        end = size_;
    } else {
        token.kind = TOKEN_PUNCT;
    }
    token.length = end - pos_;
    while (pos_ < end)
        step();
    return token;
}

Token SceneLexer::rawUntil(char close)
{
    while (pos_ < size_ && (text_[pos_] == ' ' || text_[pos_] == '\t'))
        step();
    Token token;
    token.start = pos_;
    token.line = line_;
    token.column = column_;
    std::size_t end = pos_;
    while (end < size_ && text_[end] != close && text_[end] != '\n')
        ++end;
    // The position stays in front of the text, so next() will read the same characters again.
    if (end >= size_ || text_[end] != close) {
        token.kind = TOKEN_UNTERMINATED;
        token.length = end - pos_;
        return token;
    }
    std::size_t last = end;
    while (last > pos_ && (text_[last - 1] == ' ' || text_[last - 1] == '\t'))
        --last;
    token.length = last - pos_;
    // The length test keeps a lone '"' from counting as both the opening and the closing quote.
    const bool quoted = token.length >= 2 && text_[pos_] == '"' && text_[last - 1] == '"';
    token.kind = quoted ? TOKEN_STRING : TOKEN_WORD;
    // `close` itself is left for next(), so the caller can check it as an ordinary token.
    while (pos_ < last)
        step();
    return token;
}

bool SceneLexer::is(const Token& token, const char* literal) const
{
    const std::size_t n = std::strlen(literal);
    // The length is compared first, so memcmp stays inside the token. A string's quotes count, so
    // "camera" in quotes is not the word camera.
    return token.kind != TOKEN_END && token.length == n && std::memcmp(text_ + token.start, literal, n) == 0;
}

std::string SceneLexer::describe(const Token& token) const
{
    if (token.kind == TOKEN_END)
        return "end of file";
    if (token.kind == TOKEN_UNTERMINATED) {
        // A string or a comment never closed, or a picture's name that
        // runs to the end of its line or of the text without its ')'.
        if (token.start < size_ && text_[token.start] == '"')
            return "a string that is never closed";
        if (token.start + 1 < size_ && text_[token.start] == '/' && text_[token.start + 1] == '*')
            return "a comment that is never closed";
        return token.start + token.length >= size_ ? "end of file" : "end of line";
    }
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
