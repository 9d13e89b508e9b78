// Temporary-file-and-rename saves. rename() within one folder replaces the
// target in one step, so readers see either the old file or the whole new one.
#include "io/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AtomicFile::~AtomicFile()
{
    abandon();
}

void AtomicFile::fail(const char* what, int errnum)
{
    if (!failed_) {
        error_ = std::string(what) + ": " + std::strerror(errnum);
        failed_ = true;
    }
}

bool AtomicFile::open(const char* target)
{
    abandon();
    failed_ = false;
    error_.clear();
    if (target == nullptr || *target == '\0') {
        error_ = "no file name";
        return false;
    }
    target_ = target;

    struct stat info;
    if (stat(target, &info) == 0 && S_ISDIR(info.st_mode)) {
        error_ = "is a folder";
        return false;
    }

    // The temporary lives in the target's folder so that rename() stays
    // within one file system.
    std::string::size_type slash = target_.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    tempPath_ = folder + "." + base + ".XXXXXX";

    int fd = mkstemp(&tempPath_[0]);
    if (fd < 0) {
        error_ = std::strerror(errno);
        tempPath_.clear();
        return false;
    }
    // mkstemp creates 0600; a saved file gets the usual rights under the umask.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    file_ = fdopen(fd, "w");
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        close(fd);
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    return true;
}

bool AtomicFile::write(const void* data, std::size_t size)
{
    if (file_ == nullptr || failed_)
        return false;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        fail("write failed", errno ? errno : EIO);
        return false;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (file_ == nullptr)
        return false;
    if (std::fflush(file_) != 0 || std::ferror(file_))
        fail("write failed", errno ? errno : EIO);
    if (std::fclose(file_) != 0)
        fail("close failed", errno ? errno : EIO);
    file_ = nullptr;
    if (!failed_ && std::rename(tempPath_.c_str(), target_.c_str()) != 0)
        fail("rename failed", errno);
    if (failed_) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    tempPath_.clear();
    return true;
}

void AtomicFile::abandon()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}
