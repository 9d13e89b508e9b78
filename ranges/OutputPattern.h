// Output names for a frame range: a printf-style pattern such as
// "frames/fly%03d.png" with exactly one integer field. The pattern is checked
// here and the number formatted by our own code, so user text never reaches
// printf as a format.
#pragma once

#include <string>

class OutputPattern {
public:
    // Accepts text with at most one integer field: '%', flags out of "-+ 0",
    // an optional width and precision (each at most 2 digits), then 'd', 'i'
    // or 'u'; "%%" stands for a literal '%'. False, with `error` saying what
    // is wrong, for any other '%' sequence or a second field.
    bool parse(const std::string& text, std::string* error);

    bool hasField() const { return hasField_; }

    // The name for `number`: the text with the field replaced (and "%%" made
    // '%'); without a field, the text unchanged apart from "%%".
    std::string format(int number) const;

    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::string prefix_, suffix_;   // literal text around the field, "%%" resolved
    std::string conversion_;        // the checked field, e.g. "%03d"
    bool hasField_ = false;
};
