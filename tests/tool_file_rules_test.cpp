// Every file path both batch tools touch, pushed where users and hostile
// files push it: outputs that are links to a device, a FIFO or a socket, or
// that name an input through links, ".." and hard links; inputs that are
// FIFOs, devices, folders or links to /dev/zero; small files that declare
// huge pictures; stray part files; read-only folders and full disks. Each
// case checks the exit status, the one message, that the folder is as it
// was (nothing replaced, nothing left), the peak memory, and that the run
// failed before any drawing or tracing (it is held at its first frame or
// tile, where a run that got that far would wait to be seen).
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const std::string kRender = MODELER_RENDER_PATH;
const std::string kRaytrace = MODELER_RAYTRACE_PATH;

// What the folder holds, name by name: the kind of each entry and, for a
// regular file, its bytes; a link, where it points.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> entries;
    for (const std::string& name : listFolder(dir)) {
        const std::string path = dir + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = readlink(path.c_str(), target, sizeof target);
            entries[name] = "link to " + std::string(target, std::size_t(length > 0 ? length : 0));
        } else if (S_ISREG(info.st_mode)) {
            entries[name] = "file " + readFile(path);
        } else {
            entries[name] = "kind " + std::to_string(info.st_mode & S_IFMT) + " inode " + std::to_string(info.st_ino);
        }
    }
    return entries;
}

// PNG's chunk checksum (CRC-32 over the type and the data).
std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

std::string bigEndian(std::uint32_t value)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((value >> shift) & 0xff);
    return bytes;
}

// A PNG of `width` x `height` that ends soon after its header, 163 bytes.
std::string truncatedPng(unsigned width, unsigned height)
{
    const std::string header = "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x02\0\0\0", 5);
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\r", 12) + header + bigEndian(crc32(header)) + bigEndian(100000)
           + "IDAT" + std::string(122, '\x78');   // the pixels' chunk, cut short
}

const char kTexturedScene[] =
    "SBT-raytracer 1.0\n"
    "camera { position = (0, 0, 4); look_at = (0, 0, 0); fov = 40; }\n"
    "directional_light { direction = (0, 0, -1); color = (1, 1, 1); }\n"
    "square { material = { diffuse = map(checker.bmp); ambient = map(letter.png); } }\n";

// The test's folder: a scene with two textures, a position file, a keys
// file, and the odd files the cases point at.
void makeFolder(const TempDir& dir)
{
    writeFile(dir.path("scene.ray"), kTexturedScene);
    writeFile(dir.path("checker.bmp"), readFile(std::string(MODELER_SOURCE_DIR) + "/examples/scenes/checker.bmp"));
    writeFile(dir.path("letter.png"), readFile(std::string(MODELER_SOURCE_DIR) + "/examples/scenes/letter.png"));
    writeFile(dir.path("pose.pos"), readFile(std::string(MODELER_SOURCE_DIR) + "/docs/three-quarter.pos"));
    writeFile(dir.path("keys.txt"), "0 pose.pos\n4 pose.pos\n");
    ASSERT_EQ(mknod(dir.path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "mknod needs root";
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0666), 0);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(s);   // the socket file stays
    mkdir(dir.path("folder").c_str(), 0755);
    mkdir(dir.path("sub").c_str(), 0755);
}

struct FileCase {
    const char* name;
    bool raytrace;                                  // modeler-raytrace, else modeler-render
    std::function<void(const TempDir&)> prepare;    // more files for this case
    std::vector<std::string> args;                  // "@/" is the test's folder
    int status;
    std::string message;                            // part of its line, "@/" as above
    std::size_t lines = 1;                          // the bad frames named and the outcome, for --from
};

void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string expand(const std::string& text, const TempDir& dir)
{
    std::string result = text;
    for (std::string::size_type at; (at = result.find("@/")) != std::string::npos;)
        result.replace(at, 2, dir.dir() + "/");
    return result;
}

void link(const TempDir& dir, const char* name, const std::string& target)
{
    ASSERT_EQ(symlink(target.c_str(), dir.path(name).c_str()), 0) << name;
}

