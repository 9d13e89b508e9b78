// Entry point: the control table in, the application object, the event loop.
#include "app/Controls.h"
#include "app/GroundTextureLookup.h"
#include "app/ModelerApplication.h"
#include "app/StartOptions.h"
#include "io/ExecutableFolder.h"
#include "creature/CreatureView.h"

int main(int argc, char** argv)
{
    const int answered = answerStartOptions(argc, argv);   // --help, --version: no window
    if (answered >= 0)
        return answered;
    setGroundTexturePath(modelerGroundTexture(runningExecutableFolder()));

    ControlSpec controls[NUM_CONTROLS];   // lives until Run returns: labels show names in place
    fillControlTable(controls);

    ModelerApplication::instance()->Init(createCreatureView, controls, NUM_CONTROLS);
    int result = ModelerApplication::instance()->Run();
    delete ModelerApplication::instance();
    return result;
}
