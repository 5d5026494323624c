// Feeds arbitrary bytes as the Expert Cartridge's and the ISEPIC's image file: whatever the file
// holds, enabling, naming and disabling must fail cleanly, and a file that was not read whole must
// come out of the write-back as it went in.

#include <cstdint>
#include <cstdio>
#include <string>

#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/expert.h"
#include "cart/isepic.h"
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
        expert_resources_init();
        isepic_resources_init();
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        mem_initialize_memory();
        cart_setting_reset = 0;
        ready = true;
    }
}

// One device: named while enabled (the Expert takes the file in when switched on, the ISEPIC when
// named), a few accesses, then disabled with image write on.
void run(const char *enabled, const char *name, const char *write, const std::string &path, size_t size,
         const uint8_t *data, size_t data_size)
{
    resources_set_int(write, 1);
    resources_set_int(enabled, 1);
    resources_set_string(name, path.c_str());
    (void)mem_read(0x8000);
    (void)mem_read(0xdf00);
    mem_store(0x8000, 0x5a);
    resources_set_int(enabled, 0);
    resources_set_string(name, "");
    // A raw file of the wrong size is neither read nor written.
    std::string after = fuzz_file_bytes(path);
    bool crt = data_size >= 16 && std::string((const char *)data, 16) == "C64 CARTRIDGE   ";
    if (!crt && data_size != size && (data_size != size + 2) && after != std::string((const char *)data, data_size)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    const std::string &path = fuzz_temp_file("slot1.img");
    if (!fuzz_temp_write(path, data, size)) {
        return 0;
    }
    run("ExpertCartridgeEnabled", "Expertfilename", "ExpertImageWrite", path, 0x2000, data, size);
    if (!fuzz_temp_write(path, data, size)) {
        return 0;
    }
    run("IsepicCartridgeEnabled", "Isepicfilename", "IsepicImageWrite", path, 0x800, data, size);
    cartridge_detach_image(-1);
    return 0;
}

// The images as the writers make them: raw, and CRT files of both types.
int fuzz_write_seeds(const char *dir)
{
    std::string ram(0x2000, '\0');
    for (size_t i = 0; i < ram.size(); i++) {
        ram[i] = (char)(i * 7 + (i >> 8));
    }
    if (!fuzz_seed(dir, "expert-raw", ram) || !fuzz_seed(dir, "isepic-raw", ram.substr(0, 0x800))) {
        return -1;
    }
    const struct {
        const char *name;
        int type;
        WORD size;
        const char *title;
    } crts[] = {{"expert-crt", 6, 0x2000, "Expert Cartridge"}, {"isepic-crt", -103, 0x800, "ISEPIC"}};
    for (const auto &c : crts) {
        std::string path = std::string(dir) + "/" + c.name;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            return -1;
        }
        bool ok = crt_write_header(f, c.type, 1, 1, c.title) == 0
                  && crt_write_chip(f, 0, 0x8000, (const BYTE *)ram.data(), c.size) == 0;
        if (std::fclose(f) != 0 || !ok) {
            return -1;
        }
    }
    return 0;
}
