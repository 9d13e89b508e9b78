// The menu bar: its item table, the View menu's two radio groups and their
// commands, the animation switch, and Exit ending the event loop.
#include "app/Menus.h"
#include "app/ModelerApplication.h"
#include "app/ModelerWindows.h"
#include "draw/DrawSettings.h"
#include "tests/support/AppWindows.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>
#include <string>

namespace {

// Compares the menu table row by row with an expected copy, then picks items through the menu bar
// and looks at the settings, marks, damage and windows that result. Row numbers the table's rows,
// including the null rows that close submenus, so it indexes both menuItems and kItems and must
// keep their order. Tests that check for redrawing show the windows first, and need pending damage
// settled before a later change can be credited to a pick. The last part runs the event loop
// itself and chooses Exit from a timeout inside it.
enum Row {
    FILE_MENU, SAVE_RAY, SAVE_BITMAP, OPEN_POSITION, SAVE_POSITION, EXIT, END_FILE,
    VIEW_MENU, NORMAL_ROW, FLAT_ROW, WIREFRAME_ROW,
    HIGH_ROW, MEDIUM_ROW, LOW_ROW, POOR_ROW, END_VIEW,
    ANIMATE_MENU, ENABLE_ROW, END_ANIMATE, END_TABLE,
    ROW_COUNT
};

struct ItemRow {
    const char* label;   // null ends a submenu or the table
    int flags;
    Fl_Callback* callback;
};

// Listed in Row order. An extra row will not compile, but a forgotten one leaves a null row at the
// end.
const ItemRow kItems[ROW_COUNT] = {
    {"File", FL_SUBMENU, nullptr},
    {"Save Raytracer File", 0, saveRayCallback},
    {"Save Bitmap File", FL_MENU_DIVIDER, saveBitmapCallback},
    {"Open Position File", 0, openPositionCallback},
    {"Save Position File", FL_MENU_DIVIDER, savePositionCallback},
    {"Exit", 0, exitCallback},
    {nullptr, 0, nullptr},
    {"View", FL_SUBMENU, nullptr},
    {"Normal", FL_MENU_RADIO | FL_MENU_VALUE, normalModeCallback},
    {"Flat Shaded", FL_MENU_RADIO, flatShadedModeCallback},
    {"Wireframe", FL_MENU_RADIO | FL_MENU_DIVIDER, wireframeModeCallback},
    {"High Quality", FL_MENU_RADIO, highQualityCallback},
    {"Medium Quality", FL_MENU_RADIO | FL_MENU_VALUE, mediumQualityCallback},
    {"Low Quality", FL_MENU_RADIO, lowQualityCallback},
    {"Poor Quality", FL_MENU_RADIO, poorQualityCallback},
    {nullptr, 0, nullptr},
    {"Animate", FL_SUBMENU, nullptr},
    {"Enable", FL_MENU_TOGGLE, animateEnableCallback},
    {nullptr, 0, nullptr},
    {nullptr, 0, nullptr},
};

// This order gives the mark strings their meaning: characters one to three are the modes, four to
// seven the qualities.
const int kRadioRows[] = {NORMAL_ROW, FLAT_ROW, WIREFRAME_ROW, HIGH_ROW, MEDIUM_ROW, LOW_ROW, POOR_ROW};

// Which View items carry a mark, as a string of 0 and 1 in row order.
std::string viewMarks()
{
    std::string marks;
    for (int row : kRadioRows)
        marks += menuItems[row].value() ? '1' : '0';
    return marks;
}

}  // namespace

TEST(MenuTable, RowsLabelsAndFlags)
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const Fl_Menu_Item& item = menuItems[row];
        const ItemRow& want = kItems[row];
        // On an end row only the missing label counts, so its other fields are not compared.
        if (want.label == nullptr) {
            EXPECT_EQ(item.label(), nullptr);
            continue;
        }
        EXPECT_STREQ(item.label(), want.label);
        EXPECT_EQ(item.flags, want.flags);
        EXPECT_EQ(item.callback(), want.callback);
        EXPECT_EQ(item.user_data(), nullptr);
        EXPECT_EQ(item.shortcut(), 0);
        EXPECT_EQ(item.labeltype(), FL_NORMAL_LABEL);
        EXPECT_EQ(item.labelfont(), 0);
        EXPECT_EQ(item.labelsize(), 14);
        EXPECT_EQ(item.labelcolor(), 0u);
    }
    EXPECT_EQ(animateEnableItem, &menuItems[ENABLE_ROW]);
    // FLTK's size() counts nested rows and the final null row, hence the one added to the last
    // index.
    EXPECT_EQ(menuItems[0].size(), END_TABLE + 1) << "the table ends after the Animate menu";
}

