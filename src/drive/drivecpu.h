#ifndef ZUVO_DRIVE_DRIVECPU_H
#define ZUVO_DRIVE_DRIVECPU_H

// The 6502 of each drive: the shared interpreter bound to the unit's page tables, run lazily up
// to the computer's clock (converted with a 16.16 fixed-point factor), with the drive's own
// reset, idle traps, JAM handling, V flag on the byte-ready line and clock rebasing.

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/mos6510.h"
#include "drive/drive.h"
#include "frame/types.h"

struct monitor_interface_s;

typedef BYTE drive_read_func_t(drive_context_t *drv, WORD addr);
typedef void drive_store_func_t(drive_context_t *drv, WORD addr, BYTE value);

#define DRIVE_PAGE_ENTRIES 0x101  // entry 256 serves an access that wraps past $FFFF

typedef struct drivecpu_context_s {
    int rmw_flag;
    interrupt_cpu_status_t *int_status;
    alarm_context_t *alarm_context;
    clk_guard_t *clk_guard;
    struct monitor_interface_s *monitor_interface;
    CLOCK last_clk;         // computer clock the drive was last brought to
    CLOCK last_exc_cycles;  // spare counter, kept in snapshots
    CLOCK stop_clk;
    CLOCK cycle_accum;      // 16-bit fraction of drive cycles not yet given to stop_clk
    BYTE *d_bank_base;
    int d_bank_limit;
    unsigned int last_opcode_info;
    cpu_regs_t cpu_regs;
    BYTE *stack_page;
    int monspace;
    char *snap_module_name;
    char *identification_string;
} drivecpu_context_t;

typedef struct drivecpu_memory_s {
    BYTE drive_ram[DRIVE_RAM_SIZE];
    drive_read_func_t *read_func[DRIVE_PAGE_ENTRIES];
    drive_store_func_t *store_func[DRIVE_PAGE_ENTRIES];
    drive_read_func_t *read_func_watch[DRIVE_PAGE_ENTRIES];
    drive_store_func_t *store_func_watch[DRIVE_PAGE_ENTRIES];
    drive_read_func_t *read_func_nowatch[DRIVE_PAGE_ENTRIES];
    drive_store_func_t *store_func_nowatch[DRIVE_PAGE_ENTRIES];
    DWORD sync_factor;  // 16.16 drive cycles per computer cycle
} drivecpu_memory_t;

extern DWORD drivesync_factor_base;

void drivecpu_setup_context(drive_context_t *drv);
void drivecpu_early_init_all(void);
void drivecpu_init(drive_context_t *drv, int type);
void drivecpu_reset(drive_context_t *drv);
void drivecpu_trigger_reset(unsigned int dnr);
void drivecpu_reset_clk(drive_context_t *drv);
void drivecpu_wake_up(drive_context_t *drv);
void drivecpu_sleep(drive_context_t *drv);
void drivecpu_shutdown(drive_context_t *drv);
void drivecpu_execute(drive_context_t *drv, CLOCK clk_value);
void drivecpu_execute_all(CLOCK clk_value);
void drivecpu_prevent_clk_overflow_all(CLOCK sub);
void drivecpu_set_bank_base(void *context);
struct monitor_interface_s *drivecpu_monitor_interface_get(unsigned int dnr);

void drive_overflow_init(void);
void drive_set_machine_parameter(long cycles_per_sec);
void drivesync_clock_frequency(int type, drive_t *drive);
void drivesync_factor(drive_context_t *drv);
void drivesync_set_1571(int new_sync, drive_context_t *drv);

// What the drive CPU calls of the monitor.
int monitor_diskspace_mem(int dnr);

#endif
