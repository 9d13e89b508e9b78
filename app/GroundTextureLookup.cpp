// The modeler's ground texture lookup. The installed folders come from the
// build (app/CMakeLists.txt), relative to the executable first so that an
// install under any prefix, or moved, finds its own data.
#include "app/GroundTextureLookup.h"

#include <sys/stat.h>

#ifndef MODELER_DATA_FROM_BIN
#define MODELER_DATA_FROM_BIN "../share/vorlan-modeler"
#endif
#ifndef MODELER_INSTALLED_DATA_DIR
#define MODELER_INSTALLED_DATA_DIR "/usr/local/share/vorlan-modeler"
#endif

namespace {

const char kTexture[] = "Textures/grass.bmp";

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string modelerGroundTexture(const std::string& executableFolder)
{
    if (isRegularFile(kTexture))
        return kTexture;
    if (!executableFolder.empty()) {
        const std::string besideBin = executableFolder + "/" + MODELER_DATA_FROM_BIN + "/" + kTexture;
        if (isRegularFile(besideBin))
            return besideBin;
    }
    const std::string underPrefix = std::string(MODELER_INSTALLED_DATA_DIR) + "/" + kTexture;
    if (isRegularFile(underPrefix))
        return underPrefix;
    return kTexture;
}
