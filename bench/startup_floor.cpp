// The start-up floor: the least an FLTK program with an OpenGL view does
// before its first frame. One Fl_Gl_Window of the model window's size, in the
// toolkit's default GL mode (RGB, double-buffered, depth), whose draw only
// clears; shown, then the event loop. What it costs to start is what the
// toolkit, the X connection and GL set-up cost, with nothing of the modeler.
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>

namespace {

class EmptyView : public Fl_Gl_Window {
public:
    EmptyView(int w, int h) : Fl_Gl_Window(w, h, "Floor") {}
    void draw() override
    {
        glViewport(0, 0, w(), h());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    EmptyView view(340, 296);
    view.show(argc, argv);
    return Fl::run();
}
