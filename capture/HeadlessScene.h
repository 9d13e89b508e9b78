// The modeler's scene with no window: the start-up control table and
// sliders, one creature view with a new camera, the draw settings, and a
// headless GL context to draw into. Every draw is the creature view's own,
// so what is written is what the modeler would write.
#pragma once

#include "app/ControlSpec.h"
#include "app/Controls.h"
#include "capture/RaytraceCapture.h"
#include "ranges/RenderOptions.h"
#include "io/PositionFile.h"
#include "view/HeadlessContext.h"

#include <functional>
#include <string>
#include <vector>

class CreatureView;
struct CapturedScene;

// Everything a draw reads that a range changes: every control value, the
// walk script's memory of its last frame, and the camera.
struct ControlState {
    std::vector<double> values;
    int lastWalkFrame = 0;
    CameraPose camera;   // as a position file's camera line: given to the camera's setters
};

class HeadlessScene {
public:
    HeadlessScene() = default;
    ~HeadlessScene();
    HeadlessScene(const HeadlessScene&) = delete;
    HeadlessScene& operator=(const HeadlessScene&) = delete;

    // The modeler's start-up state (control table, new camera, normal mode,
    // medium quality, animation off) with a view of width x height. Makes no
    // GL context and touches no display. With `samples` N above 1, pictures
    // are drawn N times larger each way (lines N pixels wide) and each pixel
    // is the mean of its N x N samples, alpha too; not with ray tracing,
    // which samples on its own.
    void init(int width, int height, int samples = 1);

    // Camera then controls, in the order File > Open Position File applies them.
    void applyPosition(const PositionData& position);
    // File > Open Position File with the redraw that follows it: the
    // position applied, then the scripts (the walk frame the file holds is
    // applied when it differs from the one applied last). Returns, by
    // control, whether that walk frame wrote over the file's value.
    std::vector<bool> openPosition(const PositionData& position);

    // The walk as a drag of its slider plays it: from the value the slider
    // holds (its whole frame, brought into 0 to 180) to `frame`, one whole
    // frame at a time, with the scripts run at each as the drag's redraws run
    // them. Leaves the slider at `frame`.
    void playWalkTo(int frame);

    ControlState saveState() const;
    // Sets the controls, the walk memory and the camera. An elevation equal
    // to the camera's own is left alone, so a saved state restores exactly
    // even where the setter would add a turn (a stored negative elevation).
    void restoreState(const ControlState& state);

    // What one draw does to the controls, without drawing: the walk script,
    // then the fly script (which only runs while animating).
    void runScripts();

    // GL work below needs the context, made after any fork.
    bool createContext(std::string* error);

    // A normal draw and one in the current mode, with the controls put back
    // afterwards. They leave GL in the state the modeler's window has when
    // anything is saved (the materials of its normal start-up frames, the
    // polygon mode of the last primitive, the ground texture loaded); the
    // next draw then matches the modeler's.
    void primeContext();

    // One draw into the back buffer, then its pixels (capture layout); with
    // ray tracing on, the draw's scene ray traced instead, or nothing (an
    // empty vector) when its coordinates overflow (kOverflowMessage).
    std::vector<unsigned char> drawAndCapture();
    void setRaytrace(bool on, const RaytraceSettings& settings = RaytraceSettings());
    // Called with the tiles traced so far during the next ray traced captures.
    void setRaytraceProgress(const RenderProgress& progress) { raytraceSettings_.progress = progress; }
    // With `on` (set before createContext), every drawAndCapture also marks
    // the pixels its draw touched: a stencil buffer cleared to 0 and set to
    // 1 by every fragment drawn, whether or not it passed the depth test.
    // drawnMask() is then that mark as alpha: 255 drawn, 0 not (capture layout).
    void setTransparent(bool on) { transparent_ = on; }
    bool transparent() const { return transparent_; }
    std::vector<unsigned char> drawnMask() const;

    // A large picture drawn in bands of `rows` rows (set before
    // createContext; 0, the default, draws the whole picture at once): the
    // drawing surface is one band high, so memory follows the band, not the
    // picture. See drawInBands.
    void setBandRows(int rows) { bandRows_ = rows; }
    int bandRows() const { return bandRows_; }
    // The rows of the bands a picture of width x height at `samples` is
    // drawn in to stay within the tools' drawing budget; 0 when it fits whole.
    static int bandRowsFor(int width, int height, int samples);
    // The frame drawn band by band from the top, each band a draw from the
    // same start state (the last leaves the state one draw leaves): its rows,
    // top row first, as RGB and, when transparent, as alpha (else null),
    // handed to `band`, which returns false to stop. False when a band
    // stopped it.
    using BandSink = std::function<bool(const unsigned char* rgb, const unsigned char* alpha, int rows)>;
    bool drawInBands(const BandSink& band);
    // One draw only (its pixels stay in the back buffer).
    void draw();

    // Like File > Save Raytracer File: open, one draw, close; without the
    // menu command's warning, and refused when the coordinates overflow.
    bool saveRay(const char* path, std::string* error);
    // The geometry of one draw as a glTF (.glb, .gltf) or OBJ file:
    // the capture, then the writing, which a range does on its writer thread.
    bool saveMesh(OutputKind kind, const char* path, std::string* error);
    bool captureMesh(CapturedScene& captured, std::string* error);
    // Like File > Save Position File: the camera and controls as they are now.
    bool savePosition(const char* path, std::string* error) const;

    int width() const { return width_; }
    int height() const { return height_; }
    CreatureView* view() const { return view_; }

private:
    static void startStencilMark();
    static std::vector<unsigned char> readStencilMark(int width, int rows);

    ControlSpec controls_[NUM_CONTROLS];   // the sliders' table; lives as long as the scene
    CreatureView* view_ = nullptr;
    HeadlessContext context_;
    int width_ = 0, height_ = 0;   // the pictures'
    int samples_ = 1;              // per side: the drawing is samples_ times the pictures' size
    int bandRows_ = 0;             // a picture's rows a draw makes; 0: all of them
    bool raytrace_ = false;
    bool transparent_ = false;
    RaytraceSettings raytraceSettings_;
};

// Writes a captured scene as glTF or OBJ by `kind`.
bool writeMeshFile(OutputKind kind, const char* path, const CapturedScene& captured, std::string* error);

// Why a scene far out gives no output.
extern const char* const kOverflowMessage;

// Writes a captured frame as BMP or PNG by `kind`; a PNG with `alpha` (one
// byte a pixel, capture layout) when it is given.
bool writeImage(OutputKind kind, const char* path, int width, int height,
                const unsigned char* rgb, std::string* error, const unsigned char* alpha = nullptr);
