// Shared test fixtures.
#include "tests/support/TestSupport.h"

#include "app/ModelerApplication.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// Set-up runs in layers: a GL context of the size the virtual functions give comes first, then the
// shared application instance is put into its start-up state and builds a view for that context.
// Slider reads and writes go through the same instance rather than through the fixture's own
// table. The temporary folder and the file helpers stand apart and need no GL.
void GlTest::SetUp()
{
    ASSERT_TRUE(context.create(contextWidth(), contextHeight())) << context.error();
}

void CreatureTest::SetUp()
{
    GlTest::SetUp();
    fillControlTable(controls);   // also resets lastWalkFrame
    // Start from the modeler's start-up state, whatever an earlier test left.
    setRenderMode(NORMAL);
    setQuality(MEDIUM);
    ModelerApplication::instance()->setAnimating(false);
    resetGroundTexture();   // this test's context has no texture yet
    view = ModelerApplication::instance()->InitHeadless(createCreatureView, controls, NUM_CONTROLS,
                                                         contextWidth(), contextHeight());
    ASSERT_NE(view, nullptr);
}

void CreatureTest::TearDown()
{
    // Runs before the fixture's members are destroyed, so the context still exists while the view
    // goes.
    delete view;
    view = nullptr;
}

double CreatureTest::value(int control) const
{
    return ModelerApplication::instance()->controlValue(control);
}

void CreatureTest::setValue(int control, double v)
{
    ModelerApplication::instance()->setControlValue(control, v);
}

TempDir::TempDir()
{
    char pattern[] = "/tmp/modeler-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    dir_ = made ? made : "/tmp";
}

TempDir::~TempDir()
{
    // When mkdtemp failed, dir_ is the shared /tmp itself, which must not be deleted.
    if (dir_ != "/tmp")
        std::system(("rm -rf '" + dir_ + "'").c_str());
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text; the /proc polling in the tool tests relies
    // on that.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}