// The View items, each with the mode or quality it selects.
struct ViewItem {
    int row;
    // Selects the group, and with it the enum that setting is cast to.
    bool isMode;
    int setting;   // a RenderMode or a Quality
    const char* name;
};

class ViewMenu : public AppWindowsTest, public ::testing::WithParamInterface<ViewItem> {};

// Moves the other group away from its default, lets the redraw settle, picks the item, then checks
// the setting, the marks and the damage.
TEST_P(ViewMenu, SetsItsSettingMarksOnlyItsGroupAndRedraws)
{
    showWindows();
    const ViewItem item = GetParam();
    DrawSettings& settings = DrawSettings::instance();
    // Put the other group off its start-up choice so a stray mark shows.
    windows->menuBar->picked(&menuItems[item.isMode ? LOW_ROW : WIREFRAME_ROW]);
    // Read after the preparing pick, so the group that must not change is compared with its moved
    // value, such as LOW, and not with the default.
    const RenderMode modeBefore = settings.renderMode;
    const Quality qualityBefore = settings.quality;
    settleEvents();
    // With no damage left over, the damage found at the end must come from the pick under test.
    ASSERT_EQ(windows->view->damage(), 0);

    windows->menuBar->picked(&menuItems[item.row]);

    if (item.isMode) {
        EXPECT_EQ(settings.renderMode, RenderMode(item.setting));
        EXPECT_EQ(settings.quality, qualityBefore);
    } else {
        EXPECT_EQ(settings.quality, Quality(item.setting));
        EXPECT_EQ(settings.renderMode, modeBefore);
    }
    std::string want;
    for (int row : kRadioRows) {
        // True when the row and the picked item are both modes or both qualities. For High Quality
        // the wanted string becomes 0011000: Wireframe from the preparing pick, then High.
        const bool sameGroup = (row <= WIREFRAME_ROW) == item.isMode;
        if (sameGroup)
            want += row == item.row ? '1' : '0';
        else
            want += row == (item.isMode ? LOW_ROW : WIREFRAME_ROW) ? '1' : '0';
    }
    EXPECT_EQ(viewMarks(), want);
    EXPECT_NE(windows->view->damage(), 0) << "the view was not redrawn";
}

INSTANTIATE_TEST_SUITE_P(
    Items, ViewMenu,
    ::testing::Values(ViewItem{NORMAL_ROW, true, NORMAL, "Normal"},
                      ViewItem{FLAT_ROW, true, FLAT_SHADED, "FlatShaded"},
                      ViewItem{WIREFRAME_ROW, true, WIREFRAME, "Wireframe"},
                      ViewItem{HIGH_ROW, false, HIGH, "HighQuality"},
                      ViewItem{MEDIUM_ROW, false, MEDIUM, "MediumQuality"},
                      ViewItem{LOW_ROW, false, LOW, "LowQuality"},
                      ViewItem{POOR_ROW, false, POOR, "PoorQuality"}),
    [](const auto& info) { return std::string(info.param.name); });

using Menus = AppWindowsTest;

TEST_F(Menus, StartMarksMatchTheStartSettings)
{
    // The first and fifth marks: Normal and Medium Quality.
    EXPECT_EQ(viewMarks(), "1000100");
    EXPECT_FALSE(animateEnableItem->value());
    EXPECT_EQ(DrawSettings::instance().renderMode, NORMAL);
    EXPECT_EQ(DrawSettings::instance().quality, MEDIUM);
    EXPECT_FALSE(app->isAnimating());
}

