// The ray tracer's hierarchy against a floor: Embree 3 (Debian's
// libembree-dev, used here only) on the same triangles and the same rays.
// The scene is the creature tessellated at high quality as modeler-render
// exports it to OBJ (about 138,000 triangles, the ground included); the
// rays are the primary rays of a 512 x 512 picture framing it, traced one
// at a time on one thread by each: our Bvh::intersect against rtcIntersect1.
// Counters: ours_ms and embree_ms per iteration, "ratio" ours / Embree, and
// the share of rays on which both agree about hitting something.
#include "raytrace/Bvh.h"
#include "raytrace/Camera.h"
#include "raytrace/Scene.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <embree3/rtcore.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kSide = 512;

struct Mesh {
    std::vector<float> vertices;            // x, y, z
    std::vector<unsigned> triangles;        // three vertex numbers each
    std::vector<char> creature;             // per vertex: not the ground's (what the camera frames)
};

// The OBJ's vertices and faces (polygons split as fans); empty when the
// export fails.
const Mesh& creatureMesh()
{
    static Mesh mesh;
    if (!mesh.triangles.empty())
        return mesh;
    const std::string path = "/tmp/bvh-bench-creature.obj";
    if (std::system((std::string(MODELER_RENDER_PATH) + " --quality high -o " + path + " >/dev/null 2>&1").c_str()) != 0)
        return mesh;
    std::ifstream in(path);
    std::string line, object;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "o") {
            fields >> object;
        } else if (kind == "v") {
            float x, y, z;
            fields >> x >> y >> z;
            mesh.vertices.insert(mesh.vertices.end(), {x, y, z});
            mesh.creature.push_back(object != "ground");
        } else if (kind == "f") {
            std::vector<unsigned> corners;
            std::string corner;
            while (fields >> corner)
                corners.push_back(unsigned(std::stoul(corner)) - 1);   // "v/vt/vn", 1-based
            for (std::size_t k = 1; k + 1 < corners.size(); ++k)
                mesh.triangles.insert(mesh.triangles.end(), {corners[0], corners[k], corners[k + 1]});
        }
    }
    std::remove(path.c_str());
    return mesh;
}

Vec3 vertex(const Mesh& m, unsigned i) { return Vec3(m.vertices[3 * i], m.vertices[3 * i + 1], m.vertices[3 * i + 2]); }

// A camera on +z framing the creature's bounds (the ground around it).
PinholeCamera framingCamera(const Mesh& m)
{
    Vec3 lo(1e30, 1e30, 1e30), hi = -lo;
    for (std::size_t i = 0; i < m.vertices.size() / 3; ++i) {
        if (!m.creature[i])
            continue;
        lo = minVec(lo, vertex(m, unsigned(i)));
        hi = maxVec(hi, vertex(m, unsigned(i)));
    }
    const Vec3 centre = (lo + hi) * 0.5;
    SceneCamera camera;
    camera.fovDeg = 40;
    const double radius = length(hi - lo) * 0.5;
    camera.position = centre + Vec3(0, 0.5 * radius, 2.4 * radius);
    camera.direction = centre - camera.position;
    return PinholeCamera(camera, kSide, kSide);
}

void BvhVsEmbree(benchmark::State& state)
{
    const Mesh& mesh = creatureMesh();
    if (mesh.triangles.empty()) {
        state.SkipWithError("cannot export the creature");
        return;
    }
    Scene scene;
    Material plain;
    for (std::size_t t = 0; t < mesh.triangles.size(); t += 3)
        addTriangle(scene, vertex(mesh, mesh.triangles[t]), vertex(mesh, mesh.triangles[t + 1]),
                    vertex(mesh, mesh.triangles[t + 2]), plain);
    const Bvh bvh(scene);

    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene embree = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                           3 * sizeof(float), mesh.vertices.size() / 3));
    std::copy(mesh.vertices.begin(), mesh.vertices.end(), v);
    unsigned* ix = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(unsigned), mesh.triangles.size() / 3));
    std::copy(mesh.triangles.begin(), mesh.triangles.end(), ix);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(embree, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(embree);

    const PinholeCamera camera = framingCamera(mesh);
    std::vector<Ray> rays;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            rays.push_back(camera.rayThrough(x + 0.5, y + 0.5));

    double oursMs = 0, embreeMs = 0;
    long agree = 0, oursHits = 0;
    for (auto _ : state) {
        std::vector<char> oursHit(rays.size()), embreeHit(rays.size());
        auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < rays.size(); ++i) {
            Hit hit;
            oursHit[i] = bvh.intersect(rays[i], 0, 1e30, hit);
        }
        const double ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < rays.size(); ++i) {
            RTCRayHit rh;
            rh.ray.org_x = float(rays[i].origin.x);
            rh.ray.org_y = float(rays[i].origin.y);
            rh.ray.org_z = float(rays[i].origin.z);
            rh.ray.dir_x = float(rays[i].direction.x);
            rh.ray.dir_y = float(rays[i].direction.y);
            rh.ray.dir_z = float(rays[i].direction.z);
            rh.ray.tnear = 0;
            rh.ray.tfar = 1e30f;
            rh.ray.mask = ~0u;
            rh.ray.time = 0;
            rh.ray.flags = 0;
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(embree, &context, &rh);
            embreeHit[i] = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
        const double theirs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ours / 1e3);
        oursMs += ours;
        embreeMs += theirs;
        for (std::size_t i = 0; i < rays.size(); ++i) {
            agree += oursHit[i] == embreeHit[i];
            oursHits += oursHit[i];
        }
    }
    rtcReleaseScene(embree);
    rtcReleaseDevice(device);
    const double n = double(state.iterations());
    state.counters["ours_ms"] = oursMs / n;
    state.counters["embree_ms"] = embreeMs / n;
    state.counters["ratio"] = oursMs / embreeMs;
    state.counters["triangles"] = double(scene.triangles.size());
    state.counters["agreement"] = double(agree) / (n * double(rays.size()));
    state.counters["hit_share"] = double(oursHits) / (n * double(rays.size()));
}
BENCHMARK(BvhVsEmbree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
