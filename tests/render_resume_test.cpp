// Resume knows every setting: each option that changes a frame's bytes,
// changed alone, makes a resumed range draw every frame again; every option
// of the tool is either recorded or named as changing no frame. Transparent
// frames count as complete and make contact sheets from disk.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "ranges/FrameSettings.h"

#include <cerrno>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

ProgramRun runTool(const std::vector<std::string>& args)
{
    return runProgram(MODELER_RENDER_PATH, args);
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// "@NAME" stands for a file of `inputs`.
std::vector<std::string> resolved(std::vector<std::string> args, const TempDir& inputs)
{
    for (std::string& arg : args)
        if (!arg.empty() && arg[0] == '@')
            arg = inputs.path(arg.substr(1));
    return args;
}

// Input files the cases name: two position files, two keys files, a folder
// with another ground texture.
void writeInputs(const TempDir& inputs)
{
    writeFile(inputs.path("a.pos"), "0.3 2.7 -18 0.1 0 0.5 0\n9 40\n");
    writeFile(inputs.path("b.pos"), "0.3 2.7 -18 0.1 0 0.5 0\n9 -40\n");
    writeFile(inputs.path("a.keys"), "0 a.pos\n");
    writeFile(inputs.path("b.keys"), "0 b.pos\n");
    std::string grass = readFile("Textures/grass.bmp");
    ASSERT_GT(grass.size(), 1000u);
    for (std::size_t i = grass.size() - 600; i < grass.size(); ++i)
        grass[i] = char(255 - static_cast<unsigned char>(grass[i]));
    ASSERT_EQ(mkdir(inputs.path("data").c_str(), 0755) == 0 || errno == EEXIST, true);
    ASSERT_EQ(mkdir(inputs.path("data/Textures").c_str(), 0755) == 0 || errno == EEXIST, true);
    writeFile(inputs.path("data/Textures/grass.bmp"), grass);
}

const std::vector<std::string> kFlight = {"--fly", "10", "--frames", "2", "--size", "40x30"};
const std::vector<std::string> kTurntable = {"--turntable", "4", "--frames", "2", "--size", "40x30"};

// One option changed between a run and its resume.
struct ChangeCase {
    const char* option;
    std::vector<std::string> before, after;
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.option;
}

const std::vector<ChangeCase>& changeCases()
{
    static const std::vector<ChangeCase> cases = {
        {"--size", kFlight, {"--fly", "10", "--frames", "2", "--size", "42x30"}},
        {"--mode", kFlight, with(kFlight, {"--mode", "flat"})},
        {"--quality", kFlight, with(kFlight, {"--quality", "low"})},
        {"--raytrace", kFlight, with(kFlight, {"--raytrace"})},
        {"--samples", with(kFlight, {"--raytrace"}), with(kFlight, {"--raytrace", "--samples", "2"})},
        {"--data", kFlight, with(kFlight, {"--data", "@data"})},
        {"--no-texture", kFlight, with(kFlight, {"--no-texture"})},
        {"--pos", with(kFlight, {"--pos", "@a.pos"}), with(kFlight, {"--pos", "@b.pos"})},
        // (A turntable of two frames: --walk with --frames would be a walk range.)
        {"--walk", {"--turntable", "2", "--size", "40x30"}, {"--turntable", "2", "--size", "40x30", "--walk", "5"}},
        {"--fly", kFlight, with(kFlight, {"--set", "Animate - Fly!=4"})},   // where the flight starts
        {"--keys", with(kTurntable, {"--keys", "@a.keys"}), with(kTurntable, {"--keys", "@b.keys"})},
        {"--turntable", kTurntable, {"--turntable", "5", "--frames", "2", "--size", "40x30"}},
        {"--set", kFlight, with(kFlight, {"--set", "Wave Left Arm=30"})},
        {"--elevation", kFlight, with(kFlight, {"--elevation", "20"})},
        {"--azimuth", kFlight, with(kFlight, {"--azimuth", "20"})},
        {"--twist", kFlight, with(kFlight, {"--twist", "5"})},
        {"--dolly", kFlight, with(kFlight, {"--dolly", "-15"})},
        {"--look-at", kFlight, with(kFlight, {"--look-at", "0,1,0"})},
        {"--transparent", kFlight, with(kFlight, {"--transparent"})},
    };
    return cases;
}

class ResumeChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ResumeChange, RedrawsEveryFrame)
{
    const ChangeCase& c = GetParam();
    TempDir inputs, out;
    writeInputs(inputs);
    const std::vector<std::string> output = {"-q", "-o", out.path("f%03d.png")};
    const ProgramRun first = runTool(resolved(with(c.before, output), inputs));
    ASSERT_EQ(first.status, 0) << first.errorText;
    const std::vector<std::string> resume = resolved(with(with(c.after, output), {"--resume"}), inputs);
    const ProgramRun changed = runTool(resume);
    ASSERT_EQ(changed.status, 0) << changed.errorText;
    EXPECT_NE(changed.errorText.find("0 of 2 frames already complete, 2 to draw"), std::string::npos)
        << changed.errorText;
    const ProgramRun again = runTool(resume);   // the record is now the new settings'
    ASSERT_EQ(again.status, 0) << again.errorText;
    EXPECT_NE(again.errorText.find("2 of 2 frames already complete"), std::string::npos) << again.errorText;
}

