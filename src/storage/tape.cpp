// The tape layer's module life and the two Kernal traps that serve T64 files: the Kernal's header
// search and its block read run here instead of reading pulses.

#include <cstring>

#include "c64/c64.h"
#include "c64/c64hooks.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/traps.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "storage/t64.h"
#include "storage/tap.h"
#include "storage/tapeimage.h"
#include "storage/tapeinternal.h"

namespace {

// Messages go to the default log until tape_init opens the tape's own.
log_t log_tape = LOG_DEFAULT;
bool log_opened = false;

// The machine's Kernal variables and its trap list.
WORD buffer_pointer_addr;
// take_values fills these from the machine's tape_init_t, and both traps find the Kernal's
// variables only through them, so none of the addresses is fixed here.
WORD st_addr;
WORD verify_flag_addr;
WORD irqtmp;
int irqval;
WORD stal_addr;
WORD eal_addr;
WORD kbd_buf_addr;
WORD kbd_buf_pending_addr;
const trap_t *tape_traps = nullptr;
// Set by tape_init and cleared by tape_deinstall; tape_reinit and tape_deinstall return -1 while
// it is 0.
int tape_initialized = 0;

constexpr BYTE tape_end_of_tape = 5;
constexpr BYTE kernal_read_block = 0x0e;
constexpr BYTE key_run_stop = 3;

void take_values(const tape_init_t *init)
{
    buffer_pointer_addr = init->buffer_pointer_addr;
    st_addr = init->st_addr;
    verify_flag_addr = init->verify_flag_addr;
    irqtmp = init->irqtmp;
    irqval = init->irqval;
    stal_addr = init->stal_addr;
    eal_addr = init->eal_addr;
    kbd_buf_addr = init->kbd_buf_addr;
    kbd_buf_pending_addr = init->kbd_buf_pending_addr;
    tape_traps = init->trap_list;
}

// Reads low byte first, so bytes 0x01 and 0x08 give 0x0801. The cast wraps the second address, so
// a word at $FFFF takes its high byte from $0000.
WORD read_word(WORD addr)
{
    return static_cast<WORD>(mem_read(addr) | (mem_read(static_cast<WORD>(addr + 1)) << 8));
}

// An irqtmp of 0 means the machine has no such word to write. Otherwise irqval goes in low byte
// first: 0x1234 is stored as 0x34, then 0x12.
void store_irq_value(void)
{
    if (irqtmp != 0) {
        mem_store(irqtmp, static_cast<BYTE>(irqval & 0xff));
        mem_store(static_cast<WORD>(irqtmp + 1), static_cast<BYTE>((irqval >> 8) & 0xff));
    }
}

// The name has to be tested as well as the type: a zeroed record has type 0, which equals
// TAPE_TYPE_T64, and a closed one keeps its old type and data pointer.
t64_t *attached_t64(void)
{
    if (tape_image_dev1 == nullptr || tape_image_dev1->name == nullptr || tape_image_dev1->type != TAPE_TYPE_T64) {
        return nullptr;
    }
    return static_cast<t64_t *>(tape_image_dev1->data);
}

} // namespace

log_t tape_log(void)
{
    return log_tape;
}

// The list ends at the entry whose func is null. A null list adds nothing, which is what a call
// after tape_deinstall gets.
void tape_traps_install(void)
{
    for (const trap_t *t = tape_traps; t != nullptr && t->func != nullptr; t++) {
        traps_add(t);
    }
}

void tape_traps_deinstall(void)
{
    for (const trap_t *t = tape_traps; t != nullptr && t->func != nullptr; t++) {
        traps_remove(t);
    }
}

int tape_init(const tape_init_t *init)
{
    // The log is opened once and kept, even if tape_init runs again.
    if (!log_opened) {
        log_tape = log_open("Tape");
        log_opened = true;
    }
    if (tape_image_dev1 != nullptr) {
        lib_free(tape_image_dev1->name);
        lib_free(tape_image_dev1);
    }
    // The record exists from here on with a null name, which is how the rest of the tape layer
    // recognises an empty datasette.
    tape_image_dev1 = static_cast<tape_image_t *>(lib_calloc(1, sizeof(tape_image_t)));
    tap_init(init);
    take_values(init);
    tape_traps_install();
    tape_initialized = 1;
    return 0;
}

int tape_reinit(const tape_init_t *init)
{
    if (!tape_initialized) {
        return -1;
    }
    // The old traps must come out first, since take_values replaces the list that
    // tape_traps_deinstall walks.
    tape_traps_deinstall();
    take_values(init);
    tape_traps_install();
    return 0;
}

