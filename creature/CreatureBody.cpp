// The creature's body hierarchy: 51 primitives, every joint posed by a
// control read at the moment its transform is issued. +y is up, the creature
// faces +z, its right side is -x. Rotations are in degrees.
#include "creature/CreatureView.h"

#include "app/Controls.h"
#include "app/ModelerApplication.h"
#include "draw/DrawSettings.h"
#include "draw/Primitives.h"

#include <GL/gl.h>
#include <cmath>

namespace {

// Degrees to radians with single-precision pi: 3.1415927410125732 / 180.
const double kDegToRad = 0.017453293005625408;

double control(int index)
{
    return ModelerApplication::instance()->controlValue(index);
}

void bodyColour()
{
    setDiffuse(0, 1, 0.5f);
}

// Names the body part the next primitives belong to, for exports that name
// their pieces; drawing ignores it.
void part(const char* name)
{
    DrawSettings::instance().partName = name;
}

// Part names of one leg. drawLegs points currentLeg at the side it is about
// to draw; drawLeg, drawFoot and drawToes, shared by both sides, read it.
struct LegNames {
    const char* hip;
    const char* leg;
    const char* sole;
    const char* pads[2];
    const char* toes[3];
};
const LegNames kRightLeg = {"right hip", "right leg", "right sole", {"right pad 1", "right pad 2"},
                            {"right toe 1", "right toe 2", "right toe 3"}};
const LegNames kLeftLeg = {"left hip", "left leg", "left sole", {"left pad 1", "left pad 2"},
                           {"left toe 1", "left toe 2", "left toe 3"}};
const LegNames* currentLeg = &kRightLeg;

}  // namespace

void CreatureView::drawTorso()
{
    glTranslated(control(XPOS), control(YPOS), control(ZPOS));   // body position
    glPushMatrix();
        drawUpperBody();
    glPopMatrix();
    glPushMatrix();
        glRotated(control(TURN_WAIST), 0, 1, 0);                 // waist
        drawLowerBody();
    glPopMatrix();
}

void CreatureView::drawUpperBody()
{
    glTranslated(0, 1.8, -0.25);                                 // chest centre
    glScaled(1, 0.85, 0.8);                                      // wings and arms inherit it
    part("chest");
    emitSphere(0.7);
    glPushMatrix();
        drawWings();
    glPopMatrix();
    glPushMatrix();
        drawArms();
    glPopMatrix();
}

void CreatureView::drawWings()
{
    glPushMatrix();                                              // right wing (-x)
        glTranslated(-0.4, 0.37, -0.74);                         // wing root on the back
        glRotated(-15, 0, 0, 1);
        glTranslated(0.35, 0, 0.1);                              // to the hinge
        glRotated(-control(FLAP_RIGHT_WING), 0, 1, 0);           // flap
        glTranslated(-0.35, 0, -0.1);                            // back from the hinge
        part("right wing");
        drawRightWing();
    glPopMatrix();
    glPushMatrix();                                              // left wing (+x)
        glTranslated(0.4, 0.37, -0.74);
        glRotated(15, 0, 0, 1);
        glTranslated(-0.35, 0, 0.1);                             // to the hinge
        glRotated(control(FLAP_LEFT_WING), 0, 1, 0);             // flap
        glTranslated(0.35, 0, -0.1);                             // back from the hinge
        part("left wing");
        drawLeftWing();
    glPopMatrix();
}

void CreatureView::drawRightWing()
{
    emitTriangle(0.3, 0, 0, 0.35, -0.2, 0.3, 0.3, -0.1, -0.05);
    emitTriangle(0.3, 0, 0, -1, 0, 0, 0, 0.22, 0.11);
    emitTriangle(0.3, 0, 0, 0.3, -0.1, -0.05, -1, 0, 0);
    emitTriangle(0.3, -0.1, -0.05, 0.1, -0.26, -0.08, -1, 0, 0);
}

