// The IEEE-488 interface with arbitrary images and TPI modules, then arbitrary register traffic
// with the bus traps on: refused images and modules must leave nothing registered, and no port
// value may reach outside the ROM or the bus state.
//
// Input: byte 0 kind (0 raw image, 1 CRT file, 2 snapshot file with a "TPI" module), bytes 1-2
// the length of the file that follows (little-endian), the file, then pairs (register, value):
// register bit 3 reads the register, otherwise the value is stored; bit 4 reads $8000-$9FFF.

#include <cstdint>
#include <cstdio>
#include <string>

#include "c64/c64export.h"
#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/tpi.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/snapshot.h"
#include "drive/ieee/parallel.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

void set_up()
{
    static bool ready = false;
    if (!ready) {
        resources_init("C64");
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        mem_initialize_memory();
        cart_setting_reset = 0;
        tpi_setup_context(nullptr);
        ready = true;
    }
}

bool write_temp(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void read_module(const std::string &path)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return;
    }
    if (tpi_snapshot_read_type(s, CARTRIDGE_IEEE488, 0) == 0) {
        tpi_snapshot_read_type(s, CARTRIDGE_IEEE488, 1);
    }
    snapshot_close(s);
}

bool interface_registered()
{
    for (export_list_t *n = c64export_query_list(nullptr); n != nullptr; n = c64export_query_list(n)) {
        if (n->device->cartid == CARTRIDGE_IEEE488) {
            return true;
        }
    }
    return false;
}

std::string input(BYTE kind, const std::string &file)
{
    return std::string{(char)kind, (char)(file.size() & 0xff), (char)(file.size() >> 8)} + file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    if (size < 3) {
        return 0;
    }
    size_t len = data[1] | (size_t)data[2] << 8;
    if (len > size - 3) {
        len = size - 3;
    }
    parallel_reset();
    parallel_bus_enable(1);
    const std::string &path = fuzz_temp_file("ieee488.bin");
    if (!write_temp(path, data + 3, len)) {
        return 0;
    }
    switch (data[0] % 3) {
    case 0:
        cartridge_attach_image(CARTRIDGE_IEEE488, path.c_str());
        break;
    case 1:
        cartridge_attach_image(CARTRIDGE_CRT, path.c_str());
        break;
    default:
        read_module(path);
        break;
    }
    // A CRT file of another type may attach that cartridge instead.
    if (tpi_cart_enabled() != (interface_registered() ? 1 : 0)) {
        abort();
    }
    for (size_t i = 3 + len; i + 1 < size; i += 2) {
        BYTE reg = data[i], value = data[i + 1];
        WORD addr = (WORD)(0xdf00 | (reg & 7) | (reg & 0xe0));
        if (reg & 0x10) {
            (void)mem_read((WORD)(0x8000 | value << 5));
        } else if (reg & 0x08) {
            (void)mem_read(addr);
        } else {
            mem_store(addr, value);
        }
        maincpu_clk++;
    }
    cartridge_detach_image(-1);
    if (tpi_cart_enabled() || c64export_query_list(nullptr) != nullptr) {
        abort();
    }
    return 0;
}

// A raw image, a CRT file from the project's writer, a module from the TPI's writer; each with a
// controller's LISTEN under ATN after it.
int fuzz_write_seeds(const char *dir)
{
    set_up();
    std::string rom(0x1000, '\0');
    for (size_t i = 0; i < rom.size(); i++) {
        rom[i] = (char)(i * 13 + (i >> 8));
    }
    const std::string traffic = {3, (char)0xff, 4, (char)0xff, 5, (char)0xff, 1, (char)~0x28, 0, (char)0xf2,
                                 8, 0, 9, 0, 0, (char)0xe2, 0, (char)0xf2, 0, (char)0xfa, 2, (char)0xef, 0x10, 0};
    bool ok = fuzz_seed(dir, "raw", input(0, rom) + traffic);

    const std::string crt = fuzz_temp_file("seed.crt");
    FILE *f = std::fopen(crt.c_str(), "wb");
    ok = ok && f != nullptr && crt_write_header(f, CARTRIDGE_IEEE488, 0, 1, "IEEE-488") == 0
         && crt_write_chip(f, 0, 0x8000, (const BYTE *)rom.data(), 0x1000) == 0;
    if (f != nullptr) {
        ok = std::fclose(f) == 0 && ok;
    }
    ok = ok && fuzz_seed(dir, "crt", input(1, fuzz_file_bytes(crt)) + traffic);

    write_temp(fuzz_temp_file("seed.bin"), (const uint8_t *)rom.data(), rom.size());
    ok = ok && cartridge_attach_image(CARTRIDGE_IEEE488, fuzz_temp_file("seed.bin").c_str()) == 0;
    mem_store(0xdf03, 0xff);
    mem_store(0xdf00, 0x30);
    std::string snap = fuzz_written_snapshot(dir, [](snapshot_t *s) { return tpi_snapshot_write_module(s); });
    cartridge_detach_image(-1);
    ok = ok && !snap.empty() && fuzz_seed(dir, "module", input(2, snap) + traffic);
    return ok ? 0 : -1;
}
