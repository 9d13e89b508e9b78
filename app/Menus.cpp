// Menu table and the View, Animate and File callbacks. The toolkit updates
// the radio and toggle marks before it calls a callback.
#include "app/Menus.h"

#include "app/ModelerApplication.h"
#include "app/ModelerWindows.h"
#include "draw/DrawSettings.h"
#include "view/ModelerView.h"

#include <FL/Fl_Window.H>

// {label, shortcut, callback, user data, flags, label type, font, size, colour}
Fl_Menu_Item menuItems[] = {
    {"File", 0, nullptr, nullptr, FL_SUBMENU, FL_NORMAL_LABEL, 0, 14, 0},
        {"Save Raytracer File", 0, saveRayCallback, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
        {"Save Bitmap File", 0, saveBitmapCallback, nullptr, FL_MENU_DIVIDER, FL_NORMAL_LABEL, 0, 14, 0},
        {"Open Position File", 0, openPositionCallback, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
        {"Save Position File", 0, savePositionCallback, nullptr, FL_MENU_DIVIDER, FL_NORMAL_LABEL, 0, 14, 0},
        {"Exit", 0, exitCallback, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
        {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"View", 0, nullptr, nullptr, FL_SUBMENU, FL_NORMAL_LABEL, 0, 14, 0},
        // The divider under "Wireframe" splits the two radio groups.
        {"Normal", 0, normalModeCallback, nullptr, FL_MENU_RADIO | FL_MENU_VALUE, FL_NORMAL_LABEL, 0, 14, 0},
        {"Flat Shaded", 0, flatShadedModeCallback, nullptr, FL_MENU_RADIO, FL_NORMAL_LABEL, 0, 14, 0},
        {"Wireframe", 0, wireframeModeCallback, nullptr, FL_MENU_RADIO | FL_MENU_DIVIDER, FL_NORMAL_LABEL, 0, 14, 0},
        {"High Quality", 0, highQualityCallback, nullptr, FL_MENU_RADIO, FL_NORMAL_LABEL, 0, 14, 0},
        {"Medium Quality", 0, mediumQualityCallback, nullptr, FL_MENU_RADIO | FL_MENU_VALUE, FL_NORMAL_LABEL, 0, 14, 0},
        {"Low Quality", 0, lowQualityCallback, nullptr, FL_MENU_RADIO, FL_NORMAL_LABEL, 0, 14, 0},
        {"Poor Quality", 0, poorQualityCallback, nullptr, FL_MENU_RADIO, FL_NORMAL_LABEL, 0, 14, 0},
        {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Animate", 0, nullptr, nullptr, FL_SUBMENU, FL_NORMAL_LABEL, 0, 14, 0},
        {"Enable", 0, animateEnableCallback, nullptr, FL_MENU_TOGGLE, FL_NORMAL_LABEL, 0, 14, 0},
        {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};

// Counted by hand through the flat table, terminators included: File and its rows take 0 to 6,
// View and its rows 7 to 15, Animate is 16 and Enable 17. A row added or removed above Enable
// shifts this index, and animateEnableCallback would then read another item's mark.
Fl_Menu_Item* const animateEnableItem = &menuItems[17];

namespace {

// The toolkit passes the menu bar, not the chosen item, as the widget. Its enclosing window is the
// controls window, whose user data the ModelerWindows constructor set to itself; the cast is
// unchecked, so that user data must stay a ModelerWindows pointer.
ModelerWindows* windowsOf(Fl_Widget* menuBar)
{
    return static_cast<ModelerWindows*>(menuBar->window()->user_data());
}

// redraw() just marks the view as damaged and the drawing follows from the event loop, so the new
// mode is in place by then.
void setModeAndRedraw(Fl_Widget* menuBar, RenderMode mode)
{
    setRenderMode(mode);
    windowsOf(menuBar)->view->redraw();
}

// Works like setModeAndRedraw but passes no mode, matching the separate radio group the qualities
// have in the menu.
void setQualityAndRedraw(Fl_Widget* menuBar, Quality quality)
{
    setQuality(quality);
    windowsOf(menuBar)->view->redraw();
}

}  // namespace

// The chooser is modal: this call returns after it has closed and any chosen path has been
// handled.
void saveRayCallback(Fl_Widget* m, void*) { windowsOf(m)->saveRayCommand(); }
void saveBitmapCallback(Fl_Widget* m, void*) { windowsOf(m)->saveBitmapCommand(); }
void openPositionCallback(Fl_Widget* m, void*) { windowsOf(m)->openPositionCommand(); }
void savePositionCallback(Fl_Widget* m, void*) { windowsOf(m)->savePositionCommand(); }
void exitCallback(Fl_Widget* m, void*) { windowsOf(m)->exitCommand(); }

// Mode and quality callbacks run when the user picks an item. The marks that Normal and Medium
// Quality carry at startup come from the table without a call, so the initial draw settings have
// to agree with them.
void normalModeCallback(Fl_Widget* m, void*) { setModeAndRedraw(m, NORMAL); }
void flatShadedModeCallback(Fl_Widget* m, void*) { setModeAndRedraw(m, FLAT_SHADED); }
void wireframeModeCallback(Fl_Widget* m, void*) { setModeAndRedraw(m, WIREFRAME); }
void highQualityCallback(Fl_Widget* m, void*) { setQualityAndRedraw(m, HIGH); }
void mediumQualityCallback(Fl_Widget* m, void*) { setQualityAndRedraw(m, MEDIUM); }
void lowQualityCallback(Fl_Widget* m, void*) { setQualityAndRedraw(m, LOW); }
void poorQualityCallback(Fl_Widget* m, void*) { setQualityAndRedraw(m, POOR); }

// Changes a flag and starts no timer: animationTick reschedules itself whether or not animation is
// on, and asks for a redraw when it finds the flag set, so enabling takes effect at the next tick.
void animateEnableCallback(Fl_Widget*, void*)
{
    // The toolkit has already flipped the mark: it holds the new state.
    ModelerApplication::instance()->setAnimating(animateEnableItem->value() != 0);
}
