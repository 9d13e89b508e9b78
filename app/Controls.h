// The model's 27 controls: their indices, the table that defines them, and
// the walk script's memory of the frame it applied last.
#pragma once

#include "app/ControlSpec.h"

enum ControlIndex {
    XPOS, YPOS, ZPOS, HEIGHT,
    SHAKE_HEAD, NOD_HEAD, ROLL_EYES, POP_EYES, WIGGLE_EARS,
    WAVE_LEFT_ARM, RAISE_LEFT_ARM, MOVE_LEFT_UPPER_ARM,
    WAVE_RIGHT_ARM, RAISE_RIGHT_ARM, MOVE_RIGHT_UPPER_ARM,
    TURN_WAIST, WIGGLE_TAIL, FLAP_LEFT_WING, FLAP_RIGHT_WING,
    LOWER_LEFT_LEG, LOWER_RIGHT_LEG, WIGGLE_TOES,
    ANIMATE_WALK, ANIMATE_FLY,
    RED_LIGHT, GREEN_LIGHT, BLUE_LIGHT,
    NUM_CONTROLS
};

// The walk frame applied last. Set to 0 by fillControlTable before anything
// draws; afterwards written only by the walk script, which also reads it.
extern int lastWalkFrame;

// Fills all NUM_CONTROLS entries in index order, resetting lastWalkFrame
// between the walk and the fly entries. The table must outlive the event
// loop: the label boxes show its names in place.
void fillControlTable(ControlSpec* table);
