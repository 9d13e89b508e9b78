// Entry point: the control table in, the application object, the event loop.
#include "app/Controls.h"
#include "app/ModelerApplication.h"
#include "creature/CreatureView.h"

int main(int, char**)
{
    ControlSpec controls[NUM_CONTROLS];   // lives until Run returns: labels show names in place
    fillControlTable(controls);

    ModelerApplication::instance()->Init(createCreatureView, controls, NUM_CONTROLS);
    int result = ModelerApplication::instance()->Run();
    delete ModelerApplication::instance();
    return result;
}
