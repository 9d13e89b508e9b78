// The data lookup of the batch tools. The installed and source-tree folders
// are given by the build (see capture/CMakeLists.txt) relative to the
// executable, so a moved build folder or an install under another prefix
// still finds its own data.
#include "capture/DataLookup.h"

#include "creature/CreatureView.h"
#include "io/Bmp.h"
#include "io/ExecutableFolder.h"
#include "io/InputFile.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MODELER_DATA_FROM_BIN
#define MODELER_DATA_FROM_BIN "../share/vorlan-modeler"   // bin/ to the installed data folder
#endif
#ifndef MODELER_INSTALLED_DATA_DIR
#define MODELER_INSTALLED_DATA_DIR "/usr/local/share/vorlan-modeler"
#endif
#ifndef MODELER_SOURCE_FROM_EXE
#define MODELER_SOURCE_FROM_EXE "../.."   // build/render/ to the top of the repository
#endif

const char* const kGroundTexturePath = "Textures/grass.bmp";

namespace {

// A folder's canonical name, or the name itself when it does not exist.
std::string canonical(const std::string& folder)
{
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) != nullptr)
        return resolved;
    return folder;
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::vector<DataPlace> dataPlaces(const std::string& dataOption, const std::string& exeDir)
{
    if (!dataOption.empty())
        return {{canonical(dataOption), "--data"}};
    std::vector<DataPlace> candidates;
    candidates.push_back({canonical("."), "working directory"});
    if (!exeDir.empty())
        candidates.push_back({canonical(exeDir + "/" + MODELER_DATA_FROM_BIN), "installed data"});
    candidates.push_back({canonical(MODELER_INSTALLED_DATA_DIR), "installed data"});
    if (!exeDir.empty())
        candidates.push_back({canonical(exeDir + "/" + MODELER_SOURCE_FROM_EXE), "source tree"});

    std::vector<DataPlace> places;
    for (const DataPlace& candidate : candidates) {
        bool seen = false;
        for (const DataPlace& place : places)
            seen = seen || place.folder == candidate.folder;
        if (!seen)
            places.push_back(candidate);
    }
    return places;
}

bool findDataFile(const std::vector<DataPlace>& places, const std::string& relative, std::string* path,
                  std::string* error)
{
    std::string lookedIn;
    for (const DataPlace& place : places) {
        const std::string candidate = place.folder + "/" + relative;
        struct stat info;
        const bool there = stat(candidate.c_str(), &info) == 0;
        if (there && S_ISREG(info.st_mode)) {
            *path = candidate;
            return true;
        }
        if (there) {   // there, but not a file: said so rather than looked past
            *error = "cannot read the ground texture '" + candidate + "': " + notRegularFile(info.st_mode)
                     + " (--no-texture draws the ground untextured)";
            return false;
        }
        lookedIn += (lookedIn.empty() ? "" : ", ") + place.folder + " (" + place.role + ")";
    }
    const bool named = places.size() == 1 && places.front().role == "--data";
    *error = relative + " not found; looked in " + lookedIn + " ("
             + (named ? "" : "--data DIR names the folder holding it, ") + "--no-texture draws the ground untextured)";
    // A common slip: --data naming the Textures folder itself.
    const std::size_t slash = relative.rfind('/');
    if (named && slash != std::string::npos) {
        const std::string& folder = places.front().folder;
        const std::size_t up = folder.rfind('/');
        if (up != std::string::npos && isRegularFile(folder + "/" + relative.substr(slash + 1)))
            *error += "; --data names the folder that holds " + relative.substr(0, slash + 1) + ", here --data "
                      + (up == 0 ? "/" : folder.substr(0, up));
    }
    return false;
}

bool chooseGroundTexture(const std::string& dataOption, bool noTexture, bool forPictures, std::string* error,
                         std::string* chosen)
{
    if (noTexture) {
        setGroundTexturePath(std::string());
        return true;
    }
    std::string path;
    if (!findDataFile(dataPlaces(dataOption, runningExecutableFolder()), kGroundTexturePath, &path, error)) {
        if (forPictures || !dataOption.empty())
            return false;
        setGroundTexturePath(std::string());   // drawn, but into no picture
        return true;
    }
    // Checked here, before anything is drawn or written: the scene itself
    // would only print a note and draw the ground untextured.
    int width = 0, height = 0;
    unsigned char* pixels = readBmp(path.c_str(), width, height);
    if (pixels == nullptr) {
        *error = "cannot read the ground texture '" + path + "' (not a complete 24-bit BMP)";
        return false;
    }
    std::free(pixels);
    setGroundTexturePath(path);
    if (chosen != nullptr)
        *chosen = path;
    return true;
}

std::string groundTextureFile(const std::string& dataOption, bool noTexture)
{
    std::string path, notFound;
    if (noTexture || !findDataFile(dataPlaces(dataOption, runningExecutableFolder()), kGroundTexturePath, &path,
                                   &notFound))
        return std::string();
    return path;
}