// The right wing with x negated and the vertex order kept, so its normals are
// not mirror images of the right wing's.
void CreatureView::drawLeftWing()
{
    emitTriangle(-0.3, 0, 0, -0.35, -0.2, 0.3, -0.3, -0.1, -0.05);
    emitTriangle(-0.3, 0, 0, 1, 0, 0, 0, 0.22, 0.11);
    emitTriangle(-0.3, 0, 0, -0.3, -0.1, -0.05, 1, 0, 0);
    emitTriangle(-0.3, -0.1, -0.05, -0.1, -0.26, -0.08, 1, 0, 0);
}

void CreatureView::drawArms()
{
    glPushMatrix();                                              // right arm (-x)
        glTranslated(-0.65, 0, 0.07);                            // shoulder
        glRotated(-control(WAVE_RIGHT_ARM), 0, 1, 0);            // shoulder about y
        glRotated(-control(RAISE_RIGHT_ARM), 1, 0, 0);           // shoulder about x
        part("right upper arm");
        drawUpperArm();
        glPushMatrix();
            glTranslated(0, 0, 0.67);                            // elbow
            glRotated(control(MOVE_RIGHT_UPPER_ARM), 0, 1, 0);
            part("right forearm");
            drawForearm();
            glPushMatrix();
                glTranslated(0, 0, 0.6);                         // wrist
                part("right hand");
                drawHand();
            glPopMatrix();
        glPopMatrix();
    glPopMatrix();
    glPushMatrix();                                              // left arm (+x): y signs flipped
        glTranslated(0.65, 0, 0.07);                             // shoulder
        glRotated(control(WAVE_LEFT_ARM), 0, 1, 0);              // shoulder about y
        glRotated(-control(RAISE_LEFT_ARM), 1, 0, 0);            // shoulder about x
        part("left upper arm");
        drawUpperArm();
        glPushMatrix();
            glTranslated(0, 0, 0.67);                            // elbow
            glRotated(-control(MOVE_LEFT_UPPER_ARM), 0, 1, 0);
            part("left forearm");
            drawForearm();
            glPushMatrix();
                glTranslated(0, 0, 0.6);                         // wrist
                part("left hand");
                drawHand();
            glPopMatrix();
        glPopMatrix();
    glPopMatrix();
}

void CreatureView::drawUpperArm()
{
    emitSphere(0.2);
    emitCylinder(0.65, 0.2, 0.18);
}

void CreatureView::drawForearm()
{
    emitSphere(0.18);
    emitCylinder(0.6, 0.18, 0.17);
}

void CreatureView::drawHand()
{
    emitSphere(0.3);
}

void CreatureView::drawLowerBody()
{
    glTranslated(0, 0.4, 0);                                     // belly centre
    glScaled(1.2, 1.5, 1.1);                                     // legs and tail inherit it
    part("belly");
    emitSphere(1);
    glPushMatrix();
        drawLegs();
    glPopMatrix();
    glPushMatrix();
        glTranslated(0, -0.68, -1.45);                           // tail root
        glRotated(-14, 1, 0, 0);
        glTranslated(0, 0, 0.9);                                 // to the tail's swing pivot
        glRotated(control(WIGGLE_TAIL), 0, 1, 0);
        glTranslated(0, 0, -0.9);                                // back from the pivot
        drawTail();
    glPopMatrix();
}

void CreatureView::drawTail()
{
    glScaled(0.8, 1, 1);
    part("tail");
    emitCylinder(1, 0, 0.2);                                     // point at the far end
}

void CreatureView::drawLegs()
{
    glTranslated(0, -0.45, 0);                                   // hip line
    glPushMatrix();                                              // right leg (-x)
        glTranslated(-0.5, 0, 0);
        glRotated(-20, 0, 1, 0);
        glRotated(90 - control(LOWER_RIGHT_LEG), 1, 0, 0);       // 90: along +z, 0: down
        currentLeg = &kRightLeg;
        drawLeg();
    glPopMatrix();
    glPushMatrix();                                              // left leg (+x)
        glTranslated(0.5, 0, 0);
        glRotated(20, 0, 1, 0);
        glRotated(90 - control(LOWER_LEFT_LEG), 1, 0, 0);
        currentLeg = &kLeftLeg;
        drawLeg();
    glPopMatrix();
}

void CreatureView::drawLeg()
{
    part(currentLeg->hip);
    emitSphere(0.35);                                            // hip ball
    part(currentLeg->leg);
    emitCylinder(1.35, 0.35, 0.25);
    glPushMatrix();
        glTranslated(0, 0.2, 1.35);                              // ankle
        drawFoot();
    glPopMatrix();
}

