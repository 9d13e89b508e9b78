// The File menu's commands: ray scene export, bitmap capture, and opening and
// saving position files. Every save goes through a temporary file, so a
// failure leaves any earlier file as it was, and the user is told.
#include "app/ModelerWindows.h"

#include "app/ModelerApplication.h"
#include "app/PositionState.h"
#include "draw/RayFile.h"
#include "io/Bmp.h"
#include "io/FrameCapture.h"
#include "io/PositionFile.h"
#include "view/ModelerView.h"

#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <fstream>
#include <iostream>
#include <string>

namespace {

void alertWithToolkit(const char* message)
{
    fl_alert("%s", message);
}

void tellSaveFailed(const char* path, const std::string& why)
{
    std::string message = std::string("Could not save \"") + path + "\"";
    if (!why.empty())
        message += ": " + why;
    message += ".";
    alertUser(message.c_str());
}

}  // namespace

void (*alertUser)(const char* message) = alertWithToolkit;

void ModelerWindows::saveRayCommand()
{
    const char* path = fl_file_chooser("Save RAY File", "*.ray", nullptr, 0);
    if (path != nullptr)
        saveRayFile(path);
}

bool ModelerWindows::saveRayFile(const char* path)
{
    if (!openRayFile(path)) {
        alertUser("Error opening file.");
        return false;
    }
    // The view is the program's only GL window; make sure its context is the
    // one the primitives read the model-view matrix from.
    view->make_current();
    view->draw();
    std::string why;
    if (!closeRayFile(&why)) {
        tellSaveFailed(path, why);
        return false;
    }
    return true;
}

void ModelerWindows::saveBitmapCommand()
{
    fl_register_images();   // the chooser's preview reads images
    const char* path = fl_file_chooser("Save BMP File", "*.bmp", nullptr, 0);
    if (path != nullptr)
        saveBitmapFile(path);
}

bool ModelerWindows::saveBitmapFile(const char* path)
{
    const int width = view->w();
    const int height = view->h();
    modelWindow->show();
    view->show();           // a hidden window's GL subwindow is not made again with it
    view->make_current();
    view->draw();           // into the back buffer; nothing is swapped
    std::vector<unsigned char> pixels = readBackBuffer(width, height);
    if (!writeBmp(path, width, height, pixels.data())) {
        tellSaveFailed(path, "");
        return false;
    }
    return true;
}

void ModelerWindows::openPositionCommand()
{
    const char* path = fl_file_chooser("Open .pos File", "*.pos", nullptr, 0);
    if (path != nullptr)
        openPositionFile(path);
}

bool ModelerWindows::openPositionFile(const char* path)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << "Error: couldn't read position file " << path << std::endl;
        return false;
    }
    ModelerApplication* app = ModelerApplication::instance();
    PositionData data;
    if (!readPosition(in, unsigned(app->controlCount()), data)) {
        // Without all seven camera numbers nothing is applied at all.
        std::cerr << "Error: couldn't read the camera line of position file " << path
                  << "; nothing was changed" << std::endl;
        return false;
    }
    applyPosition(*view->camera, data);
    view->redraw();         // setControlValue fires no callbacks: this is the one redraw
    return true;
}

void ModelerWindows::savePositionCommand()
{
    const char* path = fl_file_chooser("Save .pos File", "*.pos", nullptr, 0);
    if (path != nullptr)
        savePositionFile(path);
}

bool ModelerWindows::savePositionFile(const char* path)
{
    std::string why;
    if (!writePositionFile(path, cameraPoseOf(*view->camera), currentControlValues(), &why)) {
        tellSaveFailed(path, why);
        return false;
    }
    return true;
}

void ModelerWindows::exitCommand()
{
    controlsWindow->hide();
    modelWindow->hide();    // with no window shown the event loop ends
}
