// The whole cartridge port for tests that do without it: the port is empty, and detaches, the
// menu's calls and two answers are recorded or set by the test.
#include "support/fakes.h"

#include "c64/c64hooks.h"
#include "c64/c64mem.h"

int cartridge_resources_init(void)
{
    return 0;
}

int cartridge_cmdline_options_init(void)
{
    return 0;
}

int cartridge_snapshot_write_modules(struct snapshot_s *s)
{
    (void)s;
    return 0;
}

int cartridge_snapshot_read_modules(struct snapshot_s *s)
{
    (void)s;
    return 0;
}

int digimax_userport_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
    return 0;
}

void cartridge_resources_shutdown(void)
{
}

void cartridge_setup_context(struct machine_context_s *machine_ctx)
{
    (void)machine_ctx;
}

void cartridge_init(void)
{
}

void cartridge_reset(void)
{
}

void cartridge_shutdown(void)
{
}






void cartridge_init_config(void)
{
}

void cartridge_ram_init(void)
{
}

void reu_dma(int immediate)
{
    (void)immediate;
}

void roml_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void roml_no_ultimax_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void romh_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void romh_no_ultimax_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void ultimax_1000_7fff_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void ultimax_a000_bfff_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void ultimax_c000_cfff_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

// Static storage starts every line at zero, and nothing in this group of stubs changes them.
cart_export_lines_t cart_export;

// No cartridge watches $8000-$9FFF: the byte goes to RAM.
void raml_no_ultimax_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
    ram_store(addr, value);
}

// Goes straight to the RAM array, while the ROM reads below answer with what the VIC-II has on the
// bus.
BYTE cartridge_peek_mem(WORD addr)
{
    (void)addr;
    return mem_ram[addr];
}

// No chip drives the bus here, so the read returns the byte from the VIC-II's phase 1 access, as
// open bus does on the real machine. The other ROM and ultimax reads below do the same, except at
// $D000-$DFFF.
BYTE roml_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE romh_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE ultimax_romh_read_hirom(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

// There is no ROM to point into, so the answer is null for every address, in this phase and in the
// other.
BYTE *ultimax_romh_phi1_ptr(WORD addr)
{
    (void)addr;
    return nullptr;
}

BYTE *ultimax_romh_phi2_ptr(WORD addr)
{
    (void)addr;
    return nullptr;
}

BYTE ultimax_1000_7fff_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE ultimax_a000_bfff_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE ultimax_c000_cfff_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

// The I/O area is the one ultimax range passed on in both directions, so the chips at $D000-$DFFF
// stay reachable through these handlers.
BYTE ultimax_d000_dfff_read(WORD addr)
{
    (void)addr;
    return read_bank_io(addr);
}

void ultimax_d000_dfff_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
    store_bank_io(addr, value);
}


// What the machine's sound fan-out calls: no cartridge sound chips.
#include "c64/c64fanout.h"

void cartridge_sound_machine_init(struct sound_s *, int, int) {}
void cartridge_sound_machine_close(struct sound_s *) {}
// Leaves the sample buffer as it was handed in, so nothing is added to the sound.
void cartridge_sound_machine_calculate_samples(struct sound_s *, int16_t *, int, int, int *) {}
void cartridge_sound_machine_store(struct sound_s *, WORD, BYTE) {}
// Returns 0 and leaves the byte behind the pointer unwritten.
int cartridge_sound_machine_read(struct sound_s *, WORD, BYTE *) { return 0; }
void cartridge_sound_machine_reset(struct sound_s *, CLOCK) {}

// The one type reported as enabled. Set by the test; attach and detach below leave it alone, so a
// detached type still counts as enabled until the test changes this.
int fake_cart_enabled_type = -1;

int cartridge_type_enabled(int type)
{
    return type == fake_cart_enabled_type;
}

// Types passed to detach, in call order. They are kept apart from fake_cart_calls, so the order
// between a detach and the other calls is not recorded.
std::vector<int> fake_cart_detached;
// The one id that counts as a main-slot cartridge; it is independent of the enabled type above.
int fake_cart_slotmain_id = -1;

void cartridge_detach_image(int type)
{
    fake_cart_detached.push_back(type);
}

int cart_is_slotmain(int cartid)
{
    return cartid == fake_cart_slotmain_id;
}

std::vector<fake_cart_call_t> fake_cart_calls;
// Runs inside the freeze call, after that call has been recorded, so the hook already finds it in
// the list.
std::function<void()> fake_cart_freeze_hook;
// Shared answer of attach, flush and save: all three fail until a test sets another value.
int fake_cart_answer = -1;

int cartridge_attach_image(int type, const char *filename)
{
    // A null name is recorded as an empty text, so the list does not tell the two apart.
    fake_cart_calls.push_back({"attach", type, filename != nullptr ? filename : ""});
    return fake_cart_answer;
}

int cartridge_flush_image(int type)
{
    fake_cart_calls.push_back({"flush", type, ""});
    return fake_cart_answer;
}

int cartridge_save_image(int type, const char *filename)
{
    fake_cart_calls.push_back({"save", type, filename != nullptr ? filename : ""});
    return fake_cart_answer;
}

void cartridge_set_default(void)
{
    fake_cart_calls.push_back({"default", 0, ""});
}

void cartridge_trigger_freeze(void)
{
    fake_cart_calls.push_back({"freeze", 0, ""});
    // Calling an empty std::function throws, so a test that sets no hook must be skipped here.
    if (fake_cart_freeze_hook) {
        fake_cart_freeze_hook();
    }
}
