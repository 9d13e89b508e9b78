// Test fixtures shared by the suites: a headless GL context, the application
// initialised with the real control table (sliders only, no windows), and a
// temporary folder removed afterwards.
#pragma once

#include "app/ControlSpec.h"
#include "app/Controls.h"
#include "view/HeadlessContext.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

class ModelerView;

// A current headless GL context of the given size for the test's lifetime.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    virtual int contextWidth() const { return 340; }
    virtual int contextHeight() const { return 296; }
    HeadlessContext context;
};

// The application with the start-up control table, draw settings and
// animation flag, and one creature view of the context's size, made without
// any window. `view` is the creature view.
class CreatureTest : public GlTest {
protected:
    void SetUp() override;
    void TearDown() override;
    double value(int control) const;
    void setValue(int control, double v);
    ControlSpec controls[NUM_CONTROLS];
    ModelerView* view = nullptr;
};

// A fresh folder under /tmp, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }
private:
    std::string dir_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);
std::vector<std::string> splitLines(const std::string& text);

// False under AddressSanitizer: there freed blocks sit in a quarantine of up
// to 256 MiB and every block has red zones, so resident memory says nothing
// about the code (the leak checker at exit stands in for memory bounds).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMeasureResidentMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMeasureResidentMemory = false;
#else
inline constexpr bool kMeasureResidentMemory = true;
#endif
#else
inline constexpr bool kMeasureResidentMemory = true;
#endif
