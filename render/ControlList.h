// --list-controls: the controls --set takes, one a line.
#pragma once

#include <cstdio>

// Index, name, range, step and start value of every control: aligned
// columns on a terminal, tab-separated fields otherwise (for scripts).
void printControlList(std::FILE* out);
