// Tokens of the ".ray" scene language with their line and column: words,
// numbers, double-quoted strings, single punctuation characters and the end
// of the text; comments (// to the line's end, /* to */) are skipped. An
// unterminated comment or string is a token of its own, which no rule takes.
#pragma once

#include <cstddef>
#include <string>

enum TokenKind { TOKEN_WORD, TOKEN_NUMBER, TOKEN_PUNCT, TOKEN_STRING, TOKEN_UNTERMINATED, TOKEN_END };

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
    // The text from here up to (not including) `close` on the same line,
    // blanks around it left out: a string token when it is quoted, else a
    // word token (of any characters); an unterminated token when no `close`
    // follows on the line.
    Token rawUntil(char close);
    // The token's text as the user should see it in a message: quoted,
    // shortened when long, unprintable bytes as \xNN; "end of file" at the end.
    std::string describe(const Token& token) const;
    std::string text(const Token& token) const { return std::string(text_ + token.start, token.length); }
    // A string token's text without its quotes; any other token's text.
    std::string unquoted(const Token& token) const
    {
        return token.kind == TOKEN_STRING ? std::string(text_ + token.start + 1, token.length - 2) : text(token);
    }
    bool is(const Token& token, const char* literal) const;

private:
    void skipBlanksAndComments();
    void step();   // past one character, counting lines and columns

    const char* text_;
    std::size_t size_;
    std::size_t pos_ = 0;
    int line_ = 1, column_ = 1;
};
