// Loading the three ROMs through the system files, their checksums and the Kernal patches.

#include "c64/c64rom.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "c64/c64mem.h"
#include "c64/c64memrom.h"
#include "core/traps.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/sysfile.h"

// Loads the Kernal, BASIC and character ROMs into their arrays, compares the first two with known
// checksums and can patch the Kernal to another revision. mem_load fetches the three names and
// enables loading; before that the loaders return success without doing anything. A Kernal load
// runs the checksum, which also applies the patch asked for in kernal_revision, and then copies
// the result to the trap ROM. That order is what brings a patch into both Kernal copies.
char *kernal_revision;

namespace {

log_t c64rom_logger = LOG_ERR;
int rom_loading_enabled;

// One Kernal range and its bytes per revision column (0, 3, 67, 100). A null column means the
// bytes of that revision are not known here, so nothing is patched to that revision.
struct kernal_patch_t {
    // A CPU address, not a ROM offset; c64memrom_rom64_store does the masking.
    WORD addr;
    // Must equal the length of each non-null run in rev, since the patch loop reads this many
    // bytes without a check of its own.
    unsigned int count;
    const BYTE *rev[4];
};

// Each name gives the address and a revision that uses the run. Runs are shared where revisions
// agree: p_e535_0 also serves revision 3, and the two p_f81f runs also serve 0xf82c. Changing one
// can therefore alter several table entries.
constexpr BYTE p_e42d_0[] = {0x20, 0x1e, 0xab};
constexpr BYTE p_e42d_100[] = {0x4c, 0x41, 0xe4};
constexpr BYTE p_e477_3[] = {
    0x20, 0x20, 0x2a, 0x2a, 0x2a, 0x2a, 0x20, 0x43, 0x4f, 0x4d, 0x4d, 0x4f, 0x44, 0x4f, 0x52, 0x45,
    0x20, 0x36, 0x34, 0x20, 0x42, 0x41, 0x53, 0x49, 0x43, 0x20, 0x56, 0x32, 0x20, 0x2a, 0x2a, 0x2a,
    0x2a, 0x0d, 0x0d, 0x20, 0x36, 0x34, 0x4b, 0x20, 0x52, 0x41, 0x4d, 0x20, 0x53, 0x59, 0x53, 0x54,
    0x45, 0x4d, 0x20, 0x20, 0x00, 0x81,
};
constexpr BYTE p_e4c8_0[] = {
    0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa,
    0xaa, 0xaa, 0xad, 0x21, 0xd0,
};
constexpr BYTE p_e4c8_3[] = {
    0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0x85, 0xa9, 0xa9, 0x01, 0x85,
    0xab, 0x60, 0xad, 0x86, 0x02,
};
constexpr BYTE p_e535_0[] = {0x0e};
constexpr BYTE p_e535_67[] = {0x06};
constexpr BYTE p_e535_100[] = {0x01};
constexpr BYTE p_e57c_3[] = {
    0x20, 0xf0, 0xe9, 0xa9, 0x27, 0xe8, 0xb4, 0xd9, 0x30, 0x06, 0x18, 0x69, 0x28, 0xe8, 0x10, 0xf6,
    0x85, 0xd5, 0x4c, 0x24, 0xea, 0xe4, 0xc9, 0xf0, 0x03, 0x4c, 0xed, 0xe6, 0x60, 0xea,
};
constexpr BYTE p_e5ef_0[] = {0x09};
constexpr BYTE p_e5ef_67[] = {0x0f};
constexpr BYTE p_e5f4_0[] = {0xe6, 0xec};
constexpr BYTE p_e5f4_67[] = {0xd7, 0xf0};
constexpr BYTE p_e622_0[] = {0xed, 0xe6};
constexpr BYTE p_e622_3[] = {0x91, 0xe5};
constexpr BYTE p_ea07_3[] = {0x20, 0xda, 0xe4, 0xa9, 0x20, 0x91, 0xd1, 0x88, 0x10, 0xf6, 0x60, 0xea};
constexpr BYTE p_ecd9_0[] = {0x0e, 0x06, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
constexpr BYTE p_ecd9_67[] = {0x03, 0x01, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
constexpr BYTE p_ecd9_100[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr BYTE p_ef94_0[] = {0x85, 0xa9, 0x60};
constexpr BYTE p_ef94_3[] = {0x4c, 0xd3, 0xe4};
constexpr BYTE p_f0d8_0[] = {0x0d, 0x50, 0x52, 0x45, 0x53, 0x53, 0x20, 0x50, 0x4c, 0x41, 0x59, 0x20, 0x4f, 0x4e, 0x20};
constexpr BYTE p_f387_0[] = {0x03};
constexpr BYTE p_f387_67[] = {0x08};
constexpr BYTE p_f4b7_0[] = {0x7b};
constexpr BYTE p_f4b7_67[] = {0xf7};
constexpr BYTE p_f5f9_0[] = {0x5f};
constexpr BYTE p_f5f9_67[] = {0xf7};
constexpr BYTE p_f81f_0[] = {0x2f};
constexpr BYTE p_f81f_100[] = {0x2b};
// These are the revision numbers themselves, read back from 0xff80 to identify a Kernal: 0x43 is
// 67 and 0x64 is 100.
constexpr BYTE p_ff80_0[] = {0x00};
constexpr BYTE p_ff80_3[] = {0x03};
constexpr BYTE p_ff80_67[] = {0x43};
constexpr BYTE p_ff80_100[] = {0x64};
constexpr BYTE p_fff8_0[] = {0x42, 0x59};
constexpr BYTE p_fff8_100[] = {0x00, 0x00};

// The bytes of revision 3 that are known as a whole image come from the 901227-03 Kernal; the
// $F0D8 message of revision 3 is the revision-0 text.
constexpr kernal_patch_t kernal_patch_table[] = {
    {0xe42d, 3, {p_e42d_0, p_e42d_0, p_e42d_0, p_e42d_100}},
    {0xe477, 54, {nullptr, p_e477_3, nullptr, nullptr}},
    {0xe4c8, 21, {p_e4c8_0, p_e4c8_3, p_e4c8_3, nullptr}},
    {0xe535, 1, {p_e535_0, p_e535_0, p_e535_67, p_e535_100}},
    {0xe57c, 30, {nullptr, p_e57c_3, nullptr, nullptr}},
    {0xe5ef, 1, {p_e5ef_0, p_e5ef_0, p_e5ef_67, p_e5ef_0}},
    {0xe5f4, 2, {p_e5f4_0, p_e5f4_0, p_e5f4_67, p_e5f4_0}},
    {0xe622, 2, {p_e622_0, p_e622_3, p_e622_3, p_e622_3}},
    {0xea07, 12, {nullptr, p_ea07_3, nullptr, nullptr}},
    {0xecd9, 14, {p_ecd9_0, p_ecd9_0, p_ecd9_67, p_ecd9_100}},
    {0xef94, 3, {p_ef94_0, p_ef94_3, p_ef94_3, p_ef94_0}},
    {0xf0d8, 15, {p_f0d8_0, p_f0d8_0, nullptr, p_f0d8_0}},
    {0xf387, 1, {p_f387_0, p_f387_0, p_f387_67, p_f387_0}},
    {0xf4b7, 1, {p_f4b7_0, p_f4b7_0, p_f4b7_67, p_f4b7_0}},
    {0xf5f9, 1, {p_f5f9_0, p_f5f9_0, p_f5f9_67, p_f5f9_0}},
    {0xf81f, 1, {p_f81f_0, p_f81f_0, p_f81f_0, p_f81f_100}},
    {0xf82c, 1, {p_f81f_0, p_f81f_0, p_f81f_0, p_f81f_100}},
    {0xff80, 1, {p_ff80_0, p_ff80_3, p_ff80_67, p_ff80_100}},
    {0xfff8, 2, {p_fff8_0, p_fff8_0, p_fff8_0, p_fff8_100}},
};

unsigned int rom_sum(const BYTE *rom, unsigned int size)
{
    unsigned int sum = 0;
    for (unsigned int i = 0; i < size; i++) {
        sum += rom[i];
    }
    // Masking once at the end is enough: 8192 bytes of 255 add up to 2088960, far below the limit
    // of a 32-bit unsigned int.
    return sum & 0xffff;
}

// A column with a single gap is refused as a whole, because a partly patched Kernal would mix two
// revisions. With this table only column 1, revision 3, is complete: the 0xe477 entry is null in
// the other three.
bool column_complete(int column)
{
    for (const kernal_patch_t &patch : kernal_patch_table) {
        if (patch.rev[column] == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

log_t c64rom_log(void)
{
    return c64rom_logger;
}

int c64rom_get_basic_checksum(void)
{
    unsigned int sum = rom_sum(c64memrom_basic64_rom, C64_BASIC_ROM_SIZE);
    // An unknown sum only causes a warning, so a modified BASIC image can still be used.
    if (sum != 15702) {
        log_warning(c64rom_logger, "Warning: Unknown Basic image.  Sum: %u ($%04X).", sum, sum);
    }
    return 0;
}

int c64rom_get_kernal_checksum(void)
{
    unsigned int sum = 0;
    // The counter must be wider than a WORD, which would wrap from 0xffff to 0 and never end the
    // loop.
    for (unsigned int addr = 0xe000; addr <= 0xffff; addr++) {
        sum += c64memrom_rom64_read((WORD)addr);
    }
    sum &= 0xffff;
    int revision = c64memrom_rom64_read(0xff80);

    log_message(c64rom_logger, "Kernal rev #%d.", revision);

    // Stays true for a revision not listed below, so such a Kernal gets no warning and can still
    // be patched.
    bool known = true;
    switch (revision) {
    case 0:
    case 67:
        known = sum == 50955;
        break;
    case 3:
        known = sum == 50954 || sum == 50633;
        break;
    case 100:
        known = sum == 49680;
        break;
    default:
        break;
    }
    // An image that claims a listed revision but has another sum is left unpatched, as the patch
    // ranges may not fit it. This still counts as success.
    if (!known) {
        log_warning(c64rom_logger, "Warning: Unknown Kernal image.  Sum: %u ($%04X).", sum, sum);
        return 0;
    }
    // Patching follows the summing, so the sum describes the image as it was loaded.
    if (kernal_revision != nullptr && patch_rom(kernal_revision) < 0) {
        return -1;
    }
    return 0;
}

int patch_rom(const char *text)
{
    // No text means no patch is wanted, which is not an error.
    if (text == nullptr || *text == '\0') {
        return 0;
    }

    // Taken from digits or from "sx" in any letter case, which stands for 67. A sign is not a
    // digit, so "-1" is rejected as invalid text, while "1234567" becomes -1 and is refused below
    // for having no column.
    int revision;
    bool digits = true;
    for (const char *p = text; *p != '\0'; p++) {
        if (!isdigit((unsigned char)*p)) {
            digits = false;
            break;
        }
    }
    if (digits) {
        // Long digit strings must not overflow into a valid revision.
        revision = strlen(text) > 6 ? -1 : atoi(text);
    } else if (strcasecmp(text, "sx") == 0) {
        revision = 67;
    } else {
        log_error(LOG_DEFAULT, "Invalid ROM revision `%s'.", text);
        return -1;
    }

    // Compares with the byte in the plain Kernal copy, so it sees a patch made earlier as well as
    // the loaded revision.
    if (revision == c64memrom_rom64_read(0xff80)) {
        log_warning(LOG_DEFAULT, "ROM not patched: Already revision #%d.", revision);
        return 0;
    }

    int column;
    switch (revision) {
    case 0:
        column = 0;
        break;
    case 3:
        column = 1;
        break;
    case 67:
        column = 2;
        break;
    // Both numbers share one column. Its byte for 0xff80 is 100, as 4064 would not fit in a byte.
    case 100:
    case 4064:
        column = 3;
        break;
    default:
        column = -1;
        break;
    }
    // Checked before the first byte is written, so a refused revision leaves the ROM as it was.
    if (column < 0 || !column_complete(column)) {
        log_error(LOG_DEFAULT, "Cannot patch ROM to revision #%d.", revision);
        return -1;
    }

    log_message(LOG_DEFAULT, "Installing ROM patch for revision #%d:", revision);
    for (const kernal_patch_t &patch : kernal_patch_table) {
        log_message(LOG_DEFAULT, "%.4X (%u byte%s)", patch.addr, patch.count, patch.count == 1 ? "" : "s");
        for (unsigned int i = 0; i < patch.count; i++) {
            // Writes the plain Kernal copy only; the trap copy follows in the caller that loads
            // the ROM. For the 0xe477 entry, i runs to 53 and the last byte lands at 0xe4ac.
            c64memrom_rom64_store((WORD)(patch.addr + i), patch.rev[column][i]);
        }
    }
    log_message(LOG_DEFAULT, "Patch installed.");
    return 0;
}

int c64rom_load_kernal(const char *name)
{
    if (!rom_loading_enabled) {
        return 0;
    }

    // The traps live in the trap copy: out around the load, back into the new Kernal after.
    traps_off_t traps_out;

    if (sysfile_load(name, c64memrom_kernal64_rom, C64_KERNAL_ROM_SIZE, C64_KERNAL_ROM_SIZE) < 0) {
        log_error(c64rom_logger, "Couldn't load kernal ROM `%s'.", name);
        sysfile_log_searched(c64rom_logger, name);
        return -1;
    }
    // The result is not used: a revision text that cannot be applied leaves the Kernal as loaded,
    // and the load still succeeds.
    c64rom_get_kernal_checksum();
    // Must follow the patching, or opcode fetches would run unpatched code while data reads show
    // the patched bytes.
    memcpy(c64memrom_kernal64_trap_rom, c64memrom_kernal64_rom, C64_KERNAL_ROM_SIZE);
    return 0;
}

int c64rom_load_basic(const char *name)
{
    if (!rom_loading_enabled) {
        return 0;
    }
    if (sysfile_load(name, c64memrom_basic64_rom, C64_BASIC_ROM_SIZE, C64_BASIC_ROM_SIZE) < 0) {
        log_error(c64rom_logger, "Couldn't load basic ROM `%s'.", name);
        sysfile_log_searched(c64rom_logger, name);
        return -1;
    }
    c64rom_get_basic_checksum();
    return 0;
}

int c64rom_load_chargen(const char *name)
{
    if (!rom_loading_enabled) {
        return 0;
    }
    if (sysfile_load(name, mem_chargen_rom, C64_CHARGEN_ROM_SIZE, C64_CHARGEN_ROM_SIZE) < 0) {
        log_error(c64rom_logger, "Couldn't load character ROM `%s'.", name);
        sysfile_log_searched(c64rom_logger, name);
        return -1;
    }
    // The character ROM has no checksum step, so any image that loads is accepted silently.
    return 0;
}

int mem_load(void)
{
    mem_powerup();

    // LOG_ERR marks a log not yet opened, so a repeated call keeps the one it has.
    if (c64rom_logger == LOG_ERR) {
        c64rom_logger = log_open("C64MEM");
    }

    // Loading is enabled only for a machine whose ROM settings exist.
    const char *kernal = nullptr, *basic = nullptr, *chargen = nullptr;
    if (resources_get_string("KernalName", &kernal) < 0 || resources_get_string("BasicName", &basic) < 0
        || resources_get_string("ChargenName", &chargen) < 0) {
        return -1;
    }
    // Has to be set before the calls below, which would otherwise succeed without loading. It
    // stays set if one of them fails, so a later call with another name does load.
    rom_loading_enabled = 1;

    // Stops at the first failure; ROMs loaded before it stay in their arrays.
    if (c64rom_load_kernal(kernal) < 0 || c64rom_load_basic(basic) < 0 || c64rom_load_chargen(chargen) < 0) {
        return -1;
    }
    return 0;
}

void machine_romset_init(void)
{
}
