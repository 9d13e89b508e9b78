// A recursive-descent reader of the scene language:
//   file      = "Qel-raytracer" "1.0" { camera | light | transform } end
//   camera    = "camera" "{" "fov" "=" num ";" "position" "=" vec ";" "direction" "=" vec ";" "}"
//   light     = "directional_light" "{" "direction" "=" vec ";" "color" "=" vec ";" "}"
//   transform = "transform" "(" row "," row "," row "," row "," body ")"
//   body      = "scale" "(" num "," num "," num "," "sphere" "{" material "}" ")"
//             | "cone" "{" "height" "=" num ";" "bottom_radius" "=" num ";" "top_radius" "=" num ";" material "}"
//             | "polymesh" "{" "points" "=" "(" vec {"," vec} ")" ";" "faces" "=" "(" face {"," face} ")" ";" material "}"
//   material  = "material" "=" "{" "diffuse" "=" vec ";" "ambient" "=" vec ";" "}"
// with exactly one camera and the last matrix row (0,0,0,1).
#include "raytrace/SceneReader.h"

#include "raytrace/SceneLexer.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// strtod in the C locale, whatever the process's locale says about points.
double parseCNumber(const char* text, char** end)
{
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return strtod_l(text, end, cLocale);
}

class Reader {
public:
    Reader(const char* text, std::size_t size, const std::string& name)
        : lexer_(text, size), name_(name)
    {
        token_ = lexer_.next();
    }

    bool file(Scene& scene);
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& expected, const Token& at)
    {
        error_ = name_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": expected "
                 + expected + ", found " + lexer_.describe(at);
        return false;
    }
    bool fail(const std::string& expected) { return fail(expected, token_); }
    void advance() { token_ = lexer_.next(); }
    bool at(const char* literal) const { return lexer_.is(token_, literal); }
    bool expect(const char* literal)
    {
        if (!at(literal))
            return fail(std::string("'") + literal + "'");
        advance();
        return true;
    }
    bool number(double& value);
    bool vec(Vec3& value);
    bool field(const char* name, double& value);
    bool field(const char* name, Vec3& value);
    bool camera(SceneCamera& camera);
    bool light(DirectionalLight& light);
    bool transform(Scene& scene);
    bool row(double values[4]);
    bool material(Material& material);
    bool sphere(Scene& scene, const Affine& matrix);
    bool cone(Scene& scene, const Affine& matrix);
    bool polymesh(Scene& scene, const Affine& matrix);

    SceneLexer lexer_;
    std::string name_;
    Token token_;
    std::string error_;
};

bool Reader::number(double& value)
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

bool Reader::vec(Vec3& value)
{
    return expect("(") && number(value.x) && expect(",") && number(value.y) && expect(",")
           && number(value.z) && expect(")");
}

bool Reader::field(const char* name, double& value)
{
    return expect(name) && expect("=") && number(value) && expect(";");
}

bool Reader::field(const char* name, Vec3& value)
{
    return expect(name) && expect("=") && vec(value) && expect(";");
}

bool Reader::file(Scene& scene)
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

bool Reader::camera(SceneCamera& camera)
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
    if (!(length(camera.direction) > 0))
        return fail("a direction of non-zero length", directionToken);
    return true;
}

bool Reader::light(DirectionalLight& light)
{
    if (!expect("directional_light") || !expect("{") || !expect("direction") || !expect("="))
        return false;
    const Token directionToken = token_;
    Vec3 direction;
    if (!vec(direction) || !expect(";") || !field("color", light.color) || !expect("}"))
        return false;
    if (!(length(direction) > 0))
        return fail("a direction of non-zero length", directionToken);
    light.towardLight = normalize(-direction);   // the file gives where the light shines
    return true;
}

bool Reader::row(double values[4])
{
    return expect("(") && number(values[0]) && expect(",") && number(values[1]) && expect(",")
           && number(values[2]) && expect(",") && number(values[3]) && expect(")") && expect(",");
}

