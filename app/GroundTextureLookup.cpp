// The modeler's ground texture lookup. The installed folders come from the
// build (app/CMakeLists.txt), relative to the executable first so that an
// install under any prefix, or moved, finds its own data.
#include "app/GroundTextureLookup.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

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

std::string runningExecutableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::string();
    const std::string exe(buffer, std::size_t(length));
    const std::string::size_type slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}
