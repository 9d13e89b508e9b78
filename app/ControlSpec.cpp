// Control definitions: the name is copied with a bounded copy that fills the
// rest of the field with zero bytes.
#include "app/ControlSpec.h"

#include <cstring>

namespace {

// Bounded copy that zero-fills the rest of the field. A name of 128 or more
// characters is cut so that the terminator still fits.
void copyName(char* to, const char* from)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-truncation"
    std::strncpy(to, from, ControlSpec::kNameSize);
#pragma GCC diagnostic pop
    to[ControlSpec::kNameSize - 1] = '\0';
}

}  // namespace

ControlSpec::ControlSpec(const char* name_, float minimum_, float maximum_, float step_, float value_)
    : minimum(minimum_), maximum(maximum_), step(step_), value(value_)
{
    copyName(name, name_);
}

ControlSpec::ControlSpec(const ControlSpec& other)
{
    *this = other;
}

ControlSpec& ControlSpec::operator=(const ControlSpec& other)
{
    if (this != &other) {
        copyName(name, other.name);
        minimum = other.minimum;
        maximum = other.maximum;
        step = other.step;
        value = other.value;
    }
    return *this;
}
