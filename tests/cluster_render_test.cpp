// Ranges split and finished across runs: shards write the same bytes as one
// run of the whole range, --resume keeps complete outputs and redraws the
// rest, a contact sheet from frames on disk equals the range's own, and a
// range killed again and again and resumed ends identical to a clean run
// while a reader of its folder never meets a half-written frame.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "ranges/FrameContents.h"
#include "ranges/OutputCheck.h"
#include "io/Png.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The renderer from the repository top, in a process group of its own (so a
// kill reaches its workers too), with DISPLAY unset.
ProgramOptions toolOptions(long fileSizeLimit = -1, std::vector<std::string> environment = {})
{
    ProgramOptions options;
    options.folder = MODELER_SOURCE_DIR;
    options.ownProcessGroup = true;
    options.fileSizeLimit = fileSizeLimit;   // writes past it fail with EFBIG (root ignores permission bits)
    options.environment = std::move(environment);
    return options;
}

// Starts the renderer with standard error into `errorPath`.
pid_t startTool(const std::vector<std::string>& args, const std::string& errorPath, long fileSizeLimit = -1,
                std::vector<std::string> environment = {})
{
    return startProgram(MODELER_RENDER_PATH, args, errorPath, toolOptions(fileSizeLimit, std::move(environment)));
}

ProgramRun runTool(const std::vector<std::string>& args)
{
    return runProgram(MODELER_RENDER_PATH, args, toolOptions());
}

std::vector<std::string> frameFiles(const std::string& dir)   // no temporaries
{
    std::vector<std::string> names;
    for (const std::string& name : listFolder(dir))
        if (name[0] != '.')
            names.push_back(name);
    return names;
}

