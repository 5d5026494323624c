// The commands that reach past the CPUs' memory: unit 8's virtual drive, loading and saving,
// media, reset, the datasette, settings, screenshots, the keyboard buffer, snapshots, the
// cartridge hooks and the host's current folder. Each hands its work to the subsystem that owns
// it and only reports; no failure leaves the monitor.

#include <cstdio>
#include <cstring>
#include <string>

#include "c64/c64fanout.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "c64/kbdbuf.h"
#include "core/machine.h"
#include "drive/drivecpu.h"
#include "frame/ioutil.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "monitor/monhost.h"
#include "monitor/monitor.h"
#include "monitor/monmem.h"
#include "monitor/monops.h"
#include "storage/attach.h"
#include "storage/datasette.h"
#include "storage/diskimage.h"
#include "storage/imagecontents.h"
#include "storage/tapeimage.h"
#include "storage/vdrive.h"
#include "video/screenshot.h"

namespace {

// Units 8 to 11 are the disk drives. Load, save, attach, detach and reset all use this test, and 8
// is subtracted where a drive index is needed.
bool is_disk_unit(int device)
{
    return device >= 8 && device <= 11;
}

// Unit 8's virtual drive with an image in it, or null after saying so.
vdrive_t *unit8_disk(void)
{
    vdrive_t *vdrive = file_system_get_vdrive(8);
    if (vdrive == nullptr || vdrive->image == nullptr) {
        mon_out("No disk attached\n");
        return nullptr;
    }
    return vdrive;
}

// Where a load or save reads its bytes: a host file or a channel of a unit's virtual drive.
struct mon_file_t {
    // After a successful open exactly one of host, replace and vdrive is set, and the read, write
    // and close functions choose their path by it.
    FILE *host = nullptr;
    monhost_replace_t *replace = nullptr;
    vdrive_t *vdrive = nullptr;
    unsigned int channel = 0;
    bool ended = false;
};

bool file_open(mon_file_t &f, const char *name, int device, bool for_write)
{
    if (device == 0) {
        if (for_write) {
            f.replace = monhost_replace_open(name);
            return f.replace != nullptr;
        }
        f.host = monhost_open_read(name);
        return f.host != nullptr;
    }
    if (!is_disk_unit(device)) {
        return false;
    }
    f.vdrive = file_system_get_vdrive((unsigned int)device);
    if (f.vdrive == nullptr) {
        return false;
    }
    // Channels 0 and 1 are the ones Commodore drives reserve for loading and saving.
    f.channel = for_write ? 1 : 0;
    if (vdrive_iec_open(f.vdrive, reinterpret_cast<const BYTE *>(name), (unsigned int)strlen(name), f.channel,
                        nullptr) != 0) {
        // Cleared so that closing f after a failed open does not close a channel that was never
        // opened.
        f.vdrive = nullptr;
        return false;
    }
    return true;
}

// 0 with the byte, -1 at the end.
int file_read(mon_file_t &f, BYTE *b)
{
    if (f.host != nullptr) {
        int c = getc(f.host);
        if (c == EOF) {
            return -1;
        }
        *b = (BYTE)c;
        return 0;
    }
    if (f.ended) {
        return -1;
    }
    // The byte that comes with a non-zero status is the channel's last.
    if (vdrive_iec_read(f.vdrive, b, f.channel) != 0) {
        // Remembered rather than returned, so the last byte still counts: for a three-byte file
        // the third call returns 0 with its byte and the fourth returns -1.
        f.ended = true;
    }
    return 0;
}

int file_write(mon_file_t &f, BYTE b)
{
    if (f.replace != nullptr) {
        return putc(b, monhost_replace_file(f.replace)) == EOF ? -1 : 0;
    }
    return vdrive_iec_write(f.vdrive, b, f.channel) == 0 ? 0 : -1;
}

// 0, or -1 when what was written did not land whole.
int file_close(mon_file_t &f)
{
    int result = 0;
    if (f.host != nullptr) {
        result = monhost_close(f.host);
    } else if (f.replace != nullptr) {
        result = monhost_replace_commit(f.replace);
    } else if (f.vdrive != nullptr) {
        result = vdrive_iec_close(f.vdrive, f.channel) == 0 ? 0 : -1;
    }
    // Resetting f makes a second close do nothing and return 0.
    f = mon_file_t{};
    return result;
}

const char *screenshot_format(int format)
{
    switch (format) {
    case 1:
        return "PCX";
    case 2:
        return "PNG";
    case 3:
        return "GIF";
    case 4:
        return "IFF";
    default:
        return "BMP";
    }
}

bool known_resource(const char *name)
{
    // Only integer and string settings can be shown or set here; any other query result is
    // reported as unknown.
    int type = resources_query_type(name);
    if (type != RES_INTEGER && type != RES_STRING) {
        mon_out("Unknown resource \"%s\".\n", name);
        return false;
    }
    return true;
}

}  // namespace

