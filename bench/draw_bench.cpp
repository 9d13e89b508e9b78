// Cost of one creature frame (view->draw() then glFinish) in the headless
// context, at the model window's 340 x 296 and at 1280 x 1024, for each
// quality, against a floor: the same frame's geometry replayed from client
// vertex arrays.
//
// The floor. draw_record (a separate program, see its header) runs the same
// draw once and notes every glBegin/glEnd batch the GL receives, GLU's quadric
// strips and fans, the wing triangles and the ground's quads, with each
// vertex's position and normal taken to eye coordinates through the
// model-view matrix of its batch, its texture coordinates, and the batch's
// material and texture switch. The floor frame sets up the frame as the draw
// does (projection, camera, lights, clear), loads the identity model-view,
// and issues one glDrawArrays per batch, in the original primitive modes,
// from one interleaved array, changing the material only where the draw
// changed it. GL thus gets the same vertices, normals, texture coordinates,
// primitives and lighting state (two lights, GL_NORMALIZE, depth test, the
// textured ground), so it does the same transform, lighting and raster work;
// what the floor leaves out is only the immediate mode's cost: a fresh
// quadric per primitive, GLU's per-vertex arithmetic, one call per
// attribute, and the matrix stack. Before timing, both frames are rendered
// and compared pixel by pixel, so a floor that drew less would be caught.
// (Handing the same batches to glMultiDrawArrays, one call per run of equal
// mode and material, measured no faster: the per-call cost is not where the
// floor's time goes.)
//
// That comparison reads the back buffer, which matters: until a context's
// colour buffer has been read once, llvmpipe here takes fresh pages for every
// frame (about 8,000 page faults per frame at HIGH, for both paths alike)
// and frames cost several times more. The modeler's own window does not
// show that (about ten page faults per frame while animating), so the timed
// frames run in the read-back state.
//
// Each iteration times one immediate frame and one floor frame (alternating
// which goes first), so both see the same machine load. The reported time is
// the immediate frame; counters: immediate_ms, floor_ms, ratio (immediate /
// floor; the goal is at most 1.2), timer_over_frame (the 25 ms animation
// period / the immediate frame: above 1, the frame fits the period), the
// process CPU time of each frame (immediate_cpu_ms, floor_cpu_ms, cpu_ratio;
// all threads, so llvmpipe's rasterizer threads count), and vertices and
// draw_calls of the floor.
// Run: draw_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "DrawRecording.h"

#include "app/ControlSpec.h"
#include "app/Controls.h"
#include "app/ModelerApplication.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "io/FrameCapture.h"
#include "view/HeadlessContext.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

const double kTimerPeriodSeconds = 0.025;

// A context of one size with a creature view in it, and the floor
// recordings made at that size, by quality. One stage at a time.
struct Stage {
    int width = 0, height = 0;
    HeadlessContext context;
    ModelerView* view = nullptr;
    std::map<int, DrawRecording> recordings;
    ~Stage() { delete view; }
};

std::unique_ptr<Stage> stage;

Stage* stageFor(int width, int height, std::string& error)
{
    if (stage && stage->width == width && stage->height == height)
        return stage.get();
    stage.reset();
    if (chdir(MODELER_SOURCE_DIR) != 0) {   // the ground texture is read from there
        error = "cannot enter the source tree";
        return nullptr;
    }
    std::unique_ptr<Stage> made(new Stage);
    made->width = width;
    made->height = height;
    if (!made->context.create(width, height)) {
        error = made->context.error();
        return nullptr;
    }
    static ControlSpec controls[NUM_CONTROLS];
    static bool initialised = false;
    if (!initialised) {
        fillControlTable(controls);   // the sliders; the view it makes is not needed
        delete ModelerApplication::instance()->InitHeadless(createCreatureView, controls,
                                                            NUM_CONTROLS, width, height);
        initialised = true;
    }
    made->view = createCreatureView(0, 0, width, height, nullptr);
    resetGroundTexture();   // the new context has no texture yet
    stage = std::move(made);
    return stage.get();
}

// Runs draw_record for this size and quality and loads what it wrote.
bool record(Stage& s, Quality quality, std::string& error)
{
    if (s.recordings.count(quality))
        return true;
    char path[] = "/tmp/draw-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        error = "cannot make a temporary file";
        return false;
    }
    close(fd);
    const std::string command = std::string(DRAW_RECORD_PATH) + " " + std::to_string(s.width) + " "
                                + std::to_string(s.height) + " " + std::to_string(int(quality))
                                + " " + path;
    DrawRecording rec;
    const bool ok = std::system(command.c_str()) == 0 && loadDrawRecording(path, rec);
    unlink(path);
    if (!ok) {
        error = "draw_record failed: " + command;
        return false;
    }
    s.recordings[quality] = std::move(rec);
    return true;
}

void immediateFrame(ModelerView* view)
{
    view->draw();
    glFinish();
}

