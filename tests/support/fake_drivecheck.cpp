// The drive layer as built, but for which models a unit may take: the test names them, so that
// the menus' gates do not depend on the ROMs at hand.
// replaces src/drive/drive.cpp in zuvo_drive
#include "support/fakes.h"

#define drive_check_type real_drive_check_type
#include "drive/drive.cpp"
#undef drive_check_type

std::set<int> fake_drive_types;

int drive_check_type(int type, unsigned int)
{
    return fake_drive_types.count(type) ? 1 : 0;
}
