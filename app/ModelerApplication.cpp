// Application object, control sliders and the animation timer.
#include "app/ModelerApplication.h"

#include "app/ModelerWindows.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>
#include <cstdio>
#include <cstdlib>

ModelerApplication* ModelerApplication::instance_ = nullptr;

namespace {
const double kTickSeconds = 0.025;  // animation timer period (about 40 redraws a second)

// The step as the decimal it was written as (0.1f gives 0.1). The slider
// stores a step as a ratio of integers and shows as many decimals as that
// ratio needs, so the widened float 0.10000000149011612 would show nine.
double decimalStep(float step)
{
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(step));
        if (std::strtof(text, nullptr) == step)
            break;
    }
    return std::strtod(text, nullptr);
}
}  // namespace

ModelerApplication* ModelerApplication::instance()
{
    if (instance_ == nullptr)
        instance_ = new ModelerApplication;
    return instance_;
}

ModelerApplication::~ModelerApplication()
{
    // The entry point deletes the application once the event loop is over:
    // then the widgets go too. A window deletes every widget in it (sliders,
    // view and its camera); sliders made without windows stand alone.
    if (windows != nullptr) {
        delete windows->controlsWindow;
        delete windows->modelWindow;
    } else if (sliders != nullptr) {
        for (int i = 0; i < numControls; ++i) {
            delete labelBoxes[i];
            delete sliders[i];
        }
    }
    delete windows;
    delete[] labelBoxes;
    delete[] sliders;
    if (instance_ == this)
        instance_ = nullptr;
}

void ModelerApplication::createSliders(ControlSpec* controls, int count, int width)
{
    labelBoxes = new Fl_Box*[count];
    sliders = new Fl_Value_Slider*[count];
    for (int i = 0; i < count; ++i) {
        const ControlSpec& spec = controls[i];
        if (windows != nullptr)
            windows->controlBrowser->add(spec.name);   // the browser copies the text

        Fl_Box* box = new Fl_Box(0, 0, width, 20, spec.name);  // name used in place
        box->labelsize(10);
        box->box(FL_FLAT_BOX);
        box->hide();
        labelBoxes[i] = box;

        Fl_Value_Slider* slider = new Fl_Value_Slider(0, 0, width, 20);
        slider->type(FL_HOR_SLIDER);
        slider->bounds(spec.minimum, spec.maximum);
        slider->step(decimalStep(spec.step));   // shows as many decimals as the step has
        slider->value(spec.value);
        slider->hide();
        slider->callback(sliderChanged);
        sliders[i] = slider;
    }
}

void ModelerApplication::Init(ViewFactory factory, ControlSpec* controls, int count)
{
    animating = false;
    numControls = count;
    windows = new ModelerWindows;

    Fl_Pack* pack = windows->controlPack;
    const int width = pack->w();
    pack->begin();
    createSliders(controls, count, width);
    pack->end();

    // Replace the placeholder with the factory's view, filling the window.
    Fl_Window* model = windows->modelWindow;
    model->remove(windows->view);
    delete windows->view;
    model->begin();
    windows->view = factory(0, 0, model->w(), model->h(), nullptr);
    model->resizable(windows->view);
    model->end();
}

ModelerView* ModelerApplication::InitHeadless(ViewFactory factory, ControlSpec* controls, int count,
                                              int viewWidth, int viewHeight)
{
    animating = false;
    numControls = count;
    Fl_Group::current(nullptr);
    createSliders(controls, count, 225);
    Fl_Group::current(nullptr);
    return factory(0, 0, viewWidth, viewHeight, nullptr);
}

int ModelerApplication::Run()
{
    if (numControls == -1) {
        std::fputs("ERROR: ModelerApplication must be initialized before Run()!\n", stderr);
        return -1;
    }
    Fl::visual(FL_DOUBLE);
    windows->show();
    Fl::add_timeout(0.0, animationTick, nullptr);
    return Fl::run();
}

double ModelerApplication::controlValue(int i) const
{
    return sliders[i]->value();
}

int ModelerApplication::setControlValue(int i, double v)
{
    return sliders[i]->value(v);   // Fl_Valuator::value neither clamps nor calls back
}

void ModelerApplication::showControl(int i)
{
    labelBoxes[i]->show();
    sliders[i]->show();
    windows->controlsWindow->redraw();
}

void ModelerApplication::hideControl(int i)
{
    labelBoxes[i]->hide();
    sliders[i]->hide();
    windows->controlsWindow->redraw();
}

void browserCallback(Fl_Widget* browser, void*)
{
    ModelerWindows* w = static_cast<ModelerWindows*>(browser->window()->user_data());
    w->controlSelectionChanged(static_cast<Fl_Browser*>(browser), nullptr);
}

void sliderChanged(Fl_Widget*, void*)
{
    ModelerWindows* w = ModelerApplication::instance()->windows;
    if (w != nullptr)
        w->view->redraw();
}

void windowCallback(Fl_Widget*, void*)
{
    // Only File > Exit ends the program: close requests and Escape do nothing.
}

void animationTick(void*)
{
    ModelerApplication* app = ModelerApplication::instance();
    if (app->isAnimating() && app->windows != nullptr)
        app->windows->view->redraw();
    Fl::add_timeout(kTickSeconds, animationTick, nullptr);
}
