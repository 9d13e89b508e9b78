/*
 * Stops a run whose output would land on one of its inputs. Inputs are indexed by resolved path
 * and by device and inode, then each output is looked up by path first and by identity second.
 */
#include "render/InputsNotOutputs.h"

#include "cli/ToolChecks.h"

#include <map>
#include <sys/stat.h>
#include <utility>

bool checkInputsAreNotOutputs(const std::vector<InputFile>& inputs, const std::set<std::string>& outputs,
                              std::string* error)
{
    std::map<std::string, const InputFile*> read;
    std::map<std::pair<dev_t, ino_t>, const InputFile*> readFiles;   // the same by identity: hard links too
    for (const InputFile& input : inputs) {
        // emplace keeps the first entry, so when two inputs share a path the message names the
        // earlier one.
        read.emplace(resolvedPath(input.path), &input);
        struct stat info;
        if (stat(input.path.c_str(), &info) == 0)
            readFiles.emplace(std::make_pair(info.st_dev, info.st_ino), &input);
    }
    for (const std::string& output : outputs) {
        const InputFile* found = nullptr;
        const auto named = read.find(resolvedPath(output));
        struct stat info;
        if (named != read.end()) {
            found = named->second;
        } else if (stat(output.c_str(), &info) == 0) {
            // Reached only when the output can be stat'ed; a name not yet on disk has no inode to
            // share and passes.
            const auto same = readFiles.find(std::make_pair(info.st_dev, info.st_ino));
            found = same != readFiles.end() ? same->second : nullptr;
        }
        if (found != nullptr)
            return fail(error, "output '" + output + "' is " + found->what + " '" + found->path
                               + "', which this run reads: give the output another name");
    }
    return true;
}
