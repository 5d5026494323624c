// The host layer as built, except that whether the host needs the on-screen keyboard is the
// test's to say.
// replaces src/frame/archdep.cpp in zuvo_frame
#include "support/fakes.h"

#define archdep_require_vkbd real_archdep_require_vkbd
#include "frame/archdep.cpp"
#undef archdep_require_vkbd

int fake_require_vkbd = 1;

int archdep_require_vkbd(void)
{
    return fake_require_vkbd;
}
