// The port's own settings (reset on change, the default cartridge), its options, the monitor's
// hooks, and the "C64CART" snapshot module with the modules of the attached cartridges.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "c64/c64.h"
#include "c64/c64export.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/mmc64.h"
#include "cart/easyflash.h"
#include "cart/ide64.h"
#include "cart/mmcreplay.h"
#include "cart/retroreplay.h"
#include "cart/reu.h"
#include "cart/dqbb.h"
#include "cart/georam.h"
#include "cart/ramcart.h"
#include "cart/tpi.h"
#include "cart/magicvoice.h"
#include "cart/digimax.h"
#include "cart/expert.h"
#include "cart/isepic.h"
#include "cart/sfx_soundexpander.h"
#include "cart/sfx_soundsampler.h"
#include "core/monitor_interface.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

// Ties the cartridge port to the emulator's settings, command line, monitor and snapshots. A
// changed type or file name ends in attach_default, which attaches once both are usable, so the
// two settings may arrive in either order. Command-line rows are built once from the cartridge
// type table and carry the cartridge id to attach_option. Saving writes the port's state and its
// list of users, then the module of each user. Loading parses the port's module into a local
// struct, tries the users' modules without applying them, and only then detaches and restores, so
// a snapshot refused by these checks leaves the port alone.
constexpr BYTE SNAP_MAJOR = 0;
constexpr BYTE SNAP_MINOR = 1;
constexpr const char *SNAP_MODULE = "C64CART";
// Bounds the id arrays on both sides: the writer gives up at a 17th user, and the reader refuses a
// count above 16 before it fills port_snapshot_t.
constexpr int MAX_PORT_USERS = 16;
constexpr int NUM_BANKS = 128;

// Type t, file f, as the settings file names them. A generic CRT (header type 0) is never the
// default: its type is not in the file, and 0 means "CRT file".
int attach_default(int type, const char *file)
{
    // No usable file is no error: the result is 0, and the type that set_type has just stored
    // waits until set_file brings a name.
    if (file == nullptr || !util_file_exists(file)) {
        return 0;
    }
    // A header type above 0 overrides the configured type, so the CRT file itself decides what is
    // attached. crt_getid gives the type unsigned, so a negative type passes as well: FF 99 reads
    // as 65433. A raw image gives -1 and is attached as the configured type.
    if (crt_getid(file) > 0) {
        type = CARTRIDGE_CRT;
    } else if (type == CARTRIDGE_NONE || type == CARTRIDGE_CRT) {
        return 0;
    }
    // For a CRT file this replaces the value set_type stored, so the setting becomes CARTRIDGE_CRT
    // whatever number was asked for.
    cart_setting_type = type;
    return cartridge_attach_image(type, file);
}

int set_reset(int value, void *)
{
    cart_setting_reset = value != 0;
    return 0;
}

int set_type(int value, void *)
{
    // The old value is kept for the comparison below, since the new one must be stored before
    // attach_default may replace it. Setting the same type again attaches nothing, and a failed
    // attach returns its error with the type still stored.
    int old = cart_setting_type;
    cart_setting_type = value;
    return value != old ? attach_default(value, cart_setting_file) : 0;
}

int set_file(const char *value, void *)
{
    // The name is null after cartridge_resources_shutdown and may be null before the first
    // setting; the strcmp below needs a string.
    if (cart_setting_file == nullptr) {
        util_string_set(&cart_setting_file, "");
    }
    if (value == nullptr) {
        value = "";
    }
    if (strcmp(value, cart_setting_file) == 0) {
        return 0;
    }
    if (util_file_exists(value)) {
        // The copy is stored first, because attach_default is handed the stored name rather than
        // the caller's pointer.
        util_string_set(&cart_setting_file, value);
        return attach_default(cart_setting_type, cart_setting_file);
    }
    // A name without a file clears both settings and still counts as success. The type is assigned
    // directly instead of through set_type, so nothing is attached on this path.
    cart_setting_type = CARTRIDGE_NONE;
    util_string_set(&cart_setting_file, "");
    return 0;
}

const resource_int_t resources_int[] = {
    {"CartridgeReset", 1, RES_EVENT_NO, 0, &cart_setting_reset, set_reset, nullptr},
    {"CartridgeType", CARTRIDGE_NONE, RES_EVENT_STRICT, CARTRIDGE_NONE, &cart_setting_type, set_type, nullptr},
    RESOURCE_INT_LIST_END,
};

