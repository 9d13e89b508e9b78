// Tokens of the ".ray" scene language with their line and column: words,
// numbers, single punctuation characters and the end of the text.
#pragma once

#include <cstddef>
#include <string>

enum TokenKind { TOKEN_WORD, TOKEN_NUMBER, TOKEN_PUNCT, TOKEN_END };

struct Token {
    TokenKind kind = TOKEN_END;
    std::size_t start = 0, length = 0;   // bytes of the text
    int line = 1, column = 1;            // 1-based; columns count bytes
};

class SceneLexer {
public:
    SceneLexer(const char* text, std::size_t size) : text_(text), size_(size) {}

    // The next token, skipping white space (any of " \t\r\n\v\f").
    Token next();
    // The token's text as the user should see it in a message: quoted,
    // shortened when long, unprintable bytes as \xNN; "end of file" at the end.
    std::string describe(const Token& token) const;
    std::string text(const Token& token) const { return std::string(text_ + token.start, token.length); }
    bool is(const Token& token, const char* literal) const;

private:
    const char* text_;
    std::size_t size_;
    std::size_t pos_ = 0;
    int line_ = 1, column_ = 1;
};
