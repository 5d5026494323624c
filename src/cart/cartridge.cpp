// The expansion port: positions, attach and detach policy, the freeze button and cartridge NMI,
// saving and flushing, and the sound hooks. Every per-type call is a switch on the id whose cases
// come from the rows of CART_TYPES_DEF; a test compiles this file over rows of its own.

#include "cart/cartridge.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "c64/c64.h"
#include "c64/c64export.h"
#include "c64/c64fanout.h"
#include "c64/c64iec.h"
#include "cart/c64cartmem.h"
#include "cart/cartsound.h"
#include "cart/crt.h"
#include "cart/mmc64.h"
#include "cart/reu.h"
#include "cart/georam.h"
#include "cart/ramcart.h"
#include "cart/tpi.h"
#include "cart/magicvoice.h"
#include "cart/digimax.h"
#include "cart/expert.h"
#include "cart/isepic.h"
#include "cart/sfx_soundexpander.h"
#include "cart/sfx_soundsampler.h"
#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "frame/archdep.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/util.h"

#ifndef CART_TYPES_DEF
// Runs the expansion port by cartridge id: a table describes the types, and small switches pick
// the routine for an id. An attach detaches the old occupant, reads the image into a temporary
// buffer, sets up banks and mapping from it and asks for a reset. A freeze goes through two
// alarms: the first, at a random point of a frame, raises the NMI and sets the second, which makes
// the freezers switch unless the NMI trap does so earlier. The stored alarm times tell the trap,
// the clock rebase and the reset what is pending. Before cartridge_init, cartridge_trigger_freeze
// does nothing.
#define CART_TYPES_DEF "cart/cart_types.def"
#include "cart/cart_types.h"
#endif

