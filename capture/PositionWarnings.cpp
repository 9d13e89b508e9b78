// Range checks of a position file's control values against the control table.
#include "capture/PositionWarnings.h"

#include "app/Controls.h"

#include <cstdio>

std::vector<std::string> outOfRangeWarnings(const PositionData& position, const std::vector<bool>& walkWrote)
{
    ControlSpec table[NUM_CONTROLS];
    const int walkMemory = lastWalkFrame;   // filling the table resets it
    fillControlTable(table);
    lastWalkFrame = walkMemory;

    // A control given twice: the later value is the one the open keeps.
    std::vector<int> lastPair(NUM_CONTROLS, -1);
    for (std::size_t k = 0; k < position.controls.size(); ++k)
        lastPair[position.controls[k].first] = int(k);

    std::vector<std::string> lines;
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        if (lastPair[std::size_t(i)] < 0 || (std::size_t(i) < walkWrote.size() && walkWrote[std::size_t(i)]))
            continue;
        const float value = position.controls[std::size_t(lastPair[std::size_t(i)])].second;
        const ControlSpec& control = table[i];
        if (value >= control.minimum && value <= control.maximum)
            continue;
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, " is %g, outside its range %g to %g", double(value),
                      double(control.minimum), double(control.maximum));
        lines.push_back("control " + std::to_string(i) + " \"" + control.name + "\"" + numbers
                        + " (applied unchanged, as the modeler opens it)");
    }
    return lines;
}
