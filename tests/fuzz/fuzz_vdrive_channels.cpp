// The virtual drive's channels and command channel on damaged disks: a D64, D71 or D81 formatted
// by the drive itself with two files saved through its channels (first input byte), patched
// sector by sector (a count byte, then records of track, sector, offset, length and bytes), then
// every entry opened and read on channels 0 and 2, the first appended to, and the rest of the
// input run as commands (split at carriage returns) with a direct-access channel open. Nothing
// may read or write outside its buffers or loop forever.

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
#include "support/fuzz_temp.h"
#include "support/fuzz_vdrive.h"
#include "support/test_files.h"

namespace {

const unsigned int kinds[3] = {DISK_IMAGE_TYPE_D64, DISK_IMAGE_TYPE_D71, DISK_IMAGE_TYPE_D81};
std::string pristine[3];

int open_name(vdrive_t *v, const std::string &name, unsigned int sa)
{
    return vdrive_iec_open(v, (const BYTE *)name.data(), (unsigned int)name.size(), sa, nullptr);
}

void save(vdrive_t *v, const char *name, unsigned int length)
{
    if (open_name(v, name, 1) == 0) {
        for (unsigned int i = 0; i < length; i++) {
            vdrive_iec_write(v, (BYTE)i, 1);
        }
    }
    vdrive_iec_close(v, 1);
}

// Reads a channel to its end; a chain can at most cover the disk.
void drain(vdrive_t *v, unsigned int sa)
{
    for (unsigned int n = 0; n < 3300u * 254; n++) {
        BYTE b;
        if (vdrive_iec_read(v, &b, sa) != 0) {
            break;
        }
    }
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
    for (unsigned int i = 0; i < 3; i++) {
        if (vdrive_internal_create_format_disk_image(scratch.c_str(), "FUZZ,FZ", kinds[i]) != 0) {
            abort();
        }
        vdrive_t *v = vdrive_internal_open_fsimage(scratch.c_str(), 0);
        if (v == nullptr) {
            abort();
        }
        save(v, "A", 300);
        save(v, "B", 600);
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
    const unsigned int kind = data[0] % 3;
    size_t at = 0;
    vdrive_t *v = fuzz_patched_vdrive(pristine[kind], data, size, &at);
    if (v == nullptr) {
        return 0;
    }

    // Every entry by name, on the load channel and a data channel.
    std::vector<std::string> names;
    vdrive_dir_find_first_slot(v, "*", 1, 0);
    while (const BYTE *e = vdrive_dir_find_next_slot(v)) {
        if (names.size() < 16) {
            std::string name((const char *)e + SLOT_NAME_OFFSET, 16);
            name.erase(name.find_last_not_of('\xa0') + 1);
            names.push_back(name);
        }
    }
    for (const std::string &name : names) {
        for (unsigned int sa : {0u, 2u}) {
            if (open_name(v, name, sa) == 0) {
                drain(v, sa);
            }
            vdrive_iec_close(v, sa);
        }
    }
    if (!names.empty() && open_name(v, names[0] + ",P,A", 3) == 0) {
        for (unsigned int i = 0; i < 300; i++) {
            vdrive_iec_write(v, (BYTE)i, 3);
        }
    }
    vdrive_iec_close(v, 3);

    open_name(v, "#", 2);
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != '\r') {
            end++;
        }
        vdrive_command_execute(v, data + at, (unsigned int)(end - at));
        drain(v, 15);
        drain(v, 2);
        at = end + 1;
    }
    vdrive_internal_close_disk_image(v);
    return 0;
}

// Seeds: each kind untouched with a command list, and a D64 whose second file's chain loops.
int fuzz_write_seeds(const char *dir)
{
    const std::string commands = "S:A*\rV\rB-P 2 300\rU1:2 0 18 0\rB-R 2 0 18 1\rB-W 2 0 1 0\rR:C=B\r"
                                 "C:D=C,A\rB-A 0 0 1 0\rB-F 0 0 1 0\rM-R\x00\x80\x10\rUJ\rI\rN:NEW,ID\r";
    for (unsigned int k = 0; k < 3; k++) {
        std::string seed = std::string(1, (char)k) + std::string(1, '\0') + commands;
        if (!write_file(std::string(dir) + "/kind" + std::to_string(k), seed)) {
            return -1;
        }
    }
    // On the D64, B's first sector is 17/20 (A holds 17/0 and 17/10): it links to itself.
    std::string loop = std::string(1, '\0') + std::string(1, '\1') + std::string({17, 20, 0, 2}) + "\x11\x14"
                       + "V\r";
    return write_file(std::string(dir) + "/loop", loop) ? 0 : -1;
}