INSTANTIATE_TEST_SUITE_P(EveryRecordedOption, ResumeChange, ::testing::ValuesIn(changeCases()),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) {
                             std::string name;
                             for (const char* c = info.param.option; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// Every option of --help is recorded or named as changing no frame, never
// both; every recorded option has its case above.
TEST(ResumeSettings, EveryOptionIsRecordedOrChangesNoFrame)
{
    std::string help;
    std::FILE* out = popen((std::string(MODELER_RENDER_PATH) + " --help").c_str(), "r");
    ASSERT_NE(out, nullptr);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        help.append(buffer, got);
    ASSERT_EQ(pclose(out), 0);
    std::set<std::string> offered;
    const std::regex optionLine("^  (?:-[a-z],)?(--[a-z-]+)");
    std::istringstream lines(help);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line))
        if (std::regex_search(line, match, optionLine))
            offered.insert(match[1]);
    ASSERT_GT(offered.size(), 25u) << help;

    std::set<std::string> recorded, beside(optionsBesideFrames().begin(), optionsBesideFrames().end());
    for (const FrameSetting& setting : frameSettings())
        recorded.insert(setting.options.begin(), setting.options.end());
    for (const std::string& option : offered) {
        EXPECT_NE(recorded.count(option) + beside.count(option), 0u) << option << " is in neither list";
        EXPECT_FALSE(recorded.count(option) != 0 && beside.count(option) != 0) << option << " is in both lists";
    }
    std::set<std::string> tested;
    for (const ChangeCase& c : changeCases())
        tested.insert(c.option);
    EXPECT_EQ(tested, recorded);
}

// Transparent frames are complete frames: a resume keeps them; a contact
// sheet made from them is the one made from the same frames drawn opaque.
TEST(ResumeTransparent, KeepsRgbaFramesAndMakesSheetsFromThem)
{
    TempDir clear, opaque;
    const std::vector<std::string> range = {"--fly", "10", "--frames", "3", "--size", "40x30", "-q"};
    const std::vector<std::string> transparent = with(range, {"--transparent", "-o", clear.path("f%03d.png")});
    ASSERT_EQ(runTool(transparent).status, 0);
    std::remove(clear.path("f011.png").c_str());
    const ProgramRun resumed = runTool(with(transparent, {"--resume"}));
    ASSERT_EQ(resumed.status, 0) << resumed.errorText;
    EXPECT_NE(resumed.errorText.find("2 of 3 frames already complete, 1 to draw"), std::string::npos)
        << resumed.errorText;

    ASSERT_EQ(runTool(with(range, {"-o", opaque.path("f%03d.png")})).status, 0);
    for (const TempDir* dir : {&clear, &opaque}) {
        const ProgramRun sheet = runTool(with(range, {"--every", "1", "--contact-sheet", dir->path("sheet.png"),
                                                      "--from", dir->path("f%03d.png")}));
        ASSERT_EQ(sheet.status, 0) << sheet.errorText;
    }
    EXPECT_TRUE(readFile(clear.path("sheet.png")) == readFile(opaque.path("sheet.png")));
}

}  // namespace
