// The capture sink: while installed in DrawSettings it receives every
// primitive of a draw and keeps its triangles with the model-view matrix,
// colour and part name of that moment, with the view's camera taken out.
#pragma once

#include "draw/PrimitiveSink.h"
#include "mesh/CapturedScene.h"

class MeshCapture : public PrimitiveSink {
public:
    // `viewFromModel`: the viewing transform the draw starts from (column-major),
    // taken out of every model-view matrix so the pieces land in model space.
    explicit MeshCapture(const GlMatrix& viewFromModel);

    void sphere(double radius) override;
    void cylinder(double height, double baseRadius, double topRadius) override;
    void triangle(const double points[9]) override;
    void texturedBox(double sx, double sy, double sz) override;

    CapturedScene& scene() { return scene_; }

private:
    void add(LocalMesh mesh, const PieceShape& shape, bool textured, const char* fallbackName);
    void readBoundTexture();

    GlMatrix modelFromView_;
    CapturedScene scene_;
};

// The enabled lights of the GL state a draw left, turned from eye space into
// model space by the camera's placement.
std::vector<SceneLight> readSceneLights(const GlMatrix& modelFromCamera);

// Installs a capture for the lifetime of the object and removes it after,
// so an early return cannot leave the primitives handing themselves over.
class SinkInstaller {
public:
    explicit SinkInstaller(PrimitiveSink* sink);
    ~SinkInstaller();
    SinkInstaller(const SinkInstaller&) = delete;
    SinkInstaller& operator=(const SinkInstaller&) = delete;

private:
    PrimitiveSink* previous_;
};
