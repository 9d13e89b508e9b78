// A file written under a temporary name in the target's folder and moved over
// the target only once every byte was written, flushed to disk and the file
// closed, so neither a failed save nor a crash leaves a mix of old and new.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();                      // an uncommitted file is abandoned
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file next to `target`; when `target` is a
    // symbolic link, next to the file it points to, which is the one
    // replaced (the link stays). The new file gets an existing target's
    // permission bits, otherwise 0666 less the umask. False when the folder
    // does not exist, the target is a folder, or nothing can be created
    // there; error() then says why.
    bool open(const char* target);

    // Like open(), but the temporary has no name in the folder until
    // commit() gives it one just before the rename (an O_TMPFILE file), so
    // even a process killed mid-write leaves nothing behind. Where the file
    // system has no unnamed files, a named temporary as open() makes. The
    // stream can be read back as well as written.
    bool openUnnamed(const char* target);

    std::FILE* stream() const { return file_; }
    bool isOpen() const { return file_ != nullptr; }

    // Writes `size` bytes; a failed write is remembered and fails commit().
    // Every few megabytes the bytes written so far are sent on to the disk
    // (a writeback started, not waited for), so that the disk works while
    // the rest is produced and commit() waits only for the last of them.
    bool write(const void* data, std::size_t size);

    // Flushes the temporary file to disk (fsync), closes it, renames it over
    // the target and flushes the folder, so the rename itself survives a
    // crash. False, with the temporary removed and the target untouched, if
    // any write, the sync, the close or the rename failed; false too if the
    // folder could not be flushed, though the new file is then in place.
    // The same as complete() then publish().
    bool commit();

    // The two halves of commit(), for files replaced as a set: complete()
    // flushes, syncs and closes the temporary (false, with it removed, on
    // any failure); publish() renames a completed temporary over the target
    // and syncs the folder. Complete every file of a set before publishing any.
    bool complete();
    bool publish();

    // Closes and removes the temporary file; the target is untouched.
    void abandon();

    const std::string& target() const { return target_; }    // as given to open()
    const std::string& written() const { return written_; }  // the file replaced: links resolved
    const std::string& error() const { return error_; }
    // Whether publish() put the new file in place (even when the folder's
    // sync failed afterwards).
    bool published() const { return published_; }

    // The path open() gives temporaries for `target` but for the six
    // random characters open() appends (links followed); empty when the links
    // cannot be followed. For finding what a killed run left behind.
    static std::string temporaryPrefix(const std::string& target);
    // Removes the temporaries open() made for these targets that a killed
    // run left behind (".name." and six random letters and digits, next to
    // the file a link points to; regular files only) and nothing else.
    // Returns how many were removed.
    static int removeLeftovers(const std::vector<std::string>& targets);

    // From here on, open() and openUnnamed() refuse a target that exists
    // and is not a regular file once links are followed (a device, a FIFO,
    // a socket), instead of replacing it: what the batch tools ask, whose
    // outputs may be links anywhere.
    static void refuseSpecialTargets();

    // Once `*flag` is true (a stop signal), publish() renames nothing: the
    // completed temporary is removed and the target left as it was, so a
    // tool stopped during its final write publishes nothing. Null: none.
    static void stopWhen(const std::atomic<bool>* flag);
    // Called by publish() with that flag just before it is looked at: the
    // tools' test hold, so a test can stop a run during its final write.
    static void beforePublish(void (*hook)(const std::atomic<bool>* stop));
    static const int kRandomCharacters = 6;

private:
    void fail(const char* what, int errnum);
    void startWriteback();
    bool openNamed(const char* target, const char* streamMode);
    bool prepare(const char* target, bool& exists, unsigned& mode);
    bool nameUnnamed();

    bool unnamed_ = false;   // the temporary has no name yet

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string written_;
    std::string tempPath_;
    std::string error_;
    bool failed_ = false;
    std::size_t unsent_ = 0;       // bytes written since the last writeback was started
    long long sentUpTo_ = 0;       // the file's bytes before this are on their way to the disk
    bool completed_ = false;       // closed, synced, waiting for publish()
    bool published_ = false;       // renamed over the target
};
