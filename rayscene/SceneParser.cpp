// The parser's tokens, values and the file's outline:
//   file   = ("SBT-raytracer" | "Qel-raytracer") ("1.0" | "1.1") { item } end
//   item   = camera | ambient_light | directional_light | point_light
//          | material | shape | ";"
//   block  = "{" { name ["=" value] [";"] } "}"
//   value  = number | "true" | "false" | name | string | tuple | block | "map" "(" file ")"
// Unknown fields in a block are skipped with a warning; anything else that
// does not fit is an error at its place.
#include "rayscene/SceneParser.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// strtod in the C locale, whatever the process's locale says about points.
// Should the C locale object not be had (newlocale fails only for want of
// memory), the numbers are read by from_chars, which knows no locale.
double parseCNumber(const char* text, char** end)
{
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    if (cLocale != locale_t(0))
        return strtod_l(text, end, cLocale);
    const bool negative = *text == '-';
    const char* from = text + (*text == '+' || negative ? 1 : 0);   // from_chars takes no plus
    std::chars_format format = std::chars_format::general;
    if (from[0] == '0' && (from[1] == 'x' || from[1] == 'X')) {   // strtod's hexadecimal spelling
        format = std::chars_format::hex;
        from += 2;
    }
    double value = 0;
    const std::from_chars_result result = std::from_chars(from, from + std::strlen(from), value, format);
    if (negative)
        value = -value;
    if (result.ec == std::errc::result_out_of_range)
        value = HUGE_VAL;   // as strtod: not finite, so refused
    *end = const_cast<char*>(result.ec == std::errc() || result.ec == std::errc::result_out_of_range ? result.ptr
                                                                                                      : text);
    return value;
}

}  // namespace

bool SceneParser::number(double& value)
{
    if (token_.kind != TOKEN_NUMBER && token_.kind != TOKEN_WORD)
        return fail("a number");
    const std::string text = lexer_.text(token_);
    char* end = nullptr;
    const double parsed = parseCNumber(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return fail("a number");
    if (!std::isfinite(parsed))
        return fail("a finite number");
    value = parsed;
    advance();
    return true;
}

bool SceneParser::numberIn(double& value, double lo, double hi, const char* what)
{
    const Token where = token_;
    if (!number(value))
        return false;
    if (!(value >= lo && value <= hi))
        return fail(what, where);
    return true;
}

bool SceneParser::vec(Vec3& value)
{
    return expect("(") && number(value.x) && expect(",") && number(value.y) && expect(",")
           && number(value.z) && expect(")");
}

bool SceneParser::nonZeroVec(Vec3& value)
{
    const Token where = token_;
    if (!vec(value))
        return false;
    if (!(largestComponent(value) > 0))
        return fail("a direction of non-zero length", where);
    return true;
}

bool SceneParser::boolean(bool& value)
{
    if (!at("true") && !at("false"))
        return fail("'true' or 'false'");
    value = at("true");
    advance();
    return true;
}

bool SceneParser::nameValue(std::string& value)
{
    if (token_.kind != TOKEN_WORD && token_.kind != TOKEN_STRING)
        return fail("a name");
    value = lexer_.unquoted(token_);
    advance();
    return true;
}

bool SceneParser::isName(const Token& token, const char* word) const
{
    if (std::strcmp(word, "color") == 0 && lexer_.is(token, "colour"))
        return true;
    return lexer_.is(token, word);
}

// Bracketed values are skipped by counting brackets, not by recursion, so
// no nesting can exhaust the stack.
bool SceneParser::skipValue()
{
    if (token_.kind == TOKEN_NUMBER || token_.kind == TOKEN_STRING) {
        advance();
        return true;
    }
    if (token_.kind == TOKEN_WORD) {
        advance();
        if (!at("("))   // a name, or a call such as map(...)
            return true;
    }
    if (!at("(") && !at("{"))
        return fail("a value");
    std::vector<char> closers;
    do {
        if (at("(") || at("{")) {
            closers.push_back(at("(") ? ')' : '}');
        } else if (at(")") || at("}")) {
            const char close = at(")") ? ')' : '}';
            if (close != closers.back())
                return fail(std::string("'") + closers.back() + "'");
            closers.pop_back();
        } else if (token_.kind == TOKEN_END || token_.kind == TOKEN_UNTERMINATED) {
            return fail(std::string("'") + closers.back() + "'");
        }
        advance();
    } while (!closers.empty());
    return true;
}

void SceneParser::warnUnknown(const Token& field)
{
    warnings_.push_back(placeOf(field) + "unknown field " + lexer_.describe(field) + " ignored");
}

bool SceneParser::header(SceneRecords& records)
{
    if (!at("SBT-raytracer") && !at("Qel-raytracer"))
        return fail("'SBT-raytracer' or 'Qel-raytracer'");
    records.modelerDialect = at("Qel-raytracer");
    advance();
    if (!at("1.0") && !at("1.1"))
        return fail("version 1.0 or 1.1");
    advance();
    return true;
}

bool SceneParser::file(SceneRecords& records)
{
    records.name = name_;
    if (!header(records))
        return false;
    for (;;) {
        bool ok = true;
        if (token_.kind == TOKEN_END)
            return true;
        if (at(";"))
            advance();
        else if (at("camera"))
            ok = camera(records);
        else if (at("ambient_light"))
            ok = ambientLight(records);
        else if (at("directional_light"))
            ok = directionalLight(records);
        else if (at("point_light"))
            ok = pointLight(records);
        else if (at("material"))
            ok = topLevelMaterial(records);
        else if (isShapeStart())
            ok = geometry(records);
        else
            return fail("a camera, a light, a material or a shape");
        if (!ok)
            return false;
    }
}
