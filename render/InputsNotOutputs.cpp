#include "render/InputsNotOutputs.h"

#include "cli/ToolChecks.h"
#include "io/InputFile.h"

#include <map>

bool checkInputsAreNotOutputs(const std::vector<InputFile>& inputs, const std::set<std::string>& outputs,
                              std::string* error)
{
    std::map<std::string, const InputFile*> read;
    for (const InputFile& input : inputs)
        read.emplace(resolvedPath(input.path), &input);
    for (const std::string& output : outputs) {
        auto found = read.find(resolvedPath(output));
        for (auto input = read.begin(); found == read.end() && input != read.end(); ++input)
            if (isSameFile(output, input->second->path))   // a hard link, or a link to one
                found = input;
        if (found != read.end())
            return fail(error, "output '" + output + "' is " + found->second->what + " '" + found->second->path
                               + "', which this run reads: give the output another name");
    }
    return true;
}
