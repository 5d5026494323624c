// What the C64 forwards the shared subsystems' machine calls to. A drive call reaches every drive
// family the machine can have: the IEC drives, the drives on the expansion port and the IEEE-488
// drives of an expansion-port interface.

#include "c64/c64fanout.h"

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/chips/ciacore.h"
#include "frame/runmode.h"

namespace {

// Only a non-zero busy value sets CIA2's FLAG input; going back to zero does nothing here.
void printer_userport_set_busy(unsigned int busy)
{
    if (busy) {
        ciacore_set_flag(machine_context.cia2);
    }
}

}  // namespace

void machine_bus_init_machine(void)
{
    iecbus_init();
}

// Serial and parallel traps get the same callback, so the caller need not know which bus a device
// is on.
void machine_bus_attention_callback_set(void (*func)(void))
{
    serial_trap_attention_callback_set(func);
    parallel_trap_attention_callback_set(func);
}

void machine_bus_eof_callback_set(void (*func)(void))
{
    serial_trap_eof_callback_set(func);
    parallel_trap_eof_callback_set(func);
}

void machine_bus_status_drivetype_set(unsigned int unit, unsigned int enable)
{
    iecbus_status_set(IECBUS_STATUS_DRIVETYPE, unit, enable);
}

void machine_bus_status_virtualdevices_set(unsigned int enable)
{
    // The setting concerns the whole bus, so unit 0 is only a filler; the drive type above is the
    // one status sent with a real unit. The parallel bus follows the same switch.
    iecbus_status_set(IECBUS_STATUS_VIRTUALDEVICES, 0, enable);
    parallel_bus_enable(enable);
}

void machine_bus_status_truedrive_set(unsigned int enable)
{
    iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, enable);
    // The serial traps must learn of the change together with the bus, or the two would disagree
    // on who serves the drives.
    serial_trap_truedrive_set(enable);
}

int machine_bus_device_type_get(unsigned int unit)
{
    return serial_device_type_get(unit);
}

int machine_bus_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, BYTE *buffer)
{
    return serial_iec_lib_read_sector(unit, track, sector, buffer);
}

void datasette_set_tape_sense(int sense)
{
    mem_set_tape_sense(sense);
}

// Each flux change on the tape goes to CIA1's FLAG input, so CIA1's context must exist before the
// tape runs.
void datasette_trigger_flux_change(void)
{
    ciacore_set_flag(machine_context.cia1);
}

void machine_drive_stub(void)
{
}

void machine_drive_flush(void)
{
    drive_gcr_data_writeback_all();
}

void machine_drive_port_default(struct drive_context_s *drv)
{
    iec_drive_port_default(drv);
}

// Both families are always asked: a unit may belong to either.
int machine_drive_image_attach(struct disk_image_s *image, unsigned int unit)
{
    // Both results are stored before they are tested. Calling inside the || would skip the IEEE
    // family whenever the IEC one accepts the image.
    int iec = iec_drive_image_attach(image, unit);
    int ieee = ieee_drive_image_attach(image, unit);
    return (iec == 0 || ieee == 0) ? 0 : -1;
}

int machine_drive_image_detach(struct disk_image_s *image, unsigned int unit)
{
    int iec = iec_drive_image_detach(image, unit);
    int ieee = ieee_drive_image_detach(image, unit);
    return (iec == 0 || ieee == 0) ? 0 : -1;
}

int machine_drive_snapshot_write(struct drive_context_s *drv, struct snapshot_s *s)
{
    // The families run in a fixed order and the first negative result ends the chain, so a failure
    // can leave the snapshot partly written.
    if (iec_drive_snapshot_write(drv, s) < 0 || iecieee_drive_snapshot_write(drv, s) < 0
        || ieee_drive_snapshot_write(drv, s) < 0) {
        return -1;
    }
    return 0;
}

int machine_drive_snapshot_read(struct drive_context_s *drv, struct snapshot_s *s)
{
    // Same family order as in the write, and it has to stay so if either list changes. A failure
    // part way leaves the earlier families already loaded.
    if (iec_drive_snapshot_read(drv, s) < 0 || iecieee_drive_snapshot_read(drv, s) < 0
        || ieee_drive_snapshot_read(drv, s) < 0) {
        return -1;
    }
    return 0;
}