bool Reader::transform(Scene& scene)
{
    if (scene.quadrics.size() + scene.triangles.size() + std::size_t(scene.skippedShapes) >= kMaxSceneShapes)
        return fail("at most " + std::to_string(kMaxSceneShapes) + " shapes");
    if (!expect("transform") || !expect("("))
        return false;
    Affine matrix;
    for (int r = 0; r < 3; ++r)
        if (!row(matrix.m[r]))
            return false;
    const Token lastRow = token_;
    double bottom[4];
    if (!row(bottom))
        return false;
    if (bottom[0] != 0 || bottom[1] != 0 || bottom[2] != 0 || bottom[3] != 1)
        return fail("the last matrix row (0,0,0,1)", lastRow);
    bool ok;
    if (at("scale"))
        ok = sphere(scene, matrix);
    else if (at("cone"))
        ok = cone(scene, matrix);
    else if (at("polymesh"))
        ok = polymesh(scene, matrix);
    else
        return fail("'scale', 'cone' or 'polymesh'");
    return ok && expect(")");
}

bool Reader::material(Material& material)
{
    return expect("material") && expect("=") && expect("{") && field("diffuse", material.diffuse)
           && field("ambient", material.ambient) && expect("}");
}

bool Reader::sphere(Scene& scene, const Affine& matrix)
{
    Vec3 scale;
    Material m;
    if (!expect("scale") || !expect("(") || !number(scale.x) || !expect(",") || !number(scale.y)
        || !expect(",") || !number(scale.z) || !expect(",") || !expect("sphere") || !expect("{")
        || !material(m) || !expect("}") || !expect(")"))
        return false;
    Affine scaling;   // the unit sphere scaled, then placed by the record's matrix
    scaling.m[0][0] = scale.x;
    scaling.m[1][1] = scale.y;
    scaling.m[2][2] = scale.z;
    addQuadric(scene, compose(matrix, scaling), SPHERE, 0, 0, 0, m);
    return true;
}

bool Reader::cone(Scene& scene, const Affine& matrix)
{
    double height, bottom, top;
    Material m;
    if (!expect("cone") || !expect("{") || !field("height", height) || !field("bottom_radius", bottom)
        || !field("top_radius", top) || !material(m) || !expect("}"))
        return false;
    addQuadric(scene, matrix, CONE, height, bottom, top, m);
    return true;
}

bool Reader::polymesh(Scene& scene, const Affine& matrix)
{
    if (!expect("polymesh") || !expect("{") || !expect("points") || !expect("=") || !expect("("))
        return false;
    std::vector<Vec3> points;
    for (;;) {
        if (points.size() >= kMaxMeshPoints)
            return fail("at most " + std::to_string(kMaxMeshPoints) + " points");
        Vec3 p;
        if (!vec(p))
            return false;
        points.push_back(matrix.point(p));   // an affine map keeps triangles triangles
        if (at(")"))
            break;
        if (!expect(","))
            return fail("',' or ')'");
    }
    if (!expect(")") || !expect(";") || !expect("faces") || !expect("=") || !expect("("))
        return false;
    Material m;
    std::vector<std::size_t> corners;
    for (;;) {
        if (!expect("("))
            return false;
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && !expect(","))
                return false;
            const Token indexToken = token_;
            double index;
            if (!number(index))
                return false;
            if (!(index >= 0 && index < double(points.size()) && index == std::floor(index)))
                return fail("a point index from 0 to " + std::to_string(points.size() - 1), indexToken);
            corners.push_back(std::size_t(index));
        }
        if (!expect(")"))
            return false;
        if (corners.size() / 3 + scene.triangles.size() + scene.quadrics.size() >= kMaxSceneShapes)
            return fail("at most " + std::to_string(kMaxSceneShapes) + " shapes");
        if (at(")"))
            break;
        if (!expect(","))
            return fail("',' or ')'");
    }
    if (!expect(")") || !expect(";") || !material(m) || !expect("}"))
        return false;
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3)
        addTriangle(scene, points[corners[i]], points[corners[i + 1]], points[corners[i + 2]], m);
    return true;
}

}  // namespace

bool readSceneText(const char* text, std::size_t size, const std::string& name, Scene& scene,
                   std::string* error)
{
    Scene read;
    Reader reader(text, size, name);
    if (!reader.file(read)) {
        if (error != nullptr)
            *error = reader.error();
        scene = Scene();
        return false;
    }
    scene = std::move(read);
    return true;
}

bool readSceneFile(const std::string& path, Scene& scene, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string text;
    bool ok = file != nullptr;
    int reason = errno;
    if (ok) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, got);
        reason = errno;
        ok = !std::ferror(file);
        std::fclose(file);
    }
    if (!ok) {
        if (error != nullptr)
            *error = path + ": cannot read: " + std::strerror(reason);
        scene = Scene();
        return false;
    }
    return readSceneText(text.data(), text.size(), path, scene, error);
}
