// The 256K expansion. Its register set behaves like the ports of a 6821 PIA: bit 2 of a control
// register selects between the data direction and the port register at the same offset. Port A
// gives the segments at $0000 and $4000, port B those at $8000 and $C000, and bits 6-7 of port B
// add to CIA2's bank to pick the segment the VIC-II sees.

#include "c64/c64_256k.h"

#include <cstring>

#include "c64/c64hooks.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "c64/c64ramexp.h"
#include "core/machine.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/translate.h"
#include "frame/util.h"

// Gives the C64 sixteen 16K segments of RAM, four of them visible to the CPU at a time. Writes to
// the I/O registers choose the segments, and mem_patch_c64_256k routes the RAM entries of the
// memory tables to accessors that look up the chosen segment. The setting goes through the shared
// ramexp switch, which is given activate, deactivate and switched as callbacks. The stack page
// pointer and the VIC-II's RAM base point directly into the block, so they must be moved whenever
// the mapping changes or the block goes away.
int c64_256k_enabled = 0;
int c64_256k_start = 0xdf80;

// Each port holds two segment numbers: the low four bits for the lower 16K range, the high four
// for the upper. The direction registers can be written and read back but do not mask the port
// bits.
BYTE c64_256k_PRA, c64_256k_DDA, c64_256k_CRA;
BYTE c64_256k_PRB, c64_256k_DDB, c64_256k_CRB;
int c64_256k_segment0, c64_256k_segment1, c64_256k_segment2, c64_256k_segment3;
int cia_vbank;
// Number of the 16K segment the VIC-II sees, 0 to 15: the CIA2 bank plus four times the top two
// bits of port B.
int video_bank_segment;
// Second pointer to expansion.ram, set by activate and cleared by deactivate. Null means there is
// no block to map.
BYTE *c64_256k_ram = nullptr;