int machine_drive_rom_do_checksum(unsigned int dnr)
{
    // This family reports no result, so the return value speaks for the IEEE drives alone.
    iec_drive_rom_do_checksum(dnr);
    return ieee_drive_rom_do_checksum(dnr);
}

int machine_drive_rom_check_loaded(unsigned int type)
{
    // The IEC family is asked first and a zero ends the search. The IEEE family is asked only for
    // types the first did not confirm, and any non-zero answer from it becomes -1.
    if (iec_drive_rom_check_loaded(type) == 0) {
        return 0;
    }
    return ieee_drive_rom_check_loaded(type) == 0 ? 0 : -1;
}

int machine_drive_rom_read(unsigned int type, WORD addr, BYTE *data)
{
    // If both families know a type, the IEC one supplies the byte. On -1 neither has reported
    // success, so *data should not be used.
    if (iec_drive_rom_read(type, addr, data) == 0) {
        return 0;
    }
    return ieee_drive_rom_read(type, addr, data) == 0 ? 0 : -1;
}

void machine_drive_rom_setup_image(unsigned int unit)
{
    iec_drive_rom_setup_image(unit);
    ieee_drive_rom_setup_image(unit);
}

void machine_drive_rom_load(void)
{
    iec_drive_rom_load();
    ieee_drive_rom_load();
}

void machine_drive_vsync_hook(void)
{
    iec_drive_vsync_hook();
}

void machine_drive_idling_method(unsigned int unit)
{
    iec_drive_idling_method(unit);
}

void machine_drive_setup_context(struct drive_context_s *drv)
{
    // The set of families differs from step to step: setup covers three and leaves out the c64exp
    // one, while reset and init below cover all four. A new family needs a look at each of these
    // functions.
    iec_drive_setup_context(drv);
    iecieee_drive_setup_context(drv);
    ieee_drive_setup_context(drv);
}

void machine_drive_mem_init(struct drive_context_s *drv, unsigned int type)
{
    // Each family gets the drive type and decides for itself whether it has memory to map. The
    // iecieee family takes no part in this step.
    iec_drive_mem_init(drv, type);
    iec_c64exp_mem_init(drv, type);
    ieee_drive_mem_init(drv, type);
}

void machine_drive_reset(struct drive_context_s *drv)
{
    iec_drive_reset(drv);
    iecieee_drive_reset(drv);
    iec_c64exp_reset(drv);
    ieee_drive_reset(drv);
}

void machine_drive_init(struct drive_context_s *drv)
{
    iec_drive_init(drv);
    iecieee_drive_init(drv);
    iec_c64exp_init(drv);
    ieee_drive_init(drv);
}

void machine_drive_shutdown(struct drive_context_s *drv)
{
    iec_drive_shutdown(drv);
    iecieee_drive_shutdown(drv);
    ieee_drive_shutdown(drv);
}

int machine_drive_cmdline_options_init(void)
{
    // Bitwise OR makes every family register even if another fails; || would stop early. The
    // language leaves the order of the calls open, so none may rely on another having run.
    return iec_drive_cmdline_options_init() | iec_c64exp_cmdline_options_init() | ieee_drive_cmdline_options_init();
}

int machine_drive_resources_init(void)
{
    // The default drive type is 0 when zsid_mode is set and 1541 otherwise. As above, one failing
    // part does not keep the others from registering: -1 | 0 is still -1.
    return drive_resources_type_init(zsid_mode ? 0 : 1541) | iec_drive_resources_init() | iec_c64exp_resources_init()
           | ieee_drive_resources_init();
}

void machine_drive_resources_shutdown(void)
{
    iec_drive_resources_shutdown();
    iec_c64exp_resources_shutdown();
    ieee_drive_resources_shutdown();
}

void c64fastiec_init(void)
{
}

void iec_fast_drive_write(BYTE data, unsigned int dnr)
{
    (void)data;
    (void)dnr;
}

void iec_fast_drive_direction(int direction, unsigned int dnr)
{
    (void)direction;
    (void)dnr;
}

