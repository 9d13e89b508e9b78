// What a whole frame file of a range holds, counted from a fresh draw. The
// creature draws the same primitives, in the same colours, in every frame,
// so one draw of the range's first frame tells it for every frame; a file
// with fewer records was cut short, even at a record boundary.
#pragma once

#include <map>
#include <string>

// A text's lines by their first word ("v", "f", "usemtl", "transform(", ...).
using LineCounts = std::map<std::string, int>;
LineCounts countLinesByFirstWord(const std::string& text);

struct FrameContents {
    int rayRecords = 0;      // a .ray: one record a sphere, cone or triangle drawn
    LineCounts objLines;     // an OBJ's lines, as its writer makes them
    LineCounts mtlLines;     // and its materials'
    int controls = 0;        // a position file: one value per control, in index order
};
