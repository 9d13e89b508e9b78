// Usage messages and path checks shared by the command-line tools.
#include "cli/ToolChecks.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

bool fail(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool checkOutputPath(const std::string& path, std::string* error)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        if (!isFolder(folder))
            return fail(error, "output folder '" + folder + "' does not exist");
    }
    if (isFolder(path))
        return fail(error, "output '" + path + "' is a folder");
    return true;
}

std::string resolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || realpath(folder.c_str(), resolved) == nullptr)
        return path;
    const std::string base = resolved;
    return base + (base == "/" ? "" : "/") + name;
}