void machine_printer_setup_context(struct machine_context_s *machine_ctx)
{
    (void)machine_ctx;
}

void machine_printer_init(void)
{
    printer_serial_init();
    // The busy callback goes through machine_context.cia2, so CIA2 must be set up before a printer
    // can report busy.
    printer_userport_init(printer_userport_set_busy);
}

void machine_printer_shutdown(void)
{
    printer_serial_shutdown();
}

int machine_printer_resources_init(void)
{
    // Unlike the drive registration, this stops at the first negative result, and the userport
    // printer is then not registered.
    if (printer_serial_init_resources() < 0 || printer_userport_init_resources() < 0) {
        return -1;
    }
    return 0;
}

int machine_printer_cmdline_options_init(void)
{
    if (printer_serial_init_cmdline_options() < 0 || printer_userport_init_cmdline_options() < 0) {
        return -1;
    }
    return 0;
}

void c64_rsuser_init(void)
{
    // The clock rate is read once, at this call, so the machine's timing must be chosen before. A
    // start bit raises CIA2's FLAG, and a received byte goes into its serial register.
    rsuser_init(machine_get_cycles_per_second(), cia2_set_flagx, cia2_set_sdrx);
}

struct sound_s *sound_machine_open(int chipno)
{
    return sid_sound_machine_open(chipno);
}

int sound_machine_init(struct sound_s *psid, int speed, int cycles_per_sec)
{
    cartridge_sound_machine_init(psid, speed, cycles_per_sec);
    // The cartridge chips report no result, so success or failure is the SID engine's alone.
    return sid_sound_machine_init(psid, speed, cycles_per_sec);
}

void sound_machine_close(struct sound_s *psid)
{
    cartridge_sound_machine_close(psid);
    sid_sound_machine_close(psid);
}

int sound_machine_calculate_samples(struct sound_s *psid, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    // The SID engine fills the buffer first and says how many samples it made; the cartridges then
    // mix into just those. If nr is 512 and the engine returns 500, the cartridges get 500.
    // Swapping the calls would leave them without a count.
    int samples = sid_sound_machine_calculate_samples(psid, pbuf, nr, interleave, delta_t);
    cartridge_sound_machine_calculate_samples(psid, pbuf, samples, interleave, delta_t);
    return samples;
}

void sound_machine_store(struct sound_s *psid, WORD addr, BYTE value)
{
    // Both sides see every store, whatever the address, and each picks out what concerns it.
    cartridge_sound_machine_store(psid, addr, value);
    sid_sound_machine_store(psid, addr, value);
}

BYTE sound_machine_read(struct sound_s *psid, WORD addr)
{
    BYTE value = 0;
    // A cartridge that answers hides the SID at that address, and the SID engine is then not read
    // at all.
    if (cartridge_sound_machine_read(psid, addr, &value)) {
        return value;
    }
    return sid_sound_machine_read(psid, addr);
}

void sound_machine_reset(struct sound_s *psid, CLOCK cpu_clk)
{
    cartridge_sound_machine_reset(psid, cpu_clk);
    sid_sound_machine_reset(psid, cpu_clk);
}

char *sound_machine_dump_state(struct sound_s *psid)
{
    return sid_sound_machine_dump_state(psid);
}

void sound_machine_prevent_clk_overflow(struct sound_s *psid, CLOCK sub)
{
    sid_sound_machine_prevent_clk_overflow(psid, sub);
}

int sound_machine_cycle_based(void)
{
    return sid_sound_machine_cycle_based();
}

int sound_machine_channels(void)
{
    return sid_sound_machine_channels();
}

void sound_machine_enable(int enable)
{
    sid_sound_machine_enable(enable);
}

struct video_canvas_s *machine_video_canvas_get(unsigned int num)
{
    // The machine has one screen, canvas 0; any other number gives null, which callers must
    // expect.
    return num == 0 ? vicii_get_canvas() : nullptr;
}

int machine_video_resources_init(void)
{
    // The PAL settings are registered first, and if that fails the general ones are not tried.
    if (video_resources_pal_init() < 0 || video_resources_init() < 0) {
        return -1;
    }
    return 0;
}

void machine_video_init(void)
{
    video_render_2x2_init();
    video_render_pal_init();
}
