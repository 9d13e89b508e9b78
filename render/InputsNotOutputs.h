// A run never writes over a file it reads: the ground texture, the keys
// file and the position files it names, the frames --from reads. Paths are
// compared as the file system resolves them, links and ".." followed.
#pragma once

#include <set>
#include <string>
#include <vector>

struct InputFile {
    std::string path;
    std::string what;   // for the message, e.g. "the ground texture"
};

// False, with a message naming the output and the input, when any of
// `outputs` resolves to one of `inputs`.
bool checkInputsAreNotOutputs(const std::vector<InputFile>& inputs, const std::set<std::string>& outputs,
                              std::string* error);
