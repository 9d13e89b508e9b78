// Building the scene from records. Primitives become quadrics under their
// world matrix; a mesh's points are placed by its matrix, its normals by
// the inverse transpose, and generated normals are the area-weighted mean
// of the faces around each point.
#include "rayscene/SceneBuilder.h"

#include "rayscene/PictureFile.h"

#include <cmath>

// Adds the records of one or more scene files to a single scene. add is called once for each file
// and takes over camera, lights and shapes; each shape's look goes through material, which loads
// pictures on first use, and mesh places the triangles. finish comes after the last add and fills
// in the ambient light and camera. Picture and point material tables are started afresh for each
// file, while the table of decoded pictures by path lasts across files.
bool SceneBuilder::material(SceneRecords& records, std::uint32_t which, Material& out, std::string* error)
{
    out = records.materials[which];
    for (int& map : out.maps) {
        // A negative entry means no picture for this map and stays as it is.
        if (map < 0)
            continue;
        const std::size_t picture = std::size_t(map);
        if (pictureTextures_[picture] < 0) {
            const PictureRecord& p = records.pictures[picture];
            std::string path, why;
            Texture texture;
            const bool resolved = resolvePicturePath(records.name, p.file, options_.allowAnyPath, path, &why);
            // An unresolved name gets end(), so it skips the reuse branch and reaches the error
            // branch with `why` already set.
            const auto known = resolved ? texturesByFile_.find(path) : texturesByFile_.end();
            if (known != texturesByFile_.end()) {
                pictureTextures_[picture] = known->second;   // one file named again: decoded once
            } else if (!resolved || !readPicture(path, texture, &why)) {
                // mesh passes no error string, so the message is optional while the false result
                // is not.
                if (error != nullptr)
                    *error = records.name + ":" + std::to_string(p.place.line) + ":" + std::to_string(p.place.column)
                             + ": cannot use texture '" + p.file + "': " + why;
                return false;
            } else {
                scene_.textures.push_back(std::move(texture));
                scene_.textureFiles.push_back(path);
                // The index of the texture just added: with 3 textures before, the list now holds
                // 4 and the index is 3.
                pictureTextures_[picture] = int(scene_.textures.size()) - 1;
                texturesByFile_[path] = pictureTextures_[picture];
            }
        }
        // Replaces the file's own picture number with the scene's texture number, in the copy; the
        // record keeps its number for later shapes.
        map = pictureTextures_[picture];
    }
    return true;
}

void SceneBuilder::mesh(SceneRecords& records, const ShapeRecord& shape, const Material& look)
{
    MeshRecord m;
    // Takes the mesh out of the records, so a mesh can be built once: a second shape with the same
    // detail would find it empty.
    std::swap(m, records.meshes[shape.detail]);   // freed when this returns
    const Affine& toWorld = records.matrices[shape.matrix];
    TriangleSet& set = scene_.triangles;
    // Triangles count their points from 0 within the mesh. The points already in the set shift
    // them: after 100 points, index 2 becomes 102.
    const std::uint32_t base = std::uint32_t(set.pointCount());
    for (const Vec3& p : m.points)
        set.addPoint(toWorld.point(p));   // an affine map keeps triangles triangles
    TriangleLook l;
    l.material = internMaterial(scene_, look);
    l.pointBase = base;
    std::vector<Vec3>& normals = set.pointNormals();
    Affine toObject;
    // A matrix that cannot be inverted has no inverse transpose, so given normals are then dropped
    // and the generated ones are used if the mesh asks for them.
    if (!m.normals.empty() && invert(toWorld, toObject)) {
        l.normalBase = std::int64_t(normals.size());
        for (const Vec3& n : m.normals)
            normals.push_back(unitVector(toObject.transposedVector(n)));
    } else if (m.generateNormals) {
        l.normalBase = std::int64_t(normals.size());
        // The new entries, one for each point, are the sums that the faces add to below.
        normals.resize(normals.size() + m.points.size());
        for (const auto& t : m.triangles) {
            const Vec3 p0 = toWorld.point(m.points[t[0]]);
            const Vec3 e1 = toWorld.point(m.points[t[1]]) - p0, e2 = toWorld.point(m.points[t[2]]) - p0;
            // Left at its full length so that larger faces weigh more: edges of 1 and 2 at right
            // angles give length 2 for an area of 1. World points are used, so the normals need no
            // further transform.
            const Vec3 area = cross(e1, e2);   // twice the area, along the normal
            for (int k = 0; k < 3; ++k) {
                Vec3& n = normals[std::size_t(l.normalBase) + t[std::size_t(k)]];
                n = n + area;
            }
        }
        for (std::size_t i = 0; i < m.points.size(); ++i) {
            Vec3& n = normals[std::size_t(l.normalBase) + i];
            n = unitVector(n);
        }
    }
    if (!m.pointMaterials.empty()) {
        std::vector<std::uint32_t>& materials = set.pointMaterials();
        l.materialBase = std::int64_t(materials.size());
        for (const std::uint32_t which : m.pointMaterials) {
            // Each material is interned once per file, however many points use it.
            if (pointMaterials_[which] < 0) {
                Material pm;
                material(records, which, pm, nullptr);   // its pictures were loaded before
                pointMaterials_[which] = internMaterial(scene_, pm);
            }
            materials.push_back(std::uint32_t(pointMaterials_[which]));
        }
    }
    const std::uint32_t lookIndex = set.addLook(l);
    // A triangle that the set refuses is counted as skipped, and the rest of the mesh goes on.
    for (const auto& t : m.triangles)
        if (!set.add(base + t[0], base + t[1], base + t[2], lookIndex))
            ++scene_.skippedShapes;
}