void floorFrame(ModelerView* view, const DrawRecording& rec)
{
    static_cast<CreatureView*>(view)->setUpFrame();
    glLoadIdentity();   // the vertices are in eye coordinates already
    const RecordedVertex* base = rec.vertices.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(RecordedVertex), base->position);
    glNormalPointer(GL_FLOAT, sizeof(RecordedVertex), base->normal);
    glTexCoordPointer(2, GL_FLOAT, sizeof(RecordedVertex), base->texCoord);
    const RecordedBatch* last = nullptr;
    for (const RecordedBatch& batch : rec.batches) {
        if (last == nullptr || std::memcmp(last->diffuse, batch.diffuse, sizeof batch.diffuse) != 0)
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, batch.diffuse);
        if (last == nullptr || std::memcmp(last->ambient, batch.ambient, sizeof batch.ambient) != 0)
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, batch.ambient);
        if (last == nullptr || last->textured != batch.textured) {
            if (batch.textured)
                glEnable(GL_TEXTURE_2D);
            else
                glDisable(GL_TEXTURE_2D);
        }
        glDrawArrays(batch.mode, GLint(batch.first), GLsizei(batch.count));
        last = &batch;
    }
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glFinish();
}

// Share of pixels whose colour differs by more than 2 in some channel.
double differingShare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    size_t differing = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            if (std::abs(int(a[i + k]) - int(b[i + k])) > 2) {
                ++differing;
                break;
            }
        }
    }
    return double(differing) / double(a.size() / 3);
}

void creatureFrame(benchmark::State& state, int width, int height, Quality quality)
{
    std::string error;
    Stage* s = stageFor(width, height, error);
    if (s == nullptr || !record(*s, quality, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const DrawRecording& rec = s->recordings[quality];
    setRenderMode(NORMAL);
    setQuality(quality);

    immediateFrame(s->view);   // first draw: the ground texture
    immediateFrame(s->view);
    const std::vector<unsigned char> drawn = readBackBuffer(width, height);
    floorFrame(s->view, rec);
    const std::vector<unsigned char> replayed = readBackBuffer(width, height);
    const double share = differingShare(drawn, replayed);
    if (share > 0.002) {
        error = "the floor does not render the frame the draw renders (" + std::to_string(share * 100)
                + "% of pixels differ)";
        state.SkipWithError(error.c_str());
        return;
    }

    // Wall time, and the CPU time of the whole process (this thread and
    // llvmpipe's rasterizer threads): the work a frame costs, which other
    // processes on the machine disturb less than the wall time.
    struct Sample {
        std::chrono::steady_clock::time_point wall;
        double cpu;
    };
    const auto now = [] {
        timespec cpu;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        return Sample{std::chrono::steady_clock::now(), cpu.tv_sec + cpu.tv_nsec * 1e-9};
    };
    const auto wallSeconds = [](const Sample& a, const Sample& b) {
        return std::chrono::duration<double>(b.wall - a.wall).count();
    };
    double immediateSeconds = 0, floorSeconds = 0, immediateCpu = 0, floorCpu = 0;
    bool immediateFirst = true;
    for (auto _ : state) {
        const Sample t0 = now();
        if (immediateFirst)
            immediateFrame(s->view);
        else
            floorFrame(s->view, rec);
        const Sample t1 = now();
        if (immediateFirst)
            floorFrame(s->view, rec);
        else
            immediateFrame(s->view);
        const Sample t2 = now();
        const Sample& immediateStart = immediateFirst ? t0 : t1;
        const Sample& immediateEnd = immediateFirst ? t1 : t2;
        const Sample& floorStart = immediateFirst ? t1 : t0;
        const Sample& floorEnd = immediateFirst ? t2 : t1;
        immediateFirst = !immediateFirst;

        const double immediate = wallSeconds(immediateStart, immediateEnd);
        state.SetIterationTime(immediate);
        immediateSeconds += immediate;
        floorSeconds += wallSeconds(floorStart, floorEnd);
        immediateCpu += immediateEnd.cpu - immediateStart.cpu;
        floorCpu += floorEnd.cpu - floorStart.cpu;
    }
    const double frames = double(state.iterations());
    state.counters["immediate_ms"] = immediateSeconds * 1e3 / frames;
    state.counters["floor_ms"] = floorSeconds * 1e3 / frames;
    state.counters["ratio"] = immediateSeconds / floorSeconds;
    state.counters["timer_over_frame"] = kTimerPeriodSeconds / (immediateSeconds / frames);
    state.counters["immediate_cpu_ms"] = immediateCpu * 1e3 / frames;
    state.counters["floor_cpu_ms"] = floorCpu * 1e3 / frames;
    state.counters["cpu_ratio"] = immediateCpu / floorCpu;
    state.counters["vertices"] = double(rec.vertices.size());
    state.counters["draw_calls"] = double(rec.batches.size());
    state.counters["pixels_differing_pct"] = share * 100;
}

const char* qualityName(Quality q)
{
    switch (q) {
    case HIGH: return "HIGH";
    case MEDIUM: return "MEDIUM";
    case LOW: return "LOW";
    case POOR: return "POOR";
    }
    return "?";
}

// Sizes in order, so each context is made once.
const int registered = [] {
    const int sizes[2][2] = {{340, 296}, {1280, 1024}};
    for (const auto& size : sizes) {
        for (Quality q : {HIGH, MEDIUM, LOW, POOR}) {
            const std::string name = "CreatureFrame/" + std::to_string(size[0]) + "x"
                                     + std::to_string(size[1]) + "/" + qualityName(q);
            const int w = size[0], h = size[1];
            benchmark::RegisterBenchmark(name.c_str(), [w, h, q](benchmark::State& state) {
                creatureFrame(state, w, h, q);
            })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return 0;
}();

}  // namespace
