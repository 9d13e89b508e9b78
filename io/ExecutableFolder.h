// The folder the running program was started from, for finding data
// installed beside it (share/ next to bin/) wherever the install was put.
#pragma once

#include <string>

// The folder of the running executable (/proc/self/exe), empty if unknown.
std::string runningExecutableFolder();
