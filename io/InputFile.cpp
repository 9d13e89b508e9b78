// One open per input: O_NONBLOCK makes opening a FIFO return at once, and
// fstat on that descriptor tells what was opened, so nothing can change
// between the check and the read. A regular file is then read as usual
// (the flag means nothing for regular files).
#include "io/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* notRegularFile(unsigned mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "is a folder";
    if (S_ISFIFO(mode))
        return "is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}

bool isSameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

namespace {

// "256 MiB", "4 KiB", "1000 bytes": a cap as the messages give it.
std::string describeBytes(long long bytes)
{
    if (bytes >= (1LL << 20) && bytes % (1LL << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::FILE* openInputFile(const std::string& path, long long* size, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error != nullptr)
            *error = std::strerror(errno);
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        if (error != nullptr)
            *error = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        if (error != nullptr)
            *error = notRegularFile(info.st_mode);
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        if (error != nullptr)
            *error = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (size != nullptr)
        *size = (long long)info.st_size;
    return file;
}

bool readInputFile(const std::string& path, long long cap, const char* what, std::string& bytes,
                   std::string* error)
{
    long long size = 0;
    std::FILE* file = openInputFile(path, &size, error);
    if (file == nullptr)
        return false;
    if (size > cap) {
        std::fclose(file);
        if (error != nullptr)
            *error = "is larger than the " + describeBytes(cap) + " " + what + " may be";
        return false;
    }
    bytes.clear();
    bytes.reserve(std::size_t(size));   // the whole file at once: doubling would briefly take twice
    char buffer[65536];
    std::size_t got;
    // A file that grows while it is read stops at the cap all the same.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && (long long)bytes.size() <= cap)
        bytes.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed) {
        if (error != nullptr)
            *error = std::strerror(reason);
        return false;
    }
    if ((long long)bytes.size() > cap) {
        if (error != nullptr)
            *error = "is larger than the " + describeBytes(cap) + " " + what + " may be";
        return false;
    }
    return true;
}