const resource_string_t resources_string[] = {
    {"CartridgeFile", "", RES_EVENT_NO, nullptr, &cart_setting_file, set_file, nullptr},
    RESOURCE_STRING_LIST_END,
};

int attach_option(const char *value, void *param)
{
    // The param is the cartridge id itself carried in a pointer, not an address. Going back
    // through the signed intptr_t keeps a negative id negative.
    return cartridge_attach_image((int)(intptr_t)param, value);
}

int detach_option(const char *, void *)
{
    cartridge_detach_image(CARTRIDGE_NONE);
    return 0;
}

// The help listing's order, not the id table's.
constexpr const char *attach_option_order[] = {
    "-cart8", "-cart16", "-cartultimax", "-cartcrt", "-cartap", "-cartar2", "-cartar3", "-cartar4", "-cartar5",
    "-cartcap", "-cartcomal", "-cartdep256", "-cartdep64", "-cartdep7x8", "-cartdin", "-cartdsm", "-cartdqbb",
    "-carteasy", "-cartepyx", "-cartexos", "-cartexpert", "-cartfc1", "-cartfc3", "-cartfcplus", "-cartff",
    "-cartfm", "-cartfp", "-cartgk", "-cartgeoram", "-cartgs", "-cartide64", "-cartieee", "-cartisepic",
    "-cartkcs", "-cartmach5", "-cartmd", "-cartmf", "-cartmikro", "-cartmmc64", "-cartmmcr", "-cartmv",
    "-cartocean", "-cartp64", "-cartramcart", "-cartreu", "-cartrep256", "-cartross", "-cartrr", "-cartru",
    "-carts64", "-cartsb", "-cartse5", "-cartsg", "-cartsimon", "-cartss4", "-cartss5", "-cartstar", "-cartwl",
    "-cartws", "-cartzaxxon",
};

constexpr int NUM_ATTACH_OPTIONS = (int)(sizeof attach_option_order / sizeof attach_option_order[0]);

std::vector<cmdline_option_t> &option_rows(void)
{
    // Built at the first call and kept until the program ends, so a later registration finds the
    // finished rows again.
    static std::vector<cmdline_option_t> rows;
    return rows;
}

int mon_export_dump(void)
{
    return c64export_dump();
}

// The port's own module, read whole before anything is changed.
struct port_snapshot_t {
    // Number of port users, 0 to 16. With 0 the module ends after this byte and the other fields
    // keep the zeros the caller set.
    BYTE n;
    int main_id;
    BYTE game, exrom;
    int romh_bank, roml_bank;
    BYTE export_ram;
    BYTE phi1, phi2;
    DWORD freeze_time, nmi_time;
    cart_export_lines_t slot1, slotmain, passthrough;
    // Filled up to n, in the order of the export list at saving, which is also the order in which
    // the cartridges are attached again.
    int ids[MAX_PORT_USERS];
};

// Puts out four bytes in the order read_lines takes them back; the chain stops at the first failed
// write.
int write_lines(snapshot_module_t *m, const cart_export_lines_t &l)
{
    return snapshot_module_write_byte(m, l.game) < 0 || snapshot_module_write_byte(m, l.exrom) < 0
                   || snapshot_module_write_byte(m, l.ultimax_phi1) < 0
                   || snapshot_module_write_byte(m, l.ultimax_phi2) < 0
               ? -1
               : 0;
}

int read_lines(snapshot_module_t *m, cart_export_lines_t *l)
{
    return snapshot_module_read_byte(m, &l->game) < 0 || snapshot_module_read_byte(m, &l->exrom) < 0
                   || snapshot_module_read_byte(m, &l->ultimax_phi1) < 0
                   || snapshot_module_read_byte(m, &l->ultimax_phi2) < 0
               ? -1
               : 0;
}

