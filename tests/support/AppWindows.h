// The application built with its real windows (needs an X display, such as
// Xvfb), a view that counts its draws, and waits on the toolkit's loop.
#pragma once

#include "app/ControlSpec.h"
#include "app/Controls.h"
#include "view/ModelerView.h"

#include <functional>
#include <gtest/gtest.h>

class ModelerApplication;
class ModelerWindows;

// The plain modeler view, counting how often the toolkit (or a test) draws it.
class CountingView : public ModelerView {
public:
    CountingView(int x, int y, int w, int h, const char* label = nullptr)
        : ModelerView(x, y, w, h, label) {}
    void draw() override;
    int draws = 0;
};

ModelerView* createCountingView(int x, int y, int w, int h, const char* label);

// Runs the toolkit's loop until `condition` holds or `seconds` have passed;
// returns whether it held.
bool waitFor(const std::function<bool()>& condition, double seconds = 30);

// Handles every event the X server has sent so far and draws what is damaged.
void settleEvents();

// Init with the start-up control table, the start-up menu marks and draw
// settings, and animation off. Nothing is shown until showWindows().
class AppWindowsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual ViewFactory viewFactory() const { return createCountingView; }

    // Shows both windows side by side (no window manager places them) and
    // waits until the view has been drawn and no redraw is pending.
    void showWindows();
    bool nothingToRedraw() const;

    ControlSpec controls[NUM_CONTROLS];
    ModelerApplication* app = nullptr;
    ModelerWindows* windows = nullptr;
};
