// The parser's tokens, numbers, the file's outline, camera and light. The
// whole language:
//   file      = "Qel-raytracer" "1.0" { camera | light | transform } end
//   camera    = "camera" "{" "fov" "=" num ";" "position" "=" vec ";" "direction" "=" vec ";" "}"
//   light     = "directional_light" "{" "direction" "=" vec ";" "color" "=" vec ";" "}"
//   transform = "transform" "(" row "," row "," row "," row "," body ")"
//   body      = "scale" "(" num "," num "," num "," "sphere" "{" material "}" ")"
//             | "cone" "{" "height" "=" num ";" "bottom_radius" "=" num ";" "top_radius" "=" num ";" material "}"
//             | "polymesh" "{" "points" "=" "(" vec {"," vec} ")" ";" "faces" "=" "(" face {"," face} ")" ";" material "}"
//   material  = "material" "=" "{" "diffuse" "=" vec ";" "ambient" "=" vec ";" "}"
// with exactly one camera and the last matrix row (0,0,0,1).
#include "raytrace/SceneParser.h"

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

bool SceneParser::vec(Vec3& value)
{
    return expect("(") && number(value.x) && expect(",") && number(value.y) && expect(",")
           && number(value.z) && expect(")");
}

bool SceneParser::field(const char* name, double& value)
{
    return expect(name) && expect("=") && number(value) && expect(";");
}

bool SceneParser::field(const char* name, Vec3& value)
{
    return expect(name) && expect("=") && vec(value) && expect(";");
}

bool SceneParser::file(Scene& scene)
{
    if (!expect("Qel-raytracer"))
        return false;
    if (!at("1.0"))
        return fail("version '1.0'");
    advance();
    bool hasCamera = false;
    for (;;) {
        if (at("camera") && !hasCamera) {
            if (!camera(scene.camera))
                return false;
            hasCamera = true;
        } else if (at("directional_light")) {
            DirectionalLight light;
            if (!this->light(light))
                return false;
            scene.lights.push_back(light);
        } else if (at("transform")) {
            if (!transform(scene))
                return false;
        } else if (token_.kind == TOKEN_END && hasCamera) {
            return true;
        } else {
            return fail(hasCamera ? "'transform', 'directional_light' or end of file"
                                  : "'camera', 'transform' or 'directional_light'");
        }
    }
}

bool SceneParser::camera(SceneCamera& camera)
{
    if (!expect("camera") || !expect("{") || !expect("fov") || !expect("="))
        return false;
    const Token fovToken = token_;
    if (!number(camera.fovDeg))
        return false;
    if (!(camera.fovDeg > 0 && camera.fovDeg < 180))
        return fail("a field of view between 0 and 180 degrees", fovToken);
    if (!expect(";") || !field("position", camera.position) || !expect("direction") || !expect("="))
        return false;
    const Token directionToken = token_;
    if (!vec(camera.direction) || !expect(";") || !expect("}"))
        return false;
    if (!(largestComponent(camera.direction) > 0))
        return fail("a direction of non-zero length", directionToken);
    return true;
}

bool SceneParser::light(DirectionalLight& light)
{
    if (!expect("directional_light") || !expect("{") || !expect("direction") || !expect("="))
        return false;
    const Token directionToken = token_;
    Vec3 direction;
    if (!vec(direction) || !expect(";") || !field("color", light.color) || !expect("}"))
        return false;
    if (!(largestComponent(direction) > 0))
        return fail("a direction of non-zero length", directionToken);
    light.towardLight = unitVector(-direction);   // the file gives where the light shines
    return true;
}

