// Where the batch tools find the modeler's data (the ground texture) when
// they may be started from any folder: an explicit folder, the working
// directory, the installed data folder, then the source tree.
#pragma once

#include <string>
#include <vector>

// The ground texture, relative to a data folder (the modeler's own path).
extern const char* const kGroundTexturePath;

// One folder the lookup tries, and what it is, for the message.
struct DataPlace {
    std::string folder;
    std::string role;   // "--data", "working directory", "installed data", "source tree"
};

// The folders to try, in order. A --data folder, when given, is the only
// one: a folder asked for by name that lacks the data is an error, not a
// reason to draw from another. Otherwise the working directory, the
// installed data folder (beside the executable's bin/, then the configured
// prefix) and the source tree the executable was built from. Folders that
// are the same folder are listed once.
std::vector<DataPlace> dataPlaces(const std::string& dataOption, const std::string& executableDir);

// The first place holding `relative` as a regular file. False, with a
// one-line message naming every place looked in, when none does.
bool findDataFile(const std::vector<DataPlace>& places, const std::string& relative, std::string* path,
                  std::string* error);

// For a tool that draws the scene: finds the ground texture and checks that
// it reads as a 24-bit BMP, then tells the creature scene to load that file;
// with `noTexture` the scene draws the ground untextured on purpose. False,
// with one message, when the texture cannot be found or read. When no
// picture is written (`forPictures` false: a ray scene holds no ground) a
// texture found nowhere is no error, unless --data named a folder.
// `chosen`, when given, receives the texture's path (empty: none).
bool chooseGroundTexture(const std::string& dataOption, bool noTexture, bool forPictures, std::string* error,
                         std::string* chosen = nullptr);

// The ground texture file a run with these options would read; empty when
// it draws none or none is found. Loads nothing.
std::string groundTextureFile(const std::string& dataOption, bool noTexture);
