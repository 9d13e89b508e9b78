// Process-wide drawing state: render mode, tessellation quality, the current
// ambient and diffuse colours, and the ray scene file while an export runs.
#pragma once

#include "base/DrawChoices.h"

class AtomicFile;
class PrimitiveSink;

struct DrawSettings {
    static DrawSettings& instance();  // created on first use, never destroyed

    AtomicFile* rayFile = nullptr;    // open ray scene file; primitives write instead of drawing
    PrimitiveSink* sink = nullptr;    // capture in progress; primitives hand themselves over instead of drawing
    const char* partName = nullptr;   // the body part being drawn (a static text), for exports that name pieces
    RenderMode renderMode = NORMAL;
    Quality quality = MEDIUM;
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0.5f, 0.5f, 0.5f, 1};
};

// Slices and stacks (and disk slices and loops) for a quality level.
int tessellationCount(Quality quality);

// Called by the View menu; they only store, the next draw uses them.
void setRenderMode(RenderMode mode);
void setQuality(Quality quality);

// Colour setters, called while drawing (need a current GL context). In NORMAL
// mode they set the material; in the other modes setDiffuse sets glColor and
// setAmbient only stores.
void setAmbient(float r, float g, float b);
void setDiffuse(float r, float g, float b);

// Polygon mode and shade model for the current render mode.
void applyRenderMode();
