// The single application object: builds the windows and one labelled slider
// per control, runs the event loop with the animation timer, and is where the
// rest of the program reads and writes control values.
#pragma once

#include "app/ControlSpec.h"
#include "view/ModelerView.h"

class Fl_Box;
class Fl_Value_Slider;
class ModelerWindows;

class ModelerApplication {
public:
    static ModelerApplication* instance();   // created on first use
    ~ModelerApplication();                   // at exit: releases the windows with their widgets, the record and arrays

    // Builds every window and widget; `controls` must outlive Run().
    void Init(ViewFactory factory, ControlSpec* controls, int count);

    // For rendering without a display: the sliders (never shown, never in a
    // window) and one view of the given size made by the factory outside any
    // window. No browser, menu or window is created. Returns the view, which
    // the caller owns.
    ModelerView* InitHeadless(ViewFactory factory, ControlSpec* controls, int count,
                              int viewWidth, int viewHeight);

    // Shows the windows and runs the toolkit loop until no window is shown.
    // Returns 0, or -1 with a message when Init has not run.
    int Run();

    // Indices are 0 to controlCount() - 1.
    double controlValue(int i) const;
    // Stores v in the slider unchanged (no clamping, no rounding, no callback).
    // Returns 1 if the value changed, 0 if it was already v.
    int setControlValue(int i, double v);
    int controlCount() const { return numControls; }

    bool isAnimating() const { return animating; }
    void setAnimating(bool on) { animating = on; }   // Animate > Enable

    void showControl(int i);
    void hideControl(int i);

    ModelerWindows* windows = nullptr;
    int numControls = -1;                    // -1 until Init
    Fl_Box** labelBoxes = nullptr;
    Fl_Value_Slider** sliders = nullptr;
    bool animating = false;

private:
    ModelerApplication() = default;
    void createSliders(ControlSpec* controls, int count, int width);

    static ModelerApplication* instance_;
};

// Toolkit callbacks of the control panel.
class Fl_Widget;
void browserCallback(Fl_Widget* browser, void* data);   // control browser selection
void sliderChanged(Fl_Widget* slider, void* data);      // any slider, every change
void windowCallback(Fl_Widget* window, void* data);     // close request, Escape: ignored
void animationTick(void* data);                         // every 0.025 s
