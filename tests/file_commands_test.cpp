// The File menu's three saves (ray scene, bitmap, position): each replaces the
// target only when written whole, tells the user when it fails, and leaves
// neither a damaged file nor a temporary one behind.
#include "app/ModelerApplication.h"
#include "app/ModelerWindows.h"
#include "creature/CreatureView.h"
#include "io/Bmp.h"
#include "tests/support/AppWindows.h"
#include "tests/support/TestSupport.h"

#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum SaveKind { RAY, BITMAP, POSITION };

const char* kindName(SaveKind kind)
{
    return kind == RAY ? "Ray" : kind == BITMAP ? "Bitmap" : "Position";
}

bool save(ModelerWindows* windows, SaveKind kind, const std::string& path)
{
    switch (kind) {
    case RAY: return windows->saveRayFile(path.c_str());
    case BITMAP: return windows->saveBitmapFile(path.c_str());
    case POSITION: return windows->savePositionFile(path.c_str());
    }
    return false;
}

// What the user was told, in order.
std::vector<std::string> alerts;

void recordAlert(const char* message)
{
    alerts.push_back(message);
}

// Names in a folder, hidden ones included, sorted.
std::vector<std::string> folderNames(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Checks a whole file of each kind as the modeler writes it.
void expectSavedFile(SaveKind kind, const std::string& path)
{
    const std::string text = readFile(path);
    switch (kind) {
    case RAY:
        EXPECT_EQ(text.rfind("Qel-raytracer 1.0\n\ncamera {", 0), 0u);
        EXPECT_NE(text.find("transform("), std::string::npos) << "no primitive was written";
        EXPECT_TRUE(splitLines(text).back() == "})" || splitLines(text).back() == "}))")
            << "the last record is not closed";
        break;
    case BITMAP: {
        int width = 0, height = 0;
        unsigned char* rgb = readBmp(path.c_str(), width, height);
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(width, 340);
        EXPECT_EQ(height, 296);
        const size_t bytes = size_t(width) * size_t(height) * 3;
        EXPECT_NE(std::count(rgb, rgb + bytes, rgb[0]), std::ptrdiff_t(bytes)) << "a blank picture";
        std::free(rgb);
        break;
    }
    case POSITION: {
        const std::vector<std::string> lines = splitLines(text);
        ASSERT_EQ(lines.size(), size_t(NUM_CONTROLS + 1));
        EXPECT_EQ(lines[0], "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000");
        EXPECT_EQ(lines[1 + HEIGHT], "3 0.720000");
        break;
    }
    }
}

}  // namespace

// --- Writes that fail half-way ---------------------------------------------------
//
// Tests run as root, so only a file-size limit makes a write fail. The limit
// applies to the whole process, so the modeler is built and the save run in
// a child process; it reports back through a pipe. The child opens its own
// display connection, so these tests come before any test that opens one.

