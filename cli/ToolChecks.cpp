// Usage messages and path checks shared by the command-line tools.
#include "cli/ToolChecks.h"

#include <climits>
#include <cstdlib>
#include <cctype>
#include <sys/stat.h>

// Checks and normalizes paths for the tools before they work on them. The checks report through
// fail(), which fills the caller's message and gives the false they return. checkOutputPath()
// splits off the folder, climbs to the nearest part that exists if it is missing, and last tests
// the name itself; resolvedPath() asks the file system instead and falls back to resolving just
// the folder.
bool fail(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

std::string lowerCase(std::string text)
{
    // tolower is undefined for negative values, which a plain char can hold.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string lowerExtension(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.'), slash = path.rfind('/');
    // In "out.d/frame" the dot belongs to the folder, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return lowerCase(path.substr(dot));
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// The folder part of `path`: "" for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The nearest part of `folder` (itself, or a folder above it) that exists.
std::string nearestExisting(std::string folder)
{
    struct stat info;
    while (!folder.empty() && folder != "/" && stat(folder.c_str(), &info) != 0)
        folder = folderOf(folder);
    return folder;
}

}  // namespace

bool checkOutputPath(const std::string& path, std::string* error, std::string* folderMissing)
{
    const std::string folder = folderOf(path);
    if (!folder.empty() && !isFolder(folder)) {
        const std::string existing = nearestExisting(folder);
        // An empty result means a relative path of which no part exists yet, to be made under the
        // current folder.
        if (!existing.empty() && !isFolder(existing))
            return fail(error, "output folder '" + folder + "': '" + existing + "' is a file, not a folder");
        if (folderMissing == nullptr)
            return fail(error, "output folder '" + folder + "' does not exist");
        *folderMissing = folder;
    }
    // Also reached for a bare name, which skips the folder tests. `*folderMissing` is written only
    // when the folder is missing, so the caller should pass it in empty.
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
    // These endings name no new file that could be joined to the resolved folder.
    if (name.empty() || name == "." || name == ".." || realpath(folder.c_str(), resolved) == nullptr)
        return path;
    const std::string base = resolved;
    // The root already ends in a slash; another would give "//name".
    return base + (base == "/" ? "" : "/") + name;
}
