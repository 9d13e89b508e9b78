// Ray scene file writer. Numbers use the C locale's "%f" digits whatever the
// process locale, so files read the same everywhere.
#include "draw/RayFile.h"

#include "draw/DrawSettings.h"
#include "io/AtomicFile.h"
#include "io/FixedFormat.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// Writes the scene as text records into the AtomicFile that DrawSettings::rayFile points to.
// beginRayFile sets that pointer, and while it is set the primitives call the record writers. Each
// record is transform, body, then material, with brackets left open until its last put. Numbers
// pass through appendList, which notes any that is not finite; closeFiniteRayFile acts on that
// note, closeRayFile does not.
const char kHeader[] =
    "Qel-raytracer 1.0\n\n"
    "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n"
    "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n";

bool nonFiniteWritten = false;   // since the file was opened: a number was inf or nan

AtomicFile& openFileOrBail()
{
    AtomicFile* file = DrawSettings::instance().rayFile;
    if (file == nullptr) {
        std::fputs("No .ray file opened for writing, bailing out.\n", stderr);
        std::exit(-1);
    }
    return *file;
}

// Appends "(a,b,c)"-style lists: numbers joined by commas.
void appendList(std::string& text, std::initializer_list<double> numbers)
{
    bool first = true;
    for (double v : numbers) {
        // The number is still appended; the flag stays set until the next beginRayFile.
        if (!std::isfinite(v))
            nonFiniteWritten = true;
        if (!first)
            text += ',';
        appendFixed6(text, v);
        first = false;
    }
}

void put(const std::string& text)
{
    openFileOrBail().write(text.data(), text.size());
}

}  // namespace

bool openRayFile(const char* path)
{
    std::fputs("Ray file format output is buggy (dorv)\n", stderr);
    return beginRayFile(path, nullptr);
}

bool beginRayFile(const char* path, std::string* error)
{
    // A null path returns before an export already running is closed, and leaves error as it was.
    if (path == nullptr)
        return false;
    DrawSettings& settings = DrawSettings::instance();
    // An export still open is committed first, even if the new path then fails to open.
    if (settings.rayFile != nullptr)
        closeRayFile();

    AtomicFile* file = new AtomicFile;
    if (!file->open(path)) {
        if (error != nullptr)
            *error = file->error();
        delete file;
        return false;
    }
    // Set only once the open has succeeded, so primitives keep drawing after a failure.
    settings.rayFile = file;
    nonFiniteWritten = false;
    // The minus one leaves out the string's terminating zero.
    file->write(kHeader, sizeof kHeader - 1);
    return true;
}

bool closeFiniteRayFile(std::string* error)
{
    DrawSettings& settings = DrawSettings::instance();
    if (settings.rayFile != nullptr && nonFiniteWritten) {
        delete settings.rayFile;   // abandoned: the temporary goes, the target stays
        settings.rayFile = nullptr;
        if (error != nullptr)
            *error = "the scene's coordinates overflow single precision (the camera or pose is too far out)";
        return false;
    }
    return closeRayFile(error);
}

bool closeRayFile(std::string* error)
{
    DrawSettings& settings = DrawSettings::instance();
    AtomicFile* file = settings.rayFile;
    if (file == nullptr)
        return false;
    // Cleared before the commit, so primitives stop writing records whatever its outcome.
    settings.rayFile = nullptr;
    bool ok = file->commit();
    // The reason is copied out before the file object that holds it is deleted.
    if (!ok && error != nullptr)
        *error = file->error();
    delete file;
    return ok;
}

void writeRayTransform()
{
    openFileOrBail();
    GLdouble m[16];
    // GL stores the matrix by columns, hence the step of 4 below. A plain translation by (0,-3,0)
    // gives the second row (0,1,0,-3).
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    // Row r is m[r], m[r+4], m[r+8], m[r+12]: the matrix in ordinary row order.
    // The third row is indented by five spaces, the others by four.
    static const char* const kIndent[4] = {"    (", "    (", "     (", "    ("};
    std::string text = "transform(\n";
    for (int r = 0; r < 4; ++r) {
        text += kIndent[r];
        appendList(text, {m[r], m[r + 4], m[r + 8], m[r + 12]});
        // The last row gets a comma too, because the body follows as a further argument of
        // transform.
        text += "),\n";
    }
    put(text);
}

void writeRayMaterial()
{
    openFileOrBail();
    const DrawSettings& s = DrawSettings::instance();
    std::string text = "material={\n    diffuse=(";
    appendList(text, {s.diffuse[0], s.diffuse[1], s.diffuse[2]});
    text += ");\n    ambient=(";
    appendList(text, {s.ambient[0], s.ambient[1], s.ambient[2]});
    text += ");\n}\n";
    put(text);
}

void writeRaySphere(double radius)
{
    writeRayTransform();
    std::string body = "scale(";
    // The body is a plain sphere, so its size lives in this scale: radius 2 gives 2.000000 three
    // times.
    appendList(body, {radius, radius, radius});
    body += ",sphere {\n";
    put(body);
    writeRayMaterial();
    // Closes the sphere's brace, then scale, then the transform opened by writeRayTransform.
    put("}))\n");
}

void writeRayCylinder(double height, double baseRadius, double topRadius)
{
    writeRayTransform();
    std::string body = "cone { height=";
    // A single number makes a list without commas and still gets the finite check.
    appendList(body, {height});
    body += "; bottom_radius=";
    appendList(body, {baseRadius});
    body += "; top_radius=";
    appendList(body, {topRadius});
    body += ";\n";
    put(body);
    writeRayMaterial();
    put("})\n");
}

void writeRayTriangle(double x1, double y1, double z1,
                      double x2, double y2, double z2,
                      double x3, double y3, double z3)
{
    writeRayTransform();
    std::string body = "polymesh { points=((";
    appendList(body, {x1, y1, z1});
    body += "),(";
    appendList(body, {x2, y2, z2});
    body += "),(";
    appendList(body, {x3, y3, z3});
    // One face takes the points in the order given, which keeps the triangle's winding.
    body += ")); faces=((0,1,2));\n";
    put(body);
    writeRayMaterial();
    put("})\n");
}
