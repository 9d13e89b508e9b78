// Temporary-file-and-rename saves. rename() within one folder replaces the
// target in one step, so readers see either the old file or the whole new one;
// the fsync before it and the folder's fsync after it keep that true across a
// crash or a power cut (without them the rename can reach the disk before the
// data, leaving an empty or partial file under the old name).
#include "io/AtomicFile.h"

#include "io/InputFile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes written between two writebacks: big pictures are sent to the disk
// in pieces while they are written; files smaller than this (frames,
// position files) are left to commit()'s fsync alone.
const std::size_t kWritebackBytes = std::size_t(4) << 20;

std::string folderOf(const std::string& path)   // with its trailing '/', or empty
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a save over `path` replaces: `path` itself, or the far end of a
// chain of symbolic links, which need not exist yet (a dangling link is
// saved through, creating its target). False after 40 links, like the kernel.
bool followLinks(const std::string& path, std::string& resolved, std::string& error)
{
    std::string current = path;
    std::vector<char> buffer(PATH_MAX);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            resolved = current;
            return true;
        }
        const ssize_t length = readlink(current.c_str(), buffer.data(), buffer.size());
        if (length <= 0 || std::size_t(length) >= buffer.size()) {
            error = std::string("cannot read the symbolic link: ") + std::strerror(length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string link(buffer.data(), std::size_t(length));
        current = link[0] == '/' ? link : folderOf(current) + link;   // relative to the link's folder
    }
    error = std::strerror(ELOOP);
    return false;
}

// Flushes a folder's entries (the rename) to disk. File systems that cannot
// sync a folder say EINVAL; there the rename is as durable as it gets.
bool syncFolder(const std::string& folder, int& errnum)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        errnum = errno;
        return false;
    }
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    errnum = errno;
    close(fd);
    return ok;
}

// Creates `prefix` plus random letters and digits, new and empty, with the
// usual rights (0666 less the umask, applied by open() itself, so the
// process-wide umask is never touched). Returns the descriptor, or -1 with errno set.
int createTemporary(const std::string& prefix, std::string& path)
{
    static const char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[AtomicFile::kRandomCharacters];
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
            return -1;
        path = prefix;
        for (unsigned char r : random)
            path += kCharacters[r % (sizeof kCharacters - 1)];
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;   // errno is EEXIST
}

std::atomic<bool> refusingSpecialTargets(false);

// "folder/.name." for "folder/name".
std::string temporaryName(const std::string& written)
{
    const std::string folder = folderOf(written);
    return folder + "." + written.substr(folder.size()) + ".";
}

}  // namespace

std::string AtomicFile::temporaryPrefix(const std::string& target)
{
    std::string written, error;
    return followLinks(target, written, error) ? temporaryName(written) : std::string();
}

void AtomicFile::refuseSpecialTargets()
{
    refusingSpecialTargets.store(true);
}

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

// The checks and names both kinds of temporary share; `mode` is the new
// file's permission bits when it replaces a regular file (`exists`), else 0.
bool AtomicFile::prepare(const char* target, bool& exists, unsigned& mode)
{
    abandon();
    failed_ = false;
    unnamed_ = false;
    error_.clear();
    if (target == nullptr || *target == '\0') {
        error_ = "no file name";
        return false;
    }
    target_ = target;
    unsent_ = 0;
    sentUpTo_ = 0;
    if (!followLinks(target_, written_, error_))
        return false;

    struct stat info;
    exists = stat(written_.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        error_ = "is a folder";
        return false;
    }
    if (exists && !S_ISREG(info.st_mode) && refusingSpecialTargets.load()) {
        error_ = notRegularFile(info.st_mode);
        return false;
    }
    // A replaced file keeps its own bits, set on the descriptor; a new one
    // gets 0666 less the umask from open() (0 here means "leave as created").
    mode = exists && S_ISREG(info.st_mode) ? (info.st_mode & 07777) : 0;
    exists = exists && S_ISREG(info.st_mode);
    return true;
}

bool AtomicFile::open(const char* target)
{
    return openNamed(target, "w");
}

bool AtomicFile::openNamed(const char* target, const char* streamMode)
{
    bool exists = false;
    unsigned mode = 0;
    if (!prepare(target, exists, mode))
        return false;

    // The temporary lives in the replaced file's folder so that rename()
    // stays within one file system.
    const int fd = createTemporary(temporaryName(written_), tempPath_);
    if (fd < 0) {
        error_ = std::strerror(errno);
        tempPath_.clear();
        return false;
    }
    if (exists)
        fchmod(fd, mode_t(mode));

    file_ = fdopen(fd, streamMode);
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        close(fd);
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    return true;
}

bool AtomicFile::openUnnamed(const char* target)
{
    bool exists = false;
    unsigned mode = 0;
    if (!prepare(target, exists, mode))
        return false;
    const std::string folder = folderOf(written_);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return (error_ = std::strerror(errno)), false;
        return openNamed(target, "w+");   // no unnamed files here: a named temporary
    }
    if (exists)
        fchmod(fd, mode_t(mode));   // keep a replaced file's own bits
    file_ = fdopen(fd, "w+");
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        close(fd);
        return false;
    }
    unnamed_ = true;
    return true;
}