int read_port_module(snapshot_t *s, port_snapshot_t *p)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, SNAP_MODULE, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // Major and minor must both match exactly, so raising either number makes the snapshots
    // written before it unreadable.
    if (major != SNAP_MAJOR || minor != SNAP_MINOR || snapshot_module_read_byte(m, &p->n) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    if (p->n == 0) {
        return snapshot_module_close(m);
    }
    // Takes up the four zero dwords the writer places before the ids. The ids begin at offset 54,
    // after the count byte, 37 bytes of state and these 16; without this read they would be taken
    // 16 bytes too early.
    DWORD reserved[4];
    // The count is tested first, so the loop below cannot run past ids. The fields come in the
    // order cartridge_snapshot_write_modules puts them out.
    if (p->n > MAX_PORT_USERS || snapshot_module_read_dword_into_int(m, &p->main_id) < 0
        || snapshot_module_read_byte(m, &p->game) < 0 || snapshot_module_read_byte(m, &p->exrom) < 0
        || snapshot_module_read_dword_into_int(m, &p->romh_bank) < 0
        || snapshot_module_read_dword_into_int(m, &p->roml_bank) < 0
        || snapshot_module_read_byte(m, &p->export_ram) < 0 || snapshot_module_read_byte(m, &p->phi1) < 0
        || snapshot_module_read_byte(m, &p->phi2) < 0 || snapshot_module_read_dword(m, &p->freeze_time) < 0
        || snapshot_module_read_dword(m, &p->nmi_time) < 0 || read_lines(m, &p->slot1) < 0
        || read_lines(m, &p->slotmain) < 0 || read_lines(m, &p->passthrough) < 0
        || snapshot_module_read_dword_array(m, reserved, 4) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    for (int i = 0; i < p->n; i++) {
        if (snapshot_module_read_dword_into_int(m, &p->ids[i]) < 0) {
            snapshot_module_close(m);
            return -1;
        }
    }
    return snapshot_module_close(m);
}

// Everything that would leave handlers of an unattached type running, or banks outside the
// stores, refuses the snapshot while the port is still as it was.
bool port_snapshot_fits(snapshot_t *s, const port_snapshot_t &p)
{
    if (p.romh_bank < 0 || p.romh_bank >= NUM_BANKS || p.roml_bank < 0 || p.roml_bank >= NUM_BANKS) {
        return false;
    }
    // A main cartridge must also appear among the users, or its id would be restored without its
    // module being read. No main cartridge at all is valid, as when the users are all outside the
    // main slot.
    bool main_listed = p.main_id == CARTRIDGE_NONE;
    for (int i = 0; i < p.n; i++) {
        main_listed = main_listed || p.ids[i] == p.main_id;
        // The reader must exist before it is called. The final 0 asks for a trial read; the same
        // call with 1 follows in cartridge_snapshot_read_modules once the port is empty.
        if (!cart_has_snapshot_reader(p.ids[i]) || cart_snapshot_read_type(p.ids[i], s, 0) < 0) {
            return false;
        }
    }
    return main_listed && (p.main_id == CARTRIDGE_NONE || cart_is_slotmain(p.main_id));
}

void detach_all_without_reset(void)
{
    // The setting is lowered around the detach so that the machine is not reset in the middle of
    // loading a snapshot, then put back to the user's value.
    int reset = cart_setting_reset;
    cart_setting_reset = 0;
    cartridge_detach_image(CARTRIDGE_NONE);
    cart_setting_reset = reset;
}

}  // namespace

int cartridge_resources_init(void)
{
    if (resources_register_int(resources_int) < 0) {
        return -1;
    }
    // The devices' settings come here, in the port's order: MMC64, Magic Voice, IEEE-488
    // Interface, Expert, DQBB, ISEPIC, RamCart, DigiMAX, GEO-RAM, REU, the SFX devices, EasyFlash,
    // IDE64, MMC Replay, Retro Replay.
    for (int (*init)(void) : {mmc64_resources_init, magicvoice_resources_init, tpi_resources_init, expert_resources_init,
                                   dqbb_resources_init, isepic_resources_init, ramcart_resources_init,
                                   digimax_resources_init, georam_resources_init, reu_resources_init,
                                   sfx_soundexpander_resources_init, sfx_soundsampler_resources_init,
                                   easyflash_resources_init, ide64_resources_init, mmcreplay_resources_init,
                                   retroreplay_resources_init}) {
        // The first failure ends the whole start with -1; nothing here takes back what was
        // registered before it.
        if (init() < 0) {
            return -1;
        }
    }
    return resources_register_string(resources_string) < 0 ? -1 : 0;
}

