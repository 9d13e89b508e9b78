// --help and --version of the modeler.
#include "app/StartOptions.h"

#include <cstdio>
#include <cstring>

#ifndef MODELER_VERSION
// Scans the arguments from left to right and lets the first recognised one decide, so "--version
// --help" prints just the version. The entry point exits with a result of 0 or more and goes on to
// build the application on -1. This fallback text is printed when the build defines no version.
#define MODELER_VERSION "unknown"
#endif

int answerStartOptions(int argc, char** argv)
{
    // Starts at 1 because argv[0] holds the program name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("Usage: vorlan-modeler [--help | --version]\n"
                       "Poses the creature with 27 sliders and keeps what you see as a ray tracer scene,\n"
                       "a BMP screenshot or a position file (the File menu).\n"
                       "The ground texture is Textures/grass.bmp in the working folder, else in the\n"
                       "installed data folder (share/vorlan-modeler).\n"
                       "Batch tools: modeler-render(1), modeler-raytrace(1).\n",
                       stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vorlan-modeler %s\n", MODELER_VERSION);
            return 0;
        }
    }
    return -1;
}
