// RAM Expansion Unit: registers, the DMA engine, the RAM with its image file and "REU1764".

#include "cart/reu.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "c64/c64.h"
#include "c64/c64mem.h"
#include "cart/cartimage.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

// The values are register offsets within the I/O window and also indices into the register block
// of the snapshot, so renumbering them changes both the hardware layout and the saved format.
enum {
    REG_STATUS = 0,
    REG_COMMAND,
    REG_BASE_C64_LO,
    REG_BASE_C64_HI,
    REG_BASE_REU_LO,
    REG_BASE_REU_HI,
    REG_BANK,
    REG_LENGTH_LO,
    REG_LENGTH_HI,
    REG_INT_MASK,
    REG_ADDR_CONTROL,
    REG_FIRST_UNUSED,  // the factory value of REUfirstUnusedRegister
};

constexpr BYTE STATUS_IRQ = 0x80, STATUS_END_OF_BLOCK = 0x40, STATUS_VERIFY_ERROR = 0x20, STATUS_SIZE = 0x10;
constexpr BYTE CMD_EXECUTE = 0x80, CMD_AUTOLOAD = 0x20, CMD_NO_FF00 = 0x10, CMD_KIND = 0x03;
constexpr BYTE INT_ENABLE = 0x80;
// The unused bits of the two mask registers are ORed in on each write, so they read back as ones:
// writing 0x80 to the interrupt mask stores 0x9f.
constexpr BYTE REU_REG_RW_INTERRUPT_UNUSED_MASK = 0x1f;
constexpr BYTE REU_REG_RW_ADDR_CONTROL_UNUSED_MASK = 0x3f;
constexpr BYTE ADDR_FIX_C64 = 0x80, ADDR_FIX_REU = 0x40;
constexpr int MAX_SIZE_KB = 16384;
constexpr BYTE SNAP_MAJOR = 0, SNAP_MINOR = 0;
constexpr const char *SNAP_MODULE = "REU1764";
// More than the eleven registers that exist: the surplus bytes are saved as 0xff, and
// reu_set_register ignores them on restore.
constexpr int SNAP_REGS = 16;

// The plain address, bank and length fields are the live values that a transfer moves on. The
// shadow fields keep what was last written to the registers, and only the autoload path of
// reu_dma_update_regs copies them back.
struct reu_rec_t {
    BYTE status;
    BYTE command;
    WORD base_computer;
    WORD base_reu;
    BYTE bank;
    WORD transfer_length;
    BYTE int_mask_reg;
    BYTE address_control_reg;
    WORD base_computer_shadow;
    WORD base_reu_shadow;
    BYTE bank_shadow;
    WORD transfer_length_shadow;
};

reu_rec_t rec;

// Settings.
int reu_enabled = 0;
int reu_size_kb = 0;
char *reu_filename = nullptr;
int reu_write_image = 0;
int reu_first_unused = REG_FIRST_UNUSED;

// The size table's values for reu_size_kb; 0 stands for "none".
unsigned int reu_size = 0;
// wrap_around is the counter value at which a transfer starts again at 0, wrap_storage is the
// power of two that counters are masked with, and ram_limit is the end of the RAM that really
// exists.
unsigned int wrap_around = 0;
unsigned int wrap_storage = 0;
unsigned int ram_limit = 0;
BYTE bank_ones = 0;
BYTE status_size_bit = 0;

// Set when a command is given with CMD_NO_FF00 clear: the transfer then waits until reu_dma is
// called with a negative mode.
bool armed = false;
// True while a transfer runs. The DMA loops go through mem_read and mem_store and may hit the
// unit's own registers, which must neither change nor start a second transfer then.
bool in_progress = false;
int reu_int_num = -1;
log_t reu_log = LOG_DEFAULT;

const ramexp_texts_t image_texts = {
    nullptr,
    "Reading REU image %s.",
    "Reading REU image %s failed.",
    "Creating REU image %s.",
    "Creating REU image %s failed.",
    "Writing REU image %s.",
    "Writing REU image %s failed.",
    1,
};

cartimage_t image = {&image_texts, LOG_DEFAULT, 0, nullptr, 0};

