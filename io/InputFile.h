// Every file the batch tools read is opened once through here: without
// waiting (a FIFO with no writer would block the open), checked to be a
// regular file once links are followed, and read whole only within a cap.
// So a FIFO, a device or a folder gets one message naming what it is, and a
// link to /dev/zero or a huge file cannot take the memory.
#pragma once

#include <cstdio>
#include <string>

// The caps of the files read whole: far above any real file of the kind.
const long long kSceneFileCap = 256LL << 20;     // a .ray scene
const long long kKeysFileCap = 16LL << 20;       // a keys file
const long long kSettingsFileCap = 1LL << 20;    // a range's settings record
const long long kPositionFileCap = 1LL << 20;    // a position file
const long long kPartHeaderCap = 4096;           // the text before a picture part's pixels

// Opens `path` for reading when it is a regular file, its size in `*size`.
// Null otherwise, with the reason in `*error` ("is a folder", "is a FIFO,
// not a regular file", or the system's, as "No such file or directory").
std::FILE* openInputFile(const std::string& path, long long* size, std::string* error);

// Reads a regular file of at most `cap` bytes whole into `bytes`; a larger
// one is refused before it is read ("is larger than the 256 MiB WHAT may
// be", `what` as "a scene").
bool readInputFile(const std::string& path, long long cap, const char* what, std::string& bytes,
                   std::string* error);

// Whether both paths name one existing file, through links, ".." and hard
// links alike.
bool isSameFile(const std::string& a, const std::string& b);

// What a file of this mode is when it is not a regular file ("is a FIFO,
// not a regular file"); null for a regular file.
const char* notRegularFile(unsigned mode);
