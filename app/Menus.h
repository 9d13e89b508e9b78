// The controls window's menu bar: the static item table (check marks live in
// it) and the commands of its items.
#pragma once

#include <FL/Fl_Menu_Item.H>

extern Fl_Menu_Item menuItems[];
extern Fl_Menu_Item* const animateEnableItem;   // row "Enable" of menuItems

class Fl_Widget;
void saveRayCallback(Fl_Widget* menuBar, void* data);
void saveBitmapCallback(Fl_Widget* menuBar, void* data);
void openPositionCallback(Fl_Widget* menuBar, void* data);
void savePositionCallback(Fl_Widget* menuBar, void* data);
void exitCallback(Fl_Widget* menuBar, void* data);
void normalModeCallback(Fl_Widget* menuBar, void* data);
void flatShadedModeCallback(Fl_Widget* menuBar, void* data);
void wireframeModeCallback(Fl_Widget* menuBar, void* data);
void highQualityCallback(Fl_Widget* menuBar, void* data);
void mediumQualityCallback(Fl_Widget* menuBar, void* data);
void lowQualityCallback(Fl_Widget* menuBar, void* data);
void poorQualityCallback(Fl_Widget* menuBar, void* data);
void animateEnableCallback(Fl_Widget* menuBar, void* data);