namespace {

// Id 0 is the option for CRT files: the header of the file names the real type, so the row has
// neither name nor slot. A null option marks a device that has no image option in this table.
constexpr cart_type_info_t cart_types[] = {
    {0, nullptr, nullptr, CART_SLOT_NONE, "-cartcrt", "Attach CRT cartridge image"},
    {1, "actionreplay", "Action Replay V5", CART_SLOT_MAIN, "-cartar5", "Attach raw 32KB Action Replay cartridge image"},
    {2, "kcs", "KCS Power Cartridge", CART_SLOT_MAIN, "-cartkcs", "Attach raw 16kB KCS Power cartridge image"},
    {3, "final_v3", "The Final Cartridge III", CART_SLOT_MAIN, "-cartfc3", "Attach raw 64kB Final Cartridge III image"},
    {4, "simon", "Simons' BASIC", CART_SLOT_MAIN, "-cartsimon", "Attach raw 16kB Simons Basic cartridge image"},
    {5, "ocean", "Ocean", CART_SLOT_MAIN, "-cartocean", "Attach raw Ocean cartridge image"},
    {6, "expert", "Expert Cartridge", CART_SLOT_1, "-cartexpert", "Attach raw 8kB Expert Cartridge image"},
    {7, "funplay", "Fun Play", CART_SLOT_MAIN, "-cartfp", "Attach raw 128kB Fun Play/Power Play cartridge image"},
    {8, "supergames", "Super Games", CART_SLOT_MAIN, "-cartsg", "Attach raw 64kB Super Games cartridge image"},
    {9, "atomicpower", "Atomic Power", CART_SLOT_MAIN, "-cartap", "Attach raw 32KB Atomic Power cartridge image"},
    {10, "epyxfastload", "Epyx FastLoad", CART_SLOT_MAIN, "-cartepyx", "Attach raw 8KB Epyx FastLoad cartridge image"},
    {11, "westermann", "Westermann Learning", CART_SLOT_MAIN, "-cartwl", "Attach raw 16KB Westermann Learning cartridge image"},
    {12, "rex", "REX Utility", CART_SLOT_MAIN, "-cartru", "Attach raw 8kB REX Utility cartridge image"},
    {13, "final_v1", "The Final Cartridge", CART_SLOT_MAIN, "-cartfc1", "Attach raw 16kB Final Cartridge image"},
    {14, "magicformel", "Magic Formel", CART_SLOT_MAIN, "-cartmf", "Attach raw Magic Formel cartridge image"},
    {15, "gs", "C64 Games System", CART_SLOT_MAIN, "-cartgs", "Attach raw 512kB Game System cartridge image"},
    {16, "warpspeed", "Warp Speed", CART_SLOT_MAIN, "-cartws", "Attach raw 8kB Warp Speed cartridge image"},
    {17, "dinamic", "Dinamic", CART_SLOT_MAIN, "-cartdin", "Attach raw 128kB Dinamic cartridge image"},
    {18, "zaxxon", "Zaxxon", CART_SLOT_MAIN, "-cartzaxxon", "Attach raw 16kB Zaxxon cartridge image"},
    {19, "magicdesk", "Magic Desk", CART_SLOT_MAIN, "-cartmd", "Attach raw 32/64/128kB Magic Desk cartridge image"},
    {20, "supersnapshot_v5", "Super Snapshot V5", CART_SLOT_MAIN, "-cartss5", "Attach raw 64KB Super Snapshot V5 cartridge image"},
    {21, "comal80", "Comal 80", CART_SLOT_MAIN, "-cartcomal", "Attach raw 64kB Comal 80 cartridge image"},
    {22, "stb", "Structured BASIC", CART_SLOT_MAIN, "-cartsb", "Attach raw Structured Basic cartridge image"},
    {23, "ross", "ROSS", CART_SLOT_MAIN, "-cartross", "Attach raw 16/32kB ROSS cartridge image"},
    {24, "delaep64", "Dela EP64", CART_SLOT_MAIN, "-cartdep64", "Attach raw Dela EP64 cartridge image"},
    {25, "delaep7x8", "Dela EP7x8", CART_SLOT_MAIN, "-cartdep7x8", "Attach raw Dela EP7x8 cartridge image"},
    {26, "delaep256", "Dela EP256", CART_SLOT_MAIN, "-cartdep256", "Attach raw Dela EP256 cartridge image"},
    {27, "rexep256", "REX 256k EPROM Cart", CART_SLOT_MAIN, "-cartrep256", "Attach raw REX EP256 cartridge image"},
    {28, "mikroass", "Mikro Assembler", CART_SLOT_MAIN, "-cartmikro", "Attach raw 8kB Mikro Assembler cartridge image"},
    {29, "final_plus", "Final Cartridge Plus", CART_SLOT_MAIN, "-cartfcplus", "Attach raw 32kB Final Cartridge Plus image"},
    {30, "actionreplay4", "Action Replay MK4", CART_SLOT_MAIN, "-cartar4", "Attach raw 32KB Action Replay MK4 cartridge image"},
    {31, "stardos", "Stardos", CART_SLOT_MAIN, "-cartstar", "Attach raw 16KB Stardos cartridge image"},
    {32, "easyflash", "EasyFlash", CART_SLOT_MAIN, "-carteasy", "Attach raw EasyFlash cartridge image"},
    {34, "capture", "Capture", CART_SLOT_MAIN, "-cartcap", "Attach raw 8kB Capture cartridge image"},
    {35, "actionreplay3", "Action Replay MK3", CART_SLOT_MAIN, "-cartar3", "Attach raw 16KB Action Replay MK3 cartridge image"},
    {36, "retroreplay", "Retro Replay", CART_SLOT_MAIN, "-cartrr", "Attach raw 64KB Retro Replay cartridge image"},
    {37, "mmc64", "MMC64", CART_SLOT_0, "-cartmmc64", "Attach raw 8kB MMC64 cartridge image"},
    {38, "mmcreplay", "MMC Replay", CART_SLOT_MAIN, "-cartmmcr", "Attach raw 512kB MMC Replay cartridge image"},
    {39, "ide64", "IDE64", CART_SLOT_MAIN, "-cartide64", "Attach raw 64KB IDE64 cartridge image"},
    {40, "supersnapshot_v4", "Super Snapshot V4", CART_SLOT_MAIN, "-cartss4", "Attach raw 32KB Super Snapshot V4 cartridge image"},
    {41, "tpi", "IEEE-488 Interface", CART_SLOT_0, "-cartieee", "Attach CBM IEEE-488 cartridge image"},
    {42, "gamekiller", "Game Killer", CART_SLOT_MAIN, "-cartgk", "Attach raw 8KB Game Killer cartridge image"},
    {43, "p64", "Prophet64", CART_SLOT_MAIN, "-cartp64", "Attach raw 256KB Prophet 64 cartridge image"},
    {44, "exos", "EXOS", CART_SLOT_MAIN, "-cartexos", "Attach raw 8kB EXOS cartridge image"},
    {45, "freezeframe", "Freeze Frame", CART_SLOT_MAIN, "-cartff", "Attach raw 8kB Freeze Frame image"},
    {46, "freezemachine", "Freeze Machine", CART_SLOT_MAIN, "-cartfm", "Attach raw 32kB Freeze Machine image"},
    {47, "snapshot64", "Snapshot 64", CART_SLOT_MAIN, "-carts64", "Attach raw 4kB Snapshot 64 cartridge image"},
    {48, "se5", "Super Explode V5.0", CART_SLOT_MAIN, "-cartse5", "Attach raw 16kB Super Explode V5 cartridge image"},
    {49, "magicvoice", "Magic Voice", CART_SLOT_0, "-cartmv", "Attach raw 16kB Magic Voice cartridge image"},
    {50, "actionreplay2", "Action Replay MK2", CART_SLOT_MAIN, "-cartar2", "Attach raw 16kB Action Replay MK2 cartridge image"},
    {51, "mach5", "MACH 5", CART_SLOT_MAIN, "-cartmach5", "Attach raw 8kB MACH 5 cartridge image"},
    {52, "dsm", "Diashow-Maker", CART_SLOT_MAIN, "-cartdsm", "Attach raw 8kB Diashow-Maker cartridge image"},
    {-2, "generic_16kb", "Generic 16KB", CART_SLOT_MAIN, "-cart16", "Attach generic 16KB cartridge image"},
    {-3, "generic_8kb", "Generic 8KB", CART_SLOT_MAIN, "-cart8", "Attach generic 8KB cartridge image"},
    {-6, "generic_ultimax", "Generic Ultimax", CART_SLOT_MAIN, "-cartultimax", "Attach generic 16kB Ultimax cartridge image"},
    {-100, "digimax", "DigiMAX", CART_SLOT_IO, nullptr, nullptr},
    {-101, "dqbb", "Double Quick Brown Box", CART_SLOT_1, "-cartdqbb", "Attach raw 16kB Double Quick Brown Box cartridge image"},
    {-102, "georam", "GEO-RAM", CART_SLOT_IO, "-cartgeoram", "Attach raw GEO-RAM cartridge image"},
    {-103, "isepic", "ISEPIC", CART_SLOT_1, "-cartisepic", "Attach raw 2kB ISEPIC cartridge image"},
    {-104, "ramcart", "RamCart", CART_SLOT_1, "-cartramcart", "Attach raw RamCart cartridge image"},
    {-105, "reu", "RAM Expansion Module", CART_SLOT_IO, "-cartreu", "Attach raw REU cartridge image"},
    {-106, "sfx_soundexpander", "SFX Sound Expander", CART_SLOT_IO, nullptr, nullptr},
    {-107, "sfx_soundsampler", "SFX Sound Sampler", CART_SLOT_IO, nullptr, nullptr},
};

// The positions whose members push each other out, zero-terminated.
constexpr int slot0_exclusion[] = {CARTRIDGE_IEEE488, CARTRIDGE_MAGIC_VOICE, CARTRIDGE_MMC64, 0};
// An id in neither list, such as a main-slot type or the REU, pushes nothing out through these
// lists.
constexpr int slot1_exclusion[] = {CARTRIDGE_EXPERT, CARTRIDGE_ISEPIC, CARTRIDGE_DQBB, CARTRIDGE_RAMCART, 0};

// Null until cartridge_init. cartridge_reset, cartridge_trigger_freeze and cart_undump_alarms test
// it, as they may be called earlier.
alarm_t *cart_freeze_alarm = nullptr;
alarm_t *cart_nmi_alarm_handle = nullptr;
// The number of the NMI source, given out in cartridge_init. Every raise and release of the
// cartridge NMI uses it, so those need that call first.
int cart_int_num = -1;
// Gives the random part of the freeze delay. cartridge_trigger_freeze scales the range 0 to 2^31 -
// 1 onto one frame, so a replacement has to stay within it.
int (*cart_rand)(void) = rand;

bool in_list(const int *list, int id)
{
    for (; *list != 0; list++) {
        if (*list == id) {
            return true;
        }
    }
    return false;
}

void exclusion_step(const int *list, int id)
{
    // Without this test an id from another position would detach every enabled member of the list.
    if (!in_list(list, id)) {
        return;
    }
    for (; *list != 0; list++) {
        if (*list != id && cartridge_type_enabled(*list)) {
            cartridge_detach_image(*list);
        }
    }
}

void cart_exclusions(int id)
{
    exclusion_step(slot0_exclusion, id);
    exclusion_step(slot1_exclusion, id);
}

// This is the pattern of the dispatch switches: define the macro of one kind of row, include the
// rows so that each becomes a case, then undefine it so that a later switch can give it another
// body. The parameters are maybe_unused because a table without such rows never touches them. A
// type without a row gives -1.
int cart_bin_attach(int type, [[maybe_unused]] const char *filename, [[maybe_unused]] BYTE *rawcart)
{
    switch (type) {
#define CART_BIN_ATTACH(id, fn) case id: return fn(filename, rawcart);
#include "cart/cart_dispatch.h"
#undef CART_BIN_ATTACH
    default:
        return -1;
    }
}

void cart_config_setup(int type, [[maybe_unused]] BYTE *rawcart)
{
    switch (type) {
#define CART_CONFIG_SETUP(id, fn) case id: fn(rawcart); break;
#include "cart/cart_dispatch.h"
#undef CART_CONFIG_SETUP
    default:
        break;
    }
}

void cart_attach(int type, BYTE *rawcart)
{
    // The rivals go first, so that whatever their detach does to the lines of the shared position
    // happens before the new cartridge sets them.
    cart_exclusions(type);
    cart_config_setup(type, rawcart);
}

void cart_detach(int type)
{
    switch (type) {
#define CART_DETACH(id, fn) case id: fn(); break;
#include "cart/cart_dispatch.h"
#undef CART_DETACH
    default:
        break;
    }
}

void cart_detach_slotmain(void)
{
    if (mem_cartridge_type == CARTRIDGE_NONE) {
        return;
    }
    // The type's own detach runs before the id and the file name are cleared, so it can still see
    // both.
    cart_detach(mem_cartridge_type);
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
    cart_power_off();
    mem_cartridge_type = CARTRIDGE_NONE;
    cart_main_attach_type = CARTRIDGE_NONE;
    lib_free(cart_main_file_name);
    // The next attach to the main slot frees this pointer again, so it must not keep the old
    // address.
    cart_main_file_name = nullptr;
}

// Slot 0, slot 1, the I/O-only devices, the main slot last; each device's detach tolerates being
// off.
void cart_detach_all(void)
{
    static constexpr int devices[] = {CARTRIDGE_IEEE488, CARTRIDGE_MAGIC_VOICE, CARTRIDGE_MMC64, CARTRIDGE_DQBB,
                                      CARTRIDGE_EXPERT, CARTRIDGE_ISEPIC, CARTRIDGE_RAMCART, CARTRIDGE_DIGIMAX,
                                      CARTRIDGE_GEORAM, CARTRIDGE_REU, CARTRIDGE_SFX_SOUND_EXPANDER,
                                      CARTRIDGE_SFX_SOUND_SAMPLER};
    for (int id : devices) {
        // This calls cart_detach and not cartridge_detach_image, which would ask for a reset for
        // each device; the caller asks when all are gone.
        cart_detach(id);
    }
    cart_detach_slotmain();
}

// Uses the freeze rows only to see whether one exists for the type; the function in the row is not
// called.
int cart_has_freeze(int type)
{
    switch (type) {
#define CART_FREEZE(id, fn) case id: return 1;
#include "cart/cart_dispatch.h"
#undef CART_FREEZE
    default:
        return 0;
    }
}

// -1 for a type without a FREEZE_ALLOWED row.
int cart_ask_freeze_allowed(int type)
{
    switch (type) {
// The comparison folds the answer to 0 or 1, which keeps -1 free to mean that nobody was asked.
#define CART_FREEZE_ALLOWED(id, fn) case id: return fn() != 0;
#include "cart/cart_dispatch.h"
#undef CART_FREEZE_ALLOWED
    default:
        return -1;
    }
}

// A type without a freeze row falls to the default, so the NMI alarm can pass in the main slot's
// id without looking at it first.
void cart_freeze(int type)
{
    switch (type) {
#define CART_FREEZE(id, fn) case id: fn(); break;
#include "cart/cart_dispatch.h"
#undef CART_FREEZE
    default:
        break;
    }
}

// The slot-1 freezers, asked before the main slot.
constexpr int slot1_freezers[] = {CARTRIDGE_EXPERT, CARTRIDGE_ISEPIC};

// A main type that asks nobody freezes whenever it has a freeze.
int cart_freeze_allowed(void)
{
    for (int id : slot1_freezers) {
        // Above zero leaves out both a refusal (0) and a type without a row (-1).
        if (cart_ask_freeze_allowed(id) > 0) {
            return 1;
        }
    }
    int main = cart_ask_freeze_allowed(mem_cartridge_type);
    // A 0 from the type's own row refuses even though it has a freeze. Only -1 falls back to
    // cart_has_freeze, which gives 1 for a type with a freeze row and 0 for one without.
    return main >= 0 ? main : cart_has_freeze(mem_cartridge_type);
}

// Three cycles after the NMI went active: the freezers switch to their freeze mapping.
void cart_nmi_alarm(void)
{
    for (int id : slot1_freezers) {
        // The answer is taken afresh and not carried over from the freeze alarm, so a slot-1
        // freezer switches only if it allows a freeze at this moment.
        if (cart_ask_freeze_allowed(id) > 0) {
            cart_freeze(id);
        }
    }
    cart_freeze(mem_cartridge_type);
}

void cart_nmi_alarm_triggered(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    alarm_unset(cart_nmi_alarm_handle);
    // CLOCK_MAX means that nothing is pending. It is stored before the freezers run, so
    // cart_nmi_trap does not freeze a second time for the same press.
    cart_nmi_alarm_time = CLOCK_MAX;
    cart_nmi_alarm();
}

void cart_freeze_alarm_triggered(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    alarm_unset(cart_freeze_alarm);
    cart_freeze_alarm_time = CLOCK_MAX;
    // Permission is asked when the alarm fires, not at the button press, so the state after the
    // random delay counts. A refusal raises no NMI and leaves the second alarm unset.
    if (!cart_freeze_allowed()) {
        return;
    }
    interrupt_set_nmi(maincpu_int_status, cart_int_num, IK_NMI, maincpu_clk);
    // With the NMI raised at clock 1000 the freeze is due at 1003. The time is also kept outside
    // the alarm, where the trap, the clock rebase and cart_undump_alarms read it.
    cart_nmi_alarm_time = maincpu_clk + 3;
    alarm_set(cart_nmi_alarm_handle, cart_nmi_alarm_time);
}

// The CPU reads the NMI vector two cycles after the raise, before the NMI alarm's third: a
// freezer that has not switched yet switches here, so the vector comes from its freeze mapping.
// The slot-1 NMI entries (Expert) add their lines below.
void cart_nmi_trap(void)
{
    // A time other than CLOCK_MAX says that a freeze still waits. An NMI taken with none waiting
    // skips this part and leaves the freezers' mapping alone.
    if (cart_nmi_alarm_time != CLOCK_MAX) {
        // The trap is installed by cartridge_init_config, which can run before cartridge_init has
        // made the alarm.
        if (cart_nmi_alarm_handle != nullptr) {
            alarm_unset(cart_nmi_alarm_handle);
        }
        cart_nmi_alarm_time = CLOCK_MAX;
        cart_nmi_alarm();
    }
    // Every NMI, the RESTORE key's too, turns the Expert's RAM in under the vector.
    if (expert_cart_enabled()) {
        expert_nmi_entry();
    }
}

// The core moves only alarms when it rebases the clock; the stored clocks move with them.
void cart_clk_rebase(CLOCK amount, void *data)
{
    (void)data;
    // CLOCK_MAX is a marker and not a time; subtracting from it would make an idle alarm look
    // pending. For a real time, 6200 with an amount of 5000 becomes 1200.
    if (cart_freeze_alarm_time != CLOCK_MAX) {
        cart_freeze_alarm_time -= amount;
    }
    if (cart_nmi_alarm_time != CLOCK_MAX) {
        cart_nmi_alarm_time -= amount;
    }
}

// Hands a slot-0 device the merged lines of slot 1 and the main slot, which it may change on their
// way to the machine. The merge has to be current before this is called.
void cart_config_init_passthrough(int type)
{
    switch (type) {
#define CART_CONFIG_INIT_PASSTHROUGH(id, fn) case id: fn(&export_passthrough); break;
#include "cart/cart_dispatch.h"
#undef CART_CONFIG_INIT_PASSTHROUGH
    default:
        break;
    }
}

void cart_config_init(int type)
{
    switch (type) {
#define CART_CONFIG_INIT(id, fn) case id: fn(); break;
#include "cart/cart_dispatch.h"
#undef CART_CONFIG_INIT
    default:
        // The fallback switches the main slot's lines off whatever the type is. A slot-1 type
        // passed in by cartridge_init_config therefore needs a row of its own, or it would undo
        // the lines the main cartridge has just set.
        cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
        break;
    }
}

void cart_reset_type(int type)
{
    switch (type) {
#define CART_RESET(id, fn) case id: fn(); break;
#include "cart/cart_dispatch.h"
#undef CART_RESET
    default:
        break;
    }
}

const char *cart_get_file_name(int type)
{
    switch (type) {
#define CART_GET_FILE_NAME(id, fn) case id: return fn();
#include "cart/cart_dispatch.h"
#undef CART_GET_FILE_NAME
    default:
        // A type without a row gives an empty string here and not null.
        return "";
    }
}

// Both branches give a fresh string, which the caller releases with lib_free. The full path keeps
// the stored name usable after the working directory changes.
char *absolute_name(const char *filename)
{
    char *abs = nullptr;
    if (archdep_path_is_relative(filename)) {
        archdep_expand_path(&abs, filename);
    } else {
        abs = lib_stralloc(filename);
    }
    return abs;
}

}  // namespace

