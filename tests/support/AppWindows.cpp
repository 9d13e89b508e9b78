// The windowed application fixture.
#include "tests/support/AppWindows.h"

#include "app/Menus.h"
#include "app/ModelerApplication.h"
#include "app/ModelerWindows.h"
#include "draw/DrawSettings.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <chrono>

void CountingView::draw()
{
    ++draws;
    ModelerView::draw();
}

ModelerView* createCountingView(int x, int y, int w, int h, const char* label)
{
    return new CountingView(x, y, w, h, label);
}

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Fl::wait(0.02);
    }
    return true;
}

void settleEvents()
{
    if (fl_display != nullptr)
        XSync(fl_display, False);   // everything sent so far is now in our queue
    Fl::check();                    // handles the queue, then draws
    Fl::flush();
}

void AppWindowsTest::SetUp()
{
    // Each test normally runs in a process of its own; when a whole program
    // runs in one process, retire the previous test's application first.
    ModelerApplication* old = ModelerApplication::instance();
    if (old->controlCount() != -1)
        delete old;

    menuItems[8].setonly();          // "Normal"
    menuItems[12].setonly();         // "Medium Quality"
    animateEnableItem->clear();
    DrawSettings::instance().renderMode = NORMAL;
    DrawSettings::instance().quality = MEDIUM;

    fillControlTable(controls);
    app = ModelerApplication::instance();
    app->Init(viewFactory(), controls, NUM_CONTROLS);
    windows = app->windows;
    ASSERT_NE(windows, nullptr);
}

void AppWindowsTest::TearDown()
{
    Fl::remove_timeout(animationTick, nullptr);
    if (windows != nullptr) {
        windows->controlsWindow->hide();
        windows->modelWindow->hide();
    }
}

bool AppWindowsTest::nothingToRedraw() const
{
    return windows->controlsWindow->damage() == 0 && windows->modelWindow->damage() == 0
           && windows->view->damage() == 0;
}

void AppWindowsTest::showWindows()
{
    windows->controlsWindow->position(0, 0);
    windows->modelWindow->position(420, 0);
    windows->show();
    ASSERT_TRUE(waitFor([&] { return windows->view->valid() && nothingToRedraw(); }))
        << "the windows were not shown and drawn";
    settleEvents();
    ASSERT_TRUE(nothingToRedraw());
}
