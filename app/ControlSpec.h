// Definition of one slider control: its label and its range, step and start
// value as single-precision floats (the slider receives them widened).
#pragma once

struct ControlSpec {
    static const int kNameSize = 128;

    char name[kNameSize];     // zero-terminated; names must be shorter than 128
    float minimum = 0;
    float maximum = 1;
    float step = 0.1f;
    float value = 0;

    ControlSpec() {}          // name left unset until the table assigns it
    ControlSpec(const char* name, float minimum, float maximum, float step, float value);
    ControlSpec& operator=(const ControlSpec& other);
    ControlSpec(const ControlSpec& other);
};
