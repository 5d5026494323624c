#ifndef ZUVO_TESTS_SUPPORT_FUZZ_FLASHCART_H
#define ZUVO_TESTS_SUPPORT_FUZZ_FLASHCART_H

// What the flash cartridges' fuzz targets share: the machine pieces their modules need (memory
// map, main CPU alarms, cartridge settings), snapshots made in memory from named module bodies,
// and an image file in the scratch folder.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "core/alarm.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

inline void fuzz_flashcart_set_up(void)
{
    static bool ready = false;
    if (!ready) {
        resources_init("C64");
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        maincpu_early_init();
        maincpu_init();
        if (maincpu_alarm_context == nullptr) {
            maincpu_alarm_context = alarm_context_new("MainCPU");
        }
        mem_initialize_memory();
        cartridge_resources_init();
        cart_setting_reset = 0;
        ready = true;
    }
}

// A snapshot to read holding the modules (name, version, body) in order; null on a failed write.
inline snapshot_t *fuzz_flashcart_snapshot(const std::vector<std::pair<std::string, std::string>> &modules,
                                           BYTE major, BYTE minor)
{
    snapshot_t *s = snapshot_memory_create(1, 1, "C64");
    for (const auto &[name, body] : modules) {
        bool flash = name.starts_with("FLASH040");
        snapshot_module_t *m = snapshot_module_create(s, name.c_str(), flash ? 2 : major, flash ? 0 : minor);
        if (m == nullptr) {
            snapshot_close(s);
            return nullptr;
        }
        if (!body.empty()) {
            snapshot_module_write_byte_array(m, (const BYTE *)body.data(), (unsigned int)body.size());
        }
        snapshot_module_close(m);
    }
    return snapshot_memory_open(s);
}

// The bytes as the scratch image file; its path, or empty when it cannot be written.
inline std::string fuzz_flashcart_image(const char *name, const std::string &bytes)
{
    const std::string &path = fuzz_temp_file(name);
    return fuzz_seed(path.substr(0, path.rfind('/')).c_str(), name, bytes) ? path : std::string();
}

// Runs the main CPU's due alarms over n cycles.
inline void fuzz_flashcart_run(CLOCK n)
{
    CLOCK end = maincpu_clk + n;
    while (maincpu_clk < end) {
        maincpu_clk++;
        alarm_context_run_due(maincpu_alarm_context, &maincpu_clk);
    }
}

// One fuzz input of a flash cartridge: flags, a three-byte length (low first), the image, then
// three-byte commands. Flags bit 1: the image is a module body for read_module; bit 0: a CRT file;
// else a raw image, repeated to raw_size(flags, length) bytes. The commands run only on an
// attached cartridge, which is detached at the end.
struct fuzz_flashcart_t {
    int type;
    size_t (*raw_size)(BYTE flags, size_t length);
    void (*read_module)(const std::string &bytes);
    void (*command)(BYTE op, BYTE a, BYTE b);
};

// Saves and snapshots of a whole flash are slow under the fuzzer's instrumentation: one per input.
inline int fuzz_flashcart_saves_left;

inline void fuzz_flashcart_input(const fuzz_flashcart_t &t, const uint8_t *data, size_t size)
{
    fuzz_flashcart_saves_left = 1;
    if (size < 4) {
        return;
    }
    size_t len = data[1] | (size_t)data[2] << 8 | (size_t)data[3] << 16;
    if (len > size - 4) {
        return;
    }
    std::string image((const char *)data + 4, len);
    if (data[0] & 2) {
        t.read_module(image);
    } else if ((data[0] & 1) || !image.empty()) {
        std::string whole = image;
        if (!(data[0] & 1)) {
            size_t want = t.raw_size(data[0], len);
            while (whole.size() < want) {
                whole += image;
            }
            whole.resize(want);
        }
        std::string path = fuzz_flashcart_image((data[0] & 1) ? "image.crt" : "image.bin", whole);
        if (!path.empty()) {
            cartridge_attach_image((data[0] & 1) ? CARTRIDGE_CRT : t.type, path.c_str());
        }
    }
    if (mem_cartridge_type == t.type) {
        cartridge_init_config();
        for (size_t i = 4 + len; i + 3 <= size; i += 3) {
            t.command(data[i], data[i + 1], data[i + 2]);
        }
    }
    cartridge_detach_image(-1);
}

// The check pass and the applying pass of a module read must agree; an applied module is the
// attached cartridge afterwards.
inline void fuzz_flashcart_read(int type, snapshot_t *s, int (*read)(snapshot_t *, int, int))
{
    if (s == nullptr) {
        return;
    }
    int check = read(s, type, 0);
    int applied = read(s, type, 1);
    snapshot_close(s);
    if (check != applied) {
        std::abort();
    }
    if (applied == 0) {
        mem_cartridge_type = type;
    }
}

// A save (raw or CRT by bit 0 of which) and a module written that its reader's check takes.
inline void fuzz_flashcart_save(int type, BYTE which, int (*crt_save)(const char *), int (*bin_save)(const char *),
                                int (*write)(snapshot_t *, int), int (*read)(snapshot_t *, int, int))
{
    if (fuzz_flashcart_saves_left-- <= 0) {
        return;
    }
    const std::string &path = fuzz_temp_file("saved");
    (which & 1) ? crt_save(path.c_str()) : bin_save(path.c_str());
    snapshot_t *s = snapshot_memory_create(1, 1, "C64");
    if (write(s, type) < 0 || (s = snapshot_memory_open(s)) == nullptr || read(s, type, 0) < 0) {
        std::abort();
    }
    snapshot_close(s);
}

// A seed in the input layout above.
inline bool fuzz_flashcart_seed(const char *dir, const char *name, BYTE flags, const std::string &image,
                                const std::string &commands)
{
    size_t n = image.size();
    std::string in{(char)flags, (char)(n & 0xff), (char)(n >> 8 & 0xff), (char)(n >> 16)};
    return fuzz_seed(dir, name, in + image + commands);
}

// The module its writer makes for an image file of the bytes attached as type, and a CRT save of
// it; false when either fails.
inline bool fuzz_flashcart_written(const char *dir, int type, const std::string &raw, const char *module_name,
                                   int (*write)(snapshot_t *, int), int (*crt_save)(const char *),
                                   std::string &module, std::string &crt)
{
    std::string path = std::string(dir) + "/.image.bin";
    std::string crt_path = std::string(dir) + "/.image.crt";
    if (!fuzz_seed(dir, ".image.bin", raw) || cartridge_attach_image(type, path.c_str()) < 0) {
        return false;
    }
    std::string file = fuzz_written_snapshot(dir, [&](snapshot_t *s) { return write(s, type); });
    BYTE major, minor;
    bool ok = crt_save(crt_path.c_str()) == 0 && fuzz_module_data(file, module_name, module, &major, &minor);
    cartridge_detach_image(-1);
    crt = fuzz_file_bytes(crt_path);
    std::remove(path.c_str());
    std::remove(crt_path.c_str());
    return ok;
}

#endif
