// The serial-bus family and the IEEE-488 family's RIOT2 and job-code controller (a test links it
// in place of both families), where each drive family answers an image attach as a test sets it,
// and the families hold the ROMs, lay the memory map and reset the chips a drive test asks for.
// replaces src/drive/ieee/fdc.cpp in zuvo_driveieee
// replaces src/drive/ieee/riot2d.cpp in zuvo_driveieee
#include <algorithm>
#include <cstring>

#include "drive/drive.h"
#include "drive/ieee/ieeechips.h"
#include "drive/ieee/memieee.h"
#include "support/fakes.h"

// The IEEE-488 family's RIOT2 and job-code controller: no chip, open bus, no disk.
BYTE riot2_read(drive_context_t *, WORD addr) { return (BYTE)(addr >> 8); }
void riot2_store(drive_context_t *, WORD, BYTE) {}
void riot2_setup_context(drive_context_t *) {}
void riot2_init(drive_context_t *) {}
void fdc_init(drive_context_t *) {}
void fdc_reset(unsigned int, unsigned int) {}
int fdc_detach_image(struct disk_image_s *, unsigned int) { return -1; }
int fdc_snapshot_write_module(struct snapshot_s *, int) { return 0; }
int fdc_snapshot_read_module(struct snapshot_s *, int) { return 0; }

// The rest of the serial-bus family, in place of the real one: no chips, no settings.
void iec_drive_port_default(struct drive_context_s *) {}
// The VIA2 the 2031 shares with the 1541: open bus.
BYTE via2d_read(drive_context_t *, WORD addr) { return (BYTE)(addr >> 8); }
void via2d_store(drive_context_t *, WORD, BYTE) {}
int iec_drive_image_detach(struct disk_image_s *, unsigned int) { return -1; }
int iec_drive_snapshot_write(struct drive_context_s *, struct snapshot_s *) { return -1; }
int iecieee_drive_snapshot_write(struct drive_context_s *, struct snapshot_s *) { return -1; }
int iec_drive_snapshot_read(struct drive_context_s *, struct snapshot_s *) { return -1; }
int iecieee_drive_snapshot_read(struct drive_context_s *, struct snapshot_s *) { return -1; }
void iec_drive_rom_do_checksum(unsigned int) {}
int iec_drive_rom_read(unsigned int, WORD, BYTE *) { return -1; }
void iec_drive_vsync_hook(void) {}
void iec_drive_idling_method(unsigned int) {}
void iec_drive_setup_context(struct drive_context_s *) {}
void iecieee_drive_setup_context(struct drive_context_s *) {}
void iecieee_drive_reset(struct drive_context_s *) {}
void iec_drive_init(struct drive_context_s *) {}
void iecieee_drive_init(struct drive_context_s *) {}
void iec_drive_shutdown(struct drive_context_s *) {}
void iecieee_drive_shutdown(struct drive_context_s *) {}
int iec_drive_cmdline_options_init(void) { return 0; }
int iec_drive_resources_init(void) { return 0; }
void iec_drive_resources_shutdown(void) {}

// No parallel cable, no userport extensions.
BYTE parallel_cable_cpu_read(void) { return 0xff; }
void parallel_cable_cpu_write(BYTE) {}
void parallel_cable_cpu_pulse(void) {}
void parallel_cable_cpu_undump(BYTE) {}
void parallel_cable_cpu_execute(void) {}
void parallel_cable_drive_write(BYTE, int, unsigned int) {}
BYTE parallel_cable_drive_read(int) { return 0xff; }
void iec_c64exp_mem_init(struct drive_context_s *, unsigned int) {}
void iec_c64exp_reset(struct drive_context_s *) {}
void iec_c64exp_init(struct drive_context_s *) {}
int iec_c64exp_cmdline_options_init(void) { return 0; }
int iec_c64exp_resources_init(void) { return 0; }
void iec_c64exp_resources_shutdown(void) {}

std::map<int, std::vector<BYTE>> fake_drive_roms;
int fake_drive_rom_load_calls;
void (*fake_drive_mem_init)(struct drive_context_s *drv, unsigned int type);
void (*fake_drive_reset)(struct drive_context_s *drv);

// As the family answers: type 0 always; "any" when some ROM is held; before the ROMs count as
// loaded every type passes.
int iec_drive_rom_check_loaded(unsigned int type)
{
    if (type == 0) {
        return 0;
    }
    if (type == 9999) {
        return (!fake_drive_roms.empty() || !rom_loaded) ? 0 : -1;
    }
    if (fake_drive_roms.count((int)type) != 0) {
        return 0;
    }
    return rom_loaded ? -1 : 0;
}

// A ROM lies right-aligned in the image; a 16 KB one is seen at $8000 and $C000 alike.
void iec_drive_rom_setup_image(unsigned int dnr)
{
    if (!rom_loaded) {
        return;
    }
    drive_t *drive = drive_context[dnr]->drive;
    auto it = fake_drive_roms.find(drive->type);
    if (it == fake_drive_roms.end() || it->second.empty()) {
        return;
    }
    const std::vector<BYTE> &rom = it->second;
    size_t n = std::min(rom.size(), (size_t)DRIVE_ROM_SIZE);
    std::memcpy(drive->rom + DRIVE_ROM_SIZE - n, rom.data() + rom.size() - n, n);
    if (n <= DRIVE_ROM_SIZE / 2) {
        std::memcpy(drive->rom, drive->rom + DRIVE_ROM_SIZE / 2, DRIVE_ROM_SIZE / 2);
    }
}

void iec_drive_rom_load(void)
{
    fake_drive_rom_load_calls++;
}

void iec_drive_mem_init(struct drive_context_s *drv, unsigned int type)
{
    if (fake_drive_mem_init != nullptr) {
        fake_drive_mem_init(drv, type);
    }
}

void iec_drive_reset(struct drive_context_s *drv)
{
    if (fake_drive_reset != nullptr) {
        fake_drive_reset(drv);
    }
}

int fake_drive_iec_answer = -1;
int fake_drive_ieee_answer = -1;
int fake_drive_iec_calls;
int fake_drive_ieee_calls;

int iec_drive_image_attach(struct disk_image_s *, unsigned int)
{
    fake_drive_iec_calls++;
    return fake_drive_iec_answer;
}

std::vector<std::pair<int, int>> fake_drive_atn_calls;

// What the IEEE-488 family passes on of the computer's ATN: unit index and state.
void riot2_set_atn(drive_context_t *drv, int state)
{
    fake_drive_atn_calls.emplace_back(drv->mynumber, state);
}

// The IEEE-488 family hands its images to the job-code controller.
int fdc_attach_image(struct disk_image_s *, unsigned int)
{
    fake_drive_ieee_calls++;
    return fake_drive_ieee_answer;
}