namespace {

// Forks; the child runs `body` and sends back the text it returns. Returns the
// text, or a description of how the child failed.
std::string runInChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = fork();
    if (pid < 0)
        return "no fork";
    if (pid == 0) {
        close(fds[0]);
        const std::string report = body();
        size_t sent = 0;
        while (sent < report.size()) {
            const ssize_t n = write(fds[1], report.data() + sent, report.size() - sent);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return "lost the child";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended abnormally (status " + std::to_string(status) + ")";
    return report;
}

// In the child: the modeler with its windows, then one save of `kind` to
// `path` while no file may grow past `limitBytes`. Reports the result and
// every alert as "saved=<0|1>" followed by one "alert=<text>" line each.
std::string saveUnderFileSizeLimit(SaveKind kind, const std::string& path, long limitBytes)
{
    if (fl_display != nullptr)
        return "this process already talks to the display; run the test on its own";
    static ControlSpec controls[NUM_CONTROLS];
    fillControlTable(controls);
    ModelerApplication* app = ModelerApplication::instance();
    app->Init(createCreatureView, controls, NUM_CONTROLS);
    ModelerWindows* windows = app->windows;
    windows->show();
    if (!waitFor([&] { return windows->view->valid(); }))
        return "the view was never drawn";
    alerts.clear();
    alertUser = recordAlert;

    std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails with EFBIG instead
    const rlimit limit = {rlim_t(limitBytes), rlim_t(limitBytes)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return "setrlimit failed";
    const bool saved = save(windows, kind, path);

    std::string report = std::string("saved=") + (saved ? "1" : "0") + "\n";
    for (const std::string& alert : alerts)
        report += "alert=" + alert + "\n";
    return report;
}

}  // namespace

TEST(HalfWrittenSave, IsReportedAndKeepsTheEarlierFile)
{
    std::string earlier;
    for (int i = 0; i < 200; ++i)
        earlier += "line " + std::to_string(i) + " of the file saved before\n";
    for (SaveKind kind : {RAY, BITMAP, POSITION}) {
        SCOPED_TRACE(kindName(kind));
        TempDir dir;
        const std::string name = std::string("kept.") + kindName(kind);
        const std::string path = dir.path(name);
        writeFile(path, earlier);

        // Every file is far longer than 100 bytes: the start may land, the rest cannot.
        const std::string report = runInChild([&] { return saveUnderFileSizeLimit(kind, path, 100); });

        const std::vector<std::string> lines = splitLines(report);
        ASSERT_EQ(lines.size(), 2u) << report;
        EXPECT_EQ(lines[0], "saved=0");
        EXPECT_EQ(lines[1].rfind("alert=", 0), 0u) << report;
        EXPECT_NE(lines[1].find(path), std::string::npos) << "the alert does not name the file: " << lines[1];
        EXPECT_EQ(readFile(path), earlier) << "the earlier file was damaged";
        EXPECT_EQ(folderNames(dir.dir()), std::vector<std::string>{name}) << "a temporary file was left behind";
    }
}

TEST(HalfWrittenSaveCheck, TheSameSaveSucceedsWithoutTheLimit)
{
    // The limit, not something else in the child, is what makes the saves fail.
    TempDir dir;
    for (SaveKind kind : {RAY, BITMAP, POSITION}) {
        const std::string path = dir.path(std::string("whole.") + kindName(kind));
        const std::string report = runInChild([&] { return saveUnderFileSizeLimit(kind, path, 1L << 30); });
        EXPECT_EQ(report, "saved=1\n") << kindName(kind);
        expectSavedFile(kind, path);
    }
}

// --- Saves in the running modeler ----------------------------------------------------

// The modeler with its windows shown and the creature in the view, failures
// reported to `alerts`.
class FileCommands : public AppWindowsTest {
protected:
    ViewFactory viewFactory() const override { return createCreatureView; }
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        alerts.clear();
        alertUser = recordAlert;
        showWindows();
    }
    void TearDown() override
    {
        alertUser = savedAlert;
        AppWindowsTest::TearDown();
    }
    void (*savedAlert)(const char*) = alertUser;
    TempDir dir;
};

class EverySave : public FileCommands, public ::testing::WithParamInterface<SaveKind> {};

TEST_P(EverySave, ReplacesAnEarlierFileAndLeavesNoTemporary)
{
    const std::string path = dir.path(std::string("scene.") + kindName(GetParam()));
    writeFile(path, "an earlier file\n");
    ASSERT_TRUE(save(windows, GetParam(), path));
    EXPECT_TRUE(alerts.empty());
    expectSavedFile(GetParam(), path);
    EXPECT_EQ(folderNames(dir.dir()), std::vector<std::string>{"scene." + std::string(kindName(GetParam()))});
}

TEST_P(EverySave, TargetInAMissingFolderIsReportedAndNothingIsWritten)
{
    const std::string path = dir.path("no-such-folder/out.file");
    EXPECT_FALSE(save(windows, GetParam(), path));
    ASSERT_EQ(alerts.size(), 1u);
    if (GetParam() == RAY)
        EXPECT_EQ(alerts[0], "Error opening file.");
    else
        EXPECT_NE(alerts[0].find(path), std::string::npos) << alerts[0];
    EXPECT_TRUE(folderNames(dir.dir()).empty());
}

TEST_P(EverySave, TargetThatIsAFolderIsReportedAndLeftAlone)
{
    const std::string path = dir.path("folder");
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    writeFile(path + "/inside.txt", "kept");
    EXPECT_FALSE(save(windows, GetParam(), path));
    ASSERT_EQ(alerts.size(), 1u);
    if (GetParam() == RAY)
        EXPECT_EQ(alerts[0], "Error opening file.");
    else
        EXPECT_NE(alerts[0].find(path), std::string::npos) << alerts[0];
    EXPECT_TRUE(isFolder(path));
    EXPECT_EQ(folderNames(path), std::vector<std::string>{"inside.txt"});
    EXPECT_EQ(readFile(path + "/inside.txt"), "kept");
    EXPECT_EQ(folderNames(dir.dir()), std::vector<std::string>{"folder"});
}

// The modeler's File commands save durably like the renderer: through a
// symbolic link into the file it points to (the link kept), and over a file
// with unusual permission bits without changing them.
TEST_P(EverySave, OverALinkWritesItsTargetWithTheTargetsPermissions)
{
    ASSERT_EQ(mkdir(dir.path("real").c_str(), 0755), 0);
    const std::string target = dir.path("real/kept.file");
    writeFile(target, "an earlier file\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string link = dir.path("link.file");
    ASSERT_EQ(symlink("real/kept.file", link.c_str()), 0);

    ASSERT_TRUE(save(windows, GetParam(), link));
    EXPECT_TRUE(alerts.empty());
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    expectSavedFile(GetParam(), target);
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(folderNames(dir.path("real")), std::vector<std::string>{"kept.file"});
}

INSTANTIATE_TEST_SUITE_P(Saves, EverySave, ::testing::Values(RAY, BITMAP, POSITION),
                         [](const auto& info) { return std::string(kindName(info.param)); });

TEST_F(FileCommands, BitmapSaveShowsAHiddenModelWindowFirst)
{
    windows->modelWindow->hide();
    ASSERT_FALSE(windows->modelWindow->shown());
    const std::string path = dir.path("shown.bmp");
    ASSERT_TRUE(windows->saveBitmapFile(path.c_str()));
    EXPECT_TRUE(windows->modelWindow->shown());
    expectSavedFile(BITMAP, path);
}

