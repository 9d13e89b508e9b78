// A file written under a temporary name in the target's folder and moved over
// the target only once every byte was written and the file closed, so a
// failed save never leaves a truncated file or destroys the one before it.
#pragma once

#include <cstdio>
#include <string>

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();                      // an uncommitted file is abandoned
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file next to `target`. False when the folder does
    // not exist, the target is a folder, or nothing can be created there;
    // error() then says why.
    bool open(const char* target);

    std::FILE* stream() const { return file_; }
    bool isOpen() const { return file_ != nullptr; }

    // Writes `size` bytes; a failed write is remembered and fails commit().
    bool write(const void* data, std::size_t size);

    // Flushes, closes and renames the temporary file over the target. False,
    // with the temporary removed and the target untouched, if any write, the
    // close or the rename failed.
    bool commit();

    // Closes and removes the temporary file; the target is untouched.
    void abandon();

    const std::string& target() const { return target_; }
    const std::string& error() const { return error_; }

private:
    void fail(const char* what, int errnum);

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string tempPath_;
    std::string error_;
    bool failed_ = false;
};