ino_t inodeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A range up to the flight's last frame, small and quick.
std::vector<std::string> rangeArgs(const std::string& pattern)
{
    return {"--fly", "177", "--frames", "12", "--size", "64x56", "--quality", "low", "-o", pattern};
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shards of every output kind, alone and with workers, write the bytes the
// whole range writes.

struct ShardCase {
    const char* extension;
    int shards;
    int jobs;
};

void PrintTo(const ShardCase& c, std::ostream* out)
{
    *out << c.extension << " in " << c.shards << " shards, " << c.jobs << " jobs";
}

class ShardedRange : public ::testing::TestWithParam<ShardCase> {};

TEST_P(ShardedRange, WritesTheSameBytesAsOneRun)
{
    const ShardCase& c = GetParam();
    TempDir whole, sharded;
    const std::string name = std::string("f%03d.") + c.extension;
    const ProgramRun reference = runTool(rangeArgs(whole.path(name)));
    ASSERT_EQ(reference.status, 0) << reference.errorText;
    ASSERT_EQ(frameFiles(whole.dir()).size(), 12u);
    for (int k = 0; k < c.shards; ++k) {
        const ProgramRun shard = runTool(with(rangeArgs(sharded.path(name)), {"--shard", std::to_string(k) + "/"
                                                                            + std::to_string(c.shards),
                                                                        "--jobs", std::to_string(c.jobs), "-q"}));
        ASSERT_EQ(shard.status, 0) << shard.errorText;
        EXPECT_EQ(shard.errorText.find("modeler-render"), std::string::npos) << shard.errorText;   // -q: no progress
    }
    expectSameFiles(whole.dir(), sharded.dir());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShardedRange,
                         ::testing::Values(ShardCase{"png", 3, 1}, ShardCase{"bmp", 5, 2}, ShardCase{"ray", 2, 1},
                                           ShardCase{"pos", 4, 2}, ShardCase{"png", 20, 1}, ShardCase{"glb", 3, 2},
                                           ShardCase{"gltf", 2, 1}));

TEST(ShardedRangeSlice, ShardDrawsOnlyItsOwnFrames)
{
    TempDir dir;
    const ProgramRun run = runTool(with(rangeArgs(dir.path("f%03d.pos")), {"--shard", "1/3"}));
    ASSERT_EQ(run.status, 0) << run.errorText;
    // 12 draws from fly frame 177: the second third is draws 4 to 7, fly frames 181 to 184.
    EXPECT_EQ(frameFiles(dir.dir()), (std::vector<std::string>{"f181.pos", "f182.pos", "f183.pos", "f184.pos"}));
}

// A failed write stops the range (its pictures are written on a thread of
// their own): status 1, the file named, no temporary left.
class RangeWriteFailure : public ::testing::TestWithParam<int> {};

TEST_P(RangeWriteFailure, StopsNamingTheFileAndLeavesNoTemporary)
{
    TempDir dir, scratch;
    const std::vector<std::string> args =
        with(rangeArgs(dir.path("f%03d.png")), {"--jobs", std::to_string(GetParam())});
    const int status = waitForProgram(startTool(args, scratch.path("stderr"), 2000));   // below one frame
    const std::string errorText = readFile(scratch.path("stderr"));
    EXPECT_EQ(status, 1) << errorText;
    EXPECT_NE(errorText.find("cannot write '" + dir.dir() + "/f"), std::string::npos) << errorText;
    EXPECT_NE(errorText.find("File too large"), std::string::npos) << errorText;
    EXPECT_TRUE(listFolder(dir.dir()).empty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, RangeWriteFailure, ::testing::Values(1, 2));

// ---------------------------------------------------------------------------
// Resume: complete outputs are kept as they are (same inode: not rewritten),
// missing, cut-short and wrong-sized ones are redrawn, this run's leftover
// temporaries go, and every other file in the folder stays.

class ResumedRange : public ::testing::TestWithParam<const char*> {};

TEST_P(ResumedRange, KeepsCompleteOutputsAndRedrawsTheRest)
{
    const std::string extension = GetParam();
    TempDir clean, dir;
    const std::string name = "f%03d." + extension;
    ASSERT_EQ(runTool(rangeArgs(clean.path(name))).status, 0);
    ASSERT_EQ(runTool(rangeArgs(dir.path(name))).status, 0);

    const std::string kept = dir.path("f178." + extension);
    const ino_t keptInode = inodeOf(kept);
    unlink(dir.path("f177." + extension).c_str());                        // missing
    const std::string whole = readFile(dir.path("f180." + extension));
    writeFile(dir.path("f180." + extension), whole.substr(0, whole.size() * 2 / 3));   // cut short
    writeFile(dir.path("f183." + extension), "");                         // empty
    writeFile(dir.path(".f184." + extension + ".a1B2c3"), "left by a killed run");
    writeFile(dir.path(".f184." + extension + ".keep"), "not a temporary of ours");
    writeFile(dir.path(".other.png.a1B2c3"), "another program's temporary");
    writeFile(dir.path("notes.txt"), "the user's");

    const ProgramRun run = runTool(with(rangeArgs(dir.path(name)), {"--resume", "--jobs", "2"}));
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_NE(run.errorText.find("9 of 12 frames already complete, 3 to draw"), std::string::npos) << run.errorText;
    EXPECT_EQ(inodeOf(kept), keptInode);
    EXPECT_FALSE(fileExists(dir.path(".f184." + extension + ".a1B2c3")));
    for (const char* other : {".other.png.a1B2c3", "notes.txt"})
        EXPECT_TRUE(fileExists(dir.path(other))) << other;
    unlink(dir.path(".f184." + extension + ".keep").c_str());
    unlink(dir.path(".other.png.a1B2c3").c_str());
    unlink(dir.path("notes.txt").c_str());
    expectSameFiles(clean.dir(), dir.dir());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResumedRange, ::testing::Values("png", "bmp", "ray", "pos", "glb", "gltf"));

TEST(ResumedRangeSize, RedrawsPicturesOfAnotherSize)
{
    TempDir dir;
    std::vector<std::string> args = rangeArgs(dir.path("f%03d.png"));
    ASSERT_EQ(runTool(args).status, 0);
    args[5] = "64x57";
    const ProgramRun run = runTool(with(args, {"--resume"}));
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_NE(run.errorText.find("0 of 12 frames already complete"), std::string::npos) << run.errorText;
    EXPECT_TRUE(isCompletePng(dir.path("f177.png"), 64, 57));
}

TEST(ResumedRangeSheet, ContactSheetIsWhole)
{
    TempDir clean, dir;
    const std::vector<std::string> sheet = {"--contact-sheet", "", "--every", "3"};
    std::vector<std::string> cleanArgs = with(rangeArgs(clean.path("f%03d.png")), sheet);
    cleanArgs[11] = clean.path("sheet.png");
    ASSERT_EQ(runTool(cleanArgs).status, 0);
    std::vector<std::string> args = with(rangeArgs(dir.path("f%03d.png")), sheet);
    args[11] = dir.path("sheet.png");
    ASSERT_EQ(runTool(with(rangeArgs(dir.path("f%03d.png")), {"--shard", "0/2"})).status, 0);
    const ProgramRun run = runTool(with(args, {"--resume"}));
    ASSERT_EQ(run.status, 0) << run.errorText;
    expectSameFiles(clean.dir(), dir.dir());
}

// Frames made with other settings are not kept: a flight drawn at poor
// quality, resumed at high quality with another position file, is drawn
// again whole; a run with other settings stopped half-way leaves frames of
// both, and resuming with either settings draws every frame again.
TEST(ResumedRangeSettings, RedrawsFramesMadeWithOtherSettings)
{
    TempDir high, dir, scratch;
    // The range at one quality, with or without another position file.
    auto range = [](const std::string& pattern, const char* quality, bool otherPosition) {
        std::vector<std::string> args = rangeArgs(pattern);
        args[7] = quality;
        return otherPosition ? with(args, {"--pos", "docs/three-quarter.pos"}) : args;
    };
    ASSERT_EQ(runTool(range(dir.path("f%03d.png"), "poor", false)).status, 0);
    ASSERT_EQ(runTool(range(high.path("f%03d.png"), "high", true)).status, 0);

    const std::vector<std::string> resume = with(range(dir.path("f%03d.png"), "high", true), {"--resume"});
    const ProgramRun resumed = runTool(resume);
    ASSERT_EQ(resumed.status, 0) << resumed.errorText;
    EXPECT_NE(resumed.errorText.find("other settings (quality, position-file)"), std::string::npos)
        << resumed.errorText;
    EXPECT_NE(resumed.errorText.find("0 of 12 frames already complete, 12 to draw"), std::string::npos)
        << resumed.errorText;
    expectSameFiles(high.dir(), dir.dir());

    const ProgramRun again = runTool(resume);
    ASSERT_EQ(again.status, 0) << again.errorText;
    EXPECT_NE(again.errorText.find("12 of 12 frames already complete"), std::string::npos) << again.errorText;

    // A poor run stopped after its first frame: high and poor frames side by side.
    const ino_t first = inodeOf(dir.path("f177.png"));
    const pid_t pid = startTool(range(dir.path("f%03d.png"), "poor", false), scratch.path("stderr"), -1,
                                {holdSetting("frames", 1)});
    ASSERT_GT(pid, 0);
    const bool held = waitWhileRunning(pid, [&] {
        return readFile(scratch.path("stderr")).find("held at frames:1") != std::string::npos
               && inodeOf(dir.path("f177.png")) != first;
    });
    kill(pid, SIGTERM);
    ASSERT_EQ(waitForProgram(pid), -SIGTERM) << readFile(scratch.path("stderr"));
    ASSERT_TRUE(held) << "the first frame was not replaced before the hold";
    const ProgramRun backToHigh = runTool(resume);
    ASSERT_EQ(backToHigh.status, 0) << backToHigh.errorText;
    EXPECT_NE(backToHigh.errorText.find("0 of 12 frames already complete"), std::string::npos)
        << backToHigh.errorText;
    expectSameFiles(high.dir(), dir.dir());
}

// ---------------------------------------------------------------------------
// A contact sheet from frames on disk equals the one the range writes.

class SheetFromFrames : public ::testing::TestWithParam<const char*> {};

TEST_P(SheetFromFrames, EqualsTheRangesOwnSheet)
{
    const std::string extension = GetParam();
    TempDir dir;
    std::vector<std::string> args = with(rangeArgs(dir.path("f%03d." + extension)),
                                         {"--contact-sheet", dir.path("range-sheet.png"), "--every", "5"});
    ASSERT_EQ(runTool(args).status, 0);
    const ProgramRun run = runTool({"--fly", "177", "--frames", "12", "--every", "5", "--contact-sheet",
                             dir.path("disk-sheet.png"), "--from", dir.path("f%03d." + extension)});
    ASSERT_EQ(run.status, 0) << run.errorText;
    ASSERT_TRUE(fileExists(dir.path("disk-sheet.png")));
    EXPECT_TRUE(readFile(dir.path("disk-sheet.png")) == readFile(dir.path("range-sheet.png")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SheetFromFrames, ::testing::Values("png", "bmp"));

TEST(SheetFromFramesBad, NamesEachBadFrameAndWritesNothing)
{
    TempDir dir;
    ASSERT_EQ(runTool(rangeArgs(dir.path("f%03d.png"))).status, 0);
    unlink(dir.path("f188.png").c_str());
    writeFile(dir.path("f186.png"), readFile(dir.path("f186.png")).substr(0, 300));
    // A frame of another size.
    ASSERT_EQ(runTool({"--size", "30x20", "-o", dir.path("f185.png")}).status, 0);
    const ProgramRun run = runTool({"--fly", "177", "--frames", "12", "--every", "1", "--contact-sheet",
                             dir.path("sheet.png"), "--from", dir.path("f%03d.png")});
    EXPECT_EQ(run.status, 1);
    for (const char* frame : {"f188.png", "f186.png", "f185.png"})
        EXPECT_NE(run.errorText.find(dir.path(frame)), std::string::npos) << frame << "\n" << run.errorText;
    EXPECT_NE(run.errorText.find("3 frames missing or unreadable"), std::string::npos) << run.errorText;
    EXPECT_FALSE(fileExists(dir.path("sheet.png")));
}

// The first frame of another size is the one named, for a sheet and a
// video alike: the size most frames have is the one expected, or --size's.
TEST(SheetFromFramesBad, TheOddFrameIsNamedEvenWhenItIsTheFirst)
{
    TempDir dir;
    ASSERT_EQ(runTool(rangeArgs(dir.path("f%03d.png"))).status, 0);
    ASSERT_EQ(runTool({"--size", "30x20", "-o", dir.path("f177.png")}).status, 0);
    const std::vector<std::string> fromFrames = {"--fly", "177", "--frames", "12", "--from", dir.path("f%03d.png")};
    const ProgramRun sheet = runTool(with(fromFrames, {"--every", "1", "--contact-sheet", dir.path("sheet.png")}));
    EXPECT_EQ(sheet.status, 1);
    EXPECT_EQ(sheet.errorText, "modeler-render: --from: frame 177 '" + dir.path("f177.png")
                                   + "': 30x20, not 64x56 like the other frames\n"
                                     "modeler-render: no contact sheet written: 1 frame missing or unreadable\n");
    const ProgramRun video = runTool(with(fromFrames, {"-o", dir.path("v.gif")}));
    EXPECT_EQ(video.status, 1);
    EXPECT_NE(video.errorText.find("frame 177 '" + dir.path("f177.png") + "' is 30x20, not 64x56 like the other frames"),
              std::string::npos) << video.errorText;
    const ProgramRun sized = runTool(with(fromFrames, {"--size", "30x20", "-o", dir.path("v.gif")}));
    EXPECT_EQ(sized.status, 1);
    EXPECT_NE(sized.errorText.find("frame 178 '" + dir.path("f178.png") + "' is 64x56, not 30x20 given by --size"),
              std::string::npos) << sized.errorText;
    EXPECT_FALSE(fileExists(dir.path("sheet.png")));
    EXPECT_FALSE(fileExists(dir.path("v.gif")));
}

// ---------------------------------------------------------------------------
// Options that cannot go together: one message, usage status, nothing written.

TEST(ClusterOptions, RefusesCombinationsThatCannotWork)
{
    TempDir dir;
    const std::string pattern = dir.path("f%03d.png");
    const std::string sheet = dir.path("sheet.png");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } table[] = {
        {{"--shard", "0/2", "-o", dir.path("a.png")}, "--shard needs a range"},
        {{"--fly", "0", "--frames", "4", "--shard", "2/2", "-o", pattern}, "out of range"},
        {{"--fly", "0", "--frames", "4", "--shard", "half", "-o", pattern}, "is not K/N"},
        {{"--fly", "0", "--frames", "4", "--shard", "0/2", "-o", pattern, "--contact-sheet", sheet}, "--from PATTERN"},
        {{"--resume", "-o", dir.path("a.png")}, "--resume needs a range"},
        {{"--fly", "0", "--frames", "4", "--resume", "--contact-sheet", sheet}, "--resume needs per-frame outputs"},
        {{"--fly", "0", "--frames", "4", "--from", pattern}, "--from needs --contact-sheet"},
        {{"--fly", "0", "--frames", "4", "--from", pattern, "--contact-sheet", sheet, "-o", pattern}, "takes no -o"},
        {{"--fly", "0", "--frames", "4", "--from", dir.path("f%03d.ray"), "--contact-sheet", sheet}, ".png or .bmp"},
        {{"--fly", "0", "--frames", "4", "--from", dir.path("f.png"), "--contact-sheet", sheet}, "number field"},
    };
    for (const auto& row : table) {
        const ProgramRun run = runTool(row.args);
        EXPECT_EQ(run.status, 2) << row.message;
        EXPECT_NE(run.errorText.find(row.message), std::string::npos) << run.errorText;
        EXPECT_EQ(std::count(run.errorText.begin(), run.errorText.end(), '\n'), 1) << run.errorText;
    }
    EXPECT_TRUE(listFolder(dir.dir()).empty());
}

// ---------------------------------------------------------------------------
// Kill and resume. The range (on two workers) is killed with SIGKILL, the
// whole process group at once as when a node is lost, each time at a random
// moment after a random number of further frames has appeared, then resumed;
// a reader thread decodes every frame file it can see the whole time.

class FrameReader {
public:
    explicit FrameReader(std::string dir, int width = 64, int height = 56)
        : dir_(std::move(dir)), width_(width), height_(height), thread_([this] { loop(); })
    {
    }
    ~FrameReader() { stop(); }
    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    int decoded() const { return decoded_; }
    const std::string& firstBad() const { return firstBad_; }

private:
    void loop()
    {
        while (running_) {
            for (const std::string& name : frameFiles(dir_)) {
                int w = 0, h = 0;
                std::vector<unsigned char> rgb;
                std::string why;
                if (readPng((dir_ + "/" + name).c_str(), w, h, rgb, &why) && w == width_ && h == height_)
                    ++decoded_;
                else if (firstBad_.empty())
                    firstBad_ = name + ": " + why;
            }
        }
    }
    std::string dir_;
    int width_, height_;
    std::atomic<bool> running_{true};
    std::atomic<int> decoded_{0};
    std::string firstBad_;   // written by the reader only, read after stop()
    std::thread thread_;
};

TEST(KillAndResume, EndsIdenticalToACleanRunAndNoFrameIsSeenHalfWritten)
{
    const int kFrames = 60;
    const std::vector<std::string> args = {"--fly", "100", "--frames", std::to_string(kFrames), "--size", "64x56",
                                           "--jobs", "2", "--resume"};
    TempDir clean, dir, scratch;
    ASSERT_EQ(runTool(with(args, {"-o", clean.path("f%03d.png")})).status, 0);

    std::random_device seeder;
    const unsigned seed = seeder();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    FrameReader reader(dir.dir());
    int interrupted = 0;   // runs the kill really cut short
    for (int round = 0; round < 12; ++round) {
        const int before = int(frameFiles(dir.dir()).size());
        const int remaining = kFrames - before;
        const bool cut = interrupted < 4 && remaining >= 6;
        // A random number of new frames, at most half of those left (so
        // that later rounds have frames to cut). Each of the two workers,
        // drawing every other frame left, is held after its share of them
        // and one more where its share allows, so the run is still going
        // (drawing, writing or held) when the kill comes a random moment later.
        const int target = cut ? before + std::uniform_int_distribution<int>(1, remaining / 2)(random) : 0;
        const int perWorker = std::min((target - before + 1) / 2 + 1, remaining / 2 - 1);
        const std::vector<std::string> hold = {holdSetting("frames", perWorker)};
        const pid_t pid = startTool(with(args, {"-o", dir.path("f%03d.png")}), scratch.path("stderr"), -1,
                                    cut ? hold : std::vector<std::string>{});
        ASSERT_GT(pid, 0);
        if (cut) {
            const bool reached =
                waitWhileRunning(pid, [&] { return int(frameFiles(dir.dir()).size()) >= target; });
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random)));
            kill(-pid, SIGKILL);
            ASSERT_EQ(waitForProgram(pid), -SIGKILL) << readFile(scratch.path("stderr"));
            ASSERT_TRUE(reached) << "the frames did not appear: " << readFile(scratch.path("stderr"));
            ++interrupted;
            continue;
        }
        const int status = waitForProgram(pid);
        ASSERT_EQ(status, 0) << readFile(scratch.path("stderr"));
        break;
    }
    reader.stop();
    EXPECT_GE(interrupted, 3);
    EXPECT_EQ(reader.firstBad(), "");
    EXPECT_GT(reader.decoded(), 0);
    expectSameFiles(clean.dir(), dir.dir());   // also: no temporary left behind
}

