// Durable saves: a save over a symbolic link writes the file it points to
// and keeps the link, a save over a file keeps its permission bits, a folder
// that refuses writes fails the save with the old file untouched, and every
// file the renderer writes is synced to disk before its rename and its folder
// after it (seen with strace).
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "io/AtomicFile.h"
#include "io/Bmp.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool save(const std::string& path, const std::string& content, std::string* error = nullptr)
{
    AtomicFile out;
    const bool ok = out.open(path.c_str()) && out.write(content.data(), content.size()) && out.commit();
    if (error != nullptr)
        *error = out.error();
    return ok;
}

mode_t permissionsOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

bool isLink(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string linkText(const std::string& path)
{
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, std::size_t(n));
}

}  // namespace

// How the link names its target: relative, absolute, through a second link,
// or dangling (the target does not exist yet and is created).
struct LinkCase {
    const char* name;
    bool absolute;
    bool chained;
    bool targetExists;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class AtomicFileLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(AtomicFileLink, WritesTheTargetAndKeepsTheLink)
{
    const LinkCase& c = GetParam();
    TempDir dir;
    ASSERT_EQ(mkdir(dir.path("real").c_str(), 0755), 0);
    const std::string target = dir.path("real/scene.ray");
    if (c.targetExists)
        writeFile(target, "old contents\n");
    const std::string firstLink = dir.path("link.ray");
    ASSERT_EQ(symlink(c.absolute ? target.c_str() : "real/scene.ray", firstLink.c_str()), 0);
    std::string saved = firstLink;
    if (c.chained) {
        saved = dir.path("outer.ray");
        ASSERT_EQ(symlink("link.ray", saved.c_str()), 0);
    }

    std::string error;
    ASSERT_TRUE(save(saved, "new contents\n", &error)) << error;
    EXPECT_TRUE(isLink(saved));
    EXPECT_TRUE(isLink(firstLink));
    EXPECT_EQ(linkText(firstLink), c.absolute ? target : std::string("real/scene.ray"));
    EXPECT_EQ(readFile(target), "new contents\n");
    EXPECT_EQ(listFolder(dir.path("real")), std::vector<std::string>{"scene.ray"});   // no temporary left
}

INSTANTIATE_TEST_SUITE_P(Links, AtomicFileLink,
                         ::testing::Values(LinkCase{"relative", false, false, true},
                                           LinkCase{"absolute", true, false, true},
                                           LinkCase{"chain", false, true, true},
                                           LinkCase{"dangling", false, false, false}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(AtomicFileLinkLoop, FailsClearlyAndWritesNothing)
{
    TempDir dir;
    ASSERT_EQ(symlink("b.pos", dir.path("a.pos").c_str()), 0);
    ASSERT_EQ(symlink("a.pos", dir.path("b.pos").c_str()), 0);
    std::string error;
    EXPECT_FALSE(save(dir.path("a.pos"), "x", &error));
    EXPECT_NE(error.find("symbolic links"), std::string::npos) << error;
    EXPECT_EQ(listFolder(dir.dir()), (std::vector<std::string>{"a.pos", "b.pos"}));
}

class AtomicFilePermissions : public ::testing::TestWithParam<mode_t> {};

TEST_P(AtomicFilePermissions, ReplacedFileKeepsItsBits)
{
    TempDir dir;
    const std::string path = dir.path("frame.bmp");
    writeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), GetParam()), 0);
    ASSERT_TRUE(save(path, "new"));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(permissionsOf(path), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, AtomicFilePermissions, ::testing::Values(0640, 0600, 0604, 0755, 0444, 02750));

TEST(AtomicFileNewFile, GetsTheUsualRightsUnderTheUmask)
{
    TempDir dir;
    const mode_t before = umask(027);
    const bool ok = save(dir.path("new.pos"), "x");
    umask(before);
    ASSERT_TRUE(ok);
    EXPECT_EQ(permissionsOf(dir.path("new.pos")), mode_t(0640));
}

// An unnamed temporary: nothing in the folder until commit() (so a killed
// process leaves nothing), then the whole file under its name with a
// replaced file's bits; the stream reads back what was written; abandon()
// leaves the folder as it was.
TEST(AtomicFileUnnamed, NoNameUntilCommitThenTheWholeFile)
{
    TempDir dir;
    const std::string path = dir.path("video.mp4");
    writeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    {
        AtomicFile out;
        ASSERT_TRUE(out.openUnnamed(path.c_str())) << out.error();
        ASSERT_TRUE(out.write("new bytes", 9));
        EXPECT_EQ(listFolder(dir.dir()), (std::vector<std::string>{"video.mp4"}));
        ASSERT_EQ(std::fflush(out.stream()), 0);
        ASSERT_EQ(fseeko(out.stream(), 4, SEEK_SET), 0);
        char back[5] = {};
        ASSERT_EQ(std::fread(back, 1, 5, out.stream()), 5u);
        EXPECT_EQ(std::string(back, 5), "bytes");
        ASSERT_TRUE(out.commit()) << out.error();
    }
    EXPECT_EQ(readFile(path), "new bytes");
    EXPECT_EQ(permissionsOf(path), mode_t(0640));
    EXPECT_EQ(listFolder(dir.dir()), (std::vector<std::string>{"video.mp4"}));

    {
        AtomicFile dropped;
        ASSERT_TRUE(dropped.openUnnamed(dir.path("other.gif").c_str()));
        ASSERT_TRUE(dropped.write("x", 1));
    }   // abandoned
    EXPECT_EQ(listFolder(dir.dir()), (std::vector<std::string>{"video.mp4"}));
}

// Root ignores permission bits, so the folder is made to refuse writes by a
// tmpfs mounted read-only in a mount namespace of the child's own; nothing
// outside the child sees the mount.
TEST(AtomicFileReadOnlyFolder, FailsClearlyWithTheOldFileUntouched)
{
    TempDir dir;
    const std::string folder = dir.path("mnt");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string resultPath = dir.path("result");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
            _exit(77);
        writeFile(folder + "/frame.bmp", "the old picture");
        writeFile(folder + "/scene.ray", "the old scene");
        if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(77);
        std::string error;
        const bool rawSaved = save(folder + "/scene.ray", "new scene", &error);
        const unsigned char pixel[3] = {1, 2, 3};
        const bool bmpSaved = writeBmp((folder + "/frame.bmp").c_str(), 1, 1, pixel);
        // The child's findings, for the parent to check outside the namespace.
        writeFile(resultPath, std::string(rawSaved ? "saved" : "refused") + "\n" + error + "\n"
                                  + (bmpSaved ? "saved" : "refused") + "\n" + readFile(folder + "/scene.ray")
                                  + "\n" + readFile(folder + "/frame.bmp") + "\n"
                                  + std::to_string(listFolder(folder).size()) + "\n");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "this machine allows no private read-only mount (unshare or mount refused)";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::vector<std::string> lines = splitLines(readFile(resultPath));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "refused");
    EXPECT_NE(lines[1].find("Read-only file system"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "refused");
    EXPECT_EQ(lines[3], "the old scene");
    EXPECT_EQ(lines[4], "the old picture");
    EXPECT_EQ(lines[5], "2");   // no temporary file either
}

// Every kind of file the renderer writes, traced: the temporary is synced,
// then renamed over the output, then the output's folder is synced.
struct TracedRun {
    const char* name;
    std::vector<std::string> args;      // "@" stands for the temporary folder
    std::vector<std::string> outputs;   // names in that folder
};

void PrintTo(const TracedRun& run, std::ostream* out) { *out << run.name; }

class DurableSaves : public ::testing::TestWithParam<TracedRun> {};

TEST_P(DurableSaves, SyncBeforeRenameAndFolderAfter)
{
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    TempDir dir, traces;
    // -ff: one trace per process and thread, so no call is split across
    // lines by another thread's; each file is saved by one thread. The leak
    // checker of a sanitizer build cannot run under ptrace; this test looks
    // at system calls only, so it is switched off for the traced tool.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = std::string(asanOptions != nullptr ? asanOptions : "") + ":detect_leaks=0";
    std::string command = "cd '" MODELER_SOURCE_DIR "' && env -u DISPLAY ASAN_OPTIONS='" + sanitizer
                          + "' strace -ff -qq -y -o '"
                          + traces.path("t") + "' -e trace=fsync,fdatasync,rename,renameat,renameat2 '"
                          MODELER_RENDER_PATH "'";
    for (const std::string& arg : GetParam().args)
        command += " '" + std::regex_replace(arg, std::regex("@"), dir.dir()) + "'";
    command += " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (const std::string& name : GetParam().outputs) {
        SCOPED_TRACE(name);
        // The trace of the thread that saved this output.
        const std::string temp = dir.path("." + name + ".");   // mkstemp adds six characters
        std::string trace;
        for (const std::string& file : listFolder(traces.dir()))
            if (readFile(traces.path(file)).find("<" + temp) != std::string::npos)
                trace = readFile(traces.path(file));
        const std::string target = dir.path(name);
        const std::size_t ownSync = trace.find("<" + temp);
        const std::size_t rename = trace.find("(\"" + temp);
        ASSERT_NE(ownSync, std::string::npos) << "the temporary was never synced:\n" << trace;
        ASSERT_NE(rename, std::string::npos) << "no rename of the temporary:\n" << trace;
        const std::size_t renameEnd = trace.find('\n', rename);
        const std::string renameLine = trace.substr(rename, renameEnd - rename);
        EXPECT_NE(renameLine.find(", \"" + target + "\")"), std::string::npos) << renameLine;
        EXPECT_NE(renameLine.find("= 0"), std::string::npos) << renameLine;
        EXPECT_LT(ownSync, rename);
        const std::size_t folderSync = trace.find("<" + dir.dir() + ">)", renameEnd);
        ASSERT_NE(folderSync, std::string::npos) << "no sync of the folder after the rename:\n" << trace;
        const std::string folderLine = trace.substr(folderSync, trace.find('\n', folderSync) - folderSync);
        EXPECT_NE(folderLine.find("= 0"), std::string::npos) << folderLine;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, DurableSaves,
    ::testing::Values(TracedRun{"bmp", {"-o", "@/one.bmp", "--size", "40x30"}, {"one.bmp"}},
                      TracedRun{"png", {"-o", "@/one.png", "--size", "40x30"}, {"one.png"}},
                      TracedRun{"ray", {"-o", "@/one.ray"}, {"one.ray"}},
                      TracedRun{"pos", {"-o", "@/one.pos"}, {"one.pos"}},
                      TracedRun{"workers_and_sheet",
                                {"--fly", "5", "--frames", "2", "--size", "40x30", "--jobs", "2", "-o",
                                 "@/f%d.png", "--contact-sheet", "@/sheet.png"},
                                {"f5.png", "f6.png", "sheet.png"}}),
    [](const ::testing::TestParamInfo<TracedRun>& info) { return std::string(info.param.name); });