void CreatureView::drawFoot()
{
    glPushMatrix();                                              // sole
        glScaled(0.8, 1, 0.5);
        part(currentLeg->sole);
        emitSphere(0.6);
    glPopMatrix();
    glPushMatrix();                                              // right pad
        glTranslated(-0.18, 0.2, 0.1);
        glScaled(1, 1, 0.7);
        part(currentLeg->pads[0]);
        emitSphere(0.35);
    glPopMatrix();
    glPushMatrix();                                              // left pad
        glTranslated(0.18, 0.2, 0.1);
        glScaled(1, 1, 0.7);
        part(currentLeg->pads[1]);
        emitSphere(0.35);
    glPopMatrix();
    glPushMatrix();
        drawToes();
    glPopMatrix();
}

// Each toe bends about x around a pivot 0.2 above its centre, one half-sine
// of up to 30 degrees over its own stretch of the control's range.
void CreatureView::drawToes()
{
    const double place[3][3] = {{-0.35, 0.53, 0.05}, {0, 0.6, 0.05}, {0.35, 0.53, 0.05}};
    for (int toe = 0; toe < 3; ++toe) {
        const double w = control(WIGGLE_TOES);
        bool bent = false;
        double bendDeg = 0;
        if (toe == 0 && w <= 180) {
            bent = true;
            bendDeg = std::sin(w * kDegToRad) * 30;
        } else if (toe == 1 && w > 45 && w <= 225) {
            bent = true;
            bendDeg = std::sin((w - 45) * kDegToRad) * 30;
        } else if (toe == 2 && w > 90) {
            bent = true;
            bendDeg = std::sin((w - 90) * kDegToRad) * 30;
        }
        glPushMatrix();
            glTranslated(place[toe][0], place[toe][1], place[toe][2]);
            if (bent) {
                glTranslated(0, 0.2, 0);                         // to the bend pivot
                glRotated(bendDeg, 1, 0, 0);
                glTranslated(0, -0.2, 0);                        // back from the pivot
            }
            part(currentLeg->toes[toe]);
            drawToe();
        glPopMatrix();
    }
}

void CreatureView::drawToe()
{
    emitSphere(0.2);
}

void CreatureView::drawNeck()
{
    glTranslated(control(XPOS), control(YPOS), control(ZPOS));   // body position
    glTranslated(0, 3.3, -0.25);                                 // top of the neck
    glRotated(90, 1, 0, 0);                                      // +z now points down
    part("neck");
    emitCylinder(1, 0.1, 0.2);
}

void CreatureView::drawHead()
{
    glTranslated(control(XPOS), control(YPOS), control(ZPOS));   // body position
    glTranslated(0, 4, -0.25);                                   // head root
    glRotated(control(SHAKE_HEAD), 0, 1, 0);
    glTranslated(0, -1.45, 0);                                   // to the nod pivot
    glRotated(control(NOD_HEAD), -1, 0, 0);
    glTranslated(0, 1.45, 0);                                    // back from the pivot
    glPushMatrix();
        drawCranium();
    glPopMatrix();
    glPushMatrix();
        drawMuzzle();
    glPopMatrix();
}

void CreatureView::drawCranium()
{
    glTranslated(0, 0.55, -0.05);                                // cranium centre
    glPushMatrix();
        glScaled(0.7, 0.55, 0.7);
        part("head");
        emitSphere(1);
    glPopMatrix();
    glPushMatrix();
        glTranslated(0, 0.5, 0);                                 // horn base on top
        glRotated(-90, 1, 0, 0);                                 // +z now points up
        part("horn");
        drawHorn();
    glPopMatrix();
    glPushMatrix();
        drawEyes();
    glPopMatrix();
    glPushMatrix();
        drawEars();
    glPopMatrix();
}

void CreatureView::drawHorn()
{
    emitCylinder(0.4, 0.2, 0);
}