// An OBJ frame is whole only with its materials and texture beside it: a
// frame missing either is drawn again, the others are kept, and the result
// equals a clean run.
TEST(ResumedRangeObj, RedrawsFramesWhoseMaterialsOrTextureAreMissing)
{
    TempDir clean, dir;
    ASSERT_EQ(runTool(rangeArgs(clean.path("f%03d.obj"))).status, 0);
    ASSERT_EQ(runTool(rangeArgs(dir.path("f%03d.obj"))).status, 0);
    const ino_t keptInode = inodeOf(dir.path("f184.obj"));
    unlink(dir.path("f178.mtl").c_str());
    unlink(dir.path("f180-ground.png").c_str());
    writeFile(dir.path(".f181-ground.png.a1B2c3"), "left by a killed run");

    const ProgramRun run = runTool(with(rangeArgs(dir.path("f%03d.obj")), {"--resume"}));
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_NE(run.errorText.find("10 of 12 frames already complete, 2 to draw"), std::string::npos) << run.errorText;
    EXPECT_EQ(inodeOf(dir.path("f184.obj")), keptInode);
    EXPECT_FALSE(fileExists(dir.path(".f181-ground.png.a1B2c3")));
    expectSameFiles(clean.dir(), dir.dir());
}

// A file cut short at a record boundary still parses (a .ray) or still ends
// its last line (an OBJ or its materials); it is drawn again all the same,
// as it holds fewer records than a frame writes, and the whole ones are kept.
struct CutCase {
    const char* extension;   // of the range's frames
    const char* cutFile;     // the file of frame 184 cut short
    const char* lastRecord;  // what the last record starts with: it and all after it go
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.cutFile << " without its last \"" << c.lastRecord << "\"";
}

class ResumedRangeCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ResumedRangeCut, RedrawsAFrameCutAtARecordBoundary)
{
    const CutCase& c = GetParam();
    TempDir clean, dir;
    const std::string name = std::string("f%03d.") + c.extension;
    ASSERT_EQ(runTool(rangeArgs(clean.path(name))).status, 0);
    ASSERT_EQ(runTool(rangeArgs(dir.path(name))).status, 0);
    const std::string kept = dir.path(std::string("f185.") + c.extension);
    const ino_t keptInode = inodeOf(kept);
    const std::string cut = dir.path(c.cutFile);
    const std::string whole = readFile(cut);
    const std::size_t last = whole.rfind(c.lastRecord);
    ASSERT_NE(last, std::string::npos);
    writeFile(cut, whole.substr(0, last + 1));   // up to the newline before the record
    ASSERT_EQ(readFile(cut).back(), '\n');

    const ProgramRun run = runTool(with(rangeArgs(dir.path(name)), {"--resume", "--jobs", "2"}));
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_NE(run.errorText.find("11 of 12 frames already complete, 1 to draw"), std::string::npos) << run.errorText;
    EXPECT_EQ(inodeOf(kept), keptInode);
    expectSameFiles(clean.dir(), dir.dir());
}

INSTANTIATE_TEST_SUITE_P(Records, ResumedRangeCut,
                         ::testing::Values(CutCase{"ray", "f184.ray", "\ntransform(\n"},
                                           CutCase{"obj", "f184.obj", "\no "},
                                           CutCase{"obj", "f184.mtl", "\nnewmtl "}));