void mon_drive_execute_disk_cmd(const char *cmd)
{
    vdrive_t *vdrive = file_system_get_vdrive(8);
    // Only the drive is needed, not an image in it, so unit8_disk with its message is not used.
    if (vdrive == nullptr) {
        return;
    }
    vdrive_command_execute(vdrive, reinterpret_cast<const BYTE *>(cmd), (unsigned int)strlen(cmd));
}

void mon_drive_block_cmd(int op, int track, int sector, MON_ADDR addr)
{
    vdrive_t *vdrive = unit8_disk();
    if (vdrive == nullptr) {
        return;
    }
    // A write always takes its bytes from somewhere: without an address, the default memspace's.
    bool have_addr = mon_is_valid_addr(addr);
    if (!have_addr) {
        addr = new_addr(e_default_space, addr_location(addr));
    }
    int mem = mon_evaluate_default_addr(&addr);
    BYTE buf[256];

    if (op) {
        for (unsigned int i = 0; i < 256; i++) {
            // The cast wraps the address within the memspace: from $ffc0, byte 64 comes from
            // $0000.
            buf[i] = mon_get_mem_val(mem, (WORD)(addr_location(addr) + i));
        }
        // Negative numbers are refused before the casts, which would turn -1 into a huge track or
        // sector.
        if (track < 0 || sector < 0
            || disk_image_write_sector(vdrive->image, buf, (unsigned int)track, (unsigned int)sector) != 0) {
            mon_out("Error writing track %d sector %d\n", track, sector);
            return;
        }
        mon_out("Write data from address $%04x to track %d sector %d\n", addr_location(addr), track, sector);
        return;
    }

    // Only error-information codes come with the sector's data; the others mean nothing was read.
    int rc = track < 0 || sector < 0
                 ? -1
                 : disk_image_read_sector(vdrive->image, buf, (unsigned int)track, (unsigned int)sector);
    // Any other positive code is let through, and the bytes in buf are used as they came.
    if (rc < 0 || rc == 66 || rc == 74 || rc == 255) {
        mon_out("Error reading track %d sector %d\n", track, sector);
        return;
    }
    if (have_addr) {
        for (unsigned int i = 0; i < 256; i++) {
            mon_set_mem_val(mem, (WORD)(addr_location(addr) + i), buf[i]);
        }
        mon_out("Read track %d sector %d into address $%04x\n", track, sector, addr_location(addr));
        return;
    }
    // Without an address the sector is dumped as 16 rows of 16 bytes. Each row starts with its
    // offset in the sector, so row 3 is >0030, and an extra space precedes each group of four
    // bytes.
    for (unsigned int row = 0; row < 16; row++) {
        std::string line;
        char item[8];
        snprintf(item, sizeof item, ">%04x", row * 16);
        line += item;
        for (unsigned int col = 0; col < 16; col++) {
            if (col % 4 == 0) {
                line += ' ';
            }
            snprintf(item, sizeof item, " %02x", buf[row * 16 + col]);
            line += item;
        }
        mon_out("%s\n", line.c_str());
    }
}

void mon_drive_list(int drive_number)
{
    // Any number that is not a disk unit falls back to unit 8.
    if (!is_disk_unit(drive_number)) {
        drive_number = 8;
    }
    vdrive_t *vdrive = file_system_get_vdrive((unsigned int)drive_number);
    if (vdrive == nullptr || vdrive->image == nullptr) {
        mon_out("Drive %i not ready.\n", drive_number);
        return;
    }
    char *name = disk_image_name_get(vdrive->image);
    image_contents_t *listing = diskcontents_read(name != nullptr ? name : "", (unsigned int)drive_number);
    if (listing == nullptr) {
        return;
    }
    char *text = image_contents_to_string(listing, 1);
    mon_out("%s\n", text);
    lib_free(text);
    if (listing->file_list == nullptr) {
        mon_out("Empty image\n");
    }
    for (image_contents_file_list_t *e = listing->file_list; e != nullptr; e = e->next) {
        text = image_contents_file_to_string(e, 0);
        mon_out("%s\n", text);
        lib_free(text);
    }
    // A negative count means there is no figure to show, so the line is left out.
    if (listing->blocks_free >= 0) {
        mon_out("%d blocks free.\n", listing->blocks_free);
    }
    image_contents_destroy(listing);
}

