// Professional DOS at $6000-$7FFF of a 1570/1571: an 8 KB ROM whose upper half is seen through
// an address latch, each read at $7000-$7FFF taking part of its address from the previous one.

#include <cstring>

#include "drive/drivemem.h"
#include "drive/iec/c64exp/c64exp.h"
#include "frame/lib.h"
#include "frame/util.h"

namespace {

constexpr size_t ROM_SIZE = 0x2000;

BYTE rom[ROM_SIZE];
int latch[DRIVE_NUM];

void ignore_store(drive_context_t *, WORD, BYTE) {}

}  // namespace

void profdos_init(void) {}

void profdos_reset(drive_context_t *drv)
{
    latch[drv->mynumber & 3] = 0;
}

BYTE profdos_read(drive_context_t *drv, WORD addr)
{
    int &l = latch[drv->mynumber & 3];
    unsigned int a = addr;
    unsigned int effective = a;
    if (a >= 0x7800) {
        // The latch gives bits 4 to 7 and address bits 4 to 7 move down to bits 0 to 3. With latch
        // 2, $7835 reads $7823, ROM offset $1823, and leaves 3 in the latch.
        effective = (a & 0xff00) | ((unsigned int)l << 4) | ((a >> 4) & 0x0f);
        l = (int)((a >> 4) & 0x0f);
    } else if (a >= 0x7000) {
        // Here the low four bits stay and the latch replaces bits 4 to 7. With latch 5, $7123
        // reads $7153 and leaves 3.
        effective = (a & 0xff0f) | ((unsigned int)l << 4);
        l = (int)(a & 0x0f);
    }
    return rom[effective & 0x1fff];
}

void profdos_mem_init(drive_context_t *drv, unsigned int type)
{
    switch ((int)type) {
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
        if (drv->drive->profdos) {
            drivemem_set_func(drv->cpud, 0x60, 0x80, profdos_read, ignore_store);
        }
        break;
    default:
        break;
    }
}

int profdos_load_1571(const char *name)
{
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    // The file is read into a local buffer, so a failed load cannot leave rom half overwritten.
    BYTE image[ROM_SIZE];
    if (util_file_load(name, image, ROM_SIZE, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
        return -1;
    }
    std::memcpy(rom, image, ROM_SIZE);
    return 0;
}

int profdos_latch(unsigned int dnr)
{
    return latch[dnr & 3];
}

void profdos_shutdown(void)
{
    std::memset(rom, 0, sizeof rom);
}
