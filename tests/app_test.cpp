// The application shell: control definitions and the table, the application
// object's sliders and browser, the widget tree, the animation timer, and the
// windows' indifference to close requests and Escape.
#include "app/Controls.h"
#include "app/Menus.h"
#include "app/ModelerApplication.h"
#include "app/ModelerWindows.h"
#include "tests/support/AppWindows.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The control table as the modeler defines it: name, minimum, maximum, step,
// start value, each number a float.
struct Row {
    const char* name;
    // Single precision like the fields of ControlSpec. Widening such a number gives exactly what a
    // slider holds: 0.72f becomes 0.7200000286102295, not 0.72.
    float minimum, maximum, step, value;
};

// The row number is the control's index, so the order matters as much as the numbers. Too many
// rows would not compile, but too few would leave rows at the end with a null name and zeros.
const Row kTable[NUM_CONTROLS] = {
    {"X Position", -5, 5, 0.1f, 0},
    {"Y Position", 0, 10, 0.1f, 0},
    {"Z Position", -5, 5, 0.1f, -1},
    {"Height", 0.5f, 3, 0.01f, 0.72f},
    {"Shake Head", -90, 90, 0.1f, 0},
    {"Nod Head", -30, 30, 0.1f, 0},
    {"Roll Eyes", 0, 360, 0.1f, 0},
    {"Pop Eyes", 0, 0.8f, 0.01f, 0},
    {"Wiggle Ears", -16, 10, 0.01f, 0},
    {"Wave Left Arm", 0, 100, 0.1f, 30},
    {"Raise Left Arm", -45, 60, 0.1f, 0},
    {"Move Left Upper Arm", 0, 60, 0.1f, 30},
    {"Wave Right Arm", 0, 100, 0.1f, 30},
    {"Raise Right Arm", -45, 60, 0.1f, 20},
    {"Move Right Upper Arm", 0, 60, 0.1f, 40},
    {"Turn Waist", -30, 30, 0.1f, 0},
    {"Wiggle Tail", -20, 20, 0.1f, 0},
    {"Flap Left Wing", 0, 60, 0.1f, 0},
    {"Flap Right Wing", 0, 60, 0.1f, 0},
    {"Lower Left Leg", -40, 90, 0.1f, 90},
    {"Lower Right Leg", -40, 90, 0.1f, 90},
    {"Wiggle Toes", 0, 270, 0.01f, 0},
    {"Animate - Walk!", 0, 180, 1, 0},
    {"Animate - Fly!", 0, 187, 1, 0},
    {"Red Light", 0, 1, 0.01f, 1},
    {"Green Light", 0, 1, 0.01f, 1},
    {"Blue Light", 0, 1, 0.01f, 1},
};

// Decimals a slider shows for the table's three steps.
int decimalsOf(float step)
{
    // Comparing floats with == works because the table uses the very same literals. A step that is
    // neither 1 nor 0.1f counts as hundredths, so a new step size needs a case of its own here.
    return step == 1.0f ? 0 : step == 0.1f ? 1 : 2;
}

// Asks the slider to format its current value, which gives the text it would draw, without needing
// a window. The format call writes into the caller's buffer and is told no size.
std::string sliderText(Fl_Value_Slider* slider)
{
    char text[128];
    slider->format(text);
    return text;
}

}  // namespace

// --- Control definitions ---------------------------------------------------

TEST(ControlSpec, DefaultIsZeroToOneInTenthsStartingAtZero)
{
    ControlSpec spec;
    EXPECT_EQ(spec.minimum, 0.0f);
    EXPECT_EQ(spec.maximum, 1.0f);
    EXPECT_EQ(spec.step, 0.1f);
    EXPECT_EQ(spec.value, 0.0f);
}