// Without is_bload the first two bytes are the load address, low byte first, and are consumed even
// when start_addr overrides them. The target is start_addr if given, else the start of BASIC text
// or the file's own address.
void mon_file_load(const char *filename, int device, MON_ADDR start_addr, bool is_bload)
{
    mon_file_t f;
    if (!file_open(f, filename, device, false)) {
        mon_out("Cannot open %s.\n", filename);
        return;
    }
    WORD load_addr = 0;
    if (!is_bload) {
        BYTE lo = 0;
        BYTE hi = 0;
        // A file shorter than its address loads nothing.
        if (file_read(f, &lo) == 0) {
            file_read(f, &hi);
        }
        // Bytes $01 $08 give $0801; the low byte decides below whether this is treated as a BASIC
        // program.
        load_addr = (WORD)(lo | hi << 8);
    }

    int mem;
    WORD dest;
    if (mon_is_valid_addr(start_addr)) {
        mem = mon_evaluate_default_addr(&start_addr);
        dest = addr_location(start_addr);
    } else if (is_bload) {
        mon_out("No LOAD address given.\n");
        file_close(f);
        return;
    } else if ((load_addr & 0xff) == 0x01) {
        // An address ending in $01 is taken as a BASIC program, which goes to the computer's
        // current start of BASIC whatever its high byte: a file saved from $1c01 loads at $0801 if
        // BASIC starts there. A file for $c000 goes to $c000 in the default memspace.
        WORD end;
        mem_get_basic_text(&dest, &end);
        mem = e_comp_space;
    } else {
        mem = default_memspace;
        dest = load_addr;
    }
    // BASIC's pointers are the computer's: a drive's memory takes the bytes as they are.
    if (mem != e_comp_space) {
        is_bload = true;
    }

    mon_out("Loading %s", filename);
    mon_out(" from %04X\n", dest);
    WORD at = dest;
    unsigned int count = 0;
    BYTE b;
    while (file_read(f, &b) == 0) {
        // at is a WORD, so a file running past $ffff continues at $0000; count still gives the
        // full length.
        mon_set_mem_val(mem, at++, b);
        count++;
    }
    // The second address is one past the last byte, and the count is in hex: 16 bytes from $0801
    // print as to 0811 (10 bytes).
    mon_out("to %04X (%x bytes)\n", at, count);
    // is_bload has been forced on for other memspaces by now, so only a program in the computer's
    // memory moves the end of BASIC text.
    if (!is_bload && (dest & 0xff) == 0x01) {
        mem_set_basic_text(dest, at);
    }
    file_close(f);
}

// The range is checked before the file is opened, so a bad one leaves the target file alone.
// Unless is_bsave is set, the start address goes first, low byte before high, which is what
// mon_file_load expects back.
void mon_file_save(const char *filename, int device, MON_ADDR start_addr, MON_ADDR end_addr, bool is_bsave)
{
    long len = mon_evaluate_address_range(&start_addr, &end_addr, true, (WORD)-1);
    if (len < 0) {
        mon_out("Invalid range.\n");
        return;
    }
    // A range that wraps past $ffff is refused, since the loop below only counts upwards.
    if (addr_location(end_addr) < addr_location(start_addr)) {
        mon_out("Start address must be below end address.\n");
        return;
    }
    mon_file_t f;
    if (!file_open(f, filename, device, true)) {
        mon_out("Cannot open %s.\n", filename);
        return;
    }
    printf("Saving file `%s'...\n", filename);
    fflush(stdout);

    int mem = addr_memspace(start_addr);
    WORD start = addr_location(start_addr);
    WORD end = addr_location(end_addr);
    bool ok = true;
    if (!is_bsave) {
        ok = file_write(f, (BYTE)(start & 0xff)) == 0 && file_write(f, (BYTE)(start >> 8)) == 0;
    }
    // The end is included. The counter is wider than WORD because an end of $ffff would otherwise
    // never be passed.
    for (unsigned int a = start; ok && a <= end; a++) {
        ok = file_write(f, mon_get_mem_val(mem, (WORD)a)) == 0;
    }
    // A host file lands only when written whole; the old one stays otherwise.
    if (file_close(f) != 0) {
        ok = false;
    }
    if (!ok) {
        mon_out("Saving for `%s' failed.\n", filename);
    }
}

// Device 1 is the tape, 8 to 11 the disk units and 32 the cartridge port; mon_detach uses the same
// numbers.
void mon_attach(const char *filename, int device)
{
    int result;
    if (device == 1) {
        result = tape_image_attach(1, filename);
    } else if (is_disk_unit(device)) {
        result = file_system_attach_disk((unsigned int)device, filename);
    } else if (device == 32) {
        // Cartridge functions are hooks that may be unset, so each is tested before it is called.
        if (mon_cart_cmd.cartridge_attach_image == nullptr) {
            mon_out("Unsupported.\n");
            return;
        }
        result = mon_cart_cmd.cartridge_attach_image(0, filename);
    } else {
        mon_out("Unknown device %i.\n", device);
        return;
    }
    if (result != 0) {
        mon_out("Failed.\n");
    }
}

