// Tools run as subprocesses, forked children with a file-size limit, and
// folder listings.
#include "tests/support/ChildProcess.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts tools with fork and exec and hands their exit status, standard error and peak memory back
// to the tests. The public start functions differ only in where standard error goes; they share
// one launcher, which returns a process id that must later be passed to the wait function to be
// reaped. Between the two, a test can poll a condition or the error file while the child stays
// unreaped. The folder helpers then compare what runs left on disk.
extern char** environ;

namespace {

// Forks and execs `program`. Without `terminal`, standard error goes to
// `errorFd`; with it, to a new pseudo-terminal whose master end is returned
// there. Everything the child needs is made before the fork: the test
// process may have GL driver threads, so the child only redirects and execs.
pid_t launch(const std::string& program, const std::vector<std::string>& args, const ProgramOptions& options,
             int errorFd, int* terminal)
{
    // These pointers refer to the caller's strings, which outlive the exec. The program must be
    // given as a path, since execve does not search PATH.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            envp.push_back(*e);
    for (const std::string& setting : options.environment)
        envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);
    const rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
    // Close-on-exec applies to this descriptor only: the copy dup2 makes on standard output stays
    // open in the tool.
    const int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nullFd < 0)
        return -1;

    // forkpty puts the child's three standard streams on the terminal; standard output is moved to
    // /dev/null below, so the master end carries only standard error.
    const pid_t pid = terminal != nullptr ? forkpty(terminal, nullptr, nullptr, nullptr) : fork();
    if (pid == 0) {
        if (options.ownProcessGroup)
            setpgid(0, 0);
        if (terminal == nullptr && dup2(errorFd, STDERR_FILENO) < 0)
            _exit(126);
        if (dup2(nullFd, STDOUT_FILENO) < 0)
            _exit(126);
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
            _exit(126);
        if (options.ignoreChildren)
            signal(SIGCHLD, SIG_IGN);   // an ignored disposition survives exec
        if (options.ignorePipe)
            signal(SIGPIPE, SIG_IGN);
        // A limit of 0 is a real limit, and only negative values mean none. It also applies to
        // standard error when that is a regular file, but not to a pipe or terminal.
        if (options.fileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails instead of killing
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process. A failed
        // setup shows up as status 126 and a failed exec as 127, not as kProgramNotRun.
        _exit(127);
    }
    close(nullFd);
    if (pid > 0 && options.ownProcessGroup)
        setpgid(pid, pid);   // also here, so a kill right after the fork finds the group
    return pid;
}

}  // namespace

// Accepts the -1 of a failed launch, so calls can be chained. For example, exit status 2 gives 2
// and death by SIGKILL gives -9.
int waitForProgram(pid_t pid, long* peakKilobytes)
{
    if (pid <= 0)
        return kProgramNotRun;
    int status = 0;
    pid_t got;
    struct rusage usage = {};
    while ((got = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (peakKilobytes != nullptr)
        *peakKilobytes = usage.ru_maxrss;
    if (got != pid)
        return kProgramNotRun;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : kProgramNotRun;
}

pid_t startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& errorPath,
                   const ProgramOptions& options)
{
    const int errorFd = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errorFd < 0)
        return -1;
    const pid_t pid = launch(program, args, options, errorFd, nullptr);
    close(errorFd);
    return pid;
}

pid_t startProgramOnPipe(const std::string& program, const std::vector<std::string>& args, int* errorRead,
                         const ProgramOptions& options)
{
    int ends[2];
    // Close-on-exec keeps the tool from inheriting the read end, which would stop it from seeing a
    // broken pipe when the test closes its own.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = launch(program, args, options, ends[1], nullptr);
    // While the test held this write end, reading would never reach end of file. On success the
    // caller owns the read end and must close it.
    close(ends[1]);
    if (pid <= 0) {
        close(ends[0]);
        return -1;
    }
    *errorRead = ends[0];
    return pid;
}

std::string holdSetting(const std::string& point, int count)
{
    return "MODELER_TEST_HOLD=" + point + ":" + std::to_string(count);
}

std::string clockStepSetting(double seconds)
{
    return "MODELER_TEST_CLOCK_STEP=" + std::to_string(seconds);
}

bool waitWhileRunning(pid_t pid, const std::function<bool()>& condition, int seconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        siginfo_t info = {};
        // WNOWAIT leaves the ended child for waitForProgram to collect. si_pid stays 0 while it
        // runs, so info is zeroed on each pass; a waitid error also counts as ended.
        const bool ended = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
        // Checked once more because the child may have met the condition between the last check
        // and its end.
        if (ended || std::chrono::steady_clock::now() > limit)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // Advancing by one character counts overlapping matches: "aa" occurs twice in "aaa".
    for (std::string::size_type at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool waitForText(pid_t pid, const std::string& path, const std::string& text, int times, int seconds)
{
    return waitWhileRunning(pid, [&] { return occurrences(readFile(path), text) >= times; }, seconds);
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramOptions& options)
{
    ProgramRun result;
    if (options.onTerminal) {
        int terminal = -1;
        const pid_t pid = launch(program, args, options, -1, &terminal);
        if (pid > 0) {
            char buffer[4096];
            // The terminal is drained before waiting, since a tool blocked on a full terminal
            // buffer would never exit.
            for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
                result.errorText.append(buffer, std::size_t(got));   // ends with EIO once the tool closes it
            close(terminal);
        }
        result.status = waitForProgram(pid, &result.peakKilobytes);
        return result;
    }
    char errorPath[] = "/tmp/program-stderr-XXXXXX";
    const int errorFd = mkostemp(errorPath, O_CLOEXEC);
    if (errorFd < 0) {
        result.errorText = "no temporary file for standard error";
        return result;
    }
    result.status = waitForProgram(launch(program, args, options, errorFd, nullptr), &result.peakKilobytes);
    close(errorFd);
    // Read only after the child has been waited for, so all it wrote is there.
    result.errorText = readFile(errorPath);
    unlink(errorPath);
    return result;
}

int runWithFileSizeLimit(long maxFileBytes, const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = rlim_t(maxFileBytes);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(254);
        // Only the low eight bits reach the parent, so 256 would read as 0. The body runs in a
        // copy of the process: its changes to memory, including recorded gtest failures, do not
        // come back.
        _exit(body() & 0xff);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::vector<std::string> listFolder(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* folder = opendir(dir.c_str());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (folder == nullptr)
        return names;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(folder);
    // readdir promises no order, and callers compare these lists directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> listOutputs(const std::string& dir)
{
    const std::string suffix = ".settings";
    std::vector<std::string> names;
    for (const std::string& name : listFolder(dir))
        if (!(name[0] == '.' && name.size() > suffix.size()
              && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0))
            names.push_back(name);
    return names;
}

void expectSameFiles(const std::string& reference, const std::string& dir)
{
    // A mismatch returns from this function only; the calling test goes on.
    ASSERT_EQ(listOutputs(dir), listOutputs(reference));
    for (const std::string& name : listOutputs(reference))
        EXPECT_TRUE(readFile(dir + "/" + name) == readFile(reference + "/" + name)) << name << " differs";
}

void expectUsageErrorWritingNothing(const ProgramRun& run, const std::string& mentions, const std::string& folder)
{
    EXPECT_EQ(run.status, 2) << run.errorText;
    EXPECT_EQ(splitLines(run.errorText).size(), 1u) << run.errorText;
    EXPECT_NE(run.errorText.find(mentions), std::string::npos) << run.errorText;
    EXPECT_TRUE(listFolder(folder).empty()) << folder;
}