// The run ends with `c.status` and its line before any frame is drawn or
// tile traced, having touched nothing in the folder, within `peakBound` MiB.
void expectRefused(const FileCase& c, const TempDir& dir, const std::vector<std::string>& args, long peakMiB)
{
    const std::map<std::string, std::string> before = snapshot(dir.dir());
    TempDir logs;
    ProgramOptions options;
    options.environment = {holdSetting(c.raytrace ? "tiles" : "frames", 0)};
    const pid_t pid = startProgram(c.raytrace ? kRaytrace : kRender, args, logs.path("stderr"), options);
    ASSERT_GT(pid, 0);
    const bool held = waitWhileRunning(pid, [&] { return readFile(logs.path("stderr")).find("held at") != std::string::npos; });
    if (held)
        kill(pid, SIGKILL);
    long peak = 0;
    const int status = waitForProgram(pid, &peak);
    const std::string errorText = readFile(logs.path("stderr"));
    ASSERT_FALSE(held) << "the run started its work before it failed: " << errorText;
    EXPECT_EQ(status, c.status) << errorText;
    EXPECT_EQ(splitLines(errorText).size(), c.lines) << errorText;
    EXPECT_NE(errorText.find(expand(c.message, dir)), std::string::npos) << errorText;
    EXPECT_EQ(snapshot(dir.dir()), before) << "the folder changed: " << errorText;
    if (kMeasureResidentMemory) {   // not under AddressSanitizer, whose quarantine and red zones fill memory
        EXPECT_LT(peak, peakMiB * 1024) << "peak memory " << peak / 1024 << " MiB";
    }
}

class ToolFileRules : public ::testing::TestWithParam<FileCase> {};

TEST_P(ToolFileRules, RefusesWithOneLineTouchingNothing)
{
    const FileCase& c = GetParam();
    TempDir dir;
    makeFolder(dir);
    if (c.prepare)
        c.prepare(dir);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(expand(a, dir));
    // The tracer's bound: 16 times its text and 32 MiB besides the program;
    // the drawing tool holds its GL driver besides.
    expectRefused(c, dir, args, c.raytrace ? 96 : 320);
}

const std::vector<std::string> kScene = {"@/scene.ray"};

