// Relative files on damaged disks: a D64 or a D81 (first input byte) holding relative files the
// drive wrote itself (on the D81 one of two side-sector groups), patched sector by sector (a count
// byte, then records of track, sector, offset, length and bytes), then the file opened and driven
// by the rest of the input in records of four bytes: operation, record low, record high and an
// argument (positions and reads, writes of up to 255 bytes, reopening with a length, new files,
// the record steps called alone). Nothing may read or write outside its buffers or loop forever.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "storage/vdriverel.h"
#include "support/fuzz_temp.h"
#include "support/fuzz_vdrive.h"
#include "support/test_files.h"

namespace {

const unsigned int kinds[2] = {DISK_IMAGE_TYPE_D64, DISK_IMAGE_TYPE_D81};
std::string pristine[2];

int open_name(vdrive_t *v, const std::string &name, unsigned int sa)
{
    return vdrive_iec_open(v, (const BYTE *)name.data(), (unsigned int)name.size(), sa, nullptr);
}

int command(vdrive_t *v, const std::string &text)
{
    return vdrive_command_execute(v, (const BYTE *)text.data(), (unsigned int)text.size());
}

int position(vdrive_t *v, unsigned int sa, unsigned int lo, unsigned int hi, unsigned int pos)
{
    return command(v, std::string({'P', (char)(96 + sa), (char)lo, (char)hi, (char)pos}));
}

void put(vdrive_t *v, unsigned int sa, const std::string &bytes)
{
    for (char c : bytes) {
        vdrive_iec_write(v, (BYTE)c, sa);
    }
    vdrive_rel_listen(v, sa);
}

// A record is read to its end of file; a record holds at most 255 bytes.
void drain(vdrive_t *v, unsigned int sa)
{
    for (unsigned int n = 0; n < 600; n++) {
        BYTE b;
        if (vdrive_iec_read(v, &b, sa) != 0) {
            break;
        }
    }
    for (unsigned int n = 0; n < 300; n++) {
        BYTE b;
        if (vdrive_iec_read(v, &b, 15) != 0) {
            break;
        }
    }
}

void write_records(vdrive_t *v, const std::string &name, unsigned int length, unsigned int records)
{
    if (open_name(v, name + ",L," + std::string(1, (char)length), 2) != 0) {
        abort();
    }
    for (unsigned int r = records; r >= 1; r--) {
        position(v, 2, r & 0xff, r >> 8, 1);
        std::string text = "R";
        text += std::to_string(r);
        text += '\r';
        put(v, 2, text);
    }
    vdrive_iec_close(v, 2);
}

void setup(void)
{
    static bool done;
    if (done) {
        return;
    }
    done = true;
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    disk_image_init();
    vdrive_init();
    const std::string &scratch = fuzz_temp_file("image");
    for (unsigned int i = 0; i < 2; i++) {
        if (vdrive_internal_create_format_disk_image(scratch.c_str(), "FUZZ,FZ", kinds[i]) != 0) {
            abort();
        }
        vdrive_t *v = vdrive_internal_open_fsimage(scratch.c_str(), 0);
        if (v == nullptr) {
            abort();
        }
        write_records(v, "DATA", 254, i == 0 ? 130 : 725);
        write_records(v, "SPAN", 64, 90);
        vdrive_internal_close_disk_image(v);
        pristine[i] = read_file(scratch);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    if (size < 2) {
        return 0;
    }
    const unsigned int kind = data[0] % 2;
    size_t at = 0;
    vdrive_t *v = fuzz_patched_vdrive(pristine[kind], data, size, &at);
    if (v == nullptr) {
        return 0;
    }

    const char *const names[2] = {"DATA", "SPAN"};
    unsigned int file = 0;
    open_name(v, names[file], 2);
    for (unsigned int ops = 0; ops < 32 && at + 4 <= size; ops++, at += 4) {
        const unsigned int op = data[at] % 6, lo = data[at + 1], hi = data[at + 2], arg = data[at + 3];
        switch (op) {
        case 0:
            position(v, 2, lo, hi, arg);
            drain(v, 2);
            break;
        case 1: {
            position(v, 2, lo, hi, 1);
            std::string bytes;
            for (unsigned int i = 0; i < arg; i++) {
                bytes.push_back((char)(lo ^ i));
            }
            put(v, 2, bytes);
            drain(v, 15);
            break;
        }
        case 2:
            // Reopens either file, with a record length when the argument gives one.
            vdrive_iec_close(v, 2);
            file = lo & 1;
            open_name(v, arg != 0 ? std::string(names[file]) + ",L," + std::string(1, (char)arg) : names[file], 2);
            drain(v, 15);
            break;
        case 3: {
            const std::string name = "N" + std::to_string(lo % 4);
            open_name(v, arg == 0 ? name + ",L" : name + ",L," + std::string(1, (char)arg), 3);
            position(v, 3, hi, 0, 1);
            put(v, 3, std::string(lo % 64, 'n'));
            drain(v, 3);
            vdrive_iec_close(v, 3);
            break;
        }
        case 4:
            vdrive_rel_fill_record(v, 2);
            vdrive_rel_listen(v, 2);
            break;
        default:
            if (v->buffers[2].mode == BUFFER_RELATIVE) {
                BYTE b;
                vdrive_iec_read(v, &b, 2);
                vdrive_iec_write(v, (BYTE)arg, 2);
            }
            break;
        }
    }
    vdrive_iec_close(v, 2);
    vdrive_internal_close_disk_image(v);
    return 0;
}

// Seeds: each image untouched with a list of operations, and the D64's file damaged as the
// drive must survive it: a last side sector whose byte 1 is 3, a second side sector numbered 5,
// an unreadable first side sector, a record length of 0 in the entry.
int fuzz_write_seeds(const char *dir)
{
    setup();
    const std::string ops = std::string({0, 1, 0, 1, 0, 100, 0, 1, 1, 120, 0, 20, 0, (char)200, 0, 1, 1,
                                         (char)200, 0, 10, 2, 1, 0, 0, 0, 80, 0, 30, 0, 79, 0, 64, 3, 5, 3, 10,
                                         4, 0, 0, 0, 5, 0, 0, 7, 1, (char)0xff, 3, 1});
    for (unsigned int k = 0; k < 2; k++) {
        if (!write_file(std::string(dir) + "/kind" + std::to_string(k), std::string({(char)k, 0}) + ops)) {
            return -1;
        }
    }
    // Where the D64's DATA keeps its entry and side sectors.
    const std::string &scratch = fuzz_temp_file("image");
    if (!write_file(scratch, pristine[0])) {
        return -1;
    }
    vdrive_t *v = vdrive_internal_open_fsimage(scratch.c_str(), 1);
    if (v == nullptr) {
        return -1;
    }
    vdrive_dir_find_first_slot(v, "DATA", 4, 0);
    const BYTE *e = vdrive_dir_find_next_slot(v);
    if (e == nullptr) {
        return -1;
    }
    const char dir_t = (char)v->Curr_track, dir_s = (char)v->Curr_sector, slot = (char)(32 * v->SlotNumber);
    const char ss_t = (char)e[SLOT_SIDE_TRACK], ss_s = (char)e[SLOT_SIDE_SECTOR];
    BYTE first[256];
    disk_image_read_sector(v->image, first, e[SLOT_SIDE_TRACK], e[SLOT_SIDE_SECTOR]);
    const char ss1_t = (char)first[0], ss1_s = (char)first[1];
    vdrive_internal_close_disk_image(v);
    const std::string probe = std::string({0, 100, 0, 1, 0, 125, 0, 1, 1, (char)140, 0, 4});
    const struct {
        const char *name;
        std::string patch;
    } damaged[] = {
        {"last_byte1", {1, ss1_t, ss1_s, 1, 1, 3}},
        {"out_of_order", {1, ss1_t, ss1_s, 2, 1, 5}},
        {"unreadable", {1, dir_t, dir_s, (char)(slot + SLOT_SIDE_TRACK), 1, 99}},
        {"length_zero", {1, dir_t, dir_s, (char)(slot + SLOT_RECORD_LENGTH), 1, 0}},
        {"first_ss", {1, ss_t, ss_s, 2, 1, 3}},
    };
    for (const auto &d : damaged) {
        if (!write_file(std::string(dir) + "/" + d.name, std::string(1, '\0') + d.patch + probe)) {
            return -1;
        }
    }
    return 0;
}
