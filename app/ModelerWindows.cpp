// Construction of the controls window and the model window.
#include "app/ModelerWindows.h"

#include "app/Menus.h"
#include "app/ModelerApplication.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>

ModelerWindows::ModelerWindows()
{
    controlsWindow = new Fl_Window(395, 326, "Vorlan Modeler (Tesk)");
    // Besides replacing the default callback, which would hide the window, this stores the user
    // data that the menu and browser callbacks cast back to ModelerWindows.
    controlsWindow->callback(windowCallback, this);
    controlsWindow->when(FL_WHEN_NEVER);

        menuBar = new Fl_Menu_Bar(0, 0, 395, 25);
        menuBar->menu(menuItems);            // used in place: the check marks live there

        controlBrowser = new Fl_Browser(0, 25, 140, 300, "Controls");
        controlBrowser->type(FL_MULTI_BROWSER);
        controlBrowser->textsize(10);
        controlBrowser->callback(browserCallback);

        controlScroll = new Fl_Scroll(145, 25, 250, 300);
        controlScroll->type(Fl_Scroll::VERTICAL_ALWAYS);
        controlScroll->when(FL_WHEN_CHANGED);
            // 25 pixels narrower than the scroll group: room for its scroll bar.
            controlPack = new Fl_Pack(145, 25, 225, 300);
            controlPack->end();
        controlScroll->end();

    controlsWindow->end();
    // Extra width goes to the browser, while the scroll group beside it keeps its 250 pixels and
    // moves right.
    controlsWindow->resizable(controlBrowser);

    modelWindow = new Fl_Window(340, 296, "Model");
    modelWindow->callback(windowCallback, this);
    modelWindow->when(FL_WHEN_NEVER);
        view = new ModelerView(0, 0, 340, 295, "ModelerView");   // placeholder until Init
    modelWindow->end();
    modelWindow->resizable(view);
}

void ModelerWindows::show()
{
    controlsWindow->show();
    modelWindow->show();
    view->show();
}

void ModelerWindows::controlSelectionChanged(Fl_Browser* browser, void*)
{
    ModelerApplication* app = ModelerApplication::instance();
    for (int i = 0; i < app->controlCount(); ++i) {
        if (browser->selected(i + 1))
            app->showControl(i);
        else
            app->hideControl(i);
    }
}