io_source_t reu_io2 = {
    "RAM Expansion Module", IO_DETACH_RESOURCE, "REU", 0xdf00, 0xdfff, 0x1f, 0,
    reu_io_store, reu_io_read, reu_io_peek, nullptr, CARTRIDGE_REU, 0,
};

cartmodule_t reu_module = {
    {"RAM Expansion Module", 0, 0, nullptr, &reu_io2, CARTRIDGE_REU}, {&reu_io2, nullptr}, {}, 0,
};

bool big_unit(void)
{
    return wrap_around == 0;
}

// Up to 512 KB the counter has 19 bits and the five top bank bits read as ones. A 128 KB unit
// mirrors its RAM, so counter 0x20005 reaches byte 5. A 256 KB unit does not: its counter runs to
// 0x7ffff while ram_limit is 0x40000, which leaves the upper half empty. Larger units keep all
// eight bank bits and have no wrap values.
void apply_size_table(int kb)
{
    reu_size_kb = kb;
    reu_size = (unsigned int)kb << 10;
    if (kb <= 512) {
        wrap_around = 0x80000;
        wrap_storage = kb == 128 ? 0x20000 : 0x80000;
        ram_limit = reu_size;
        bank_ones = 0xf8;
        status_size_bit = kb == 128 ? 0 : STATUS_SIZE;
    } else {
        wrap_around = 0;
        wrap_storage = 0;
        ram_limit = reu_size;
        bank_ones = 0;
        status_size_bit = STATUS_SIZE;
    }
}

// Accepts the doublings 128, 256, 512 and so on up to MAX_SIZE_KB. The snapshot reader uses the
// same test, so a size from a file obeys the same rule as the setting.
bool size_known(int kb)
{
    for (int k = 128; k <= MAX_SIZE_KB; k *= 2) {
        if (kb == k) {
            return true;
        }
    }
    return false;
}

// Relies on apply_size_table having run, because the size bit of the status and the fixed bank
// bits come from it. Live and shadow values start out equal.
void registers_reset(void)
{
    rec.status = status_size_bit;
    rec.command = CMD_NO_FF00;
    rec.base_computer = rec.base_computer_shadow = 0;
    rec.base_reu = rec.base_reu_shadow = 0;
    rec.bank = rec.bank_shadow = bank_ones;
    rec.transfer_length = rec.transfer_length_shadow = 0xffff;
    rec.int_mask_reg = REU_REG_RW_INTERRUPT_UNUSED_MASK;
    rec.address_control_reg = REU_REG_RW_ADDR_CONTROL_UNUSED_MASK;
}

// The size table must already be applied, since reu_size decides how much is opened. On failure
// the callers in this file that change settings take the unit off the bus themselves.
int ram_allocate(void)
{
    if (cartimage_open(&image, reu_size) < 0) {
        return -1;
    }
    log_message(reu_log, "%dKB unit installed.", reu_size_kb);
    if (cartimage_load(&image, reu_filename) < 0) {
        return -1;
    }
    registers_reset();
    return 0;
}

void ram_release(void)
{
    cartimage_release(&image, reu_filename, reu_write_image);
}

const cartimage_device_t reu_switch = {&reu_enabled, &reu_module, ram_allocate, ram_release};

int set_enabled(int value, void *)
{
    return cartimage_set_enabled(&reu_switch, value);
}

// An unknown size is refused before anything is touched, so the unit goes on with its old RAM.
int set_size(int kb, void *)
{
    if (kb == reu_size_kb) {
        return 0;
    }
    if (!size_known(kb)) {
        log_message(reu_log, "Unknown REU size %d.", kb);
        return -1;
    }
    // The old RAM is released while the variables still describe its size; only then may the table
    // change.
    if (reu_enabled) {
        ram_release();
    }
    apply_size_table(kb);
    if (reu_enabled && ram_allocate() < 0) {
        // Without RAM the unit cannot stay on.
        cartmodule_unregister(&reu_module);
        reu_enabled = 0;
        return -1;
    }
    return 0;
}