// Walks the name length across the limit: 127 characters fit with their terminator, 128 lose the
// last one, and 200 are cut to the same 127. The empty name checks that all of the name's bytes
// are cleared.
TEST(ControlSpec, NameIsCopiedBoundedAndTheRestZeroFilled)
{
    const std::string longName(200, 'n');
    const struct {
        std::string name;
        std::string kept;
    } cases[] = {
        {"", ""},
        {"Height", "Height"},
        {std::string(127, 'a'), std::string(127, 'a')},
        {std::string(128, 'b'), std::string(127, 'b')},   // cut so the terminator fits
        {longName, longName.substr(0, 127)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name of " + std::to_string(c.name.size()) + " characters");
        // Build over garbage so that a copy leaving bytes unset shows.
        alignas(ControlSpec) unsigned char storage[sizeof(ControlSpec)];
        std::memset(storage, 0xAA, sizeof storage);
        // Placement new runs the constructor on the prepared bytes; an ordinary local variable
        // might happen to hold zeros and hide a missing fill.
        ControlSpec* spec = new (storage) ControlSpec(c.name.c_str(), -2, 3, 0.5f, 1.5f);
        EXPECT_EQ(std::string(spec->name), c.kept);
        // Starts at the terminator and goes to the end of the array. ASSERT stops at the first bad
        // byte, so one fault does not print a line for each byte left.
        for (size_t k = c.kept.size(); k < size_t(ControlSpec::kNameSize); ++k)
            ASSERT_EQ(spec->name[k], '\0') << "byte " << k;
        EXPECT_EQ(spec->minimum, -2.0f);
        EXPECT_EQ(spec->maximum, 3.0f);
        EXPECT_EQ(spec->step, 0.5f);
        EXPECT_EQ(spec->value, 1.5f);
        // An object made by placement new is not destroyed by itself, so the destructor is called
        // by hand before the storage goes away.
        spec->~ControlSpec();
    }
}

TEST(ControlSpec, AssignmentCopiesEveryFieldAndSelfAssignmentChangesNothing)
{
    // The old name is longer than the new one on purpose: a copy that stopped at the terminator
    // would leave its tail behind, which the byte loop would find.
    ControlSpec target("A much longer name than the source", 1, 2, 3, 4);
    const ControlSpec source("Nod Head", -30, 30, 0.1f, 5);
    target = source;
    EXPECT_STREQ(target.name, "Nod Head");
    for (size_t k = std::strlen("Nod Head"); k < size_t(ControlSpec::kNameSize); ++k)
        ASSERT_EQ(target.name[k], '\0') << "byte " << k << " kept the old name";
    EXPECT_EQ(target.minimum, -30.0f);
    EXPECT_EQ(target.maximum, 30.0f);
    EXPECT_EQ(target.step, 0.1f);
    EXPECT_EQ(target.value, 5.0f);

    const ControlSpec copy(target);
    // Comparing bytes also covers what follows the terminator in the name, which a string
    // comparison never looks at.
    EXPECT_EQ(std::memcmp(&copy, &target, sizeof copy), 0);

    unsigned char before[sizeof(ControlSpec)];
    // Taken before the self-assignment, because afterwards nothing else would hold the expected
    // bytes.
    std::memcpy(before, &target, sizeof before);
    // A second name for the same object, so the next line assigns it to itself.
    ControlSpec& same = target;
    target = same;
    EXPECT_EQ(std::memcmp(before, &target, sizeof before), 0);
}

TEST(ControlTable, HoldsTheTwentySevenControlsInIndexOrder)
{
    // Fatal on mismatch, as the loop and both tables below depend on this number.
    ASSERT_EQ(NUM_CONTROLS, 27);
    // Any value but 0 will do: filling the table must also reset this global, and that could not
    // be seen if it were 0 already.
    lastWalkFrame = 55;
    ControlSpec table[NUM_CONTROLS];
    fillControlTable(table);
    EXPECT_EQ(lastWalkFrame, 0);
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        SCOPED_TRACE(kTable[i].name);
        EXPECT_STREQ(table[i].name, kTable[i].name);
        EXPECT_EQ(table[i].minimum, kTable[i].minimum);
        EXPECT_EQ(table[i].maximum, kTable[i].maximum);
        EXPECT_EQ(table[i].step, kTable[i].step);
        EXPECT_EQ(table[i].value, kTable[i].value);
    }
    // The numbers are single precision: widened, they are not the decimals.
    EXPECT_EQ(double(table[HEIGHT].value), 0.7200000286102295);
    // The literal is 0.1f written out as a double. A table holding the double 0.1 would fail here,
    // though it looks the same when printed briefly.
    EXPECT_EQ(double(table[XPOS].step), 0.10000000149011612);
    EXPECT_EQ(double(table[HEIGHT].step), 0.009999999776482582);
}

// The application is a single shared instance, so this has to run before another test in the same
// process initializes it.
TEST(ApplicationRun, BeforeInitReportsAndShowsNothing)
{
    testing::internal::CaptureStderr();
    // The call must come straight back with -1; entering the event loop would leave the test
    // waiting.
    const int result = ModelerApplication::instance()->Run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: ModelerApplication must be initialized before Run()!\n");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Fl::first_window(), nullptr);
}