// An OBJ whose lines all count right still needs every material it uses
// defined beside it: a material renamed in the .mtl makes the frame incomplete.
TEST(ResumedRangeObjCheck, EveryMaterialUsedIsDefined)
{
    TempDir dir;
    const std::string obj = dir.path("pose.obj"), mtl = dir.path("pose.mtl");
    ASSERT_EQ(runTool({"--size", "64x56", "--quality", "low", "-o", obj}).status, 0);
    FrameContents contents;
    contents.objLines = countLinesByFirstWord(readFile(obj));
    contents.mtlLines = countLinesByFirstWord(readFile(mtl));
    EXPECT_TRUE(isCompleteMesh(OBJ_OUTPUT, obj, contents));
    std::string materials = readFile(mtl);
    const std::size_t name = materials.rfind("newmtl colour_");
    ASSERT_NE(name, std::string::npos);
    materials.replace(name, 14, "newmtl other_");
    writeFile(mtl, materials);
    EXPECT_EQ(countLinesByFirstWord(materials), contents.mtlLines);
    EXPECT_FALSE(isCompleteMesh(OBJ_OUTPUT, obj, contents));
}

// The resume check counts one draw's records for every frame of a range: the
// creature draws the same primitives in the same colours in every frame of
// the flight and the walk, so each frame's files hold the same lines of each kind.
TEST(FrameContents, EveryFlightAndWalkFrameHoldsTheSameRecords)
{
    struct Range {
        std::vector<std::string> args;
        const char* extension;
    };
    const std::vector<Range> ranges = {
        {{"--fly", "0", "--frames", "189"}, "ray"},
        {{"--walk", "0", "--frames", "181"}, "ray"},
        {{"--fly", "90", "--frames", "12"}, "obj"},
        {{"--walk", "60", "--frames", "12"}, "obj"},
    };
    for (const Range& range : ranges) {
        TempDir dir;
        const std::string name = std::string("f%03d.") + range.extension;
        const ProgramRun run = runTool(with(range.args, {"--size", "32x24", "--quality", "poor", "-q", "-o",
                                                         dir.path(name)}));
        ASSERT_EQ(run.status, 0) << run.errorText;
        std::map<std::string, LineCounts> first;   // by extension
        int files = 0;
        for (const std::string& file : frameFiles(dir.dir())) {
            const std::string extension = file.substr(file.rfind('.') + 1);
            if (extension == "png")
                continue;   // the ground texture: the same picture each time
            const LineCounts lines = countLinesByFirstWord(readFile(dir.path(file)));
            if (first.count(extension) == 0)
                first[extension] = lines;
            EXPECT_EQ(lines, first[extension]) << range.args[0] << " " << file;
            ++files;
        }
        EXPECT_EQ(files, std::stoi(range.args[3]) * (range.extension == std::string("obj") ? 2 : 1));
        if (range.extension == std::string("ray")) {
            EXPECT_GT(first["ray"]["transform("], 40) << "a record a primitive";
        }
    }
}

