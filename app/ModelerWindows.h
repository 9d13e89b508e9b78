// The two top-level windows and their widgets. The menu commands run on this
// object; they find it as the user data of the controls window.
#pragma once

class Fl_Window;
class Fl_Menu_Bar;
class Fl_Browser;
class Fl_Scroll;
class Fl_Pack;
class ModelerView;

class ModelerWindows {
public:
    ModelerWindows();   // creates the whole widget tree, shows nothing

    void show();        // controls window, model window, then the view

    // Shows the label and slider of exactly the selected browser lines.
    void controlSelectionChanged(Fl_Browser* browser, void* data);

    // File menu commands (each asks for a path; a cancelled chooser does nothing).
    void saveRayCommand();
    void saveBitmapCommand();
    void openPositionCommand();
    void savePositionCommand();
    void exitCommand();

    // The work behind the commands, for a path already chosen. Each reports
    // failures to the user and returns whether it succeeded.
    bool saveRayFile(const char* path);
    bool saveBitmapFile(const char* path);
    bool openPositionFile(const char* path);
    bool savePositionFile(const char* path);

    Fl_Window* controlsWindow;
    Fl_Menu_Bar* menuBar;
    Fl_Browser* controlBrowser;
    Fl_Scroll* controlScroll;
    Fl_Pack* controlPack;
    Fl_Window* modelWindow;
    ModelerView* view;
};

// How the file commands tell the user about a failure: a modal alert by
// default. Tests may point it elsewhere to see the message.
extern void (*alertUser)(const char* message);