// Covers the set-up without windows: the sliders exist only as holders of values, and the view is
// made by the factory at the size asked for.
TEST(ApplicationHeadless, BuildsTheSlidersAndOneViewWithoutAnyWindow)
{
    unsetenv("DISPLAY");   // reaching the display would end the process
    ControlSpec table[NUM_CONTROLS];
    fillControlTable(table);
    ModelerApplication* app = ModelerApplication::instance();
    ModelerView* view = app->InitHeadless(createCountingView, table, NUM_CONTROLS, 64, 48);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->w(), 64);
    EXPECT_EQ(view->h(), 48);
    EXPECT_EQ(view->parent(), nullptr);
    // The null pointer marks the mode without windows, and the timer tick further down has to cope
    // with it.
    EXPECT_EQ(app->windows, nullptr);
    EXPECT_EQ(Fl::first_window(), nullptr);
    EXPECT_EQ(app->controlCount(), NUM_CONTROLS);
    EXPECT_FALSE(app->isAnimating());
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        EXPECT_EQ(app->controlValue(i), double(kTable[i].value)) << kTable[i].name;
        // No parent means that no pack or window lays the slider out or would delete it.
        EXPECT_EQ(app->sliders[i]->parent(), nullptr);
    }
    // The result says whether the value changed: the start value is 0.72, so 2.0 gives 1.
    EXPECT_EQ(app->setControlValue(HEIGHT, 2.0), 1);
    EXPECT_EQ(app->controlValue(HEIGHT), 2.0);
    animationTick(nullptr);   // no windows: the tick only re-arms
    EXPECT_TRUE(Fl::has_timeout(animationTick, nullptr));
    // The view has no parent widget to delete it, so the test does.
    delete view;
}

// --- The application with its windows ----------------------------------------

using Application = AppWindowsTest;

TEST_F(Application, SlidersStartAtTheTableValuesWidenedToDouble)
{
    ASSERT_EQ(app->controlCount(), NUM_CONTROLS);
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        SCOPED_TRACE(kTable[i].name);
        Fl_Value_Slider* slider = app->sliders[i];
        EXPECT_EQ(app->controlValue(i), double(kTable[i].value));
        EXPECT_EQ(slider->minimum(), double(kTable[i].minimum));
        EXPECT_EQ(slider->maximum(), double(kTable[i].maximum));
        // FLTK stores a step as a fraction and computes it again when asked, so it may differ in
        // the last bits. The minimum, maximum and value are kept as given and are compared
        // exactly.
        EXPECT_FLOAT_EQ(float(slider->step()), kTable[i].step);
    }
    // Literal numbers in addition to the loop, so that a slip made in both tables alike still
    // shows for these controls.
    EXPECT_EQ(app->controlValue(HEIGHT), 0.7200000286102295);
    EXPECT_EQ(app->controlValue(ZPOS), -1.0);
    EXPECT_EQ(app->controlValue(LOWER_LEFT_LEG), 90.0);
    EXPECT_EQ(app->controlValue(LOWER_RIGHT_LEG), 90.0);
    EXPECT_EQ(app->controlValue(BLUE_LIGHT), 1.0);
    EXPECT_FALSE(app->isAnimating());
}

TEST_F(Application, SliderTextHasAsManyDecimalsAsTheStep)
{
    EXPECT_EQ(sliderText(app->sliders[WAVE_LEFT_ARM]), "30.0");
    EXPECT_EQ(sliderText(app->sliders[HEIGHT]), "0.72");
    EXPECT_EQ(sliderText(app->sliders[ANIMATE_WALK]), "0");
    EXPECT_EQ(sliderText(app->sliders[ZPOS]), "-1.0");
    EXPECT_EQ(sliderText(app->sliders[RED_LIGHT]), "1.00");
    // A dragged slider lands on whole multiples of the step.
    EXPECT_EQ(app->sliders[WAVE_LEFT_ARM]->round(30.1234), 30.1);
    // 0.7261 is 72.61 steps of 0.01, which rounds up to 73 and gives 0.73. The slider divides the
    // whole number of steps by 100, so the result equals the literal exactly.
    EXPECT_EQ(app->sliders[HEIGHT]->round(0.7261), 0.73);
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        char expected[64];
        // The star takes the number of decimals from the argument. Height has the step 0.01, so
        // its widened 0.7200000286 is expected as "0.72".
        std::snprintf(expected, sizeof expected, "%.*f", decimalsOf(kTable[i].step),
                      double(kTable[i].value));
        EXPECT_EQ(sliderText(app->sliders[i]), expected) << kTable[i].name;
    }
}

