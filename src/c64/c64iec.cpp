// Bus kinds the C64 offers its drives: always the serial bus; IEEE-488 while the interface
// cartridge is plugged in.

#include "c64/c64iec.h"

#include "drive/drivetypes.h"

namespace {

constexpr int CARTRIDGE_IEEE488 = 41;

}  // namespace

int iec_available_busses(void)
{
    return IEC_BUS_IEC | (cartridge_type_enabled(CARTRIDGE_IEEE488) ? IEC_BUS_IEEE : 0);
}