int tape_deinstall(void)
{
    if (!tape_initialized) {
        return -1;
    }
    // Only a T64 is detached here, as it depends on the traps about to go; a TAP stays attached.
    if (attached_t64() != nullptr) {
        tape_image_detach_internal(1);
    }
    tape_traps_deinstall();
    // With the list forgotten, detaching a TAP later cannot put the traps back, although
    // detach_step calls tape_traps_install.
    tape_traps = nullptr;
    tape_initialized = 0;
    return 0;
}

void tape_shutdown(void)
{
    if (tape_image_dev1 != nullptr) {
        lib_free(tape_image_dev1->name);
        lib_free(tape_image_dev1);
        // The null pointer makes later calls to attached_t64, tape_tap_attched and detach_step
        // report nothing attached.
        tape_image_dev1 = nullptr;
    }
}

int tape_tap_attched(void)
{
    return tape_image_dev1 != nullptr && tape_image_dev1->name != nullptr && tape_image_dev1->type == TAPE_TYPE_TAP;
}

// Builds in the Kernal's tape buffer the header that a real search would have loaded: type byte,
// start address, end address, then the name, with both addresses low byte first. A start of 0x0801
// puts 0x01 at offset 1 and 0x08 at offset 2.
int tape_find_header_trap(WORD addr)
{
    (void)addr;
    const WORD buffer = read_word(buffer_pointer_addr);
    // The buffer may sit anywhere: each of its addresses wraps at $FFFF.
    auto put = [buffer](unsigned int i, BYTE value) { mem_ram[static_cast<WORD>(buffer + i)] = value; };

    const t64_file_record_t *rec = nullptr;
    t64_t *t64 = attached_t64();
    // The 1 allows a rewind, so the search can go on past the last file.
    if (t64 != nullptr && t64_seek_to_next_file(t64, 1) >= 0) {
        rec = t64_get_current_file_record(t64);
    }
    if (rec != nullptr) {
        put(0, static_cast<BYTE>(machine_tape_type_default()));
        put(1, static_cast<BYTE>(rec->start_addr & 0xff));
        put(2, static_cast<BYTE>(rec->start_addr >> 8));
        put(3, static_cast<BYTE>(rec->end_addr & 0xff));
        put(4, static_cast<BYTE>(rec->end_addr >> 8));
        for (unsigned int i = 0; i < T64_NAME_LEN; i++) {
            put(5 + i, rec->cbm_name[i]);
        }
    } else {
        // With no T64 or no file found, only the type byte is written; the rest of the buffer
        // keeps its old contents.
        put(0, tape_end_of_tape);
    }
    mem_store(st_addr, 0);
    mem_store(verify_flag_addr, 0);
    store_irq_value();

    // Carry reports the stop key: it is cleared first, then set if a RUN/STOP code is among the
    // pending keys. The keys are only looked at and stay in the buffer.
    maincpu_regs.p &= static_cast<uint8_t>(~P_CARRY);
    const unsigned int pending = mem_read(kbd_buf_pending_addr);
    for (unsigned int i = 0; i < pending; i++) {
        if (mem_read(static_cast<WORD>(kbd_buf_addr + i)) == key_run_stop) {
            maincpu_regs.p |= P_CARRY;
            break;
        }
    }
    maincpu_regs.z = 0;
    return 1;
}

// Loads the block between the two Kernal addresses from the T64's current file, which
// tape_find_header_trap has selected before.
int tape_receive_trap(WORD addr)
{
    (void)addr;
    const WORD start = read_word(stal_addr);
    const WORD end = read_word(eal_addr);
    BYTE st;
    if (maincpu_regs.x == kernal_read_block) {
        // The block goes straight into RAM, under ROM and I/O alike.
        const int len = static_cast<int>(end) - static_cast<int>(start);
        // The end address is exclusive: 0x0801 to 0x0810 asks for 15 bytes. Having no T64 counts
        // as a failed read, through the -1.
        t64_t *t64 = attached_t64();
        const int got = t64 != nullptr ? t64_read(t64, mem_ram + start, len) : -1;
        if (got == len) {
            // In the Kernal's status byte 0x40 means end of file, and 0x10 below means a read
            // error.
            st = 0x40;
        } else {
            log_warning(log_tape, "Unexpected end of tape: file may be truncated.");
            st = 0x10;
        }
    } else {
        log_error(log_tape, "Kernal command %x not supported.", maincpu_regs.x);
        st = 0x40;
    }
    store_irq_value();
    // The new bit is added to the status, so bits already set since the header search cleared it
    // survive.
    mem_store(st_addr, static_cast<BYTE>(mem_read(st_addr) | st));
    maincpu_regs.p &= static_cast<uint8_t>(~(P_CARRY | P_INTERRUPT));
    return 1;
}
