// Outputs that would write over the run's own inputs, frame rates out of
// range or where no rate applies, and numbers that are not decimal: usage
// errors that name the culprit and write nothing. A video that cannot be
// written says why once.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the renderer as a child process with output and frame-rate options at or beyond their
// limits, and judges each run by its exit status, its error text and the files it leaves. The
// usage-error tests hand a table of cases to expectUsageErrors, which fills in the scratch
// folder's path, runs each case and compares the folder with a snapshot taken on entry. A test
// must therefore put its input files in place before that call. The remaining tests call runTool
// directly and check a result that is written, or a write that fails.
ProgramRun runTool(const std::vector<std::string>& args, const ProgramOptions& options = ProgramOptions())
{
    return runProgram(MODELER_RENDER_PATH, args, options);
}

// "@" stands for the folder.
std::vector<std::string> expanded(const std::vector<std::string>& args, const TempDir& dir)
{
    std::vector<std::string> result;
    // Taken by value, so the case table keeps its "@" and only the copy is rewritten. With the
    // folder /tmp/x, "'@./a.pos'" becomes "'/tmp/x/./a.pos'": quotes and odd spellings around the
    // mark survive.
    for (std::string arg : args) {
        for (std::string::size_type at; (at = arg.find('@')) != std::string::npos;)
            arg.replace(at, 1, dir.dir() + "/");
        result.push_back(arg);
    }
    return result;
}

