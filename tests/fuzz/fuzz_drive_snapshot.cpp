// Feeds arbitrary DRIVE, DRIVECPU0, GCRIMAGE0 and DRIVEROM0 modules to the drive snapshot reader:
// a bad half track, zone, head position, bit counter, track length or type must be refused
// without touching memory outside the drives' arrays, and the drives must stay usable.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "c64/c64parts.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivesnapshot.h"
#include "drive/iecbus.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/sysfile.h"
#include "storage/gcr.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

std::string rom_dir;

void remove_roms()
{
    std::remove((rom_dir + "/dos1541").c_str());
    rmdir(rom_dir.c_str());
}

// Unit 8 a 1541 on a blank 16 KB ROM: enough DOS for the reader to map and reset.
void set_up()
{
    static bool ready = false;
    if (ready) {
        return;
    }
    ready = true;
    char templ[] = "/tmp/zuvo-fuzzrom-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        std::abort();
    }
    rom_dir = templ;
    std::atexit(remove_roms);
    FILE *f = std::fopen((rom_dir + "/dos1541").c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    static const BYTE blank[0x4000] = {};
    std::fwrite(blank, 1, sizeof blank, f);
    std::fclose(f);

    if (maincpu_clk_guard == nullptr) {
        maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000);
    }
    resources_init("C64");
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    sysfile_init("C64");
    sysfile_resources_init();
    c64iec_init();
    iecbus_init();
    drive_setup_context();
    drive_resources_init();
    resources_set_defaults();
    resources_set_string("Directory", rom_dir.c_str());
    drivecpu_early_init_all();
    drive_init();
}

// Only the modules this target is about take part; any other name ends the input.
bool only_drive_modules(const uint8_t *data, size_t size)
{
    static const char *const names[] = { "DRIVE", "DRIVECPU0", "GCRIMAGE0", "DRIVEROM0" };
    for (size_t pos = 0; pos + SNAPSHOT_MODULE_HEADER_LEN <= size;) {
        const uint8_t *h = data + pos;
        size_t len = h[18] | h[19] << 8 | h[20] << 16 | (size_t)h[21] << 24;
        if (len < SNAPSHOT_MODULE_HEADER_LEN || len > size - pos) {
            return true;  // the snapshot layer refuses the file
        }
        bool known = false;
        for (const char *n : names) {
            known = known || std::strncmp((const char *)h, n, SNAPSHOT_MODULE_NAME_LEN) == 0;
        }
        if (!known) {
            return false;
        }
        pos += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    if (!only_drive_modules(data, size)) {
        return 0;
    }
    const std::string &path = fuzz_temp_file("drive.zsf");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    const std::string header = fuzz_snapshot_header();
    std::fwrite(header.data(), 1, header.size(), f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return 0;
    }
    drive_snapshot_read_module(s);
    snapshot_close(s);

    // Whatever was taken, the head's track lies inside the GCR data or has none.
    for (drive_context_t *drv : drive_context) {
        drive_t *d = drv->drive;
        if (d->gcr_track_start_ptr != nullptr
            && (d->gcr_track_start_ptr < d->gcr->data
                || d->gcr_track_start_ptr + d->gcr_current_track_size > d->gcr->data + sizeof d->gcr->data)) {
            std::abort();
        }
    }
    resources_set_int("DriveTrueEmulation", 1);
    return 0;
}

// The drives' modules as the writer makes them: without disks and ROMs, and with both (a GCR
// image on unit 8).
int fuzz_write_seeds(const char *dir)
{
    set_up();
    drive_t *d = drive_context[0]->drive;
    for (int full : { 0, 1 }) {
        d->gcr_image_loaded = full;
        if (full && d->gcr != nullptr) {
            for (size_t i = 0; i < sizeof d->gcr->data; i++) {
                d->gcr->data[i] = (BYTE)(i * 7);
            }
        }
        std::string file = fuzz_written_snapshot(dir, [&](snapshot_t *s) { return drive_snapshot_write_module(s, full, full); });
        if (file.size() <= SNAPSHOT_HEADER_LEN) {
            return -1;
        }
        std::string modules;
        for (const char *name : { "DRIVE", "DRIVECPU0", "GCRIMAGE0", "DRIVEROM0" }) {
            std::string body;
            BYTE major, minor;
            if (fuzz_module_data(file, name, body, &major, &minor)) {
                modules += fuzz_module_header(name, major, minor, body.size()) + body;
            }
        }
        if (!fuzz_seed(dir, full ? "with-disks-and-roms" : "plain", modules)) {
            return -1;
        }
    }
    return 0;
}