// A null name counts as the empty one. While reu_filename is still null the comparison is skipped,
// so even an empty first name gets stored.
int set_filename(const char *name, void *)
{
    if (name == nullptr) {
        name = "";
    }
    if (reu_filename != nullptr && strcmp(name, reu_filename) == 0) {
        return 0;
    }
    if (name[0] != '\0' && util_check_filename_access(name) < 0) {
        return -1;
    }
    // Releasing comes before the name changes because ram_release hands reu_filename on: the old
    // contents belong to the old file.
    if (reu_enabled) {
        ram_release();
    }
    util_string_set(&reu_filename, name);
    if (reu_enabled && ram_allocate() < 0) {
        cartmodule_unregister(&reu_module);
        reu_enabled = 0;
        return -1;
    }
    return 0;
}

int set_write_image(int value, void *)
{
    reu_write_image = value ? 1 : 0;
    return 0;
}

// Values below REG_FIRST_UNUSED are refused because reu_io_store and reu_io_read cut off at this
// number, and a smaller one would hide real registers.
int set_first_unused(int value, void *)
{
    if (value < REG_FIRST_UNUSED) {
        log_message(reu_log, "Invalid first unused REU address %02x.", (unsigned int)value);
        return -1;
    }
    reu_first_unused = value;
    return 0;
}

