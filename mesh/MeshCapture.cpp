// The capture sink: tessellates each primitive at the draw's quality and
// records where GL would have put it.
#include "mesh/MeshCapture.h"

#include "draw/DrawSettings.h"
#include "io/FrameCapture.h"
#include "mesh/GlLights.h"
#include "mesh/Tessellation.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

// The inverse of the viewing transform serves twice: add() uses it to cancel the camera from each
// piece, and the scene keeps it as the camera's placement.
MeshCapture::MeshCapture(const GlMatrix& viewFromModel)
{
    if (!viewFromModel.inverse(modelFromView_))
        modelFromView_ = GlMatrix();   // a camera with no inverse: keep eye space
    scene_.modelFromCamera = modelFromView_;
}

// The slice count stored in the shape is the one the triangles are made with, so the description
// and the mesh agree.
void MeshCapture::sphere(double radius)
{
    PieceShape shape{ShapeKind::SPHERE, tessellationCount(DrawSettings::instance().quality), {radius}};
    add(tessellateSphere(radius, shape.slices), shape, false, "sphere");
}

void MeshCapture::cylinder(double height, double baseRadius, double topRadius)
{
    const int n = tessellationCount(DrawSettings::instance().quality);
    PieceShape shape{ShapeKind::CYLINDER, n, {height, baseRadius, topRadius}};
    add(tessellateCylinder(height, baseRadius, topRadius, n), shape, false, "cylinder");
}

// The nine coordinates are kept in the shape as well as in the mesh; the slice count is 0 because
// nothing round is divided.
void MeshCapture::triangle(const double points[9])
{
    PieceShape shape{ShapeKind::TRIANGLE, 0, {}};
    std::copy(points, points + 9, shape.size);
    add(tessellateTriangle(points), shape, false, "triangle");
}

void MeshCapture::texturedBox(double sx, double sy, double sz)
{
    // A width of 0 means no texture has been read yet. After a successful read later boxes reuse
    // it; after a failed one the next box tries again.
    if (scene_.texture.width == 0)
        readBoundTexture();
    PieceShape shape{ShapeKind::BOX, 0, {sx, sy, sz}};
    add(tessellateTexturedBox(sx, sy, sz), shape, true, "ground");
    // Replaces whatever part name add() picked up from the settings, and relies on add() having
    // just appended this piece.
    scene_.pieces.back().name = "ground";   // drawn before any body part is named
}

// Must run while the primitive's own matrix, colour and part name are still current, since all
// three are read here and not passed in.
void MeshCapture::add(LocalMesh mesh, const PieceShape& shape, bool textured, const char* fallbackName)
{
    const DrawSettings& settings = DrawSettings::instance();
    GLdouble modelView[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    MeshPiece piece;
    piece.name = settings.partName != nullptr ? settings.partName : fallbackName;
    for (int k = 0; k < 3; ++k)
        piece.colour[k] = settings.diffuse[k];
    piece.textured = textured;
    // The model-view matrix is view times placement, so multiplying by the inverse view on the
    // left leaves the placement. With a view that shifts by -10 in z and a part shifted by 2 in x,
    // the +10 shift cancels the view and only the 2 in x remains.
    piece.modelFromLocal = modelFromView_ * GlMatrix::fromColumnMajor(modelView);
    piece.mesh = std::move(mesh);
    piece.shape = shape;
    scene_.pieces.push_back(std::move(piece));
}

// The texture GL samples (after GLU resized it to powers of two), read back
// from level 0 of the bound texture; nothing when no image was loaded.
void MeshCapture::readBoundTexture()
{
    int width = 0, height = 0;
    std::vector<unsigned char> bottomUp;
    // The leading :: selects the free function; without it the name would find this member, which
    // takes no arguments.
    if (!::readBoundTexture(width, height, bottomUp))
        return;
    GroundTexture& texture = scene_.texture;
    texture.width = width;
    texture.height = height;
    texture.rgb.resize(bottomUp.size());
    const std::size_t rowBytes = std::size_t(width) * 3;
    // With a height of 4, output row 0 copies source row 3 and output row 3 copies source row 0.
    for (int row = 0; row < height; ++row)   // GL's first row is t = 0, the bottom of the picture
        std::copy(bottomUp.begin() + std::ptrdiff_t(rowBytes * std::size_t(height - 1 - row)),
                  bottomUp.begin() + std::ptrdiff_t(rowBytes * std::size_t(height - row)),
                  texture.rgb.begin() + std::ptrdiff_t(rowBytes * std::size_t(row)));
}

std::vector<SceneLight> readSceneLights(const GlMatrix& modelFromCamera)
{
    std::vector<SceneLight> lights;
    for (const GlLight& light : readGlLights().lights) {
        const double eye[3] = {light.position[0], light.position[1], light.position[2]};
        SceneLight out;
        modelFromCamera.transformVector(eye, out.towardLight);
        const double length = std::sqrt(out.towardLight[0] * out.towardLight[0]
                                        + out.towardLight[1] * out.towardLight[1]
                                        + out.towardLight[2] * out.towardLight[2]);
        // A light without a usable direction is left out, so the result can be shorter than the
        // list read from GL. The negated test also catches NaN, which would otherwise spread
        // through the division below.
        if (!(length > 0) || !std::isfinite(length))
            continue;
        for (int k = 0; k < 3; ++k) {
            out.towardLight[k] /= length;
            out.colour[k] = light.diffuse[k];
        }
        lights.push_back(out);
    }
    return lights;
}

// The current sink is saved before the body replaces it, so installers can nest as long as they
// are destroyed in reverse order. The sink is not owned and must outlive its installation.
SinkInstaller::SinkInstaller(PrimitiveSink* sink) : previous_(DrawSettings::instance().sink)
{
    DrawSettings::instance().sink = sink;
}

SinkInstaller::~SinkInstaller()
{
    DrawSettings::instance().sink = previous_;
}