// A mesh range with a contact sheet: each tile is a picture drawn between
// two mesh captures (the capture must not inherit the picture read-back's
// pixel settings), the meshes are written on the writer thread, and one
// process and two workers give the same files and the same sheet as a
// picture range.
TEST(MeshRangeWithSheet, SameFilesForAnyJobsAndTheSheetOfPictures)
{
    TempDir one, two, pictures;
    for (const char* kind : {"glb", "obj"}) {
        const std::string name = std::string("f%03d.") + kind;
        const ProgramRun here = runTool(with(rangeArgs(one.path(name)), {"--contact-sheet", one.path("sheet.png")}));
        ASSERT_EQ(here.status, 0) << kind << ": " << here.errorText;
        const ProgramRun workers = runTool(
            with(rangeArgs(two.path(name)), {"--contact-sheet", two.path("sheet.png"), "--jobs", "2"}));
        ASSERT_EQ(workers.status, 0) << kind << ": " << workers.errorText;
        expectSameFiles(one.dir(), two.dir());
    }
    ASSERT_EQ(runTool(with(rangeArgs(pictures.path("f%03d.png")), {"--contact-sheet", pictures.path("sheet.png")}))
                  .status,
              0);
    EXPECT_TRUE(readFile(one.path("sheet.png")) == readFile(pictures.path("sheet.png")));
}

