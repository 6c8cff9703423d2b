// Built by the tests velmo_script_compiles and velmo_script_typo_fails (never linked): a scripted
// method or property is named by its member id, so a misspelt name is an error at build time.
#include "VelmoEmulator.h"

void scriptStatus()
{
    VelmoWorld &world = VelmoWorld::instance();
#ifdef VELMO_TYPO
    world.scriptOutputs(VelmoId::FNGetStatsu, {{VelmoId::FNLifeState, 7}});
#else
    world.scriptOutputs(VelmoId::FNGetStatus, {{VelmoId::FNLifeState, 7}});
#endif
    world.lastCall(VelmoId::FNGetStatus).input(VelmoId::Password);
}
