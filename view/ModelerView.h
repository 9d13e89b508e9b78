// The OpenGL view of the model window: owns an orbit camera, turns mouse
// events into camera steps, and by default draws an empty lit frame.
#pragma once

#include <FL/Fl_Gl_Window.H>

#include "view/Camera.h"

class ModelerView : public Fl_Gl_Window {
public:
    ModelerView(int x, int y, int w, int h, const char* label = nullptr);
    ~ModelerView() override;

    void draw() override;
    int handle(int event) override;

    Camera* camera;  // owned; the position-file commands read and set it
};

// Makes a new view in the toolkit's current group (the application calls it
// once, to replace the placeholder view of the model window).
typedef ModelerView* (*ViewFactory)(int x, int y, int w, int h, const char* label);

// The frame set-up every view's draw starts with: one-time GL state when the
// context is new, viewport, a 30-degree perspective, identity model-view,
// cleared buffers and the camera's viewing transform.
void setUpViewFrame(int width, int height, bool contextValid, Camera& camera);

// How many rows of the view lie below the drawing surface: 0 in the
// modeler's window. A tool drawing a large picture in bands, on a surface
// one band high, moves the viewport down by the rows below the band it
// draws; the picture's pixels are the same.
void setViewportRowsBelow(int rows);
