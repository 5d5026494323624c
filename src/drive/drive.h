#ifndef ZUVO_DRIVE_DRIVE_H
#define ZUVO_DRIVE_DRIVE_H

// The four true drives at units 8 to 11: the mechanism and disk under the head of each unit
// (drive_t), the unit's CPU and chips (drive_context_t), the drive types and what each may do on
// this machine, the drive settings, head positioning, the write-protect sensor and the LED and
// track report. The drive families (IEC, IEEE-488) fill in memory maps, ROMs and chips.

#include "drive/drivetypes.h"
#include "frame/log.h"
#include "frame/types.h"

#define DRIVE_NUM 4
#define DRIVE_ROM_SIZE 0x8000
#define DRIVE_RAM_SIZE 0x2000

// Indexes of the five RAM expansion slots.
enum {
    DRIVE_RAM_2000 = 0,
    DRIVE_RAM_4000 = 1,
    DRIVE_RAM_6000 = 2,
    DRIVE_RAM_8000 = 3,
    DRIVE_RAM_A000 = 4,
    DRIVE_RAM_EXPANSIONS = 5,
};

struct disk_image_s;
struct gcr_s;
struct drivecpu_context_s;
struct drivecpu_memory_s;
struct via_context_s;
struct cia_context_s;
struct riot_context_s;
struct snapshot_s;

// Rotation state kept in the drive record only for snapshots.
typedef struct drive_rotation_snap_s {
    int accum;
    CLOCK rotation_last_clk;
    DWORD last_read_data;
    BYTE last_write_data;
    int bit_counter;
    int zero_count;
    DWORD seed;
} drive_rotation_snap_t;

typedef struct drive_s {
    unsigned int mynumber;  // unit index 0..3
    CLOCK *clk;

    int led_status;  // nonzero lit; bit 1 is a second LED shown fully on or off
    CLOCK led_last_change_clk;
    CLOCK led_last_uiupdate_clk;
    CLOCK led_active_ticks;
    int led_last_pwm;

    int current_half_track;  // track x 2
    int enable;
    int type;
    int side;
    int idling_method;
    BYTE rom_idle_orig[8];  // ROM bytes under the idle-trap patches

    int byte_ready_level;
    int byte_ready_edge;  // read and cleared through the CPU's V flag
    BYTE disk_id[2];
    int gcr_dirty_track;
    BYTE gcr_write_value;
    BYTE *gcr_track_start_ptr;
    int gcr_current_track_size;
    int gcr_head_offset;  // bit position, 0 .. 8 x size - 1
    int read_write_mode;  // 0x20 read, 0 write
    int byte_ready_active;  // bit 1 byte ready (and SO) enabled, bit 2 motor on
    int clock_frequency;    // MHz

    CLOCK attach_clk;
    CLOCK detach_clk;
    CLOCK attach_detach_clk;
    BYTE gcr_read;
    drive_rotation_snap_t snap;

    int old_led_status;  // -1 forces the next report
    int old_half_track;
    int gcr_image_loaded;
    int read_only;
    int extend_image_policy;
    int parallel_cable;
    int ask_extend_disk_image;
    log_t log;

    struct disk_image_s *image;  // not owned
    struct gcr_s *gcr;           // owned

    BYTE *drive_ram_expand[DRIVE_RAM_EXPANSIONS];
    int drive_ram_expand_enabled[DRIVE_RAM_EXPANSIONS];
    int profdos;

    WORD rom_start;  // lowest address fetched straight from the ROM image
    BYTE rom[DRIVE_ROM_SIZE];  // byte i holds address $8000 + i
} drive_t;

// The five IEEE-488 line operations of one unit (nonzero argument = pull).
typedef struct ieee_line_ops_s {
    void (*set_bus)(BYTE value);
    void (*set_eoi)(BYTE value);
    void (*set_dav)(BYTE value);
    void (*set_ndac)(BYTE value);
    void (*set_nrfd)(BYTE value);
} ieee_line_ops_t;

typedef struct drive_context_s {
    int mynumber;
    CLOCK *clk_ptr;
    drive_t *drive;
    struct drivecpu_context_s *cpu;
    struct drivecpu_memory_s *cpud;
    ieee_line_ops_t *func;
    struct via_context_s *via1d1541;
    struct via_context_s *via1d2031;
    struct via_context_s *via2;
    struct cia_context_s *cia1571;
    struct cia_context_s *cia1581;
    struct riot_context_s *riot1;
    struct riot_context_s *riot2;
} drive_context_t;

extern drive_context_t *drive_context[DRIVE_NUM];
extern CLOCK drive_clk[DRIVE_NUM];
extern int rom_loaded;
extern int drive_true_emulation;
extern int drive_led_color[DRIVE_NUM];

enum {
    DRIVE_LED_RED = 0,
    DRIVE_LED_GREEN = 1,
};

// Type checks: 1 or 0.
int drive_check_old(int type);
int drive_check_dual(int type);
int drive_check_bus(int type, unsigned int dnr, int bus_map);
int drive_check_expansion(int type);
int drive_check_expansion2000(int type);
int drive_check_expansion4000(int type);
int drive_check_expansion6000(int type);
int drive_check_expansion8000(int type);
int drive_check_expansionA000(int type);
int drive_check_parallel_cable(int type);
int drive_check_extend_policy(int type);
int drive_check_idle_method(int type);
int drive_check_type(int type, unsigned int dnr);

int drive_resources_init(void);
int drive_resources_type_init(unsigned int default_type);
void drive_resources_shutdown(void);
int drive_cmdline_options_init(void);

void drive_setup_context(void);
int drive_init(void);
void drive_shutdown(void);
int drive_enable(drive_context_t *drv);
void drive_disable(drive_context_t *drv);
void drive_reset(void);
int drive_set_disk_drive_type(int type, drive_context_t *drv);
void drive_set_active_led_color(int type, unsigned int dnr);
void drive_vsync_hook(void);
void drive_update_ui_status(void);

void drive_move_head(int step, drive_t *drive);
void drive_set_half_track(int num, drive_t *drive);
void drive_current_track_size_set(drive_t *drive);
BYTE drive_writeprotect_sense(drive_t *drive);

// What the drive core calls of the machine and its neighbours.
int iec_available_busses(void);
void vdrive_bam_reread_bam(unsigned int unit);
void ui_enable_drive_status(int enabled_mask, int *led_color);
void ui_display_drive_led(int drive_number, unsigned int pwm1, unsigned int led_pwm2);
void ui_display_drive_track(unsigned int drive_number, unsigned int drive_base, unsigned int half_track_number);

// The disk image side of a true drive and the disk rotation (their own modules).
int drive_image_attach(struct disk_image_s *image, unsigned int unit);
int drive_image_detach(struct disk_image_s *image, unsigned int unit);
void drive_set_disk_memory(BYTE *id, unsigned int track, unsigned int sector, drive_context_t *drv);
void drive_set_last_read(unsigned int track, unsigned int sector, BYTE *buffer, drive_context_t *drv);
void drive_image_init(void);
void drive_image_init_track_size_d64(drive_t *drive);
void drive_gcr_data_writeback(drive_t *drive);
void drive_gcr_data_writeback_all(void);
void rotation_init(int freq, unsigned int dnr);
void rotation_reset(drive_t *drive);
void rotation_rotate_disk(drive_t *drive);
void rotation_overflow_callback(CLOCK sub, unsigned int dnr);

#endif
