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
    std::vector<std::string> environment;   // NAME=VALUE added, as holdSetting() below gives
};

// The test-only settings that make a run's timing the same on every
// machine. holdSetting: the run waits at `point` (frames, tiles, publish) once
// `count` arrivals there have passed, says "held at POINT:COUNT" on standard
// error, and goes on only when stopped or sent SIGCONT. clockStepSetting: the
// progress meter's clock advances `seconds` at each reading, so a bar or a
// log line shows (1) or never does (0) whatever the machine's speed.
std::string holdSetting(const std::string& point, int count);
std::string clockStepSetting(double seconds);

// Polls until `condition` holds (true), or until the child `pid` has ended
// (left to be waited for) or `seconds` have passed (false).
bool waitWhileRunning(pid_t pid, const std::function<bool()>& condition, int seconds = 120);
// The same for `text` appearing `times` times in the file `path` (the
// child's standard error).
bool waitForText(pid_t pid, const std::string& path, const std::string& text, int times = 1, int seconds = 120);
int occurrences(const std::string& text, const std::string& part);

// Status when the child could not be started or waited for.
const int kProgramNotRun = -1000;

struct ProgramRun {
    int status = kProgramNotRun;   // exit status, or minus the signal that ended it
    std::string errorText;         // standard error (or what it wrote on the terminal)
    long peakKilobytes = 0;        // the child's peak resident memory (ru_maxrss)
};

// Runs `program` with `args` and DISPLAY removed from its environment,
// standard output discarded and standard error collected, and waits for it.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramOptions& options = ProgramOptions());

// Starts the same way with standard error into the file `errorPath`, without
// waiting (onTerminal is not used). Returns the child's id, or -1.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& errorPath,
                   const ProgramOptions& options = ProgramOptions());
// The same with standard error into a pipe whose read end is put in `*errorRead`.
pid_t startProgramOnPipe(const std::string& program, const std::vector<std::string>& args, int* errorRead,
                         const ProgramOptions& options = ProgramOptions());

// Waits for a started child: its exit status, minus the signal that ended
// it, or kProgramNotRun.
int waitForProgram(pid_t pid, long* peakKilobytes = nullptr);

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
