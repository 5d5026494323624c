#ifndef ZUVO_TESTS_PRINTER_PRINTER_RIG_H
#define ZUVO_TESTS_PRINTER_PRINTER_RIG_H

// The printers without the machine: the settings registry with the search path on a scratch
// folder, a recording output "record" beside "text" and "graphics", and a log read back from
// standard output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/resources.h"
#include "frame/sysfile.h"
#include "printer/printer.h"
#include "support/test_files.h"
#include "video/palette.h"

namespace printer_rig {

namespace fs = std::filesystem;

struct recorded_t {
    std::string bytes;
    int opens = 0;
    int closes = 0;
    output_parameter_t page{};
    bool refuse = false;
};

inline recorded_t recorded[PRINTER_COUNT];

inline int rec_open(printer_id_t prnr, output_parameter_t *page)
{
    recorded[prnr].opens++;
    recorded[prnr].page = *page;
    return recorded[prnr].refuse ? -1 : 0;
}
inline int rec_close(printer_id_t prnr)
{
    recorded[prnr].closes++;
    return 0;
}
inline int rec_putc(printer_id_t prnr, BYTE b)
{
    if (recorded[prnr].refuse) {
        return -1;
    }
    recorded[prnr].bytes += (char)b;
    return 0;
}
inline int rec_getc(printer_id_t, BYTE *b)
{
    *b = 0;
    return 0;
}
inline int rec_flush(printer_id_t)
{
    return 0;
}

inline const output_select_t record_output = {
    .name = "record",
    .open = rec_open,
    .close = rec_close,
    .putc = rec_putc,
    .getc = rec_getc,
    .flush = rec_flush,
};

// A scratch folder that is the working directory and the system-file search path.
struct scratch_t {
    fs::path dir;
    fs::path old_cwd;
    scratch_t()
    {
        char tmpl[] = "/tmp/zuvo-printer-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) {
            dir = tmpl;
        }
        old_cwd = fs::current_path();
        fs::current_path(dir);
    }
    ~scratch_t()
    {
        std::error_code ec;
        fs::current_path(old_cwd, ec);
        fs::remove_all(dir, ec);
    }
    std::string file(const std::string &name) const { return (dir / name).string(); }
};

// The settings, once per program: the printers' settings and the recording output registered,
// factory values applied.
inline void register_settings(void)
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    resources_init("C64");
    sysfile_init("C64");
    sysfile_resources_init();
    ASSERT_EQ(printer_resources_init(), 0);
    output_select_register(&record_output);
    resources_set_defaults();
    printer_init();
    // The machine's acknowledge reaches CIA2, which is not here.
    interface_userport_init(nullptr);
}

// The MPS-803 palette and, when given, a character set, with the search path on the folder.
inline void write_mps803_files(const scratch_t &s, const std::vector<BYTE> &charset)
{
    resources_set_string("Directory", s.dir.c_str());
    write_file(s.file("mps803.zpl"), "00 00 00 0\nFF FF FF 0\n");
    if (!charset.empty()) {
        write_bytes(s.file("mps803"), charset);
    }
}

inline void feed(printer_id_t prnr, const std::string &bytes, unsigned int secondary = 0)
{
    for (unsigned char c : bytes) {
        driver_select_putc(prnr, secondary, c);
    }
}

inline bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace printer_rig

#endif