TEST_F(Application, BrowserListsTheNamesInTableOrder)
{
    Fl_Browser* browser = windows->controlBrowser;
    ASSERT_EQ(browser->size(), NUM_CONTROLS);
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        // Browser lines count from 1 and controls from 0, so control i is on line i + 1. The same
        // shift is needed wherever a test selects a line.
        EXPECT_STREQ(browser->text(i + 1), kTable[i].name);
        // Compares addresses, not text: the line above has already found the texts equal.
        EXPECT_NE(browser->text(i + 1), controls[i].name) << "the browser keeps its own copy";
        EXPECT_EQ(browser->data(i + 1), nullptr);
        EXPECT_FALSE(browser->selected(i + 1));
    }
}

TEST_F(Application, PackHoldsALabelAndASliderPerControlInTableOrder)
{
    Fl_Pack* pack = windows->controlPack;
    // Two children for each control, label first: control 3 has its label at child 6 and its
    // slider at child 7.
    ASSERT_EQ(pack->children(), 2 * NUM_CONTROLS);
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        SCOPED_TRACE(kTable[i].name);
        Fl_Box* box = app->labelBoxes[i];
        Fl_Value_Slider* slider = app->sliders[i];
        EXPECT_EQ(pack->child(2 * i), box);
        EXPECT_EQ(pack->child(2 * i + 1), slider);

        // Also an address comparison, with the opposite result from the browser: the label points
        // into the controls array, which must therefore outlive the box.
        EXPECT_EQ(box->label(), controls[i].name) << "the name is shown in place";
        EXPECT_EQ(box->labelsize(), 10);
        EXPECT_EQ(box->box(), FL_FLAT_BOX);
        EXPECT_EQ(box->w(), 225);
        EXPECT_EQ(box->h(), 20);
        // A pair starts hidden and appears only when its name is selected in the browser.
        EXPECT_FALSE(box->visible());

        // The slider has no label of its own; the box before it carries the name.
        EXPECT_EQ(slider->label(), nullptr);
        EXPECT_EQ(slider->type(), FL_HOR_SLIDER);
        EXPECT_EQ(slider->w(), 225);
        EXPECT_EQ(slider->h(), 20);
        EXPECT_EQ(slider->callback(), sliderChanged);
        EXPECT_EQ(slider->user_data(), nullptr);
        // The callback runs while the slider is being dragged, not just on release, so the picture
        // follows the mouse.
        EXPECT_EQ(slider->when(), FL_WHEN_CHANGED);
        EXPECT_FALSE(slider->visible());
    }
}