// Gives the unnamed temporary a name of open()'s form, through its
// /proc/self/fd link, so that it can be renamed over the target.
bool AtomicFile::nameUnnamed()
{
    const std::string link = "/proc/self/fd/" + std::to_string(fileno(file_));
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kRandomCharacters];
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
            fail("cannot name the new file", errno);
            return false;
        }
        std::string name = temporaryName(written_);
        for (unsigned char r : random)
            name += letters[r % (sizeof letters - 1)];
        if (linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempPath_ = name;
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST) {
            fail("cannot name the new file", errno);
            return false;
        }
    }
    fail("cannot name the new file", EEXIST);
    return false;
}

bool AtomicFile::write(const void* data, std::size_t size)
{
    if (file_ == nullptr || failed_)
        return false;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        fail("write failed", errno ? errno : EIO);
        return false;
    }
    unsent_ += size;
    if (unsent_ >= kWritebackBytes)
        startWriteback();
    return !failed_;
}

// Only a head start for commit()'s fsync, which still waits for every byte
// and reports any error, so a writeback that cannot be started is ignored.
void AtomicFile::startWriteback()
{
    unsent_ = 0;
#ifdef SYNC_FILE_RANGE_WRITE
    if (std::fflush(file_) != 0) {
        fail("write failed", errno ? errno : EIO);
        return;
    }
    const off_t end = ftello(file_);
    if (end > sentUpTo_) {
        sync_file_range(fileno(file_), off_t(sentUpTo_), end - off_t(sentUpTo_), SYNC_FILE_RANGE_WRITE);
        sentUpTo_ = end;
    }
#endif
}

bool AtomicFile::commit()
{
    return complete() && publish();
}

bool AtomicFile::complete()
{
    if (file_ == nullptr)
        return false;
    if (std::fflush(file_) != 0 || std::ferror(file_))
        fail("write failed", errno ? errno : EIO);
    if (!failed_ && fsync(fileno(file_)) != 0)
        fail("sync to disk failed", errno);
    if (!failed_ && unnamed_)
        nameUnnamed();
    if (std::fclose(file_) != 0)
        fail("close failed", errno ? errno : EIO);
    file_ = nullptr;
    unnamed_ = false;
    if (failed_) {
        if (!tempPath_.empty())
            unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    completed_ = true;
    return true;
}

namespace {
std::atomic<const std::atomic<bool>*> stopFlag(nullptr);
std::atomic<void (*)(const std::atomic<bool>*)> publishHook(nullptr);
}

void AtomicFile::stopWhen(const std::atomic<bool>* flag)
{
    stopFlag.store(flag);
}

void AtomicFile::beforePublish(void (*hook)(const std::atomic<bool>* stop))
{
    publishHook.store(hook);
}

bool AtomicFile::publish()
{
    if (!completed_ || tempPath_.empty())
        return false;
    completed_ = false;
    const std::atomic<bool>* stop = stopFlag.load();
    if (auto hook = publishHook.load())
        hook(stop);
    if (stop != nullptr && stop->load()) {
        fail("stopped before it was put in place", ECANCELED);
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    if (std::rename(tempPath_.c_str(), written_.c_str()) != 0) {
        fail("rename failed", errno);
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    tempPath_.clear();
    published_ = true;
    int errnum = 0;
    if (!syncFolder(folderOf(written_), errnum)) {
        fail("saved, but syncing the folder to disk failed", errnum);
        return false;
    }
    return true;
}

void AtomicFile::abandon()
{
    completed_ = false;
    if (file_ != nullptr) {
        std::fclose(file_);   // an unnamed temporary goes with its last descriptor
        file_ = nullptr;
    }
    unnamed_ = false;
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

// Leftovers of killed runs. Each folder is listed once, so a range of
// hundreds of frames costs one scan per folder.

namespace {

bool isRandomTail(const std::string& name, std::size_t from)
{
    if (name.size() != from + std::size_t(AtomicFile::kRandomCharacters))
        return false;
    for (std::size_t i = from; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

}  // namespace

int AtomicFile::removeLeftovers(const std::vector<std::string>& targets)
{
    // Folder ("" for the working folder) -> the ".name." starts of its temporaries.
    std::map<std::string, std::set<std::string>> prefixes;
    for (const std::string& target : targets) {
        const std::string prefix = temporaryPrefix(target);
        if (prefix.empty())
            continue;
        const std::string::size_type slash = prefix.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
        prefixes[folder].insert(prefix.substr(folder.size()));
    }
    int removed = 0;
    for (const auto& entry : prefixes) {
        const std::string& folder = entry.first;
        DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
        if (listing == nullptr)
            continue;
        std::vector<std::string> doomed;
        while (const dirent* item = readdir(listing)) {
            const std::string name = item->d_name;
            if (name.size() <= std::size_t(kRandomCharacters))
                continue;
            const std::size_t stem = name.size() - std::size_t(kRandomCharacters);
            if (entry.second.count(name.substr(0, stem)) != 0 && isRandomTail(name, stem))
                doomed.push_back(folder + name);
        }
        closedir(listing);
        for (const std::string& path : doomed) {
            struct stat info;
            if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(path.c_str()) == 0)
                ++removed;
        }
    }
    return removed;
}
