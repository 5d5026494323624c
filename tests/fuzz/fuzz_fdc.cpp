// The job-code floppy controller: a snapshot module of arbitrary content for it, then arbitrary
// shared RAM under its passes, over a D80 on unit 8 and a D64 on unit 9 rewritten for every input.
// Whatever the jobs ask (tracks, sectors, zone tables of the format job), nothing may reach outside
// the images or the shared RAM.
//
// Input: byte 0 drive type (modulo six job-code types), byte 1 module major version, byte 2 module
// length n, then n bytes of "FDC0" module data, then the shared RAM (at most 4096 bytes).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieee/ieeechips.h"
#include "drive/ieee/memieee.h"
#include "frame/log.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "support/dualdisk.h"
#include "support/fuzz_chip.h"
#include "support/fuzz_temp.h"
#include "support/test_files.h"

namespace {

const int types[] = {DRIVE_TYPE_2040, DRIVE_TYPE_3040, DRIVE_TYPE_4040,
                     DRIVE_TYPE_1001, DRIVE_TYPE_8050, DRIVE_TYPE_8250};
constexpr CLOCK RUN_CYCLES = 100000;  // three passes of a running controller

struct images_t {
    std::string d80, d64;
    std::string d80_bytes, d64_bytes;
    vdrive_t *v80 = nullptr, *v64 = nullptr;
};

images_t images;

std::string read_all(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    std::fclose(f);
    return out;
}

// Over the open images' files, without truncating them.
void restore(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "r+b");
    if (f != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

bool setup(void)
{
    static int done = 0;
    if (done != 0) {
        return done > 0;
    }
    done = -1;
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    drive_setup_context();
    drivecpu_early_init_all();
    const std::string &scratch = fuzz_temp_file("scratch");
    std::string folder = scratch.substr(0, scratch.rfind('/'));
    images.d80 = folder + "/disk.d80";
    images.d64 = folder + "/disk.d64";
    if (!dualdisk_make(images.d80, 77, 0) || cbmimage_create_image(images.d64.c_str(), DISK_IMAGE_TYPE_D64) < 0) {
        return false;
    }
    images.d80_bytes = read_all(images.d80);
    images.d64_bytes = read_all(images.d64);
    images.v80 = vdrive_internal_open_fsimage(images.d80.c_str(), 0);
    images.v64 = vdrive_internal_open_fsimage(images.d64.c_str(), 0);
    if (images.v80 == nullptr || images.v64 == nullptr) {
        return false;
    }
    // The images stay the units' own through every reset.
    fdc_reset(0, DRIVE_TYPE_8050);
    fdc_attach_image(images.v80->image, 8);
    fdc_reset(0, DRIVE_TYPE_4040);
    fdc_attach_image(images.v64->image, 9);
    done = 1;
    return true;
}

int read_module(int major, const uint8_t *data, size_t len)
{
    const std::string &path = fuzz_temp_file("scratch");
    if (!fuzz_write_module_file(path, "FDC0", (BYTE)major, 0, data, len)) {
        return -1;
    }
    BYTE vmajor, vminor;
    snapshot_t *s = snapshot_open(path.c_str(), &vmajor, &vminor, "C64");
    if (s == nullptr) {
        return -1;
    }
    int rc = fdc_snapshot_read_module(s, 0);
    snapshot_close(s);
    return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3 || !setup()) {
        return 0;
    }
    int type = types[data[0] % 6];
    size_t module_len = data[2];
    if (module_len > size - 3) {
        module_len = size - 3;
    }
    restore(images.d80, images.d80_bytes);
    restore(images.d64, images.d64_bytes);
    drive_context_t *drv = drive_context[0];
    drv->drive->type = type;
    drive_clk[0] = 0;
    fdc_reset(0, (unsigned int)type);
    read_module(data[1], data + 3, module_len);

    BYTE *shared = drv->cpud->drive_ram + IEEE_SHARED_RAM;
    std::memset(shared, 0, 0x1000);
    size_t at = 3 + module_len;
    size_t ram_len = size - at < 0x1000 ? size - at : 0x1000;
    std::memcpy(shared, data + at, ram_len);
    CLOCK clk = 0;
    while (clk < RUN_CYCLES) {
        clk += 1000;
        drive_clk[0] = clk;
        alarm_context_run_due(drv->cpu->alarm_context, &drive_clk[0]);
    }
    return 0;
}

// Seeds: the controller's own module in each of its states, and the shared RAM of the jobs the
// test DOS ROMs give it (start-up, seek and read of T39 S0, write of T1 S1, format with the
// 8050's zone tables, the execute job).
int fuzz_write_seeds(const char *dir)
{
    if (!setup()) {
        return -1;
    }
    auto module_bytes = [](int state) {
        std::string path = fuzz_temp_file("scratch");
        drive_clk[0] = 0;
        fdc_reset(0, DRIVE_TYPE_8050);
        // Through the start-up to the state asked for, as the DOS answers.
        BYTE *shared = drive_context[0]->cpud->drive_ram + IEEE_SHARED_RAM;
        for (CLOCK clk = 0; clk < 40000; clk += 1000) {
            drive_clk[0] = clk;
            alarm_context_run_due(drive_context[0]->cpu->alarm_context, &drive_clk[0]);
            if (state > 2 && (shared[0] == 2 || shared[0] == 1)) {
                shared[0] = 0;
            }
        }
        snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
        if (s == nullptr) {
            return std::string();
        }
        fdc_snapshot_write_module(s, 0);
        snapshot_close(s);
        std::string file = read_all(path);
        size_t head = SNAPSHOT_HEADER_LEN + SNAPSHOT_MODULE_HEADER_LEN;
        return file.size() > head ? file.substr(head) : std::string();
    };
    std::string waiting = module_bytes(2), running = module_bytes(4);
    if (waiting.empty() || running.empty()) {
        return -1;
    }

    auto ram = [](std::initializer_list<std::pair<unsigned int, BYTE>> bytes) {
        std::string r(0x1000, '\0');
        r[0] = 3;  // the start-up is over
        for (const auto &b : bytes) {
            r[b.first] = (char)b.second;
        }
        return r;
    };
    BYTE id[2] = {0, 0};  // the ID the controller finds without a virtual drive
    std::string read39 = ram({{3, 0x80}, {33, id[0]}, {34, id[1]}, {35, 39}, {36, 0}});
    std::string seek = ram({{3, 0xb0}, {35, 39}});
    std::string write11 = ram({{4, 0x90}, {41, id[0]}, {42, id[1]}, {43, 1}, {44, 1}});
    for (int i = 0; i < 256; i++) {
        write11[0x200 + i] = (char)(255 - i);
    }
    std::string format = ram({{5, 0xe0}, {49, 'Z'}, {50, 'T'}, {153, 23}, {154, 25}, {155, 27}, {156, 29},
                              {172, 1}, {176, 78}, {177, 65}, {178, 54}, {179, 40}});
    std::string exec = ram({{3, 0xd0}, {0x100, 0x78}, {0x101, 0x6c}, {0x102, 0xfc}, {0x103, 0xff}});
    std::string mech1 = ram({{3, 0x81}, {35, 18}, {36, 0}});
    std::string startup(0x1000, '\0');

    struct seed_t {
        int type;  // index into types
        const std::string *module;
        const std::string *shared;
    } seeds[] = {
        {4, &running, &read39}, {4, &running, &seek}, {4, &running, &write11}, {4, &running, &format},
        {4, &running, &exec},   {2, &running, &mech1}, {0, &running, &seek},   {4, &waiting, &startup},
        {3, &running, &mech1},  {5, &running, &format},
    };
    int n = 0;
    for (const seed_t &s : seeds) {
        std::string input;
        input.push_back((char)s.type);
        input.push_back(0);
        input.push_back((char)s.module->size());
        input += *s.module + *s.shared;
        if (!write_file(std::string(dir) + "/seed" + std::to_string(n++), input)) {
            return -1;
        }
    }
    return 0;
}
