// The running executable's folder, read from /proc/self/exe, so that it is
// right however the program was started (a relative path, PATH, a link).
#include "io/ExecutableFolder.h"

#include <climits>
#include <unistd.h>

std::string runningExecutableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::string();
    const std::string exe(buffer, std::size_t(length));
    const std::string::size_type slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}