const resource_string_t resources_string[] = {
    {"REUfilename", "", RES_EVENT_NO, nullptr, &reu_filename, set_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"REU", 0, RES_EVENT_NO, 0, &reu_enabled, set_enabled, nullptr},
    {"REUsize", 512, RES_EVENT_NO, 0, &reu_size_kb, set_size, nullptr},
    {"REUImageWrite", 0, RES_EVENT_NO, 0, &reu_write_image, set_write_image, nullptr},
    {"REUfirstUnusedRegister", REG_FIRST_UNUSED, RES_EVENT_NO, 0, &reu_first_unused, set_first_unused, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-reu", "REU", 1, "Enable the RAM expansion unit"),
    CMDLINE_ROW_SET("+reu", "REU", 0, "Disable the RAM expansion unit"),
    CMDLINE_ROW_SET_ARG("-reusize", "REUsize", "<size in KB>", "Size of the RAM expansion unit"),
    CMDLINE_ROW_SET_ARG("-reuimage", "REUfilename", "<name>", "Specify name of REU image"),
    CMDLINE_ROW_SET("-reuimagerw", "REUImageWrite", 1, "Allow writing to REU image"),
    CMDLINE_ROW_SET("+reuimagerw", "REUImageWrite", 0, "Do not write to REU image"),
    CMDLINE_LIST_END,
};

// ---- Registers --------------------------------------------------------------------------------

void set_lo(WORD *reg, WORD *shadow, BYTE value)
{
    *shadow = (WORD)((*shadow & 0xff00) | value);
    *reg = *shadow;
}

// The live register is reloaded whole from the shadow, so writing one half also brings back the
// other half as last written. With shadow 0x1000 and a live value of 0x1040 after a transfer,
// writing 0x20 here makes both 0x2000, not 0x2040.
void set_hi(WORD *reg, WORD *shadow, BYTE value)
{
    *shadow = (WORD)((*shadow & 0x00ff) | (value << 8));
    *reg = *shadow;
}

// Expects the register offset, not the full address. It only stores: starting a transfer and
// raising an interrupt are left to reu_io_store, which lets the snapshot reader put back a command
// without running it.
void reu_set_register(WORD addr, BYTE value)
{
    switch (addr) {
    case REG_COMMAND:
        rec.command = value;
        break;
    case REG_BASE_C64_LO:
        set_lo(&rec.base_computer, &rec.base_computer_shadow, value);
        break;
    case REG_BASE_C64_HI:
        set_hi(&rec.base_computer, &rec.base_computer_shadow, value);
        break;
    case REG_BASE_REU_LO:
        set_lo(&rec.base_reu, &rec.base_reu_shadow, value);
        break;
    case REG_BASE_REU_HI:
        set_hi(&rec.base_reu, &rec.base_reu_shadow, value);
        break;
    case REG_BANK:
        // The bank bits that do not exist are dropped here and put back as ones on reading: on a
        // 512 KB unit a written 0x02 reads as 0xfa.
        rec.bank = rec.bank_shadow = (BYTE)(value & ~bank_ones);
        break;
    case REG_LENGTH_LO:
        set_lo(&rec.transfer_length, &rec.transfer_length_shadow, value);
        break;
    case REG_LENGTH_HI:
        set_hi(&rec.transfer_length, &rec.transfer_length_shadow, value);
        break;
    case REG_INT_MASK:
        rec.int_mask_reg = value | REU_REG_RW_INTERRUPT_UNUSED_MASK;
        break;
    case REG_ADDR_CONTROL:
        rec.address_control_reg = value | REU_REG_RW_ADDR_CONTROL_UNUSED_MASK;
        break;
    default:
        break;  // the status is read-only; there is nothing above
    }
}

BYTE reu_read_without_sideeffects(WORD addr)
{
    switch (addr) {
    case REG_STATUS:
        return rec.status;
    case REG_COMMAND:
        return rec.command;
    case REG_BASE_C64_LO:
        return (BYTE)rec.base_computer;
    case REG_BASE_C64_HI:
        return (BYTE)(rec.base_computer >> 8);
    case REG_BASE_REU_LO:
        return (BYTE)rec.base_reu;
    case REG_BASE_REU_HI:
        return (BYTE)(rec.base_reu >> 8);
    case REG_BANK:
        return rec.bank | bank_ones;
    case REG_LENGTH_LO:
        return (BYTE)rec.transfer_length;
    case REG_LENGTH_HI:
        return (BYTE)(rec.transfer_length >> 8);
    case REG_INT_MASK:
        return rec.int_mask_reg;
    case REG_ADDR_CONTROL:
        return rec.address_control_reg;
    default:
        return 0xff;
    }
}

// A cause (end of block or verify error, the same bit in status and mask) raises the IRQ when
// the mask lets it through.
void irq_for(BYTE cause)
{
    // Both the master enable and the bit of the cause must be set. For end of block, a mask of
    // 0xdf passes, while 0x5f does not because INT_ENABLE is missing.
    if ((rec.int_mask_reg & (INT_ENABLE | cause)) == (INT_ENABLE | cause)) {
        rec.status |= STATUS_IRQ;
        interrupt_set_irq(maincpu_int_status, reu_int_num, IK_IRQ, maincpu_clk);
    }
}

// ---- DMA --------------------------------------------------------------------------------------

unsigned int reu_address(unsigned int counter)
{
    // The mask also removes the fixed ones that registers_reset leaves in the bank: on a 512 KB
    // unit, bank 0xf8 gives counter 0xf80000, which becomes address 0.
    return wrap_storage != 0 ? counter & (wrap_storage - 1) : counter;
}

// Addresses past the installed RAM read as 0xff, such as bank 4 of a 256 KB unit, where 0x40000
// equals ram_limit.
BYTE read_from_reu(unsigned int counter)
{
    unsigned int a = reu_address(counter);
    return a < ram_limit ? image.ram[a] : 0xff;
}

// Bytes aimed past the installed RAM are lost, but the transfer still counts them.
void store_to_reu(unsigned int counter, BYTE value)
{
    unsigned int a = reu_address(counter);
    if (a < ram_limit) {
        image.ram[a] = value;
    }
}

// One bus cycle of the DMA. The clock is only ever moved in place: the catch-up may end a frame,
// whose clock guard rebases maincpu_clk under us.
inline void dma_cycle(void)
{
    maincpu_clk += 1;
    machine_handle_pending_alarms(0);
}

// The position of a running transfer on both sides. The registers stay as they were until
// reu_dma_update_regs writes the end position back.
struct cursor_t {
    WORD host;
    unsigned int counter;
    int host_step;
    unsigned int reu_step;

    void advance(void)
    {
        // The cast wraps the computer's address from 0xffff to 0x0000.
        host = (WORD)(host + host_step);
        counter += reu_step;
        // A 128 KB unit goes from 0x1ffff to 0 through wrap_storage; a start above that point runs
        // on to wrap_around at 0x80000. On big units both values are 0, so the test changes
        // nothing.
        if (counter == wrap_storage || counter == wrap_around) {
            counter = 0;
        }
    }
};

// Ends a transfer: len is what the length register shows afterwards, unless autoload puts the
// written value back. The status bits are ORed in and stay until the status register is read.
void reu_dma_update_regs(const cursor_t &c, unsigned int len, BYTE new_status_or_mask)
{
    rec.status |= new_status_or_mask;
    if (rec.command & CMD_AUTOLOAD) {
        rec.base_computer = rec.base_computer_shadow;
        rec.base_reu = rec.base_reu_shadow;
        rec.bank = rec.bank_shadow;
        rec.transfer_length = rec.transfer_length_shadow;
    } else {
        // A fixed address keeps its register, since the cursor did not step on that side.
        if (!(rec.address_control_reg & ADDR_FIX_C64)) {
            rec.base_computer = c.host;
        }
        if (!(rec.address_control_reg & ADDR_FIX_REU)) {
            // Units of 1 MB and more keep all eight bank bits.
            unsigned int a = c.counter & (big_unit() ? 0xffffffu : 0x7ffffu);
            // The counter is split again into offset and bank: 0x12345 gives base 0x2345 and bank
            // 1. The shadows are left alone, so a later autoload still finds the written values.
            rec.base_reu = (WORD)a;
            rec.bank = (BYTE)(a >> 16);
        }
        rec.transfer_length = (WORD)len;
    }
    // Runs last, so the status and address registers are final when an interrupt is raised.
    for (BYTE cause : {STATUS_END_OF_BLOCK, STATUS_VERIFY_ERROR}) {
        if (new_status_or_mask & cause) {
            irq_for(cause);
        }
    }
}

// One cycle per byte, with due alarms handled before the read, so the byte fetched is the one
// valid at that cycle.
void reu_dma_host_to_reu(cursor_t &c, unsigned int len)
{
    for (; len > 0; len--) {
        dma_cycle();
        store_to_reu(c.counter, mem_read(c.host));
        c.advance();
    }
}

void reu_dma_reu_to_host(cursor_t &c, unsigned int len)
{
    for (; len > 0; len--) {
        // dma_cycle is not used here because the order differs: the store comes first and the
        // alarms due at this cycle run after it.
        maincpu_clk += 1;
        mem_store(c.host, read_from_reu(c.counter));
        machine_handle_pending_alarms(0);
        c.advance();
    }
}

// Takes two cycles per byte. Both bytes are read before either side is written, otherwise one
// would be lost.
void reu_dma_swap(cursor_t &c, unsigned int len)
{
    for (; len > 0; len--) {
        BYTE r = read_from_reu(c.counter);
        dma_cycle();
        BYTE h = mem_read(c.host);
        store_to_reu(c.counter, h);
        mem_store(c.host, r);
        dma_cycle();
        c.advance();
    }
}

// false when it ended on a difference (the registers are then updated already).
bool reu_dma_compare(cursor_t &c, unsigned int len)
{
    while (len > 0) {
        dma_cycle();
        BYTE r = read_from_reu(c.counter);
        BYTE h = mem_read(c.host);
        // The cursor and length move on before the bytes are judged, so after a difference the
        // registers point past the differing byte. With length 10 and a difference in the third
        // byte, the length register ends up as 7.
        c.advance();
        len--;
        if (r == h) {
            continue;
        }
        // The difference was in the very last byte, so the block is also complete and both flags
        // are set.
        if (len == 0) {
            reu_dma_update_regs(c, 1, STATUS_END_OF_BLOCK | STATUS_VERIFY_ERROR);
            return false;
        }
        dma_cycle();
        // With one byte left, that byte is compared too, and end of block is reported along with
        // the error only if it matches. The length register shows 1 either way.
        if (len == 1) {
            BYTE status = read_from_reu(c.counter) == mem_read(c.host) ? STATUS_END_OF_BLOCK | STATUS_VERIFY_ERROR
                                                                        : STATUS_VERIFY_ERROR;
            reu_dma_update_regs(c, 1, status);
        } else {
            reu_dma_update_regs(c, len, STATUS_VERIFY_ERROR);
        }
        return false;
    }
    return true;
}

// Copies the registers into a cursor, runs the loop for the command's kind and writes the result
// back. A compare that stopped early has already updated the registers, hence to_end.
void reu_run_transfer(void)
{
    cursor_t c;
    c.host = rec.base_computer;
    // Bank and base form one linear counter: bank 2 with base 0x1234 gives 0x21234.
    c.counter = ((unsigned int)rec.bank << 16) + rec.base_reu;
    c.host_step = (rec.address_control_reg & ADDR_FIX_C64) ? 0 : 1;
    c.reu_step = (rec.address_control_reg & ADDR_FIX_REU) ? 0 : 1;
    // A length of 0 means the full 64 KiB.
    unsigned int len = rec.transfer_length != 0 ? rec.transfer_length : 0x10000;
    in_progress = true;
    bool to_end = true;
    switch (rec.command & CMD_KIND) {
    case 0:
        reu_dma_host_to_reu(c, len);
        break;
    case 1:
        reu_dma_reu_to_host(c, len);
        break;
    case 2:
        reu_dma_swap(c, len);
        break;
    default:
        to_end = reu_dma_compare(c, len);
        break;
    }
    if (to_end) {
        reu_dma_update_regs(c, 1, STATUS_END_OF_BLOCK);
    }
    // Clears the execute bit and sets CMD_NO_FF00 while keeping the kind and autoload bits: 0xb1
    // becomes 0x31.
    rec.command = (BYTE)((rec.command & 0x6f) | CMD_NO_FF00);
    in_progress = false;
}

// ---- Snapshot ---------------------------------------------------------------------------------

struct lib_deleter {
    void operator()(BYTE *p) const { lib_free(p); }
};

// Holds a module's contents until they are applied. The RAM copy is owned here and goes back
// through lib_free on every way out.
struct reu_snapshot_t {
    int size_kb;
    BYTE regs[SNAP_REGS];
    std::unique_ptr<BYTE, lib_deleter> ram;
};

// The whole module, checked before anything changes.
int read_module(snapshot_t *s, reu_snapshot_t *p)
{
    snapshot_module_t *m = cartimage_snapshot_open(s, SNAP_MODULE, SNAP_MAJOR, MAX_SIZE_KB, size_known,
                                                   "Unknown REU size %d.", reu_log, &p->size_kb);
    if (m == nullptr) {
        return -1;
    }
    // Closes the module on each return below, including the failing ones.
    std::unique_ptr<snapshot_module_t, int (*)(snapshot_module_t *)> module(m, snapshot_module_close);
    if (snapshot_module_read_byte_array(m, p->regs, SNAP_REGS) < 0) {
        return -1;
    }
    p->ram.reset(cartimage_snapshot_read_ram(m, p->size_kb));
    return p->ram != nullptr ? 0 : -1;
}

}  // namespace