// ---------------------------------------------------------------------------
// Stopping a run. A signal to the main process alone (as `kill PID` or a
// launcher sends it) stops the workers too: when the main process has ended
// nothing of its process group is left, no temporary file remains, no frame
// was seen half-written, and the exit status is the signal's.

// Workers orphaned by their parent's death come to this process (a child
// subreaper, set by the test) and are reaped here, so an ended one is gone.
bool groupIsGone(pid_t group)
{
    int status = 0;
    while (waitpid(-group, &status, WNOHANG) > 0) {
    }
    return kill(-group, 0) != 0 && errno == ESRCH;
}

// Waits up to `seconds` for `count` frame files in `dir` while `pid` runs.
bool waitForFrames(const std::string& dir, int count, pid_t pid, int seconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (int(frameFiles(dir).size()) < count) {
        int status = 0;
        if (std::chrono::steady_clock::now() > limit || waitpid(pid, &status, WNOHANG) != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct StopCase {
    int signal;
    int jobs;
    const char* extension = "png";
};

void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << strsignal(c.signal) << ", " << c.jobs << " jobs, ." << c.extension;
}

class StoppedRange : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedRange, LeavesNoProcessNoTemporaryAndEndsByTheSignal)
{
    const StopCase& c = GetParam();
    TempDir dir, scratch;
    ProgramOptions options = toolOptions();
    options.ignorePipe = c.signal != SIGPIPE;   // as many launchers and shells leave it
    const bool pictures = std::string(c.extension) == "png";
    FrameReader reader(pictures ? dir.dir() : scratch.path("none"), 340, 296);
    options.environment = {holdSetting("frames", 4)};   // each drawing process, after its fourth frame
    const pid_t pid = startProgram(MODELER_RENDER_PATH,
                                   {"--fly", "0", "--frames", "189", "--quality", "high", "--jobs",
                                    std::to_string(c.jobs), "-o", dir.path(std::string("f%03d.") + c.extension)},
                                   scratch.path("stderr"), options);
    ASSERT_GT(pid, 0);
    const bool started = waitForFrames(dir.dir(), 4, pid, 120);
    kill(pid, c.signal);   // the main process only
    const int status = waitForProgram(pid);
    const bool gone = groupIsGone(pid);
    if (!gone)
        kill(-pid, SIGKILL);   // clean up after a failure
    reader.stop();
    const std::string errorText = readFile(scratch.path("stderr"));
    ASSERT_TRUE(started) << "no four frames before the run ended: " << errorText;
    EXPECT_EQ(status, -c.signal) << errorText;
    EXPECT_TRUE(gone) << "a worker outlived the run";
    const std::vector<std::string> frames = frameFiles(dir.dir());
    EXPECT_LT(frames.size(), pictures ? 189u : 3 * 189u);
    EXPECT_EQ(listOutputs(dir.dir()), frames) << "a temporary file was left";
    EXPECT_EQ(reader.firstBad(), "");
    EXPECT_NE(errorText.find("stopped by signal"), std::string::npos) << errorText;
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRange,
                         ::testing::Values(StopCase{SIGTERM, 2}, StopCase{SIGINT, 1}, StopCase{SIGINT, 2},
                                           StopCase{SIGHUP, 2}, StopCase{SIGTERM, 1}, StopCase{SIGPIPE, 2},
                                           StopCase{SIGPIPE, 1}, StopCase{SIGTERM, 2, "glb"},
                                           StopCase{SIGPIPE, 2, "glb"}, StopCase{SIGHUP, 2, "obj"},
                                           StopCase{SIGINT, 2, "ray"}));

// The last progress line of a stopped run counts the frames on disk, not
// the frames drawn. The writer is held as it is about to put its third
// frame in place, while drawing goes on ahead of it; the progress clock
// shows a line from the first frame on; the signal comes then.
class StoppedRangeProgress : public ::testing::TestWithParam<StopCase> {};

int lastProgressCount(const std::string& errorText)
{
    int count = -1;
    std::istringstream lines(errorText);
    for (std::string line; std::getline(lines, line);) {
        int done = 0, total = 0;
        if (std::sscanf(line.c_str(), "modeler-render: %d/%d frames", &done, &total) == 2)
            count = done;
    }
    return count;
}

TEST_P(StoppedRangeProgress, LastLineCountsTheFramesOnDisk)
{
    const StopCase& c = GetParam();
    TempDir dir, scratch;
    const std::string extension = std::string(".") + c.extension;
    const pid_t pid = startProgram(MODELER_RENDER_PATH,
                                   {"--fly", "0", "--frames", "189", "--size", "136x118", "--jobs",
                                    std::to_string(c.jobs), "-o", dir.path("f%03d" + extension)},
                                   scratch.path("stderr"),
                                   toolOptions(-1, {holdSetting("publish", 3), clockStepSetting(1)}));
    ASSERT_GT(pid, 0);
    const bool held = waitWhileRunning(pid, [&] {
        const std::string text = readFile(scratch.path("stderr"));
        return text.find(" frames (") != std::string::npos && text.find("held at publish:3") != std::string::npos;
    });
    kill(pid, c.signal);
    const int ended = waitForProgram(pid);
    const std::string errorText = readFile(scratch.path("stderr"));
    ASSERT_TRUE(held) << "the run ended before it was held: " << errorText;
    ASSERT_EQ(ended, -c.signal) << errorText;
    int onDisk = 0;
    for (const std::string& name : frameFiles(dir.dir()))
        onDisk += name.size() > extension.size() &&
                  name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
    ASSERT_LT(onDisk, 189) << "the run ended before the stop";
    EXPECT_EQ(lastProgressCount(errorText), onDisk) << errorText;
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRangeProgress,
                         ::testing::Values(StopCase{SIGINT, 1}, StopCase{SIGTERM, 2}, StopCase{SIGINT, 2, "bmp"}));

// A ray traced frame of half a minute and more on one thread, each worker
// held within it after its first tiles: a signal to the main process, or
// its death, stops the workers within that frame.
class StoppedRaytrace : public ::testing::TestWithParam<int> {};

TEST_P(StoppedRaytrace, WorkersStopInTheMiddleOfAFrame)
{
    const int signal = GetParam();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir dir, scratch;
    ProgramOptions options = toolOptions(-1, {holdSetting("tiles", 8)});
    options.ignorePipe = true;
    const pid_t pid = startProgram(MODELER_RENDER_PATH,
                                   {"--raytrace", "--samples", "16", "--size", "1600x1200", "--threads", "1", "--fly",
                                    "0", "--frames", "4", "--jobs", "2", "-o", dir.path("f%03d.png")},
                                   scratch.path("stderr"), options);
    ASSERT_GT(pid, 0);
    const bool tracing = waitForText(pid, scratch.path("stderr"), "held at tiles:8", 2);
    const auto signalled = std::chrono::steady_clock::now();
    kill(pid, signal);   // the main process only; SIGKILL: the workers lose their parent
    const int status = waitForProgram(pid);
    while (!groupIsGone(pid) && std::chrono::steady_clock::now() - signalled < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool gone = groupIsGone(pid);
    if (!gone)
        kill(-pid, SIGKILL);
    const std::string errorText = readFile(scratch.path("stderr"));
    ASSERT_TRUE(tracing) << "the workers were not both held within their frames: " << errorText;
    EXPECT_EQ(status, -signal) << errorText;
    EXPECT_TRUE(gone) << "a worker went on tracing";
    while (!groupIsGone(pid))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(listOutputs(dir.dir()).empty()) << "a frame or temporary was written";
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRaytrace, ::testing::Values(SIGTERM, SIGKILL));