// Pins the layout in pixels. The numbers depend on each other, so moving one widget means going
// through its neighbours too.
TEST_F(Application, WidgetTreeGeometryTitlesAndSettings)
{
    Fl_Window* controlsWindow = windows->controlsWindow;
    EXPECT_STREQ(controlsWindow->label(), "Vorlan Modeler (Tesk)");
    EXPECT_EQ(controlsWindow->w(), 395);
    EXPECT_EQ(controlsWindow->h(), 326);
    EXPECT_EQ(controlsWindow->parent(), nullptr);
    EXPECT_EQ(controlsWindow->callback(), windowCallback);
    // The callback gets the windows object through its user data, so both top-level windows can
    // share one function.
    EXPECT_EQ(controlsWindow->user_data(), windows);
    EXPECT_EQ(controlsWindow->when(), FL_WHEN_NEVER);
    // The resizable child takes up the growth of the window, so this one setting decides how
    // everything else moves.
    EXPECT_EQ(controlsWindow->resizable(), windows->controlBrowser);
    ASSERT_EQ(controlsWindow->children(), 3);
    EXPECT_EQ(controlsWindow->child(0), windows->menuBar);
    EXPECT_EQ(controlsWindow->child(1), windows->controlBrowser);
    EXPECT_EQ(controlsWindow->child(2), windows->controlScroll);

    Fl_Menu_Bar* menuBar = windows->menuBar;
    EXPECT_EQ(menuBar->x(), 0);
    EXPECT_EQ(menuBar->y(), 0);
    EXPECT_EQ(menuBar->w(), 395);
    EXPECT_EQ(menuBar->h(), 25);
    EXPECT_EQ(menuBar->label(), nullptr);
    EXPECT_EQ(menuBar->menu(), menuItems) << "the table is used in place";

    Fl_Browser* browser = windows->controlBrowser;
    EXPECT_EQ(browser->x(), 0);
    // Directly below the menu bar, which is 25 high.
    EXPECT_EQ(browser->y(), 25);
    EXPECT_EQ(browser->w(), 140);
    EXPECT_EQ(browser->h(), 300);
    EXPECT_STREQ(browser->label(), "Controls");
    EXPECT_EQ(browser->type(), FL_MULTI_BROWSER);
    EXPECT_EQ(browser->textsize(), 10);
    EXPECT_EQ(browser->callback(), browserCallback);
    EXPECT_EQ(browser->user_data(), nullptr);

    Fl_Scroll* scroll = windows->controlScroll;
    // The browser ends at 140 and a gap of 5 follows. With its width of 250 the panel reaches 395,
    // the right edge of the window.
    EXPECT_EQ(scroll->x(), 145);
    EXPECT_EQ(scroll->y(), 25);
    EXPECT_EQ(scroll->w(), 250);
    EXPECT_EQ(scroll->h(), 300);
    EXPECT_EQ(scroll->label(), nullptr);
    EXPECT_EQ(scroll->type(), Fl_Scroll::VERTICAL_ALWAYS);
    EXPECT_EQ(scroll->when(), FL_WHEN_CHANGED);

    Fl_Pack* pack = windows->controlPack;
    EXPECT_EQ(pack->parent(), scroll);
    EXPECT_EQ(pack->x(), 145);
    EXPECT_EQ(pack->y(), 25);
    // 25 narrower than the scroll panel around it, which leaves room for the scroll bar that is
    // always there.
    EXPECT_EQ(pack->w(), 225);
    EXPECT_EQ(pack->h(), 300);
    EXPECT_EQ(pack->spacing(), 0);

    Fl_Window* modelWindow = windows->modelWindow;
    EXPECT_STREQ(modelWindow->label(), "Model");
    EXPECT_EQ(modelWindow->w(), 340);
    EXPECT_EQ(modelWindow->h(), 296);
    EXPECT_EQ(modelWindow->parent(), nullptr);
    EXPECT_EQ(modelWindow->callback(), windowCallback);
    EXPECT_EQ(modelWindow->user_data(), windows);
    EXPECT_EQ(modelWindow->when(), FL_WHEN_NEVER);

    // Nothing is shown before Run.
    EXPECT_FALSE(controlsWindow->shown());
    EXPECT_FALSE(modelWindow->shown());
}

TEST_F(Application, ModelWindowHoldsOnlyTheFactoryViewFillingIt)
{
    Fl_Window* modelWindow = windows->modelWindow;
    ASSERT_EQ(modelWindow->children(), 1);
    EXPECT_EQ(modelWindow->child(0), windows->view);
    // The cast gives null for any other class, so it proves that the view came from the test's
    // factory. Later tests cast without checking and count on this.
    EXPECT_NE(dynamic_cast<CountingView*>(windows->view), nullptr) << "not the factory's view";
    EXPECT_EQ(windows->view->label(), nullptr);
    EXPECT_EQ(windows->view->x(), 0);
    EXPECT_EQ(windows->view->y(), 0);
    EXPECT_EQ(windows->view->w(), 340);
    EXPECT_EQ(windows->view->h(), 296);
    EXPECT_EQ(modelWindow->resizable(), windows->view);
}

TEST_F(Application, ResizingStretchesTheBrowserAndTheView)
{
    // The view is the window's resizable child and fills it, so it takes the new size in full.
    windows->modelWindow->size(500, 420);
    EXPECT_EQ(windows->view->x(), 0);
    EXPECT_EQ(windows->view->y(), 0);
    EXPECT_EQ(windows->view->w(), 500);
    EXPECT_EQ(windows->view->h(), 420);

    windows->controlsWindow->size(495, 426);   // 100 wider, 100 taller
    // The browser takes the whole growth: 140 + 100 wide and 300 + 100 high. The menu bar lies
    // above it and gains only width; the scroll panel lies beside it and gains only height.
    EXPECT_EQ(windows->controlBrowser->w(), 240);
    EXPECT_EQ(windows->controlBrowser->h(), 400);
    EXPECT_EQ(windows->menuBar->h(), 25);
    EXPECT_EQ(windows->menuBar->w(), 495);
    EXPECT_EQ(windows->controlScroll->x(), 245) << "the panel moves over, it does not stretch";
    EXPECT_EQ(windows->controlScroll->w(), 250);
    EXPECT_EQ(windows->controlScroll->h(), 400);
}

