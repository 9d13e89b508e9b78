// Mesh outputs of the headless scene: one ordinary draw of the creature view
// with a capture sink installed, then the glTF or OBJ writer.
#include "headless/HeadlessScene.h"

#include "creature/CreatureView.h"
#include "mesh/GltfWriter.h"
#include "mesh/MeshCapture.h"
#include "mesh/ObjWriter.h"

#include <GL/gl.h>
#include <utility>

namespace {

// The viewing transform the view's draw starts from: the camera alone.
GlMatrix viewingTransform(Camera& camera)
{
    GLint savedMode;
    glGetIntegerv(GL_MATRIX_MODE, &savedMode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
        glLoadIdentity();
        camera.applyViewingTransform();
        GLdouble matrix[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
    glPopMatrix();
    glMatrixMode(savedMode);
    return GlMatrix::fromColumnMajor(matrix);
}

}  // namespace

bool HeadlessScene::captureMesh(CapturedScene& captured, std::string* error)
{
    MeshCapture capture(viewingTransform(*view_->camera));
    {
        SinkInstaller installed(&capture);
        view_->draw();
    }
    captured = std::move(capture.scene());
    captured.lights = readSceneLights(captured.modelFromCamera);
    captured.aspect = double(width_) / double(height_);   // the picture's; the field of view is 30 degrees vertically
    if (!isFinite(captured)) {
        if (error != nullptr)
            *error = "the scene's coordinates overflow single precision (the camera or pose is too far out)";
        return false;
    }
    return true;
}

bool HeadlessScene::saveMesh(OutputKind kind, const char* path, std::string* error)
{
    CapturedScene captured;
    return captureMesh(captured, error) && writeMeshFile(kind, path, captured, error);
}

bool writeMeshFile(OutputKind kind, const char* path, const CapturedScene& captured, std::string* error)
{
    if (kind == OBJ_OUTPUT)
        return writeObj(captured, path, error);
    return writeGltf(captured, path, kind == GLB_OUTPUT, error);
}
