// Child processes for tests: the batch tools run as subprocesses with their
// output collected, and forked bodies whose writes fail at a file-size limit.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// How a tool is started. Tests run as root, so permission bits stop nothing;
// the file-size limit makes the tool's writes fail for real.
struct ProgramOptions {
    std::string folder;             // working folder; empty: the test's own
    bool ownProcessGroup = false;   // so that kill(-pid, ...) also reaches its workers
    long fileSizeLimit = -1;        // RLIMIT_FSIZE in bytes (SIGXFSZ ignored); -1: none
    bool onTerminal = false;        // standard error on a pseudo-terminal
    bool ignoreChildren = false;    // started with SIGCHLD ignored, as some daemons and schedulers do
    bool ignorePipe = false;        // started with SIGPIPE ignored, as many launchers and shells leave it
};

// Status when the child could not be started or waited for.
const int kProgramNotRun = -1000;

struct ProgramRun {
    int status = kProgramNotRun;   // exit status, or minus the signal that ended it
    std::string errorText;         // standard error (or what it wrote on the terminal)
};

// Runs `program` with `args` and DISPLAY removed from its environment,
// standard output discarded and standard error collected, and waits for it.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramOptions& options = ProgramOptions());

// Starts the same way with standard error into the file `errorPath`, without
// waiting (onTerminal is not used). Returns the child's id, or -1.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& errorPath,
                   const ProgramOptions& options = ProgramOptions());

// Waits for a started child: its exit status, minus the signal that ended
// it, or kProgramNotRun.
int waitForProgram(pid_t pid);

// Runs `body` in a forked child whose files may not grow past `maxFileBytes`
// (RLIMIT_FSIZE, with SIGXFSZ ignored so the write fails with EFBIG instead of
// killing the child). Returns the child's exit status (body's result, 0 to
// 255), or -1 when the child could not be run or did not exit normally.
int runWithFileSizeLimit(long maxFileBytes, const std::function<int()>& body);

// Expects a usage error: exit status 2, one line on standard error that
// contains `mentions`, and nothing written into `folder`.
void expectUsageErrorWritingNothing(const ProgramRun& run, const std::string& mentions, const std::string& folder);

// Names in a folder, without "." and "..", sorted.
std::vector<std::string> listFolder(const std::string& dir);

// The same without a range's settings record (the hidden ".PATTERN.settings"
// a range writes beside its frames): the outputs a run wrote.
std::vector<std::string> listOutputs(const std::string& dir);

// Every file of `reference` is in `dir` with the same bytes, and nothing else
// (gtest failures in the calling test); settings records are not compared.
void expectSameFiles(const std::string& reference, const std::string& dir);