// Setting a value from code and moving a slider by hand are two different paths. The first must
// store the number as it is and stay silent; the second must redraw the view.
TEST_F(Application, SetControlValueStoresTheValueUnchangedAndRedrawsNothing)
{
    showWindows();
    CountingView* view = static_cast<CountingView*>(windows->view);
    // Counted from here because showing the windows has already drawn the view.
    const int drawsBefore = view->draws;

    // This is the value the slider starts with, to the last bit, so nothing changes and the result
    // is 0.
    EXPECT_EQ(app->setControlValue(HEIGHT, 0.7200000286102295), 0);
    EXPECT_EQ(app->setControlValue(HEIGHT, 2.5), 1);
    EXPECT_EQ(app->controlValue(HEIGHT), 2.5);
    EXPECT_EQ(app->setControlValue(HEIGHT, 2.5), 0);

    // Height runs from 0.5 to 3 in steps of 0.01. A setter that clamped or rounded would turn 7.25
    // into 3 and 0.123456789 into 0.5 or 0.12.
    const double unchanged[] = {7.25, -3.0, 0.123456789, 1e6};   // out of range, off the step
    for (double v : unchanged) {
        EXPECT_EQ(app->setControlValue(HEIGHT, v), 1) << v;
        EXPECT_EQ(app->controlValue(HEIGHT), v);
        EXPECT_EQ(app->sliders[HEIGHT]->value(), v);
    }
    // Counts as a change because the loop left 1e6 behind.
    EXPECT_EQ(app->setControlValue(HEIGHT, 7.25), 1);
    EXPECT_EQ(sliderText(app->sliders[HEIGHT]), "7.25");

    // Has to be asked before events are settled, since drawing the view clears its damage and
    // would hide a redraw that was requested.
    EXPECT_EQ(windows->view->damage(), 0) << "a slider callback ran";
    settleEvents();
    EXPECT_EQ(view->draws, drawsBefore);

    // What a user's change does instead: the slider's callback redraws the view.
    app->sliders[HEIGHT]->do_callback();
    EXPECT_NE(windows->view->damage(), 0);
    settleEvents();
    // Exactly one more draw: it shows that the counter works, so the unchanged count above means
    // something.
    EXPECT_EQ(view->draws, drawsBefore + 1);
}

TEST_F(Application, SelectionShowsExactlyTheSelectedPairsInTableOrder)
{
    showWindows();
    Fl_Browser* browser = windows->controlBrowser;
    // The same two controls picked in both orders. The layout below must come out the same, so it
    // cannot depend on which was picked first.
    const std::vector<std::vector<int>> selectionOrders = {{HEIGHT, RED_LIGHT}, {RED_LIGHT, HEIGHT}};
    for (const auto& order : selectionOrders) {
        SCOPED_TRACE(order.front() == HEIGHT ? "Height first" : "Red Light first");
        browser->deselect();
        // Changing the selection from code does not run the callback, so the test calls it as a
        // click would.
        browser->do_callback();
        for (int control : order) {
            browser->select(control + 1, 1);
            browser->do_callback();   // the browser calls back on every selection change
        }
        settleEvents();               // the pack stacks its shown children when drawn

        for (int i = 0; i < NUM_CONTROLS; ++i) {
            const bool selected = i == HEIGHT || i == RED_LIGHT;
            // The visible call returns a number, not a bool, so it is converted before the
            // comparison.
            EXPECT_EQ(bool(app->labelBoxes[i]->visible()), selected) << kTable[i].name;
            EXPECT_EQ(bool(app->sliders[i]->visible()), selected) << kTable[i].name;
        }
        // Each shown widget is 20 high and hidden ones take no room, so the two pairs stack at 0,
        // 20, 40 and 60 from the top although many controls lie between them in the table.
        const int top = windows->controlPack->y();
        EXPECT_EQ(app->labelBoxes[HEIGHT]->y(), top);
        EXPECT_EQ(app->sliders[HEIGHT]->y(), top + 20);
        EXPECT_EQ(app->labelBoxes[RED_LIGHT]->y(), top + 40);
        EXPECT_EQ(app->sliders[RED_LIGHT]->y(), top + 60);
        EXPECT_EQ(app->sliders[RED_LIGHT]->h(), 20);
    }

    browser->deselect();
    browser->do_callback();
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        EXPECT_FALSE(app->labelBoxes[i]->visible()) << kTable[i].name;
        EXPECT_FALSE(app->sliders[i]->visible()) << kTable[i].name;
    }
}

