// Keys files: one keyframe a line, "FRAME PATH [step|linear|smooth]", frames
// counted from 0 and strictly increasing, '#' starting a comment.
#pragma once

#include "ranges/KeyInterpolation.h"

#include <istream>
#include <string>
#include <vector>

struct KeyLine {
    int frame = 0;
    std::string path;          // as resolved: relative paths from the keys file's folder
    KeyMode mode = LINEAR_KEY; // linear when the line names none
    int lineNumber = 0;        // in the keys file, from 1
};

// The highest key frame accepted, so that every frame number fits the
// output pattern and a range stays a sane length.
const int kMaxKeyFrame = 99999;

// Parses the text of a keys file named `fileName` (used in messages), whose
// relative paths are taken from `folder` ("" for the current one). False
// with one message "FILE:LINE: what is wrong" on the first bad line, or
// "FILE: ..." when there is no key at all.
bool parseKeys(std::istream& in, const std::string& fileName, const std::string& folder,
               std::vector<KeyLine>& keys, std::string* error);

// Reads and parses the keys file at `path`.
bool readKeyFile(const std::string& path, std::vector<KeyLine>& keys, std::string* error);