// The type in the main slot, or CARTRIDGE_NONE while it is empty. The other positions have no such
// variable: their devices are asked one by one whether they are on.
int mem_cartridge_type = CARTRIDGE_NONE;
char *cart_main_file_name = nullptr;
// The id the main image was attached with. For a CRT file this is CARTRIDGE_CRT, while
// mem_cartridge_type holds the type found in its header; cartridge_set_default needs the former to
// attach the file again the same way.
int cart_main_attach_type = CARTRIDGE_NONE;
CLOCK cart_freeze_alarm_time = CLOCK_MAX;
CLOCK cart_nmi_alarm_time = CLOCK_MAX;
// While this is set, each change of cartridge that goes through cart_power_off resets the machine.
int cart_setting_reset = 1;
// The default cartridge as a pair of type and file; cartridge_set_default writes both together.
int cart_setting_type = CARTRIDGE_NONE;
char *cart_setting_file = nullptr;

// Searches the table from the top. An id without a row, such as 33, gives null, so callers have to
// test the result.
const cart_type_info_t *cart_type_info(int id)
{
    for (const cart_type_info_t &t : cart_types) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

const cart_type_info_t *cart_type_table(int *count)
{
    *count = (int)(sizeof cart_types / sizeof cart_types[0]);
    return cart_types;
}

// Decides by exclusion: ids that are not listed, known or not, count as main slot. The REU (-105)
// lies in the range from -112 to -100 and gives 0, while generic 8KB (-3) and Ocean (5) give 1. A
// new device outside the main slot needs an id in that range or a case here.
int cart_is_slotmain(int type)
{
    switch (type) {
    case CARTRIDGE_EXPERT:
    case CARTRIDGE_MMC64:
    case CARTRIDGE_IEEE488:
    case CARTRIDGE_MAGIC_VOICE:
    case -116:
    case -117:
        return 0;
    default:
        return !(type >= -112 && type <= -100);
    }
}

int cart_type_enabled(int type)
{
    switch (type) {
#define CART_ENABLED(id, fn) case id: return fn();
#include "cart/cart_dispatch.h"
#undef CART_ENABLED
    default:
        return 0;
    }
}

int cartridge_type_enabled(int type)
{
    // The main slot is compared by id and the other devices are asked. With an empty main slot,
    // CARTRIDGE_NONE itself therefore gives 1.
    return type == mem_cartridge_type ? 1 : cart_type_enabled(type);
}

int cart_getid_slot0(void)
{
    // The exclusions leave one slot-0 device on after an attach or enable. Should several be on,
    // the first in this order is the one named.
    for (int id : {CARTRIDGE_MMC64, CARTRIDGE_MAGIC_VOICE, CARTRIDGE_IEEE488}) {
        if (cart_type_enabled(id)) {
            return id;
        }
    }
    return CARTRIDGE_NONE;
}

// ISEPIC only counts while its switch is on; its module adds that check in front.
int cart_getid_slot1(void)
{
    if (isepic_cart_active()) {
        return CARTRIDGE_ISEPIC;
    }
    for (int id : {CARTRIDGE_EXPERT, CARTRIDGE_RAMCART, CARTRIDGE_DQBB}) {
        if (cart_type_enabled(id)) {
            return id;
        }
    }
    return CARTRIDGE_NONE;
}

int cart_getid_slotmain(void)
{
    return mem_cartridge_type;
}

// Only the attach id is set here, and only for a main-slot type; mem_cartridge_type and the file
// name stay as they are.
void cart_attach_from_snapshot(int type)
{
    if (cart_is_slotmain(type)) {
        cart_main_attach_type = type;
    }
}

void cartridge_set_random_source(int (*func)(void))
{
    // Null brings back the C library's rand.
    cart_rand = func != nullptr ? func : rand;
}

// A device's setup (the TPI and Magic Voice chip contexts) adds its line here.
void cartridge_setup_context(struct machine_context_s *machine_ctx)
{
    tpi_setup_context(machine_ctx);
    magicvoice_setup_context(machine_ctx);
}

// Option attaches and the first power-up configuration come before this, so neither may need the
// alarms or the interrupt source. The devices' inits (MMC64, Magic Voice, IEEE-488 Interface,
// RamCart, GEO-RAM, REU) add their lines in front, in this order.
void cartridge_init(void)
{
    mmc64_init();
    magicvoice_init();
    tpi_init();
    ramcart_init();
    georam_init();
    reu_init();
    cart_nmi_alarm_handle = alarm_new(maincpu_alarm_context, "Cartridge", cart_nmi_alarm_triggered, nullptr);
    cart_freeze_alarm = alarm_new(maincpu_alarm_context, "Cartridge", cart_freeze_alarm_triggered, nullptr);
    cart_int_num = interrupt_cpu_status_int_new(maincpu_int_status, "Cartridge");
    // Without this callback a pending time would lie too far ahead after a rebase, by the amount
    // taken off the clock.
    clk_guard_add_callback(maincpu_clk_guard, cart_clk_rebase, nullptr);
}

void cartridge_shutdown(void)
{
    tpi_shutdown();
    magicvoice_shutdown();
}

void cartridge_init_config(void)
{
    // The order matters: the main slot and slot 1 set their lines first, then the merge is formed
    // from both, and the slot-0 device comes last because it works on the merged lines.
    if (mem_cartridge_type != CARTRIDGE_NONE) {
        cart_config_init(mem_cartridge_type);
    }
    for (int id : {CARTRIDGE_RAMCART, CARTRIDGE_DQBB, CARTRIDGE_EXPERT, CARTRIDGE_ISEPIC}) {
        if (cart_type_enabled(id)) {
            cart_config_init(id);
        }
    }
    cart_passthrough_changed();
    for (int id : {CARTRIDGE_MAGIC_VOICE, CARTRIDGE_MMC64, CARTRIDGE_IEEE488}) {
        if (cart_type_enabled(id)) {
            cart_config_init_passthrough(id);
            // Only one slot-0 device can stand between the merged lines and the machine, so the
            // first enabled one ends the search.
            break;
        }
    }
    // Without an interrupt status there is nothing to hang the trap on, and it waits for a later
    // call.
    if (maincpu_int_status != nullptr) {
        interrupt_set_nmi_trap_func(maincpu_int_status, cart_nmi_trap);
    }
}

void cartridge_reset(void)
{
    // cartridge_init makes both alarms together, so the test of one covers the other.
    if (cart_freeze_alarm != nullptr) {
        alarm_unset(cart_freeze_alarm);
        alarm_unset(cart_nmi_alarm_handle);
    }
    // A reset drops a press that is still under way. With the times cleared, neither the trap nor
    // cart_undump_alarms can bring it back.
    cart_freeze_alarm_time = CLOCK_MAX;
    cart_nmi_alarm_time = CLOCK_MAX;
    cart_reset_memptr();
    for (int id : {CARTRIDGE_DIGIMAX, CARTRIDGE_GEORAM, CARTRIDGE_REU, CARTRIDGE_SFX_SOUND_EXPANDER,
                   CARTRIDGE_SFX_SOUND_SAMPLER}) {
        if (cart_type_enabled(id)) {
            cart_reset_type(id);
        }
    }
    // The main type needs no enabled test, since its id alone says that it is there. An id without
    // a reset row does nothing.
    cart_reset_type(mem_cartridge_type);
    for (int id : {CARTRIDGE_DQBB, CARTRIDGE_EXPERT, CARTRIDGE_RAMCART, CARTRIDGE_ISEPIC, CARTRIDGE_IEEE488,
                   CARTRIDGE_MAGIC_VOICE, CARTRIDGE_MMC64}) {
        if (cart_type_enabled(id)) {
            cart_reset_type(id);
        }
    }
}

// Stands for switching the machine off to change a cartridge. With the setting off no reset
// follows, and the change happens under the running program.
void cart_power_off(void)
{
    if (cart_setting_reset) {
        machine_trigger_reset(MACHINE_RESET_MODE_HARD);
    }
}

// The checks on a CRT file come before anything is detached, so an unsuitable one leaves the port
// as it was. After the detach there is no way back: if reading the image then fails, the old
// cartridge is gone and the position stays empty.
int cartridge_attach_image(int type, const char *filename)
{
    if (filename == nullptr) {
        return -1;
    }
    // An empty name counts as success with nothing to do, unlike the null name above, which is an
    // error.
    if (type == CARTRIDGE_NONE || *filename == '\0') {
        return 0;
    }
    char *abs = absolute_name(filename);
    int carttype = type;
    if (type == CARTRIDGE_CRT) {
        carttype = crt_getid(abs);
        // No CRT file, or one no reader takes: nothing to push out for it.
        if (carttype < 0) {
            log_message(LOG_DEFAULT, "CART: could not attach '%s'.", abs);
            lib_free(abs);
            return -1;
        }
        // The number from the header becomes the id that the tests and the detach below work with.
        carttype = crt_type_from_header(carttype);
        bool known = crt_type_known(carttype);
        // A type can be known and still have no CRT reader. Both cases are refused here, but only
        // an unknown id also gets the startup error.
        if (!known || !cart_has_crt_reader(carttype)) {
            if (!known) {
                archdep_startup_log_error("unknown CRT ID: %d\n", carttype);
            }
            log_message(LOG_DEFAULT, "CART: could not attach '%s'.", abs);
            lib_free(abs);
            return -1;
        }
    }

    // The buffer lives only until the end of this call, so a type's config setup has to copy what
    // it keeps, as capture_config_setup does.
    BYTE *rawcart = (BYTE *)lib_malloc(CART_ATTACH_BUFFER_SIZE);
    // For a device outside the main slot this is CARTRIDGE_NONE, so attaching a REU does not
    // remove the main cartridge first.
    int main_id = cart_is_slotmain(carttype) ? mem_cartridge_type : CARTRIDGE_NONE;
    if (main_id != CARTRIDGE_NONE) {
        cartridge_detach_image(main_id);
    }
    // For a device outside the main slot, this removes an earlier attach of the same device. For a
    // main type it finds the slot already emptied: with Action Replay (1) in place and Ocean (5)
    // coming, the call above did the work.
    if (carttype != main_id) {
        cartridge_detach_image(carttype);
    }

    int attached = type == CARTRIDGE_CRT ? crt_attach(abs, rawcart)
                   : cart_bin_attach(type, abs, rawcart) < 0 ? -1 : type;
    // The test is for -1 exactly and not for any negative value, because several real ids are
    // negative: a generic 8KB image comes back as -3.
    if (attached == -1) {
        lib_free(rawcart);
        log_message(LOG_DEFAULT, "CART: could not attach '%s'.", abs);
        lib_free(abs);
        return -1;
    }
    if (cart_is_slotmain(attached)) {
        // The id and bank 0 are set before cart_attach, so the type's config setup starts from
        // known banks and can still choose others.
        mem_cartridge_type = attached;
        cart_romhbank_set_slotmain(0);
        cart_romlbank_set_slotmain(0);
    }
    cart_attach(attached, rawcart);
    cart_power_off();
    if (cart_is_slotmain(attached)) {
        // This keeps the id as requested, possibly CARTRIDGE_CRT, and not the type that was found.
        cart_main_attach_type = type;
        lib_free(cart_main_file_name);
        // A copy, because abs is freed below. Only the main slot's name is kept here; for other
        // types cartridge_get_file_name asks the type's own function.
        cart_main_file_name = lib_stralloc(abs);
    }
    lib_free(rawcart);
    log_message(LOG_DEFAULT, "CART: attached '%s' as ID %d.", abs, carttype);
    lib_free(abs);
    return 0;
}

void cartridge_detach_image(int type)
{
    // A CRT id names a kind of file and not a position, so here it stands for the main slot.
    // CARTRIDGE_NONE stands for everything on the port.
    if (type == CARTRIDGE_CRT) {
        cart_detach_slotmain();
    } else if (type == CARTRIDGE_NONE) {
        cart_detach_all();
    } else if (cart_is_slotmain(type)) {
        cart_detach_slotmain();
    } else {
        cart_detach(type);
    }
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
    cart_power_off();
}

void cartridge_set_default(void)
{
    if (cart_main_file_name != nullptr && util_file_exists(cart_main_file_name)) {
        // A file with a CRT header is stored as CARTRIDGE_CRT, so its type is read from the file
        // at the next attach. A header number of 0 falls through to the attach id below, which is
        // CARTRIDGE_CRT as well if the file came in that way.
        if (crt_getid(cart_main_file_name) > 0) {
            util_string_set(&cart_setting_file, cart_main_file_name);
            cart_setting_type = CARTRIDGE_CRT;
            return;
        }
        if (cart_main_attach_type != CARTRIDGE_NONE) {
            util_string_set(&cart_setting_file, cart_main_file_name);
            cart_setting_type = cart_main_attach_type;
            return;
        }
    }
    // Reached with no main image, a file that no longer exists or no attach id: the old default is
    // cleared and not kept.
    util_string_set(&cart_setting_file, "");
    cart_setting_type = CARTRIDGE_NONE;
}

int cartridge_save_image(int type, const char *filename)
{
    if (filename == nullptr) {
        return -1;
    }
    const char *ext = util_get_extension(filename);
    // The extension alone picks the format, and the compare is case-sensitive: "crt" writes a CRT
    // file, while any other extension or none writes a raw image.
    if (ext != nullptr && strcmp(ext, "crt") == 0) {
        return cartridge_crt_save(type, filename);
    }
    return cartridge_bin_save(type, filename);
}

int cartridge_crt_save(int type, [[maybe_unused]] const char *filename)
{
    switch (type) {
#define CART_CRT_SAVE(id, fn) case id: return fn(filename);
#include "cart/cart_dispatch.h"
#undef CART_CRT_SAVE
    default:
        return -1;
    }
}

int cartridge_bin_save(int type, [[maybe_unused]] const char *filename)
{
    switch (type) {
#define CART_BIN_SAVE(id, fn) case id: return fn(filename);
#include "cart/cart_dispatch.h"
#undef CART_BIN_SAVE
    default:
        return -1;
    }
}

int cartridge_flush_image(int type)
{
    switch (type) {
#define CART_FLUSH(id, fn) case id: return fn();
#include "cart/cart_dispatch.h"
#undef CART_FLUSH
    default:
        return -1;
    }
}

int cartridge_enable(int type)
{
    switch (type) {
#define CART_ENABLE(id, fn) case id: fn(); break;
#include "cart/cart_dispatch.h"
#undef CART_ENABLE
    default:
        break;
    }
    cart_exclusions(type);
    // Success is read back from the device's state and not from its enable function, so a device
    // that was already on gives 0 and one that stayed off gives -1.
    return cart_type_enabled(type) ? 0 : -1;
}

const char *cartridge_get_file_name(int type)
{
    if (type == mem_cartridge_type) {
        // This is the stored string itself and not a copy. The next detach or attach of the main
        // slot frees it, so a caller that keeps the name has to copy it.
        return cart_main_file_name;
    }
    return cart_get_file_name(type);
}

void cartridge_trigger_freeze(void)
{
    if (cart_freeze_alarm == nullptr) {
        return;
    }
    // A float product, scaled in double precision: a uniform point within one frame. Near 2^31 the
    // float rounds up to a whole frame, one cycle too far.
    long frame = machine_get_cycles_per_frame();
    // With a frame of 20000 cycles and a random value of 2^30, half of the range, the delay is
    // 10000.
    int delay = (int)((double)((float)frame * (float)cart_rand()) * (1.0 / 2147483648.0));
    if (delay >= frame) {
        delay = (int)frame - 1;
    }
    // The extra cycle keeps the alarm ahead of the present clock. With a frame of 20000 cycles the
    // delay runs from 0 to 19999, so the alarm falls between 1 and 20000 cycles from now.
    cart_freeze_alarm_time = maincpu_clk + 1 + (CLOCK)delay;
    alarm_set(cart_freeze_alarm, cart_freeze_alarm_time);
}

// Raises the line without setting the second alarm, so no freezer changes its mapping. The line
// stays active until cartridge_release_freeze. The interrupt source must exist, so cartridge_init
// has to come first.
void cartridge_trigger_freeze_nmi_only(void)
{
    interrupt_set_nmi(maincpu_int_status, cart_int_num, IK_NMI, maincpu_clk);
}

void cartridge_release_freeze(void)
{
    // The value 0 withdraws the NMI of the cartridge source.
    interrupt_set_nmi(maincpu_int_status, cart_int_num, 0, maincpu_clk);
}

// Speech interrupts are plain NMIs: through the NMI alarm each one would also freeze a freezer.
void cart_trigger_nmi(void)
{
    cartridge_trigger_freeze_nmi_only();
}

// Sets the alarms again from the two stored times, so those have to be filled in first. A time of
// CLOCK_MAX means that this alarm was not pending.
void cart_undump_alarms(void)
{
    if (cart_freeze_alarm == nullptr) {
        return;
    }
    if (cart_freeze_alarm_time != CLOCK_MAX) {
        alarm_set(cart_freeze_alarm, cart_freeze_alarm_time);
    }
    if (cart_nmi_alarm_time != CLOCK_MAX) {
        alarm_set(cart_nmi_alarm_handle, cart_nmi_alarm_time);
    }
}

// Three kinds of row share one switch because the readers differ in what they need: the open file
// and the buffer, the file name too, or the header bytes as well. An id may appear in only one of
// the kinds, since a second case with the same label would not compile.
int cart_crt_attach_type(int type, [[maybe_unused]] FILE *fd, [[maybe_unused]] BYTE *rawcart,
                         [[maybe_unused]] const BYTE *header, [[maybe_unused]] const char *filename)
{
    switch (type) {
#define CART_CRT_ATTACH(id, fn) case id: return fn(fd, rawcart);
#define CART_CRT_ATTACH_NAMED(id, fn) case id: return fn(fd, rawcart, filename);
#define CART_CRT_ATTACH_HEADER(id, fn) case id: return fn(fd, rawcart, header, filename);
#include "cart/cart_dispatch.h"
#undef CART_CRT_ATTACH
#undef CART_CRT_ATTACH_NAMED
#undef CART_CRT_ATTACH_HEADER
    default:
        return -1;
    }
}

// Has to list the same kinds of row as cart_crt_attach_type. With one missing here,
// cartridge_attach_image would refuse files of a type that does have a reader.
int cart_has_crt_reader(int type)
{
    switch (type) {
#define CART_CRT_ATTACH(id, fn) case id: return 1;
#define CART_CRT_ATTACH_NAMED(id, fn) case id: return 1;
#define CART_CRT_ATTACH_HEADER(id, fn) case id: return 1;
#include "cart/cart_dispatch.h"
#undef CART_CRT_ATTACH
#undef CART_CRT_ATTACH_NAMED
#undef CART_CRT_ATTACH_HEADER
    default:
        return 0;
    }
}

int cart_snapshot_write_type(int type, [[maybe_unused]] struct snapshot_s *s)
{
    switch (type) {
// The id is passed on so that one function can serve several types.
#define CART_SNAPSHOT_WRITE(id, fn) case id: return fn(s, id);
#include "cart/cart_dispatch.h"
#undef CART_SNAPSHOT_WRITE
    default:
        return -1;
    }
}

int cart_snapshot_read_type(int type, [[maybe_unused]] struct snapshot_s *s, [[maybe_unused]] int apply)
{
    switch (type) {
#define CART_SNAPSHOT_READ(id, fn) case id: return fn(s, id, apply);
#include "cart/cart_dispatch.h"
#undef CART_SNAPSHOT_READ
    default:
        return -1;
    }
}

// Tells a type that has no reader from one whose read failed, since cart_snapshot_read_type gives
// -1 for both.
int cart_has_snapshot_reader(int type)
{
    switch (type) {
#define CART_SNAPSHOT_READ(id, fn) case id: return 1;
#include "cart/cart_dispatch.h"
#undef CART_SNAPSHOT_READ
    default:
        return 0;
    }
}

// The sound core's chips beyond the SID: 0x20 DigiMAX, 0x40 SFX Sound Sampler, 0x60 SFX Sound
// Expander, 0x80 Magic Voice, 32 registers each. With two SIDs the core calls these once per chip;
// a cartridge chip with state advances only on the first chip's call and mixes the same samples
// into the second. Each device adds its lines here.
void cartridge_sound_machine_init(struct sound_s *psid, int speed, int cycles_per_sec)
{
    (void)psid;
    (void)speed;
    (void)cycles_per_sec;
    digimax_sound_machine_init();
    sfx_soundexpander_sound_machine_init(speed);
    sfx_soundsampler_sound_machine_init();
    magicvoice_sound_machine_init(psid, speed, cycles_per_sec);
}

void cartridge_sound_machine_close(struct sound_s *psid)
{
    (void)psid;
    sfx_soundexpander_sound_machine_close();
    magicvoice_sound_machine_close(psid);
}

void cartridge_sound_machine_calculate_samples(struct sound_s *psid, int16_t *pbuf, int nr, int interleave,
                                               int *delta_t)
{
    (void)psid;
    (void)delta_t;
    digimax_sound_machine_calculate_samples(pbuf, nr, interleave);
    sfx_soundsampler_sound_machine_calculate_samples(pbuf, nr, interleave);
    // The Sound Expander takes no psid, so it is told whether this is the first chip's call. Magic
    // Voice gets psid itself.
    sfx_soundexpander_sound_machine_calculate_samples(pbuf, nr, interleave, cart_sound_first_chip(psid));
    magicvoice_sound_machine_calculate_samples(psid, pbuf, nr, interleave);
}

void cartridge_sound_machine_store(struct sound_s *psid, WORD addr, BYTE value)
{
    (void)psid;
    if (addr >= 0x20 && addr <= 0x3F) {
        digimax_sound_machine_store(addr, value);
    } else if (addr >= 0x40 && addr <= 0x5F) {
        sfx_soundsampler_sound_machine_store(addr, value);
    } else if (addr >= 0x60 && addr <= 0x7F) {
        sfx_soundexpander_sound_machine_store(addr, value);
    } else if (addr >= 0x80 && addr <= 0x9F) {
        // Magic Voice counts its registers from 0, so 0x85 arrives as 0x05. The other three
        // devices get the address unchanged.
        magicvoice_sound_machine_store(psid, (WORD)(addr - 0x80), value);
    }
}

int cartridge_sound_machine_read(struct sound_s *psid, WORD addr, BYTE *value)
{
    (void)psid;
    if (addr >= 0x20 && addr <= 0x3F) {
        *value = digimax_sound_machine_read(addr);
        return 1;
    }
    if (addr >= 0x40 && addr <= 0x5F) {
        *value = sfx_soundsampler_sound_machine_read(addr);
        return 1;
    }
    if (addr >= 0x60 && addr <= 0x7F) {
        *value = sfx_soundexpander_sound_machine_read(addr);
        return 1;
    }
    if (addr >= 0x80 && addr <= 0x9F) {
        *value = magicvoice_sound_machine_read(psid, (WORD)(addr - 0x80));
        return 1;
    }
    // Below 0x20 and from 0xA0 up no cartridge chip answers. The 0 tells the caller so, and value
    // is left untouched.
    return 0;
}

// No enabled test stands in front of these calls, nor in the init, close and sample hooks, so each
// device's sound functions have to cope with the device being off.
void cartridge_sound_machine_reset(struct sound_s *psid, CLOCK cpu_clk)
{
    (void)psid;
    (void)cpu_clk;
    digimax_sound_reset();
    sfx_soundsampler_sound_reset();
    sfx_soundexpander_sound_reset();
    magicvoice_sound_machine_reset(psid);
}