void cartridge_resources_shutdown(void)
{
    for (void (*shutdown)(void) : {digimax_resources_shutdown, georam_resources_shutdown, reu_resources_shutdown,
                                       sfx_soundexpander_resources_shutdown, sfx_soundsampler_resources_shutdown,
                                       expert_resources_shutdown, isepic_resources_shutdown, dqbb_resources_shutdown,
                                       ramcart_resources_shutdown, easyflash_resources_shutdown,
                                       ide64_resources_shutdown, mmcreplay_resources_shutdown,
                                       retroreplay_resources_shutdown}) {
        shutdown();
    }
    lib_free(cart_setting_file);
    // Null again after the free, the state that set_file and attach_default both test for.
    cart_setting_file = nullptr;
    lib_free(cart_main_file_name);
    cart_main_file_name = nullptr;
    mmc64_resources_shutdown();
    magicvoice_resources_shutdown();
    tpi_resources_shutdown();
}

int cartridge_cmdline_options_init(void)
{
    // The monitor reaches the port through these pointers. They are set before the registrations
    // below, so a failure there does not leave them unset.
    mon_cart_cmd.cartridge_attach_image = cartridge_attach_image;
    mon_cart_cmd.cartridge_detach_image = cartridge_detach_image;
    mon_cart_cmd.cartridge_trigger_freeze = cartridge_trigger_freeze;
    mon_cart_cmd.cartridge_trigger_freeze_nmi_only = cartridge_trigger_freeze_nmi_only;
    mon_cart_cmd.export_dump = mon_export_dump;

    // The devices' options, in the port's order (MMC64, IEEE-488 Interface, DQBB, Expert, ISEPIC,
    // RamCart, DigiMAX, GEO-RAM, REU, the SFX devices, EasyFlash, IDE64, MMC Replay, Retro
    // Replay), then the attach options.
    for (int (*init)(void) : {mmc64_cmdline_options_init, tpi_cmdline_options_init, dqbb_cmdline_options_init,
                                   expert_cmdline_options_init, isepic_cmdline_options_init,
                                   ramcart_cmdline_options_init, digimax_cmdline_options_init,
                                   georam_cmdline_options_init, reu_cmdline_options_init,
                                   sfx_soundexpander_cmdline_options_init, sfx_soundsampler_cmdline_options_init,
                                   easyflash_cmdline_options_init, ide64_cmdline_options_init,
                                   mmcreplay_cmdline_options_init, retroreplay_cmdline_options_init}) {
        if (init() < 0) {
            return -1;
        }
    }
    std::vector<cmdline_option_t> &rows = option_rows();
    // Built once; a second call registers the same rows instead of appending duplicates.
    if (rows.empty()) {
        int count = 0;
        const cart_type_info_t *table = cart_type_table(&count);
        // The outer loop follows the help order and the inner one looks up the name's id and help
        // text. A name the type table lacks adds no row and is noticed by the count below.
        for (const char *name : attach_option_order) {
            for (int i = 0; i < count; i++) {
                if (table[i].option != nullptr && strcmp(table[i].option, name) == 0) {
                    rows.push_back(CMDLINE_ROW_CALL(name, 1, attach_option, table[i].id, "<name>", table[i].help));
                }
            }
        }
        rows.push_back(CMDLINE_ROW_SET("-cartreset", "CartridgeReset", 1,
                                       "Reset machine if a cartridge is attached or detached"));
        rows.push_back(CMDLINE_ROW_SET("+cartreset", "CartridgeReset", 0,
                                       "Do not reset machine if a cartridge is attached or detached"));
        rows.push_back(CMDLINE_ROW_CALL("+cart", 0, detach_option, 0, nullptr, "Disable default cartridge"));
        // Registration gets a bare pointer without a length, so the list needs this end mark.
        rows.push_back(CMDLINE_LIST_END);
        // The 4 are the two reset switches, +cart and the end mark: 60 names must give 64 rows.
        // With one name unmatched there are 63, and the rows are cleared so that a later call
        // builds them afresh instead of registering a short list.
        if ((int)rows.size() != NUM_ATTACH_OPTIONS + 4) {
            rows.clear();
            return -1;
        }
    }
    if (cmdline_register_options(rows.data()) < 0) {
        return -1;
    }
    return 0;
}