TEST_F(Menus, ChoosingTheMarkedItemRunsItsCommandAgain)
{
    showWindows();
    // The setting has drifted from the mark; choosing the marked item restores it.
    DrawSettings::instance().renderMode = WIREFRAME;
    // Written straight to the settings, so the menu marks stay on Normal and Medium while the
    // settings differ.
    DrawSettings::instance().quality = POOR;
    windows->menuBar->picked(&menuItems[NORMAL_ROW]);
    EXPECT_EQ(DrawSettings::instance().renderMode, NORMAL);
    EXPECT_NE(windows->view->damage(), 0);
    windows->menuBar->picked(&menuItems[MEDIUM_ROW]);
    EXPECT_EQ(DrawSettings::instance().quality, MEDIUM);
    EXPECT_EQ(viewMarks(), "1000100");
}

TEST_F(Menus, EnableTwiceTurnsAnimationOnThenOffWithoutRedrawing)
{
    showWindows();
    windows->menuBar->picked(animateEnableItem);
    EXPECT_TRUE(app->isAnimating());
    EXPECT_TRUE(animateEnableItem->value());
    EXPECT_EQ(windows->view->damage(), 0) << "switching animation redraws nothing itself";
    // Calls the timer's function directly, so the test need not wait for a real timeout.
    animationTick(nullptr);
    EXPECT_NE(windows->view->damage(), 0) << "the timer redraws while animating";
    // Clears the damage of that tick; otherwise the last check could not tell whether the second
    // tick redrew anything.
    settleEvents();

    windows->menuBar->picked(animateEnableItem);
    EXPECT_FALSE(app->isAnimating());
    EXPECT_FALSE(animateEnableItem->value());
    animationTick(nullptr);
    EXPECT_EQ(windows->view->damage(), 0) << "the timer redraws nothing once animation is off";
}

TEST_F(Menus, ExitHidesBothWindows)
{
    showWindows();
    windows->menuBar->picked(&menuItems[EXIT]);
    EXPECT_FALSE(windows->controlsWindow->shown());
    EXPECT_FALSE(windows->modelWindow->shown());
    // Fl::run returns once no window is shown, so this is the condition that ends the program's
    // loop.
    EXPECT_EQ(Fl::first_window(), nullptr);
}

// Exit chosen from inside the running loop, with or without animation.
class ExitFromLoop : public AppWindowsTest, public ::testing::WithParamInterface<bool> {};

namespace {

// State shared between the test and its timeout callback through the data pointer. It lives on the
// test's stack, so it must outlast the loop.
struct ExitProbe {
    ModelerWindows* windows;
    bool animate;
    int checksLeft = 1200;       // 60 s at 0.05 s per check
    bool animatingAtExit = false;

    static void check(void* data)
    {
        ExitProbe& p = *static_cast<ExitProbe*>(data);
        CountingView* view = static_cast<CountingView*>(p.windows->view);
        const int wanted = p.animate ? 5 : 1;   // animated frames come from the timer
        // The countdown drops only while draws are still missing. When it reaches 0 the probe
        // falls through to Exit, so a view that is never drawn fails the test instead of hanging
        // it.
        if (view->draws < wanted && --p.checksLeft > 0) {
            // The item is a toggle, so it is picked only while off; picking it on each check would
            // switch animation off again.
            if (p.animate && !animateEnableItem->value())
                p.windows->menuBar->picked(animateEnableItem);
            // An FLTK timeout fires once, so each check has to arm the next.
            Fl::repeat_timeout(0.05, check, data);
            return;
        }
        // Noted before Exit is picked, so the test learns the state in which Exit was chosen.
        p.animatingAtExit = ModelerApplication::instance()->isAnimating();
        p.windows->menuBar->picked(&menuItems[EXIT]);
    }
};

}  // namespace

TEST_P(ExitFromLoop, EndsRunWithStatusZero)
{
    ExitProbe probe{windows, GetParam()};
    // Must be added before Run, which does not return until the windows are closed; the zero delay
    // makes it due as soon as the loop handles timeouts.
    Fl::add_timeout(0.0, ExitProbe::check, &probe);
    EXPECT_EQ(app->Run(), 0);
    EXPECT_GT(probe.checksLeft, 0) << "the view was not drawn in time";
    EXPECT_EQ(probe.animatingAtExit, GetParam());
    EXPECT_FALSE(windows->controlsWindow->shown());
    EXPECT_FALSE(windows->modelWindow->shown());
}

INSTANTIATE_TEST_SUITE_P(Animation, ExitFromLoop, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "On" : "Off"); });
