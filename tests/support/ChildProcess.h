// Helpers for tests of failing writes. Tests run as root, so permission bits
// stop nothing; a file-size limit in a child process makes writes fail for real.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs `body` in a forked child whose files may not grow past `maxFileBytes`
// (RLIMIT_FSIZE, with SIGXFSZ ignored so the write fails with EFBIG instead of
// killing the child). Returns the child's exit status (body's result, 0 to
// 255), or -1 when the child could not be run or did not exit normally.
int runWithFileSizeLimit(long maxFileBytes, const std::function<int()>& body);

// Names in a folder, without "." and "..", sorted.
std::vector<std::string> listFolder(const std::string& dir);