int cartridge_snapshot_write_modules(snapshot_t *s)
{
    int ids[MAX_PORT_USERS];
    int n = 0;
    // The users are gathered before the module is created, so a port with too many fails without
    // writing anything. Passing null starts the list, and passing a node moves on to the next.
    for (export_list_t *node = c64export_query_list(nullptr); node != nullptr; node = c64export_query_list(node)) {
        if (n == MAX_PORT_USERS) {
            return -1;
        }
        ids[n++] = node->device->cartid;
    }
    snapshot_module_t *m = snapshot_module_create(s, SNAP_MODULE, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    if (snapshot_module_write_byte(m, (BYTE)n) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // An empty port is saved as the count alone, which read_port_module accepts as a complete
    // module.
    if (n == 0) {
        return snapshot_module_close(m);
    }
    // The order and widths must stay those of read_port_module. The chain stops at the first
    // failed write, and ok then also skips both loops below.
    bool ok = snapshot_module_write_dword(m, (DWORD)mem_cartridge_type) == 0
              && snapshot_module_write_byte(m, cart_export.game) == 0
              && snapshot_module_write_byte(m, cart_export.exrom) == 0
              && snapshot_module_write_dword(m, (DWORD)romh_bank) == 0
              && snapshot_module_write_dword(m, (DWORD)roml_bank) == 0
              && snapshot_module_write_byte(m, (BYTE)export_ram) == 0
              && snapshot_module_write_byte(m, cart_export.ultimax_phi1) == 0
              && snapshot_module_write_byte(m, cart_export.ultimax_phi2) == 0
              && snapshot_module_write_dword(m, cart_freeze_alarm_time) == 0
              && snapshot_module_write_dword(m, cart_nmi_alarm_time) == 0 && write_lines(m, export_slot1) == 0
              && write_lines(m, export_slotmain) == 0 && write_lines(m, export_passthrough) == 0;
    for (int i = 0; ok && i < 4; i++) {
        ok = snapshot_module_write_dword(m, 0) == 0;
    }
    for (int i = 0; ok && i < n; i++) {
        ok = snapshot_module_write_dword(m, (DWORD)ids[i]) == 0;
    }
    if (!ok) {
        snapshot_module_close(m);
        return -1;
    }
    // The port's own module is finished before the users' modules are begun.
    if (snapshot_module_close(m) < 0) {
        return -1;
    }
    for (int i = 0; i < n; i++) {
        if (cart_snapshot_write_type(ids[i], s) < 0) {
            return -1;
        }
    }
    return 0;
}

int cartridge_snapshot_read_modules(snapshot_t *s)
{
    port_snapshot_t p = {};
    // These checks come before the first change to the port. An empty port has no ids or banks to
    // check, so the second test is skipped for it.
    if (read_port_module(s, &p) < 0 || (p.n > 0 && !port_snapshot_fits(s, p))) {
        return -1;
    }
    detach_all_without_reset();
    if (p.n == 0) {
        return 0;
    }
    // The saved state goes in after the detach, so that nothing the old cartridges do on leaving
    // can overwrite it.
    mem_cartridge_type = p.main_id;
    cart_export.game = p.game;
    cart_export.exrom = p.exrom;
    romh_bank = p.romh_bank;
    roml_bank = p.roml_bank;
    export_ram = p.export_ram;
    cart_export.ultimax_phi1 = p.phi1;
    cart_export.ultimax_phi2 = p.phi2;
    cart_freeze_alarm_time = p.freeze_time;
    cart_nmi_alarm_time = p.nmi_time;
    export_slot1 = p.slot1;
    export_slotmain = p.slotmain;
    export_passthrough = p.passthrough;
    for (int i = 0; i < p.n; i++) {
        // The second pass over the same modules, now with 1 to apply them. A cartridge's contents
        // are loaded before it is attached.
        if (cart_snapshot_read_type(p.ids[i], s, 1) < 0) {
            return -1;
        }
        cart_attach_from_snapshot(p.ids[i]);
    }
    // The memory configuration and pointers depend on the lines and banks restored above, so they
    // are refreshed once after the loop rather than per cartridge.
    mem_pla_config_changed();
    cart_reset_memptr();
    machine_update_memory_ptrs();
    cart_undump_alarms();
    return 0;
}
