// Usage messages and path checks shared by the command-line tools.
#include "cli/ToolChecks.h"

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