// Calls the tick by hand, so the result does not depend on real time passing. Re-arming and
// redrawing are checked separately because the first must happen even when nothing is animated.
TEST_F(Application, TimerRedrawsTheViewOnlyWhileAnimating)
{
    showWindows();
    animationTick(nullptr);
    EXPECT_EQ(windows->view->damage(), 0);
    EXPECT_TRUE(Fl::has_timeout(animationTick, nullptr)) << "the tick re-arms itself";

    app->setAnimating(true);
    animationTick(nullptr);
    EXPECT_NE(windows->view->damage(), 0);
    // Draws the view and so clears its damage; otherwise the last part would start with the mark
    // left by this one.
    settleEvents();

    app->setAnimating(false);
    // Takes away the timer left by the earlier ticks, so that the one found at the end can only
    // come from the call that follows.
    Fl::remove_timeout(animationTick, nullptr);
    animationTick(nullptr);
    EXPECT_EQ(windows->view->damage(), 0);
    EXPECT_TRUE(Fl::has_timeout(animationTick, nullptr));
}

// --- Close requests and Escape -------------------------------------------------

namespace {

// What a window manager's close button sends: WM_PROTOCOLS / WM_DELETE_WINDOW.
void sendCloseRequest(Fl_Window* window)
{
    // Zeroed first, so that fields not set below do not carry stray bytes to the X server.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.display = fl_display;
    event.xclient.window = fl_xid(window);
    event.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
    // The message data is read as 32-bit items, which is the layout WM_PROTOCOLS uses: the
    // protocol first, then the time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here the test's own connection.
    XSendEvent(fl_display, fl_xid(window), False, NoEventMask, &event);
    // The event comes back through the server, so it has to be received and handled before the
    // caller looks at the outcome.
    settleEvents();
}

// A press and release of the Escape key in `window`.
void sendEscape(Fl_Window* window)
{
    // Both halves are sent, as a real key would do, so that FLTK does not go on believing that
    // Escape is held down.
    for (int type : {KeyPress, KeyRelease}) {
        XEvent event = {};
        XKeyEvent& key = event.xkey;
        key.type = type;
        key.display = fl_display;
        key.window = fl_xid(window);
        key.root = RootWindow(fl_display, fl_screen);
        key.subwindow = None;
        key.time = CurrentTime;
        key.x = key.y = 5;
        key.same_screen = True;
        // Key codes differ between keyboards and servers, so the code for Escape is looked up
        // instead of written as a number.
        key.keycode = XKeysymToKeycode(fl_display, XK_Escape);
        // The mask has to match the kind of event, as the server picks the receiving clients by
        // it.
        XSendEvent(fl_display, key.window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   &event);
    }
    settleEvents();
}

// Used in place of a window's callback: the user data points to the caller's counter, which must
// outlive the time the callback is installed.
void countCall(Fl_Widget*, void* calls)
{
    ++*static_cast<int*>(calls);
}

}  // namespace

// The parameter is the function that sends the request, so one test body serves both kinds and the
// fixture still provides the windows.
class WindowRequests : public AppWindowsTest,
                       public ::testing::WithParamInterface<void (*)(Fl_Window*)> {};

// Sends each request twice to each window. The first time proves that it arrives; without that,
// windows staying open could just mean that nothing was delivered.
TEST_P(WindowRequests, LeaveBothWindowsShown)
{
    showWindows();
    for (Fl_Window* window : {windows->controlsWindow, windows->modelWindow}) {
        SCOPED_TRACE(window->label());
        // The request reaches the window's callback: a stand-in sees it ...
        int calls = 0;
        // Points at a local of this loop pass, so the modeler's own callback must be put back
        // before the pass ends.
        window->callback(countCall, &calls);
        GetParam()(window);
        // Exactly one call, for Escape too: the press and the release together count as one
        // request.
        EXPECT_EQ(calls, 1) << "the request did not reach the window";

        // ... and the modeler's own callback ignores it.
        window->callback(windowCallback, windows);
        GetParam()(window);
        // Both windows are looked at after every request, because closing one could also take the
        // other down.
        EXPECT_TRUE(windows->controlsWindow->shown());
        EXPECT_TRUE(windows->controlsWindow->visible());
        EXPECT_TRUE(windows->modelWindow->shown());
        EXPECT_TRUE(windows->modelWindow->visible());
        EXPECT_TRUE(windows->view->visible());
    }
}

