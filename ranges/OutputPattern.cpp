// Checking and formatting of range output patterns.
#include "ranges/OutputPattern.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool isOneOf(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Reads up to two digits at `text[at]`; false when a third follows.
bool skipShortNumber(const std::string& text, std::size_t& at)
{
    int digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        ++at;
        ++digits;
    }
    return digits <= 2;
}

}  // namespace

bool OutputPattern::parse(const std::string& text, std::string* error)
{
    text_ = text;
    prefix_.clear();
    suffix_.clear();
    conversion_.clear();
    hasField_ = false;

    std::string* literal = &prefix_;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *literal += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            *literal += '%';
            ++i;
            continue;
        }
        // A field: flags, width, precision, conversion.
        std::size_t at = i + 1;
        while (at < text.size() && isOneOf(text[at], "-+ 0"))
            ++at;
        bool ok = skipShortNumber(text, at);
        if (ok && at < text.size() && text[at] == '.') {
            ++at;
            ok = skipShortNumber(text, at);
        }
        const bool integer = at < text.size() && isOneOf(text[at], "diu");
        if (!ok || !integer) {
            if (error != nullptr) {
                const std::size_t end = std::min(text.size(), at + 1);
                *error = "'" + text.substr(i, end - i) + "' is not an integer field such as %d or %03d";
            }
            return false;
        }
        if (hasField_) {
            if (error != nullptr)
                *error = "it has more than one number field";
            return false;
        }
        hasField_ = true;
        conversion_ = text.substr(i, at + 1 - i);
        if (conversion_.back() == 'u')
            conversion_.back() = 'd';   // frame numbers are never negative
        literal = &suffix_;
        i = at;
    }
    return true;
}

std::string OutputPattern::format(int number) const
{
    if (!hasField_)
        return prefix_;
    // conversion_ was checked by parse: one int conversion, at most 2-digit
    // width and precision, so 128 bytes always hold the result.
    char digits[128];
    std::snprintf(digits, sizeof digits, conversion_.c_str(), number);
    return prefix_ + digits + suffix_;
}
