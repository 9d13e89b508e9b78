// The control table: names, ranges, steps and start values of every slider.
#include "app/Controls.h"

// Fills the caller's array with the slider definitions, addressed by control index, and clears the
// walk script's frame memory along the way. Each assignment builds a temporary whose name is
// copied into the entry's own buffer, so no entry points at a string literal. The index also fixes
// a control's browser line, its slider and its place among the saved values, so reordering the
// enum moves all of these together.
int lastWalkFrame = 0;

// The array needs room for NUM_CONTROLS entries; its size is not checked here.
void fillControlTable(ControlSpec* t)
{
    t[XPOS] = ControlSpec("X Position", -5, 5, 0.1f, 0);
    t[YPOS] = ControlSpec("Y Position", 0, 10, 0.1f, 0);
    t[ZPOS] = ControlSpec("Z Position", -5, 5, 0.1f, -1);
    // The 0.01f step reaches the slider as the decimal 0.01, while the start value is merely
    // widened, to about 0.72000003.
    t[HEIGHT] = ControlSpec("Height", 0.5f, 3, 0.01f, 0.72f);
    t[SHAKE_HEAD] = ControlSpec("Shake Head", -90, 90, 0.1f, 0);
    t[NOD_HEAD] = ControlSpec("Nod Head", -30, 30, 0.1f, 0);
    t[ROLL_EYES] = ControlSpec("Roll Eyes", 0, 360, 0.1f, 0);
    t[POP_EYES] = ControlSpec("Pop Eyes", 0, 0.8f, 0.01f, 0);
    t[WIGGLE_EARS] = ControlSpec("Wiggle Ears", -16, 10, 0.01f, 0);
    t[WAVE_LEFT_ARM] = ControlSpec("Wave Left Arm", 0, 100, 0.1f, 30);
    t[RAISE_LEFT_ARM] = ControlSpec("Raise Left Arm", -45, 60, 0.1f, 0);
    t[MOVE_LEFT_UPPER_ARM] = ControlSpec("Move Left Upper Arm", 0, 60, 0.1f, 30);
    t[WAVE_RIGHT_ARM] = ControlSpec("Wave Right Arm", 0, 100, 0.1f, 30);
    t[RAISE_RIGHT_ARM] = ControlSpec("Raise Right Arm", -45, 60, 0.1f, 20);
    t[MOVE_RIGHT_UPPER_ARM] = ControlSpec("Move Right Upper Arm", 0, 60, 0.1f, 40);
    t[TURN_WAIST] = ControlSpec("Turn Waist", -30, 30, 0.1f, 0);
    t[WIGGLE_TAIL] = ControlSpec("Wiggle Tail", -20, 20, 0.1f, 0);
    t[FLAP_LEFT_WING] = ControlSpec("Flap Left Wing", 0, 60, 0.1f, 0);
    t[FLAP_RIGHT_WING] = ControlSpec("Flap Right Wing", 0, 60, 0.1f, 0);
    t[LOWER_LEFT_LEG] = ControlSpec("Lower Left Leg", -40, 90, 0.1f, 90);
    t[LOWER_RIGHT_LEG] = ControlSpec("Lower Right Leg", -40, 90, 0.1f, 90);
    t[WIGGLE_TOES] = ControlSpec("Wiggle Toes", 0, 270, 0.01f, 0);
    t[ANIMATE_WALK] = ControlSpec("Animate - Walk!", 0, 180, 1, 0);
    lastWalkFrame = 0;
    t[ANIMATE_FLY] = ControlSpec("Animate - Fly!", 0, 187, 1, 0);
    t[RED_LIGHT] = ControlSpec("Red Light", 0, 1, 0.01f, 1);
    t[GREEN_LIGHT] = ControlSpec("Green Light", 0, 1, 0.01f, 1);
    t[BLUE_LIGHT] = ControlSpec("Blue Light", 0, 1, 0.01f, 1);
}