// ---- Interface --------------------------------------------------------------------------------

void reu_init(void)
{
    reu_log = log_open("REU");
    image.log = reu_log;
    reu_int_num = interrupt_cpu_status_int_new(maincpu_int_status, "REU");
}

int reu_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void reu_resources_shutdown(void)
{
    lib_free(reu_filename);
    reu_filename = nullptr;
}

int reu_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int reu_cart_enabled(void)
{
    return reu_enabled;
}

const char *reu_get_file_name(void)
{
    return reu_filename;
}

int reu_enable(void)
{
    return set_enabled(1, nullptr);
}

void reu_detach(void)
{
    set_enabled(0, nullptr);
    ram_release();
}

// The file is opened first only to measure it, because its length selects the unit size. The
// division drops a remainder: 524290 bytes still give 512 KB. The size must be set before loading,
// since reu_size is the number of bytes asked for.
int reu_bin_attach(const char *filename, BYTE *rawcart)
{
    FILE *f = fopen(filename, "rb");
    if (f == nullptr) {
        return -1;
    }
    off_t len = util_file_length(f);
    fclose(f);
    if (len < 0) {
        return -1;
    }
    // Past the largest unit any length is refused as an unknown size.
    int kb = len / 1024 > MAX_SIZE_KB ? MAX_SIZE_KB * 2 : (int)(len / 1024);
    if (set_size(kb, nullptr) < 0 || set_filename(filename, nullptr) < 0
        || util_file_load(filename, rawcart, reu_size, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
        return -1;
    }
    return set_enabled(1, nullptr);
}

// Does nothing until the RAM exists. The buffer must hold at least reu_size bytes.
void reu_config_setup(BYTE *rawcart)
{
    if (image.ram != nullptr && reu_size != 0) {
        memcpy(image.ram, rawcart, reu_size);
    }
}

int reu_bin_save(const char *filename)
{
    return cartimage_save(&image, filename);
}

int reu_flush_image(void)
{
    return reu_bin_save(reu_filename);
}

// Only the registers go back to their start values; the RAM keeps its contents.
void reu_reset(void)
{
    registers_reset();
}

// Mode 0 arms a transfer, a positive mode runs it at once, and a negative mode runs it only if one
// is armed. reu_io_store passes the CMD_NO_FF00 bit itself, so it gives 0 or 16.
void reu_dma(int mode)
{
    if (!reu_enabled) {
        return;
    }
    if (mode == 0) {
        armed = true;
        return;
    }
    if (mode < 0 && !armed) {
        return;
    }
    // Disarmed before the transfer starts, so that a call with a negative mode arriving during it
    // returns without effect.
    armed = false;
    reu_run_transfer();
}

void reu_io_store(WORD addr, BYTE value)
{
    if (in_progress || addr >= reu_first_unused) {
        return;
    }
    reu_set_register(addr, value);
    if (addr == REG_COMMAND && (rec.command & CMD_EXECUTE)) {
        reu_dma(rec.command & CMD_NO_FF00);
    } else if (addr == REG_INT_MASK) {
        // A cause already standing in the status raises its interrupt as soon as the new mask
        // allows it, not just at the end of the next transfer.
        for (BYTE cause : {STATUS_END_OF_BLOCK, STATUS_VERIFY_ERROR}) {
            if (rec.status & cause) {
                irq_for(cause);
            }
        }
    }
}

BYTE reu_io_read(WORD addr)
{
    if (in_progress) {
        // During a transfer the unit reports that it did not answer, so the 0 returned is not
        // meant as its data.
        reu_io2.answered = 0;
        return 0;
    }
    reu_io2.answered = 1;
    if (addr >= reu_first_unused) {
        return 0xff;
    }
    // The value is taken before the flags are cleared. Reading the status acknowledges the
    // interrupt: the three event bits go and the IRQ line is released, while the size bit stays.
    BYTE value = reu_read_without_sideeffects(addr);
    if (addr == REG_STATUS) {
        rec.status &= (BYTE)~(STATUS_IRQ | STATUS_END_OF_BLOCK | STATUS_VERIFY_ERROR);
        interrupt_set_irq(maincpu_int_status, reu_int_num, 0, maincpu_clk);
    }
    return value;
}

// Unlike reu_io_read, this leaves the status flags and the IRQ line as they are.
BYTE reu_io_peek(WORD addr)
{
    return addr < reu_first_unused ? reu_read_without_sideeffects(addr) : 0xff;
}

int reu_write_snapshot_module(snapshot_t *s, int)
{
    if (image.ram == nullptr) {
        return -1;
    }
    snapshot_module_t *m = snapshot_module_create(s, SNAP_MODULE, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    BYTE regs[SNAP_REGS];
    // Saves through the reader without side effects, so taking a snapshot does not acknowledge a
    // pending interrupt. The live values are what gets stored.
    for (int i = 0; i < SNAP_REGS; i++) {
        regs[i] = reu_read_without_sideeffects((WORD)i);
    }
    // The order of size, registers and RAM is the file format, and read_module takes them back in
    // the same order.
    if (snapshot_module_write_dword(m, (DWORD)reu_size_kb) < 0 || snapshot_module_write_byte_array(m, regs, SNAP_REGS) < 0
        || snapshot_module_write_byte_array(m, image.ram, reu_size) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// With apply at 0 the module is only checked and the running unit stays untouched.
int reu_read_snapshot_module(snapshot_t *s, int, int apply)
{
    reu_snapshot_t p;
    if (read_module(s, &p) < 0) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    // The size and the switch come first because allocating the RAM resets the registers, which
    // would wipe restored values.
    if (set_size(p.size_kb, nullptr) < 0 || set_enabled(1, nullptr) < 0) {
        return -1;
    }
    memcpy(image.ram, p.ram.get(), reu_size);
    interrupt_restore_irq(maincpu_int_status, reu_int_num, p.regs[REG_STATUS] & STATUS_IRQ);
    // The status is set directly because reu_set_register ignores writes to it; the loop therefore
    // starts at 1.
    rec.status = p.regs[REG_STATUS];
    // For addresses, bank and length this sets the live and shadow values alike, and no transfer
    // starts even if the saved command has its execute bit set.
    for (int i = 1; i < SNAP_REGS; i++) {
        reu_set_register((WORD)i, p.regs[i]);
    }
    return 0;
}
