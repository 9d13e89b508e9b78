// The capturing sink and its mapping of GL's fixed-function lighting onto
// the tracer's shading. GL lights a vertex with material ambient x (the light
// model's ambient + each light's ambient) plus material diffuse x light
// diffuse x max(0, n.l) per light, clamps, then multiplies by the texel
// (GL_MODULATE); the tracer computes the same sum per hit with shadows, with
// the scene's ambient light that sum of ambients.
#include "capture/RaytraceCapture.h"

#include "draw/DrawSettings.h"
#include "draw/PrimitiveSink.h"
#include "draw/TexturedBoxFaces.h"
#include "io/FrameCapture.h"
#include "mesh/GlLights.h"
#include "mesh/MeshCapture.h"
#include "raytrace/Bvh.h"
#include "raytrace/Camera.h"
#include "raytrace/Renderer.h"
#include "view/ModelerView.h"

#include <GL/gl.h>
#include <cmath>

namespace {

bool allFinite(const GLdouble* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// The model-view matrix; `finite` is cleared when GL's single precision overflowed.
Affine currentModelView(bool& finite)
{
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    if (!allFinite(m, 16))
        finite = false;
    Affine a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            a.m[r][c] = m[c * 4 + r];   // GL stores columns
    return a;
}

Affine scaling(double sx, double sy, double sz)
{
    Affine a;
    a.m[0][0] = sx;
    a.m[1][1] = sy;
    a.m[2][2] = sz;
    return a;
}

// The bound 2-D texture's level 0 as GL holds it, or -1 when texturing is
// off or the texture has no image (GL then leaves colours unmodulated).
int captureBoundTexture(Scene& scene)
{
    if (!glIsEnabled(GL_TEXTURE_2D))
        return -1;
    Texture texture;
    if (!readBoundTexture(texture.width, texture.height, texture.rgb))
        return -1;
    scene.textures.push_back(std::move(texture));
    return int(scene.textures.size()) - 1;
}

class SceneCapture : public PrimitiveSink {
public:
    explicit SceneCapture(Scene& scene) : scene_(scene) {}

    void sphere(double radius) override
    {
        addQuadric(scene_, compose(currentModelView(finite_), scaling(radius, radius, radius)), SPHERE, 0, 0, 0,
                   material());
    }
    void cylinder(double height, double baseRadius, double topRadius) override
    {
        addQuadric(scene_, currentModelView(finite_), CONE, height, baseRadius, topRadius, material());
    }
    void triangle(const double p[9]) override
    {
        const Affine m = currentModelView(finite_);
        if (!allFinite(p, 9))
            finite_ = false;
        addTriangle(scene_, m.point(Vec3(p[0], p[1], p[2])), m.point(Vec3(p[3], p[4], p[5])),
                    m.point(Vec3(p[6], p[7], p[8])), material());
    }
    void texturedBox(double sx, double sy, double sz) override;
    bool finite() const { return finite_; }

private:
    Material material() const
    {
        const DrawSettings& s = DrawSettings::instance();
        Material m;
        m.ambient = Vec3(s.ambient[0], s.ambient[1], s.ambient[2]);   // scaled by the ambient light later
        m.diffuse = Vec3(s.diffuse[0], s.diffuse[1], s.diffuse[2]);
        return m;
    }

    Scene& scene_;
    bool finite_ = true;   // every matrix and point the draw gave was finite
};

void SceneCapture::texturedBox(double sx, double sy, double sz)
{
    const Affine m = compose(currentModelView(finite_), scaling(sx, sy, sz));
    Material mat = material();
    mat.texture = captureBoundTexture(scene_);
    // Each quad split as GL splits it, into corners (0, 1, 2) and (0, 2, 3).
    for (const TexturedBoxFace& face : kTexturedBoxFaces) {
        const int split[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& tri : split) {
            Vec3 p[3];
            float st[3][2];
            for (int i = 0; i < 3; ++i) {
                const TexturedBoxCorner& c = face.corners[tri[i]];
                p[i] = m.point(Vec3(c.x, c.y, c.z));
                st[i][0] = c.s;
                st[i][1] = c.t;
            }
            addTriangle(scene_, p[0], p[1], p[2], mat, st);
        }
    }
}

// The enabled lights as the draw left them, directional (the modeler's
// lights all are; a positional one is taken as shining from its direction
// seen from the eye). Returns the ambient light every material's ambient
// colour is multiplied by: the light model's plus each light's.
Vec3 readLights(Scene& scene)
{
    const GlLights read = readGlLights();
    Vec3 ambientLight(read.modelAmbient[0], read.modelAmbient[1], read.modelAmbient[2]);
    for (const GlLight& light : read.lights) {
        ambientLight = ambientLight + Vec3(light.ambient[0], light.ambient[1], light.ambient[2]);
        const Vec3 toward(light.position[0], light.position[1], light.position[2]);
        scene.lights.push_back({normalize(toward), Vec3(light.diffuse[0], light.diffuse[1], light.diffuse[2])});
    }
    return ambientLight;
}

}  // namespace

Scene captureScene(ModelerView& view, bool* finite)
{
    Scene scene;
    SceneCapture capture(scene);
    {
        SinkInstaller installed(&capture);
        view.draw();
    }
    if (finite != nullptr)
        *finite = capture.finite();

    scene.ambientLight = readLights(scene);
    return scene;
}

std::vector<unsigned char> raytraceFrame(ModelerView& view, int width, int height,
                                         const RaytraceSettings& settings)
{
    bool finite = true;
    const Scene scene = captureScene(view, &finite);
    if (!finite)
        return std::vector<unsigned char>();
    const Bvh bvh(scene);
    RenderSettings render;
    render.width = width;
    render.height = height;
    render.samples = settings.samples;
    render.threads = settings.threads;
    render.cancel = settings.cancel;
    render.bandShard = settings.bandShard;
    render.bandShards = settings.bandShards;
    return renderImage(scene, bvh, PinholeCamera::modelerView(width, height), render, settings.progress);
}