namespace {

constexpr size_t C64_256K_SIZE = 0x40000;
constexpr unsigned int SEGMENT_SIZE = 0x4000;
constexpr BYTE CR_PORT_SELECT = 0x04;  // control register bit: 1 = port register, 0 = direction

const ramexp_texts_t texts = {
    "256K hack installed.",
    "Reading 256K image %s.",
    "Reading 256K image %s failed.",
    "Creating 256K image %s.",
    "Creating 256K image %s failed.",
    "Writing 256K image %s.",
    "Writing 256K image %s failed.",
    0,
};

ramexp_t expansion = {"C64 256K", 1, C64_256K_SIZE, &texts, LOG_DEFAULT, nullptr, nullptr, 0};

BYTE c64_256k_read(WORD addr);
void c64_256k_store(WORD addr, BYTE value);

// The address range is only the default; set_c64_256k_base rewrites it.
io_source_t c64_256k_device = {
    "C64 256K", IO_DETACH_RESOURCE, "C64_256K", 0xdf80, 0xdfff, 0x7f, 0,
    c64_256k_store, c64_256k_read, nullptr, nullptr, 0, 0,
};

// Null while the device is not registered, which lets register_io and unregister_io be called
// repeatedly without harm.
io_source_list_t *c64_256k_list_item = nullptr;

// Pushes and pulls reach the segment that port A maps at $0000-$3FFF, as every other access of
// page 1 does. While off, the pointer is left to base RAM or to the other expansion.
void follow_page_one(void)
{
    if (c64_256k_enabled && c64_256k_ram != nullptr) {
        mem_stack_page = c64_256k_ram + SEGMENT_SIZE * (unsigned int)c64_256k_segment0 + 0x100;
    }
}

void update_vicii_view(void)
{
    // With port B at 0x40 and CIA2 bank 2 this gives 2 + 4 x 1 = 6, so the VIC-II's base becomes 6
    // x 0x4000 = 0x18000.
    video_bank_segment = cia_vbank + 4 * (c64_256k_PRB >> 6);
    if (c64_256k_ram != nullptr) {
        vicii_set_ram_base(c64_256k_ram, C64_256K_SIZE, SEGMENT_SIZE * (unsigned int)video_bank_segment);
    }
    // The base already includes the CIA2 bank, so the bank offset on top of it must be 0 or it
    // would count twice.
    mem_set_vbank(0);
}

BYTE c64_256k_read(WORD addr)
{
    c64_256k_device.answered = 1;
    // The possible base addresses are all multiples of 0x80, so the low seven bits are the
    // register offset at any of them. Offsets from 4 up read as 0.
    switch (addr & 0x7f) {
    case 0:
        return (c64_256k_CRA & CR_PORT_SELECT) ? c64_256k_PRA : c64_256k_DDA;
    case 1:
        return c64_256k_CRA;
    case 2:
        return (c64_256k_CRB & CR_PORT_SELECT) ? c64_256k_PRB : c64_256k_DDB;
    case 3:
        return c64_256k_CRB;
    default:
        return 0;
    }
}

void c64_256k_store(WORD addr, BYTE value)
{
    switch (addr & 0x7f) {
    case 0:
        if (c64_256k_CRA & CR_PORT_SELECT) {
            if (c64_256k_PRA != value) {
                c64_256k_PRA = value;
                c64_256k_segment0 = value & 0x0f;
                c64_256k_segment1 = value >> 4;
                // Page 1 lies in the first 16K, so only a port A change can move the stack.
                follow_page_one();
            }
        } else {
            c64_256k_DDA = value;
        }
        break;
    case 1:
        // Bits 6 and 7 are dropped; on a 6821 they are interrupt flags that the CPU cannot write.
        c64_256k_CRA = value & 0x3f;
        break;
    case 2:
        if (c64_256k_CRB & CR_PORT_SELECT) {
            if (c64_256k_PRB != value) {
                BYTE old = c64_256k_PRB;
                c64_256k_PRB = value;
                c64_256k_segment2 = value & 0x0f;
                c64_256k_segment3 = value >> 4;
                // Bits 6 and 7 serve twice, as the upper half of segment 3's number and as the
                // VIC-II's 64K block. The view is updated only if one of them changed.
                if ((old ^ value) & 0xc0) {
                    update_vicii_view();
                }
            }
        } else {
            c64_256k_DDB = value;
        }
        break;
    case 3:
        c64_256k_CRB = value & 0x3f;
        break;
    default:
        break;
    }
}

void register_io(void)
{
    if (c64_256k_list_item == nullptr) {
        c64_256k_list_item = c64io_register(&c64_256k_device);
    }
}

void unregister_io(void)
{
    if (c64_256k_list_item != nullptr) {
        c64io_unregister(c64_256k_list_item);
        c64_256k_list_item = nullptr;
    }
}

int activate(void)
{
    if (ramexp_activate(&expansion) < 0) {
        return -1;
    }
    // Has to be set before the reset below, which maps the stack and the video view through this
    // pointer.
    c64_256k_ram = expansion.ram;
    c64_256k_reset();
    return 0;
}

int deactivate(void)
{
    // On failure nothing is unmapped, and the expansion stays in use.
    if (ramexp_deactivate(&expansion) < 0) {
        return -1;
    }
    // The VIC-II and the stack go back to base RAM, as both would otherwise keep pointing into the
    // expansion's block.
    vicii_set_ram_base(mem_ram, sizeof mem_ram, 0);
    c64_256k_ram = nullptr;
    mem_stack_page = mem_ram + 0x100;
    return 0;
}

void switched(int on)
{
    if (on) {
        register_io();
    } else {
        unregister_io();
    }
}

const ramexp_switch_t expansion_switch = {&expansion, &c64_256k_enabled, activate, deactivate, switched};

int set_c64_256k_enabled(int value, void *param)
{
    (void)param;
    return ramexp_set_enabled(&expansion_switch, value);
}

int set_c64_256k_filename(const char *name, void *param)
{
    (void)param;
    return ramexp_set_image_name(&expansion_switch, name);
}

int set_c64_256k_base(int value, void *param)
{
    (void)param;
    if (value == c64_256k_start) {
        return 0;
    }
    switch (value) {
    case 0xde00:
    case 0xde80:
    case 0xdf00:
    case 0xdf80:
        break;
    default:
        log_message(expansion.log, "Unknown 256K base %X.", (unsigned int)value);
        return -1;
    }
    // The device is taken out of the I/O list while its range changes and goes back only if it was
    // there before. Base 0xde80, for example, covers 0xde80 to 0xdeff.
    bool registered = c64_256k_list_item != nullptr;
    unregister_io();
    c64_256k_start = value;
    c64_256k_device.first_address = (WORD)value;
    c64_256k_device.last_address = (WORD)(value + 0x7f);
    if (registered) {
        register_io();
    }
    return 0;
}

const resource_string_t resources_string[] = {
    {"C64_256Kfilename", "", RES_EVENT_NO, nullptr, &expansion.image_name, set_c64_256k_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"C64_256K", 0, RES_EVENT_STRICT, 0, &c64_256k_enabled, set_c64_256k_enabled, nullptr},
    {"C64_256Kbase", 0xdf80, RES_EVENT_NO, 0, &c64_256k_start, set_c64_256k_base, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    {"-256k", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "C64_256K", RESOURCE_INT(1), CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_ENABLE_256K_EXPANSION, nullptr, nullptr},
    {"+256k", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "C64_256K", RESOURCE_INT(0), CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_DISABLE_256K_EXPANSION, nullptr, nullptr},
    {"-256kimage", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "C64_256Kfilename", nullptr, CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_P_NAME, IDCLS_SPECIFY_256K_NAME, nullptr, nullptr},
    {"-256kbase", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "C64_256Kbase", nullptr, CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_P_BASE_ADDRESS, IDCLS_256K_BASE, nullptr, nullptr},
    CMDLINE_LIST_END,
};

// Segment 5 with address 0x8123 reads offset 5 x 0x4000 + 0x0123 = 0x14123. There is no null
// check, so these accessors may be in the tables only while the block exists.
inline BYTE segment_read(int segment, WORD addr)
{
    return c64_256k_ram[SEGMENT_SIZE * (unsigned int)segment + (addr & 0x3fff)];
}

inline void segment_store(int segment, WORD addr, BYTE value)
{
    c64_256k_ram[SEGMENT_SIZE * (unsigned int)segment + (addr & 0x3fff)] = value;
    // A write to $FF00 can start a waiting REU transfer. The byte is stored first, so the transfer
    // already finds it in memory.
    if (addr == 0xff00) {
        reu_dma(-1);
    }
}

}  // namespace

int c64_256k_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int c64_256k_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void c64_256k_resources_shutdown(void)
{
    lib_free(expansion.image_name);
    expansion.image_name = nullptr;
}

void c64_256k_init(void)
{
    expansion.log = log_open("C64_256K");
}

// Selects the last 64K of the block: 0xdc splits into segments 12 and 13, and 0xfe into 14 and 15.
// The variables are set directly because c64_256k_store ignores a port write that repeats the old
// value. Both control registers start with the port register selected.
void c64_256k_reset(void)
{
    c64_256k_PRA = 0xdc;
    c64_256k_PRB = 0xfe;
    c64_256k_CRA = 4;
    c64_256k_CRB = 4;
    c64_256k_DDA = 0;
    c64_256k_DDB = 0;
    c64_256k_segment0 = 12;
    c64_256k_segment1 = 13;
    c64_256k_segment2 = 14;
    c64_256k_segment3 = 15;
    cia_vbank = 0;
    video_bank_segment = 12;
    if (c64_256k_enabled && c64_256k_ram != nullptr) {
        // 0x30000 is segment 12 x 0x4000, matching video_bank_segment above.
        vicii_set_ram_base(c64_256k_ram, C64_256K_SIZE, 0x30000);
        mem_set_vbank(0);
    }
    follow_page_one();
}

void c64_256k_shutdown(void)
{
    // Does not go through the ramexp switch, so the flag and the I/O registration are cleared
    // here, and only if the block was given up.
    if (c64_256k_enabled && deactivate() == 0) {
        c64_256k_enabled = 0;
        unregister_io();
    }
}

void c64_256k_cia_set_vbank(int vbank)
{
    cia_vbank = vbank & 3;
    update_vicii_view();
}

// The segment number is looked up on every access, so a port write takes effect at once without
// patching the tables again.
BYTE c64_256k_ram_segment0_read(WORD addr) { return segment_read(c64_256k_segment0, addr); }
BYTE c64_256k_ram_segment1_read(WORD addr) { return segment_read(c64_256k_segment1, addr); }
BYTE c64_256k_ram_segment2_read(WORD addr) { return segment_read(c64_256k_segment2, addr); }
BYTE c64_256k_ram_segment3_read(WORD addr) { return segment_read(c64_256k_segment3, addr); }
void c64_256k_ram_segment0_store(WORD addr, BYTE value) { segment_store(c64_256k_segment0, addr, value); }
void c64_256k_ram_segment1_store(WORD addr, BYTE value) { segment_store(c64_256k_segment1, addr, value); }
void c64_256k_ram_segment2_store(WORD addr, BYTE value) { segment_store(c64_256k_segment2, addr, value); }
void c64_256k_ram_segment3_store(WORD addr, BYTE value) { segment_store(c64_256k_segment3, addr, value); }

// Only adds redirections and never removes them, so the tables must hold their base RAM entries
// before this runs. While the expansion is off they are left untouched.
void mem_patch_c64_256k(void)
{
    if (!c64_256k_enabled) {
        return;
    }
    static const read_func_t segment_reads[4] = {
        c64_256k_ram_segment0_read, c64_256k_ram_segment1_read, c64_256k_ram_segment2_read,
        c64_256k_ram_segment3_read,
    };
    static const store_func_t segment_stores[4] = {
        c64_256k_ram_segment0_store, c64_256k_ram_segment1_store, c64_256k_ram_segment2_store,
        c64_256k_ram_segment3_store,
    };

    mem_limit_256k_init(mem_read_limit_tab);
    for (unsigned int config = 0; config < NUM_CONFIGS; config++) {
        // Starts at page 1, leaving the entries for page 0 as they are.
        for (unsigned int page = 1; page <= 0xff; page++) {
            // The top two bits of the page number select the 16K range: page 0x3f gives 0, page
            // 0x40 gives 1 and page 0xc0 gives 3.
            unsigned int quarter = page >> 6;
            for (unsigned int bank = 0; bank < NUM_VBANKS; bank++) {
                // Only entries that lead to plain RAM are replaced, so I/O and other special
                // handlers keep working.
                if (ramexp_is_ram_store(mem_write_tab[bank][config][page])) {
                    mem_write_tab[bank][config][page] = segment_stores[quarter];
                }
            }
            // The read table has no video bank dimension, so this runs once per page, outside the
            // bank loop.
            if (mem_read_tab[config][page] == ram_read) {
                mem_read_tab[config][page] = segment_reads[quarter];
            }
        }
    }
}