bool SceneBuilder::add(SceneRecords& records, std::string* error)
{
    // The first file decides the dialect for the whole scene, which finish uses for the default
    // ambient light.
    if (files_++ == 0)
        scene_.modelerDialect = records.modelerDialect;
    // The first camera found wins; cameras in later files are ignored.
    if (records.hasCamera && !hasCamera_) {
        scene_.camera = records.camera;
        hasCamera_ = true;
    }
    // Ambient lights of several files add up, and the flag tells a given black light from none at
    // all.
    if (records.hasAmbientLight) {
        ambientLight_ = ambientLight_ + records.ambientLight;
        hasAmbientLight_ = true;
    }
    scene_.lights.insert(scene_.lights.end(), records.directionalLights.begin(), records.directionalLights.end());
    scene_.pointLights.insert(scene_.pointLights.end(), records.pointLights.begin(), records.pointLights.end());
    // Room for this file's primitives at once: grown by doubling, the
    // list would briefly take up to three times its size.
    scene_.quadrics.reserve(scene_.quadrics.size() + records.shapes.size() - records.meshes.size());
    // Picture and material numbers are local to a file, so entries from the previous file would
    // point to the wrong ones; -1 means not loaded yet.
    pictureTextures_.assign(records.pictures.size(), -1);
    pointMaterials_.assign(records.materials.size(), -1);
    for (const ShapeRecord& shape : records.shapes) {
        Material m;
        // A failure ends the call with the lights and earlier shapes of this file already in the
        // scene.
        if (!material(records, shape.material, m, error))
            return false;
        const Affine& toWorld = records.matrices[shape.matrix];
        switch (shape.kind) {
        case SHAPE_SPHERE:
            addQuadric(scene_, toWorld, SPHERE, 0, 0, 0, m);
            break;
        case SHAPE_BOX:
            addQuadric(scene_, toWorld, BOX, 0, 0, 0, m);
            break;
        case SHAPE_SQUARE:
            addQuadric(scene_, toWorld, SQUARE, 0, 0, 0, m);
            break;
        case SHAPE_CYLINDER:
            // A cylinder is a cone with height, bottom radius and top radius all 1; its matrix
            // gives it the real size.
            addQuadric(scene_, toWorld, CONE, 1, 1, 1, m, shape.capped);
            break;
        case SHAPE_CONE: {
            const ConeRecord& c = records.cones[shape.detail];
            addQuadric(scene_, toWorld, CONE, c.height, c.bottomRadius, c.topRadius, m, shape.capped);
            break;
        }
        case SHAPE_MESH: {
            // The per-point materials' pictures are loaded here, where a
            // failure can still be reported.
            for (const std::uint32_t which : records.meshes[shape.detail].pointMaterials) {
                Material pm;
                if (!material(records, which, pm, error))
                    return false;
            }
            // Must come after the loop above, because mesh takes the record out and ignores the
            // result of material.
            mesh(records, shape, m);
            break;
        }
        }
    }
    return true;
}

void SceneBuilder::finish()
{
    // Without an ambient light in the files, the modeler dialect gets full white and other scenes
    // get black.
    if (hasAmbientLight_)
        scene_.ambientLight = ambientLight_;
    else
        scene_.ambientLight = scene_.modelerDialect ? Vec3(1, 1, 1) : Vec3(0, 0, 0);
    if (!hasCamera_) {
        scene_.camera = SceneCamera();
        // The angle of a picture as large as its distance from the eye: 2 * atan(0.5) is about
        // 53.13 degrees.
        scene_.camera.fovDeg = 2 * std::atan(0.5) * 180 / 3.14159265358979323846;
    }
}