void CreatureView::drawEyes()
{
    const double eyeX[2] = {-0.33, 0.33};                        // right eye, then left
    const char* const eyeNames[2] = {"right eye", "left eye"};
    const char* const pupilNames[2] = {"right pupil", "left pupil"};
    for (int eye = 0; eye < 2; ++eye) {
        const double x = eyeX[eye];
        glPushMatrix();
            glTranslated(x, 0, 0.75);                            // eye socket
            setDiffuse(1, 1, 1);
            part(eyeNames[eye]);
            drawEyeball();                                       // leaves its transforms for the pupil
            glPushMatrix();
                setDiffuse(0, 0, 0);
                part(pupilNames[eye]);
                drawPupil();
                bodyColour();
            glPopMatrix();
        glPopMatrix();
    }
}

void CreatureView::drawEyeball()
{
    glTranslated(0, 0, control(POP_EYES));                       // popped out along +z
    const double p = control(POP_EYES);
    glScaled(1 + p * (1.0 / 3), 1 + p * (1.0 / 3), 1 + p);       // and enlarged
    glScaled(0.8, 1.2, 0.3);                                     // flattened
    emitSphere(0.4);
}

void CreatureView::drawPupil()
{
    glTranslated(0, 0, 0.4);                                     // eyeball surface
    const double e = control(ROLL_EYES);
    glTranslated(std::sin(e * kDegToRad) * 0.1, std::cos(e * kDegToRad) * 0.1, 0);  // 0: top, 90: +x
    emitSphere(0.1);
}

void CreatureView::drawEars()
{
    glPushMatrix();                                              // right ear
        glTranslated(-1.5, 0.9, 0.2);
        glTranslated(0, -2.3, 0);                                // to the wiggle pivot
        glRotated(control(WIGGLE_EARS), 1, 1, 0);
        glTranslated(0, 2.3, 0);                                 // back from the pivot
        glPushMatrix();
            glRotated(20, 0, 0, 1);
            glPushMatrix();
                glRotated(100, 1, 0, 0);
                glRotated(-25, 0, 0, 1);
                glRotated(25, 0, 1, 0);
                part("right ear 1");
                drawEarFlap();
            glPopMatrix();
            glPushMatrix();
                glRotated(126, 1, 0, 0);
                glRotated(18, 0, 0, 1);
                glRotated(40, 0, 1, 0);
                part("right ear 2");
                drawEarFlap();
            glPopMatrix();
        glPopMatrix();
    glPopMatrix();
    glPushMatrix();                                              // left ear: not a mirror image
        glTranslated(1.5, 0.9, 0.2);
        glTranslated(0, -2.3, 0);                                // to the wiggle pivot
        glRotated(-control(WIGGLE_EARS), -1, 1, 0);
        glTranslated(0, 2.3, 0);                                 // back from the pivot
        glPushMatrix();
            glRotated(129, 1, 0, 0);
            glRotated(-8, 0, 0, 1);
            glRotated(-60, 0, 1, 0);
            part("left ear 1");
            drawEarFlap();
        glPopMatrix();
        glPushMatrix();
            glRotated(100, 1, 0, 0);
            glRotated(15, 0, 0, 1);
            glRotated(-45, 0, 1, 0);
            part("left ear 2");
            drawEarFlap();
        glPopMatrix();
    glPopMatrix();
}

void CreatureView::drawEarFlap()
{
    glScaled(0.9, 0.15, 1.5);
    emitCylinder(1, 0.03, 0.25);
}

void CreatureView::drawMuzzle()
{
    glTranslated(0, -0.45, 0);                                   // muzzle centre
    glPushMatrix();
        drawFangs();
    glPopMatrix();
    glScaled(0.9, 1, 1);
    part("muzzle");
    emitSphere(1);
}

void CreatureView::drawFangs()
{
    const double fangX[2] = {0.2, -0.2};                         // left fang, then right
    const char* const fangNames[2] = {"left fang", "right fang"};
    for (int fang = 0; fang < 2; ++fang) {
        const double x = fangX[fang];
        glPushMatrix();
            glTranslated(x, -0.8, 0.9);
            glRotated(-105, 1, 0, 0);                            // point down, leaning back
            setDiffuse(1, 0.97f, 0.97f);
            part(fangNames[fang]);
            emitCylinder(0.6, 0, 0.09);
            bodyColour();
        glPopMatrix();
    }
}