INSTANTIATE_TEST_SUITE_P(CloseAndEscape, WindowRequests,
                         ::testing::Values(sendCloseRequest, sendEscape),
                         [](const auto& info) {
                             // The names go by position, so they must follow the order of the
                             // senders above.
                             return std::string(info.index == 0 ? "CloseRequest" : "Escape");
                         });

// --- Run ---------------------------------------------------------------------

namespace {

// Watches a running loop from a timeout: waits for the first draw of the view,
// notes what is shown, optionally counts animated redraws, then ends the loop
// the way File > Exit does.
struct RunProbe {
    // The first two members are set by position where a probe is made, so they have to stay first
    // and in this order.
    ModelerWindows* windows;
    CountingView* view;
    bool animate = false;
    // How many more draws must be seen after the first look before an animated run counts as
    // working.
    int wantedDraws = 10;
    int ticksLeft = 1200;          // 60 s at 0.05 s per check
    bool sawWindowsShown = false;
    bool sawTimerArmed = false;
    // Negative means that the first draw has not been seen yet; the check uses it to tell the
    // waiting phase from the later one.
    int drawsAtStart = -1;
    int drawsAtEnd = -1;

    // Static because an FLTK timeout takes a plain function and one pointer, which carries the
    // probe. Each call either re-arms itself and returns, or ends the loop.
    static void check(void* data)
    {
        RunProbe& p = *static_cast<RunProbe*>(data);
        // The way out when the view is never drawn or the animation stalls: the loop is ended
        // anyway, so the test fails on its expectations instead of hanging.
        if (--p.ticksLeft <= 0) {
            p.drawsAtEnd = p.view->draws;
            p.windows->exitCommand();
            return;
        }
        if (p.drawsAtStart < 0) {
            if (p.view->draws == 0) {
                // A timeout fires once, so waiting longer means asking for it again before
                // leaving.
                Fl::repeat_timeout(0.05, check, data);
                return;
            }
            p.sawWindowsShown = p.windows->controlsWindow->shown() && p.windows->modelWindow->shown()
                                && p.windows->view->shown();
            p.sawTimerArmed = Fl::has_timeout(animationTick, nullptr);
            // From here on the count is no longer negative, so this block runs once.
            p.drawsAtStart = p.view->draws;
            ModelerApplication::instance()->setAnimating(p.animate);
        }
        // With one draw at the start and ten wanted, it keeps waiting until the count reaches 11.
        // Without animation it falls straight through to the exit.
        if (p.animate && p.view->draws < p.drawsAtStart + p.wantedDraws) {
            Fl::repeat_timeout(0.05, check, data);
            return;
        }
        p.drawsAtEnd = p.view->draws;
        p.windows->exitCommand();
    }
};

}  // namespace

TEST_F(Application, RunShowsTheWindowsAndReturnsZeroOnceTheyAreHidden)
{
    RunProbe probe{windows, static_cast<CountingView*>(windows->view)};
    // Must be set before Run, which does not return until the windows are gone. The delay of 0
    // lets the first check run as soon as the loop turns.
    Fl::add_timeout(0.0, RunProbe::check, &probe);
    EXPECT_EQ(app->Run(), 0);
    EXPECT_TRUE(probe.sawWindowsShown);
    EXPECT_TRUE(probe.sawTimerArmed);
    // Reaches 0 only if the probe gave up, so this separates a normal exit from a forced one.
    EXPECT_GT(probe.ticksLeft, 0) << "the view was never drawn";
    EXPECT_FALSE(windows->controlsWindow->shown());
    EXPECT_FALSE(windows->modelWindow->shown());
}

TEST_F(Application, TimerKeepsRedrawingTheViewWhileAnimating)
{
    // Lives on the stack while the timeout points to it. That holds because the probe does not
    // re-arm itself once it has asked for the exit.
    RunProbe probe{windows, static_cast<CountingView*>(windows->view)};
    probe.animate = true;
    Fl::add_timeout(0.0, RunProbe::check, &probe);
    EXPECT_EQ(app->Run(), 0);
    // Fatal, because the starting value of -1 would count as an extra draw in the difference
    // below.
    ASSERT_GE(probe.drawsAtStart, 1);
    EXPECT_GE(probe.drawsAtEnd - probe.drawsAtStart, probe.wantedDraws)
        << "the timer did not keep redrawing the view";
}
