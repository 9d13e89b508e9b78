// The control table as text for people and for scripts.
#include "render/ControlList.h"

#include "app/Controls.h"

#include <string>
#include <unistd.h>

namespace {

// %g keeps six significant digits and drops trailing zeros, so 0.5 prints as 0.5 and 80 as 80.
std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

}  // namespace

void printControlList(std::FILE* out)
{
    ControlSpec table[NUM_CONTROLS];
    fillControlTable(table);
    // Decided by the stream passed in, not by standard output. The heading is printed only in the
    // aligned form, so a script's first line is already control 0.
    const bool aligned = isatty(fileno(out)) != 0;
    if (aligned)
        std::fprintf(out, "%5s  %-26s %-13s %-6s %s\n", "index", "name", "range", "step", "start");
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        const ControlSpec& c = table[i];
        // Used by the aligned form alone; the tabbed form keeps minimum and maximum as separate
        // fields, six in all.
        const std::string range = number(c.minimum) + " to " + number(c.maximum);
        if (aligned)
            std::fprintf(out, "%5d  %-26s %-13s %-6s %s\n", i, c.name, range.c_str(), number(c.step).c_str(),
                         number(c.value).c_str());
        else
            std::fprintf(out, "%d\t%s\t%s\t%s\t%s\t%s\n", i, c.name, number(c.minimum).c_str(),
                         number(c.maximum).c_str(), number(c.step).c_str(), number(c.value).c_str());
    }
}
