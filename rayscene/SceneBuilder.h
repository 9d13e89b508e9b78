// Turns the records of one or more scene files into one scene: the shapes
// in world space with their materials, the pictures loaded, the lights of
// every file, the camera of the first file that has one.
#pragma once

#include "rayscene/SceneRecords.h"

#include <map>
#include <string>

struct ReadOptions {
    bool allowAnyPath = false;   // texture files anywhere, not only inside the scene file's folder
};

class SceneBuilder {
public:
    SceneBuilder(Scene& scene, const ReadOptions& options) : scene_(scene), options_(options) {}

    // Adds one file's records (the meshes are moved out of them and freed
    // as they are built). False, with `error` naming the file and place,
    // when a picture cannot be used.
    bool add(SceneRecords& records, std::string* error);
    // After the last file: the ambient light and the camera's defaults.
    void finish();

private:
    bool material(SceneRecords& records, std::uint32_t which, Material& out, std::string* error);
    void mesh(SceneRecords& records, const ShapeRecord& shape, const Material& material);

    Scene& scene_;
    ReadOptions options_;
    int files_ = 0;
    bool hasCamera_ = false, hasAmbientLight_ = false;
    Vec3 ambientLight_;
    std::vector<int> pictureTextures_;   // per picture of the current file: its texture, -1 before it is read
    std::map<std::string, int> texturesByFile_;   // every file read so far, by its resolved path: its texture
    std::vector<std::int64_t> pointMaterials_;   // per material of the current file: its number in the scene, -1: none yet
};
