// The creature view: the model window's view, drawing the winged, horned,
// tailed creature above a grass-textured ground, posed by the controls.
#pragma once

#include "view/ModelerView.h"

#include <string>

class CreatureView : public ModelerView {
public:
    CreatureView(int x, int y, int w, int h, const char* label = nullptr)
        : ModelerView(x, y, w, h, label) {}

    // Frame set-up, walk and fly scripts, ground, then the body under the
    // Height scale. Also called directly by the ray export and the capture.
    void draw() override;

    // Projection, camera and the two lights coloured by the light sliders.
    void setUpFrame();

    // Animation scripts: they write control values before anything is drawn.
    void runWalkScript();
    void runFlyScript();

    // Body hierarchy; each draws relative to the current model-view matrix.
    void drawTorso();
    void drawUpperBody();
    void drawWings();
    void drawRightWing();
    void drawLeftWing();
    void drawArms();
    void drawUpperArm();
    void drawForearm();
    void drawHand();
    void drawLowerBody();
    void drawLegs();
    void drawLeg();
    void drawFoot();
    void drawToes();
    void drawToe();
    void drawTail();
    void drawNeck();
    void drawHead();
    void drawCranium();
    void drawHorn();
    void drawEyes();
    void drawEyeball();
    void drawPupil();
    void drawEars();
    void drawEarFlap();
    void drawMuzzle();
    void drawFangs();
};

// The view factory the entry point hands to the application.
ModelerView* createCreatureView(int x, int y, int w, int h, const char* label);

// Box from (0, 0, 0) to (sx, sy, sz) with normals and one whole copy of the
// bound texture on each face.
void drawTexturedBox(double sx, double sy, double sz);

// Forgets the ground texture so the next draw loads it again (a new GL
// context has no texture objects of the old one).
void resetGroundTexture();

// The file the next texture load reads; the modeler keeps the default,
// Textures/grass.bmp relative to the working directory. The batch tools set
// the file their data lookup found, or an empty path for an untextured
// ground asked for on purpose (no read, no message).
void setGroundTexturePath(const std::string& path);
