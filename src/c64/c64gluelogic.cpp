// Glue logic between CIA2 and the VIC bank. The custom IC (252535-01) decodes a switch between
// banks 1 and 2 through bank 3 for one cycle, and a DDRA write that lowers the bank number shows
// the old bank for one more cycle; the discrete logic passes every change at once.

#include "c64/c64gluelogic.h"

#include "c64/c64_256k.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "core/alarm.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/translate.h"

// Read afresh on each bank change, so switching the type takes effect at the next
// c64_glue_set_vbank call; an alarm already armed still runs out.
int glue_logic_type = GLUE_LOGIC_DISCRETE;

namespace {

constexpr const char *SNAP_MODULE_NAME = "GLUE";
constexpr BYTE SNAP_MAJOR = 1;
constexpr BYTE SNAP_MINOR = 0;

// The newest bank asked for, 0 to 3. While an alarm is pending it runs ahead of the bank in use:
// after a switch from 1 to 2 on the custom IC it holds 2 while bank 3 is applied.
int glue_vbank = 0;
// Kept beside the alarm so that a snapshot can record a bank change still under way.
int glue_alarm_pending = 0;
alarm_t *glue_alarm = nullptr;

// With the 256K expansion enabled the bank goes to that expansion instead of the memory map, so
// bank changes in this file go through here.
void apply_vbank(int vbank)
{
    if (c64_256k_enabled) {
        c64_256k_cia_set_vbank(vbank);
    } else {
        mem_set_vbank(vbank);
    }
}

// Needs c64_glue_init to have run, because glue_alarm is used without a null check.
void arm_alarm(void)
{
    alarm_set(glue_alarm, maincpu_clk + 1);
    glue_alarm_pending = 1;
}

void cancel_alarm(void)
{
    // The check lets a reset arrive before c64_glue_init has created the alarm.
    if (glue_alarm != nullptr) {
        alarm_unset(glue_alarm);
    }
    glue_alarm_pending = 0;
}

// Takes glue_vbank as it stands when the alarm fires, not as it was when armed, so a further
// change within that cycle wins.
void glue_alarm_handler(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    apply_vbank(glue_vbank);
    alarm_unset(glue_alarm);
    glue_alarm_pending = 0;
}

int set_glue_type(int value, void *param)
{
    (void)param;
    glue_logic_type = value;
    return 0;
}

const resource_int_t resources_int[] = {
    {"GlueLogic", GLUE_LOGIC_DISCRETE, RES_EVENT_NO, 0, &glue_logic_type, set_glue_type, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    {"-gluelogictype", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "GlueLogic", nullptr, CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_P_TYPE, IDCLS_SET_GLUE_LOGIC_TYPE, nullptr, nullptr},
    CMDLINE_LIST_END,
};

// The second SID in the expansion-port area. sid2_read does not know about the arbiter, so the
// source answers every read in its range itself.
BYTE stereo_sid_read(WORD addr);

// The mask 0x1f turns an address into a register number: a store to 0xde18 reaches sid2_store as
// 0x18. On a read collision the arbiter sets the "SidStereo" resource to 0.
io_source_t stereo_sid_device = {
    "Stereo SID", IO_DETACH_RESOURCE, "SidStereo", 0xde00, 0xde1f, 0x1f, 1,
    sid2_store, stereo_sid_read, nullptr, nullptr, 0, 0,
};

// Null while the second SID has no place in the I/O pages; stereo_sid_register then does nothing.
io_source_t *stereo_sid_source = nullptr;
// Doubles as the "is registered" flag, which makes repeated register and unregister calls
// harmless.
io_source_list_t *stereo_sid_list_item = nullptr;

BYTE stereo_sid_read(WORD addr)
{
    stereo_sid_device.answered = 1;
    return sid2_read(addr);
}

void stereo_sid_unregister(void)
{
    if (stereo_sid_list_item != nullptr) {
        c64io_unregister(stereo_sid_list_item);
        stereo_sid_list_item = nullptr;
    }
}

void stereo_sid_register(void)
{
    if (stereo_sid_list_item == nullptr && stereo_sid_source != nullptr) {
        stereo_sid_list_item = c64io_register(stereo_sid_source);
    }
}

}  // namespace

int c64_glue_resources_init(void)
{
    return resources_register_int(resources_int);
}

int c64_glue_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void c64_glue_init(void)
{
    glue_alarm = alarm_new(maincpu_alarm_context, "Glue", glue_alarm_handler, nullptr);
    glue_alarm_pending = 0;
}

void c64_glue_set_vbank(int vbank, int ddr_changed)
{
    // The old bank is needed for the comparisons below, so glue_vbank is replaced only at the end.
    int old = glue_vbank;
    vbank &= 3;

    if (glue_logic_type == GLUE_LOGIC_CUSTOM_IC) {
        // An XOR of 3 means both bits flip. That holds for 1 to 2 (01 to 10) but also for 0 to 3,
        // hence the extra test on the target.
        if ((vbank ^ old) == 3 && (vbank == 1 || vbank == 2)) {
            arm_alarm();
            apply_vbank(3);
        } else if (ddr_changed && vbank < old) {
            // A fall from 3 to 0 flips both bits and passes at once. A fall such as 3 to 2 only
            // arms the alarm, so bank 3 stays in use for one more cycle.
            if ((vbank ^ old) == 3) {
                apply_vbank(vbank);
            } else {
                arm_alarm();
            }
        } else {
            apply_vbank(vbank);
        }
    } else {
        apply_vbank(vbank);
    }
    glue_vbank = vbank;
}

void c64_glue_undump(int vbank)
{
    glue_vbank = vbank & 3;
    apply_vbank(glue_vbank);
}

void c64_glue_reset(void)
{
    // Cancelled first, so no alarm from before the reset fires afterwards.
    cancel_alarm();
    glue_vbank = 0;
    apply_vbank(0);
}

int c64_glue_snapshot_write_module(struct snapshot_s *s)
{
    snapshot_module_t *m = snapshot_module_create(s, SNAP_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // The reader takes these three bytes in the same order: type, bank, pending flag.
    if (snapshot_module_write_byte(m, (BYTE)glue_logic_type) < 0
        || snapshot_module_write_byte(m, (BYTE)glue_vbank) < 0
        || snapshot_module_write_byte(m, (BYTE)glue_alarm_pending) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int c64_glue_snapshot_read_module(struct snapshot_s *s)
{
    BYTE major = 0;
    BYTE minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, SNAP_MODULE_NAME, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    if (major > SNAP_MAJOR || minor != SNAP_MINOR) {
        log_error(LOG_DEFAULT, "GlueLogic: Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                  SNAP_MAJOR, SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    BYTE type = 0;
    BYTE vbank = 0;
    BYTE pending = 0;
    if (snapshot_module_read_byte(m, &type) < 0 || snapshot_module_read_byte(m, &vbank) < 0
        || snapshot_module_read_byte(m, &pending) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);

    // Nothing is taken from a module with a value the glue cannot hold.
    if (type > GLUE_LOGIC_CUSTOM_IC || vbank > 3 || pending > 1) {
        log_error(LOG_DEFAULT, "GlueLogic: Snapshot values out of range (type %u, bank %u, pending %u).", type,
                  vbank, pending);
        return -1;
    }

    if (type != glue_logic_type) {
        log_warning(LOG_DEFAULT, "GlueLogic: Snapshot type %i differs from selected type %i, changing.", type,
                    glue_logic_type);
        // Goes through the resource system rather than assigning glue_logic_type, so the setter
        // runs; it must precede the type test below.
        resources_set_int("GlueLogic", type);
    }

    // The bank itself comes from CIA2's port restore, read before this module.
    glue_vbank = vbank;
    cancel_alarm();
    glue_alarm_pending = pending;
    if (glue_alarm_pending && glue_logic_type == GLUE_LOGIC_CUSTOM_IC) {
        // The due time is not in the snapshot; the delay is a single cycle, so the next cycle is
        // the only one it can be.
        alarm_set(glue_alarm, maincpu_clk + 1);
    }
    return 0;
}

int machine_sid2_check_range(unsigned int sid2_address)
{
    // These addresses lie outside the I/O pages this arbiter serves, so the source is dropped and
    // later enabling registers nothing.
    if (sid2_address >= 0xd420 && sid2_address <= 0xd7e0) {
        stereo_sid_unregister();
        stereo_sid_source = nullptr;
        return 0;
    }
    if (sid2_address >= 0xde00 && sid2_address <= 0xdfe0) {
        bool was_registered = stereo_sid_list_item != nullptr;
        // Must come before the addresses change: registration picks its list from the first
        // address, so a move from 0xde00 to 0xdf00 needs a new node.
        stereo_sid_unregister();
        stereo_sid_device.first_address = (WORD)sid2_address;
        // The 32 registers end inside the I/O area even at the top: 0xdfe0 + 0x1f is 0xdfff.
        stereo_sid_device.last_address = (WORD)(sid2_address + 0x1f);
        stereo_sid_source = &stereo_sid_device;
        if (was_registered || sid_stereo) {
            stereo_sid_register();
        }
        return 0;
    }
    return -1;
}

void machine_sid2_enable(int on)
{
    if (on) {
        stereo_sid_register();
    } else {
        stereo_sid_unregister();
    }
}