// Every file under `dir` (one level of sub-folders) with its bytes.
std::vector<std::pair<std::string, std::string>> contents(const TempDir& dir)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : listFolder(dir.dir())) {
        struct stat info;
        // lstat looks at the entry itself, so a link at the top level is recorded as a link and
        // never entered as a folder.
        if (lstat(dir.path(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            for (const std::string& inner : listFolder(dir.path(name)))
                files.emplace_back(name + "/" + inner, readFile(dir.path(name + "/" + inner)));
        } else {
            files.emplace_back(name, S_ISLNK(info.st_mode) ? "link" : readFile(dir.path(name)));
        }
    }
    return files;
}

struct UsageCase {
    std::vector<std::string> args;
    std::vector<std::string> mentions;   // each in the one message ("@" as in the args)
};

// Runs each case over the same folder and expects status 2, one line naming
// every part, and the folder exactly as it was.
void expectUsageErrors(const std::vector<UsageCase>& cases, const TempDir& dir)
{
    // Taken once for the whole table: a file left behind by one case also fails the cases after
    // it.
    const auto before = contents(dir);
    for (const UsageCase& c : cases) {
        const std::vector<std::string> args = expanded(c.args, dir);
        std::string line;
        for (const std::string& arg : args)
            line += arg + " ";
        // Adds the full command line to any failure in this pass, since the checks below are
        // shared by all cases.
        SCOPED_TRACE(line);
        const ProgramRun run = runTool(args);
        EXPECT_EQ(run.status, 2) << run.errorText;
        EXPECT_EQ(splitLines(run.errorText).size(), 1u) << run.errorText;
        // Expanded just like the arguments, so a path must appear in the message exactly as the
        // case spells it.
        for (const std::string& part : expanded(c.mentions, dir))
            EXPECT_NE(run.errorText.find(part), std::string::npos) << part << "\n" << run.errorText;
        EXPECT_TRUE(contents(dir) == before);
    }
}

TEST(InputsAreNeverOutputs, AnOutputOverAnInputIsAUsageError)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.path("data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.path("data/Textures").c_str(), 0755), 0);
    // Stays empty, but has to exist for the path "data/sub/../Textures" to resolve.
    ASSERT_EQ(mkdir(dir.path("data/sub").c_str(), 0755), 0);
    writeFile(dir.path("data/Textures/grass.bmp"), readFile("Textures/grass.bmp"));
    // A relative link target is resolved from the link's own folder, here data, so it leads to
    // data/Textures/grass.bmp.
    ASSERT_EQ(symlink("Textures/grass.bmp", dir.path("data/link.bmp").c_str()), 0);
    writeFile(dir.path("a.pos"), "0.2 3.14159 -20 0 0 0 0\n9 40\n");
    writeFile(dir.path("k.ray"), "0 a.pos\n");   // a keys file under a name an output may take
    // Makes real frames for the --from case, whose contact sheet would land on f001.png.
    ASSERT_EQ(runTool(expanded({"--fly", "0", "--frames", "2", "--size", "40x30", "-q", "-o", "@f%03d.png"}, dir))
                  .status, 0);
    // The name holds the pattern's "%03d" literally, not a frame number. The result is ignored, so
    // a missing file is no error.
    std::remove(dir.path(".f%03d.png.settings").c_str());
    // Shared by three cases that reach the texture by its plain path, through ".." and through a
    // link; the message must name the same input each time.
    const std::string texture = "the ground texture '@data/Textures/grass.bmp'";
    expectUsageErrors(
        {
            {{"--data", "@data", "-o", "@data/Textures/grass.bmp"}, {"'@data/Textures/grass.bmp'", texture}},
            {{"--data", "@data", "-o", "@data/sub/../Textures/grass.bmp"}, {"@data/sub/../Textures", texture}},
            {{"--data", "@data", "-o", "@data/link.bmp"}, {"'@data/link.bmp'", texture}},
            {{"--data", "@data", "--keys", "@k.ray", "--frames", "1", "-o", "@k.ray"}, {"the --keys file '@k.ray'"}},
            {{"--data", "@data", "--keys", "@k.ray", "--frames", "1", "-o", "@./a.pos"},
             {"'@./a.pos'", "a position file of the --keys file '@a.pos'"}},
            {{"--fly", "0", "--frames", "2", "--every", "1", "--contact-sheet", "@f001.png", "--from", "@f%03d.png"},
             {"'@f001.png'", "a frame --from reads '@f001.png'"}},
        },
        dir);
}

// A position file may be saved over the --pos file it was read from: the
// read ends before the save begins.
TEST(InputsAreNeverOutputs, APoseIsEditedInPlace)
{
    TempDir dir;
    writeFile(dir.path("a.pos"), "0.2 3.14159 -20 0 0 0 0\n9 40\n");
    const ProgramRun run = runTool({"--pos", dir.path("a.pos"), "--set", "Wave Left Arm=70", "-o", dir.path("a.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    // The newlines on both sides pin the whole line: control 9 went from 40 to 70, and neither "19
    // 70.000000" nor a longer number would match.
    EXPECT_NE(readFile(dir.path("a.pos")).find("\n9 70.000000\n"), std::string::npos) << readFile(dir.path("a.pos"));
}

TEST(FrameRates, OutOfRangeOrWithoutAVideoIsAUsageError)
{
    TempDir dir;
    const std::vector<std::string> range = {"--fly", "0", "--frames", "2", "--size", "40x30"};
    // Takes its list by value and puts the range's options in front, so a case spells out only
    // what differs. The last case below goes without it because it needs a run that has no range.
    const auto rangeWith = [&](std::vector<std::string> more) {
        more.insert(more.begin(), range.begin(), range.end());
        return more;
    };
    // 0.99 and 240.5 lie just outside the limits, while 51 is inside them and fails only for a
    // GIF. The 1e6 case expects "1e+06", so the message shows the parsed number rather than the
    // typed text.
    expectUsageErrors(
        {
            {rangeWith({"--fps", "0.001", "-o", "@v.gif"}), {"--fps: 0.001 is out of range (1 to 240"}},
            {rangeWith({"--fps", "1e6", "-o", "@v.mp4"}), {"--fps: 1e+06 is out of range"}},
            {rangeWith({"--fps", "1e-6", "-o", "@v.webm"}), {"--fps: 1e-06 is out of range"}},
            {rangeWith({"--fps", "0.99", "-o", "@v.glb"}), {"--fps: 0.99 is out of range"}},
            {rangeWith({"--fps", "240.5", "-o", "@v.gltf"}), {"--fps: 240.5 is out of range"}},
            {rangeWith({"--fps", "51", "-o", "@v.gif"}), {"too fast for a GIF"}},
            {rangeWith({"--fps", "25", "-o", "@f%03d.png"}), {"--fps sets the rate of a video", "animated .glb"}},
            {rangeWith({"--fps", "25", "-o", "@f%03d.glb"}), {"--fps sets the rate of a video"}},
            {rangeWith({"--fps", "25", "--contact-sheet", "@s.png"}), {"--fps sets the rate of a video"}},
            {{"--fps", "25", "-o", "@a.glb"}, {"--fps sets the rate of a video"}},
        },
        dir);
}

TEST(FrameRates, TheEndsOfTheRangeAreTaken)
{
    TempDir dir;
    // 50 is the GIF's own upper end: its delays are whole hundredths of a second, and 100 / 50
    // gives 2. That case uses w.gif because v.gif already exists by then, and would satisfy the
    // fileExists check whatever the run did.
    for (const auto& [fps, name] : {std::make_pair("240", "v.mp4"), std::make_pair("1", "v.gif"),
                                    std::make_pair("50", "w.gif"), std::make_pair("1", "v.glb")}) {
        const ProgramRun run =
            runTool({"--fly", "0", "--frames", "2", "--size", "40x30", "-q", "--fps", fps, "-o", dir.path(name)});
        EXPECT_EQ(run.status, 0) << fps << " " << name << ": " << run.errorText;
        EXPECT_TRUE(fileExists(dir.path(name))) << name;
    }
}

// A video the disk cannot hold: the system's reason, once, and no file.
TEST(FrameRates, AFailedVideoWriteGivesItsReasonOnce)
{
    for (const char* name : {"v.mp4", "v.webm", "v.gif"}) {
        TempDir dir;
        ProgramOptions limited;
        // In bytes, small enough that the encoded video cannot fit.
        limited.fileSizeLimit = 2048;
        const ProgramRun run = runTool({"--fly", "0", "--frames", "8", "--size", "120x90", "-q", "-o", dir.path(name)},
                                       limited);
        // Status 1 is a run that failed at its work, as opposed to 2 for a usage error.
        EXPECT_EQ(run.status, 1) << name << ": " << run.errorText;
        EXPECT_EQ(splitLines(run.errorText).size(), 1u) << run.errorText;
        const std::string::size_type reason = run.errorText.find("File too large");
        EXPECT_NE(reason, std::string::npos) << run.errorText;
        // If the reason was not found at all, npos + 1 wraps to 0 and this searches from the
        // start, so only the check above fails.
        EXPECT_EQ(run.errorText.find("File too large", reason + 1), std::string::npos) << run.errorText;
        // The text of the general I/O error code, which must not stand in for the real reason or
        // be added to it.
        EXPECT_EQ(run.errorText.find("Input/output error"), std::string::npos) << run.errorText;
        EXPECT_TRUE(listFolder(dir.dir()).empty()) << name;
    }
}

}  // namespace

// Whole numbers are decimal in both tools (a leading zero is a digit, as
// the --check table shows); a base prefix or an exponent is not a number; a
// keys file may start with a UTF-8 byte-order mark.
TEST(Numbers, AreDecimalEverywhere)
{
    TempDir dir;
    expectUsageErrors({{{"--fly", "0", "--frames", "0x10", "-o", "@f%03d.png"}, {"--frames: '0x10' is not a whole number"}},
                       {{"--jobs", "1e1", "--fly", "0", "--frames", "4", "-o", "@f%03d.png"}, {"--jobs: '1e1' is not a whole number"}}},
                      dir);
    const ProgramRun traced = runProgram(MODELER_RAYTRACE_PATH, {"x.ray", "--depth", "0x5", "-o", dir.path("p.png")});
    EXPECT_EQ(traced.status, 2) << traced.errorText;
    EXPECT_EQ(traced.errorText.rfind("modeler-raytrace: --depth: '0x5' is not a whole number", 0), 0u) << traced.errorText;

    writeFile(dir.path("pose.pos"), readFile(std::string(MODELER_SOURCE_DIR) + "/docs/three-quarter.pos"));
    writeFile(dir.path("keys.txt"), "\xEF\xBB\xBF" "0 pose.pos\n3 pose.pos\n");
    const ProgramRun keyed = runTool({"--keys", dir.path("keys.txt"), "--size", "20x16", "-o", dir.path("k%d.png")});
    EXPECT_EQ(keyed.status, 0) << keyed.errorText;
    EXPECT_TRUE(fileExists(dir.path("k3.png"))) << keyed.errorText;
}