std::vector<std::string> trace(const std::vector<std::string>& args)
{
    std::vector<std::string> all = kScene;
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolFileRules, ::testing::Values(
    // Outputs that are not files: refused, the device, FIFO or socket kept.
    FileCase{"TraceOverALinkToADevice", true, [](const TempDir& d) { link(d, "out.png", d.path("null")); },
             trace({"-o", "@/out.png"}), 1, "cannot write '@/out.png': is a device, not a regular file"},
    FileCase{"TraceBmpOverALinkToAFifo", true, [](const TempDir& d) { link(d, "out.bmp", d.path("fifo")); },
             trace({"-o", "@/out.bmp"}), 1, "cannot write '@/out.bmp': is a FIFO, not a regular file"},
    FileCase{"TracePartOverASocket", true, [](const TempDir& d) { link(d, "p.png.part0of2", d.path("socket")); },
             trace({"--shard", "0/2", "-o", "@/p.png"}), 1, "is a socket, not a regular file"},
    FileCase{"RenderOverALinkToADevice", false, [](const TempDir& d) { link(d, "out.png", d.path("null")); },
             {"-o", "@/out.png"}, 1, "cannot write '@/out.png': is a device, not a regular file"},
    FileCase{"RenderVideoOverAFifo", false, [](const TempDir& d) { link(d, "v.mp4", d.path("fifo")); },
             {"--fly", "0", "--frames", "4", "-o", "@/v.mp4"}, 1, "cannot write '@/v.mp4': is a FIFO"},
    FileCase{"RenderFrameOverADevice", false, [](const TempDir& d) { link(d, "f002.bmp", d.path("null")); },
             {"--fly", "0", "--frames", "4", "-o", "@/f%03d.bmp"}, 1, "cannot write '@/f002.bmp': is a device"},
    // Outputs that are inputs of the same run.
    FileCase{"TraceOverItsSceneThroughALink", true, [](const TempDir& d) { link(d, "latest.png", "scene.ray"); },
             trace({"-o", "@/latest.png"}), 2, "output '@/latest.png' is the scene '@/scene.ray', which this run reads"},
    FileCase{"TraceOverItsTexture", true, nullptr, trace({"-o", "@/checker.bmp"}), 2,
             "output '@/checker.bmp' is the texture"},
    FileCase{"TraceOverAHardLinkToItsTexture", true,
             [](const TempDir& d) { ASSERT_EQ(::link(d.path("letter.png").c_str(), d.path("copy.png").c_str()), 0); },
             trace({"-o", "@/copy.png"}), 2, "output '@/copy.png' is the texture"},
    FileCase{"TraceOverItsTextureThroughDotDot", true, nullptr, trace({"-o", "@/sub/../letter.png"}), 2,
             "is the texture"},
    FileCase{"RenderOverAHardLinkToItsKeys", false,
             [](const TempDir& d) { ASSERT_EQ(::link(d.path("keys.txt").c_str(), d.path("k2.png").c_str()), 0); },
             {"--keys", "@/keys.txt", "-o", "@/k%d.png"}, 2, "output '@/k2.png' is the --keys file"},
    // Inputs that are not regular files: refused at once, never read.
    FileCase{"SceneThatIsAFifo", true, nullptr, {"@/fifo", "-o", "@/o.png"}, 1,
             "@/fifo: cannot read: is a FIFO, not a regular file"},
    FileCase{"SceneThatLinksToDevZero", true, [](const TempDir& d) { link(d, "zero.ray", "/dev/zero"); },
             {"@/zero.ray", "-o", "@/o.png"}, 1, "@/zero.ray: cannot read: is a device, not a regular file"},
    FileCase{"SceneThatIsAFolder", true, nullptr, {"@/folder", "-o", "@/o.png"}, 1,
             "@/folder: cannot read: is a folder"},
    FileCase{"TextureThatIsAFifo", true,
             [](const TempDir& d) {
                 writeFile(d.path("fifo-texture.ray"), std::string(kTexturedScene).replace(
                     std::string(kTexturedScene).find("checker.bmp"), 11, "fifo"));
             },
             {"@/fifo-texture.ray", "-o", "@/o.png"}, 1, "cannot use texture 'fifo': is a FIFO, not a regular file"},
    FileCase{"KeysFileThatIsAFifo", false, nullptr, {"--keys", "@/fifo", "-o", "@/f%d.png"}, 1,
             "cannot read keys file '@/fifo': is a FIFO, not a regular file"},
    FileCase{"KeysFileThatLinksToDevZero", false, [](const TempDir& d) { link(d, "zero.txt", "/dev/zero"); },
             {"--keys", "@/zero.txt", "-o", "@/f%d.png"}, 1, "is a device, not a regular file"},
    FileCase{"PositionFileThatIsAFifo", false, nullptr, {"--pos", "@/fifo", "-o", "@/p.png"}, 1,
             "cannot read position file '@/fifo': is a FIFO, not a regular file"},
    FileCase{"GroundTextureThatIsAFifo", false,
             [](const TempDir& d) {
                 mkdir(d.path("data").c_str(), 0755);
                 mkdir(d.path("data/Textures").c_str(), 0755);
                 link(d, "data/Textures/grass.bmp", d.path("fifo"));
             },
             {"--data", "@/data", "-o", "@/p.png"}, 1,
             "cannot read the ground texture '@/data/Textures/grass.bmp': is a FIFO, not a regular file"},
    FileCase{"GroundTextureThatIsAFolder", false,
             [](const TempDir& d) {
                 mkdir(d.path("data").c_str(), 0755);
                 mkdir(d.path("data/Textures").c_str(), 0755);
                 mkdir(d.path("data/Textures/grass.bmp").c_str(), 0755);
             },
             {"--data", "@/data", "-o", "@/p.png"}, 1, "grass.bmp': is a folder"},
    FileCase{"FrameOnDiskThatIsAFifo", false, [](const TempDir& d) { link(d, "f000.png", d.path("fifo")); },
             {"--fly", "0", "--frames", "1", "--from", "@/f%03d.png", "--contact-sheet", "@/sheet.png"}, 1,
             "frame 0 '@/f000.png': cannot open it: is a FIFO, not a regular file", 2},
    // Small files that declare huge pictures: refused before the memory is taken.
    FileCase{"TextureDeclaringAHugePicture", true,
             [](const TempDir& d) {
                 writeFile(d.path("checker.bmp"), truncatedPng(16384, 16384));
             },
             trace({"-o", "@/o.png"}), 1, "pixels, more than its 163 bytes can hold"},
    FileCase{"PartDeclaringAHugePicture", true,
             [](const TempDir& d) {
                 writeFile(d.path("j.png.part0of1"), "modeler-raytrace picture part 1\nsize 16384 16384 bands 16 "
                                                     "shard 0 of 1 run 0123456789abcdef\n" + std::string(10000, 'x'));
             },
             {"--join", "-o", "@/j.png"}, 1, "cut short (fewer rows than its shard traces)"},
    // Stray part files never turn into an empty picture over a good one.
    FileCase{"JoinBesideAPartOfNoShards", true,
             [](const TempDir& d) { writeFile(d.path("pic.bmp"), "a good picture"); writeFile(d.path("pic.bmp.part0of0"), ""); },
             {"--join", "-o", "@/pic.bmp"}, 1, "'@/pic.bmp.part0of0' is named as no part is"},
    FileCase{"JoinBesideANegativePart", true,
             [](const TempDir& d) { writeFile(d.path("pic.png"), "a good picture"); writeFile(d.path("pic.png.part-1of-1"), ""); },
             {"--join", "-o", "@/pic.png"}, 1, "'@/pic.png.part-1of-1' is named as no part is"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// A folder the run cannot write into, for every kind of output: a
// read-only bind mount of the test's folder (root ignores permission
// bits), or a tmpfs too small for the file.
class MountedFolder {
public:
    explicit MountedFolder(const std::string& dir, bool readOnly) : dir_(dir)
    {
        if (readOnly)
            mounted_ = mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0
                       && mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        else
            mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8k") == 0;
    }
    ~MountedFolder()
    {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string dir_;
    bool mounted_ = false;
};

struct UnwritableCase {
    const char* name;
    bool raytrace;
    std::vector<std::string> args;   // "@/" the read-only folder
};

void PrintTo(const UnwritableCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadOnlyFolder : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(ReadOnlyFolder, FailsBeforeAnyWorkNamingTheReason)
{
    const UnwritableCase& c = GetParam();
    TempDir inputs, out;
    makeFolder(inputs);
    const MountedFolder readOnly(out.dir(), true);
    if (!readOnly.mounted())
        GTEST_SKIP() << "a read-only bind mount needs root";
    std::vector<std::string> args;
    if (c.raytrace)
        args.push_back(inputs.path("scene.ray"));
    for (const std::string& a : c.args)
        args.push_back(expand(a, out));
    expectRefused(FileCase{c.name, c.raytrace, nullptr, {}, 1, "Read-only file system"}, out, args, c.raytrace ? 96 : 320);
}

INSTANTIATE_TEST_SUITE_P(EveryOutputKind, ReadOnlyFolder, ::testing::Values(
    UnwritableCase{"TracePng", true, {"-o", "@/p.png"}},
    UnwritableCase{"TraceBmp", true, {"-o", "@/p.bmp"}},
    UnwritableCase{"TracePart", true, {"--shard", "1/3", "-o", "@/p.png"}},
    UnwritableCase{"RenderPng", false, {"-o", "@/p.png"}},
    UnwritableCase{"RenderRaytracedBmp", false, {"--raytrace", "-o", "@/p.bmp"}},
    UnwritableCase{"RenderFrames", false, {"--fly", "0", "--frames", "3", "-o", "@/f%03d.png"}},
    UnwritableCase{"RenderMp4", false, {"--fly", "0", "--frames", "4", "-o", "@/v.mp4"}},
    UnwritableCase{"RenderWebm", false, {"--fly", "0", "--frames", "4", "-o", "@/v.webm"}},
    UnwritableCase{"RenderGif", false, {"--fly", "0", "--frames", "4", "-o", "@/v.gif"}},
    UnwritableCase{"RenderGlb", false, {"-o", "@/m.glb"}},
    UnwritableCase{"RenderGltf", false, {"-o", "@/m.gltf"}},
    UnwritableCase{"RenderObj", false, {"-o", "@/m.obj"}},
    UnwritableCase{"RenderRay", false, {"-o", "@/s.ray"}},
    UnwritableCase{"RenderPos", false, {"-o", "@/p.pos"}},
    UnwritableCase{"RenderSheet", false, {"--fly", "0", "--frames", "4", "--contact-sheet", "@/sheet.png"}}),
    [](const ::testing::TestParamInfo<UnwritableCase>& info) { return std::string(info.param.name); });

// A full disk: the system's reason, nothing left behind.
TEST(FullDisk, GivesTheSystemsReasonAndLeavesNothing)
{
    for (const bool raytrace : {true, false}) {
        TempDir inputs, out;
        makeFolder(inputs);
        const MountedFolder small(out.dir(), false);
        if (!small.mounted())
            GTEST_SKIP() << "a small tmpfs needs root";
        std::vector<std::string> args = {"--size", "640x480", "-o", out.path("p.png")};
        if (raytrace)
            args.insert(args.begin(), inputs.path("scene.ray"));
        const ProgramRun run = runProgram(raytrace ? kRaytrace : kRender, args);
        EXPECT_EQ(run.status, 1) << run.errorText;
        EXPECT_EQ(run.errorText, std::string(raytrace ? "modeler-raytrace" : "modeler-render") + ": cannot write '"
                                     + out.path("p.png") + "': write failed: No space left on device\n");
        EXPECT_TRUE(listFolder(out.dir()).empty()) << listFolder(out.dir()).front();
    }
}

}  // namespace