void mon_detach(int device)
{
    if (device == 1) {
        tape_image_detach(1);
    } else if (is_disk_unit(device)) {
        file_system_detach_disk(device);
    } else if (device == 32) {
        if (mon_cart_cmd.cartridge_detach_image == nullptr) {
            mon_out("Unsupported.\n");
            return;
        }
        mon_cart_cmd.cartridge_detach_image(-1);
    } else {
        mon_out("Unknown device %i.\n", device);
    }
}

void mon_reset_machine(int type)
{
    // Types 8 to 11 reset one drive, as index 0 to 3, and stay in the monitor. Other types reset
    // the machine, hard for 1 and soft for the rest, and leave the monitor so that it runs again.
    if (is_disk_unit(type)) {
        drivecpu_trigger_reset((unsigned int)(type - 8));
        return;
    }
    machine_trigger_reset(type == 1 ? MACHINE_RESET_MODE_HARD : MACHINE_RESET_MODE_SOFT);
    exit_mon = 1;
}

void mon_tape_ctrl(int command)
{
    // Control codes run from 0 to 6; others do not reach the datasette.
    if (command < 0 || command > 6) {
        mon_out("Unknown command.\n");
        return;
    }
    datasette_control(command);
}

void mon_resource_get(const char *name)
{
    if (!known_resource(name)) {
        return;
    }
    char *line = resources_write_item_to_string(name, "");
    // The text belongs to this function and is freed after printing.
    if (line != nullptr) {
        mon_out("%s\n", line);
        lib_free(line);
    }
}

void mon_resource_set(const char *name, const char *value)
{
    if (!known_resource(name)) {
        return;
    }
    // The value is handed over as text for integer settings too; turning it into a number is left
    // to the resource code.
    if (resources_set_value_string(name, value) != 0) {
        mon_out("Failed.\n");
    }
    ui_update_menus();
}

void mon_screenshot_save(const char *filename, int format)
{
    // Format numbers outside 1 to 4 give BMP.
    if (screenshot_save(screenshot_format(format), filename, machine_video_canvas_get(0)) != 0) {
        mon_out("Failed.\n");
    }
}

void mon_keyboard_feed(const char *text)
{
    kbdbuf_feed_string(text);
}

void mon_cart_freeze(void)
{
    if (mon_cart_cmd.cartridge_trigger_freeze == nullptr) {
        mon_out("Unsupported.\n");
        return;
    }
    mon_cart_cmd.cartridge_trigger_freeze();
}

void mon_export(void)
{
    if (mon_cart_cmd.export_dump == nullptr) {
        mon_out("Unsupported.\n");
        return;
    }
    mon_cart_cmd.export_dump();
}

void mon_change_dir(const char *path)
{
    if (ioutil_chdir(path) < 0) {
        mon_out("Cannot change to directory `%s':\n", path);
    }
    mon_out("Changing to directory: `%s'\n", path);
}

void mon_show_pwd(void)
{
    char *dir = ioutil_current_dir();
    mon_out("%s\n", dir != nullptr ? dir : "");
    lib_free(dir);
}

void mon_show_dir(const char *path)
{
    char *current = nullptr;
    const char *shown = path;
    // Without a path the current folder is listed, and its name is kept only for the heading and
    // for opening it.
    if (path == nullptr) {
        current = ioutil_current_dir();
        shown = current != nullptr ? current : ".";
    }
    mon_out("Displaying directory: `%s'\n", shown);
    ioutil_dir_t *dir = ioutil_opendir(shown);
    if (dir == nullptr) {
        mon_out("Couldn't open directory.\n");
        lib_free(current);
        return;
    }
    while (const char *name = ioutil_readdir(dir)) {
        // Entry names carry no folder. With a path they need it in front for ioutil_stat to find
        // them; without one they resolve against the current folder as they are.
        std::string full = path != nullptr ? std::string(path) + "/" + name : std::string(name);
        off_t len = 0;
        unsigned int isdir = 0;
        // An entry that cannot be queried is still listed, with question marks for its size, so
        // one bad entry does not cut the listing short.
        if (ioutil_stat(full.c_str(), &len, &isdir) < 0) {
            mon_out("%-20s?????\n", name);
        } else if (isdir) {
            mon_out("     <dir> %s\n", name);
        } else {
            mon_out("%10d %s\n", (int)len, name);
        }
    }
    ioutil_closedir(dir);
    lib_free(current);
}

void mon_write_snapshot(const char *filename)
{
    if (machine_write_snapshot(filename, 0, 0, 0) < 0) {
        mon_out("Failed.\n");
    }
}

void mon_read_snapshot(const char *filename)
{
    if (machine_read_snapshot(filename, 0) < 0) {
        mon_out("Failed.\n");
    }
}
