// Feeds arbitrary bytes as a program file to autostart's program reader: read for RAM injection
// and injected, and copied into a fresh autostart disk image on unit 8.

#include <cstdint>
#include <cstdio>
#include <string>

#include "c64/c64mem.h"
#include "core/memaccess.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "storage/attach.h"
#include "storage/autostart.h"
#include "storage/diskimage.h"
#include "storage/fileio.h"
#include "storage/vdrive.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

std::string image;

void setup(void)
{
    static bool ready = false;
    if (!ready) {
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        resources_init("C64");
        file_system_resources_init();
        resources_set_defaults();
        mem_initialize_memory();
        disk_image_init();
        vdrive_init();
        file_system_init();
        const std::string &prg = fuzz_temp_file("prog.prg");
        // The disk image goes beside the program file: everything up to the last slash is kept, so
        // /tmp/x/prog.prg gives /tmp/x/auto.d64.
        image = prg.substr(0, prg.rfind('/')) + "/auto.d64";
        // Registered after the image string was constructed, so it runs before that string is
        // destroyed. Unit 8 is detached before the file is deleted.
        std::atexit([] {
            file_system_detach_disk(8);
            std::remove(image.c_str());
        });
        ready = true;
    }
}

}  // namespace

// Programs as a SAVE writes them: a BASIC line, machine code at $C000, one ending at $FFFF.
int fuzz_write_seeds(const char *dir)
{
    // The first two bytes are the load address, low byte first: fc ff is $FFFC, and the four bytes
    // after it fill memory up to $FFFF. The explicit lengths keep the zero bytes, which would
    // otherwise end the strings.
    return fuzz_seed(dir, "basic.prg", std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22\x41\x22\x00\x00\x00", 13))
                   && fuzz_seed(dir, "code.prg", std::string("\x00\xc0\xa9\x01\x8d\x20\xd0\x60", 8))
                   && fuzz_seed(dir, "top.prg", std::string("\xfc\xff\x01\x02\x03\x04", 6))
               ? 0
               : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    const std::string &path = fuzz_temp_file("prog.prg");
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, f);
    fclose(f);
    // Reopening the file for each pass lets the second reader start at the first byte, however
    // much the first one consumed.
    for (int mode = 1; mode <= 2; mode++) {
        fileio_file_t *fh = fileio_open(path.c_str(), nullptr, FILEIO_FORMAT_RAW | FILEIO_FORMAT_P00,
                                        FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, 2);
        if (fh == nullptr) {
            return 0;
        }
        if (mode == 1) {
            // The injection gets no path or handle, only a log, so it depends on the read just
            // before it having succeeded.
            if (autostart_prg_with_ram_injection(path.c_str(), fh, LOG_DEFAULT) == 0) {
                autostart_prg_perform_injection(LOG_DEFAULT);
            }
        } else {
            autostart_prg_with_disk_image(path.c_str(), fh, LOG_DEFAULT, image.c_str());
            // Detached whatever the call returned, so that unit 8 does not carry this image into
            // the next input.
            file_system_detach_disk(8);
        }
        fileio_close(fh);
    }
    return 0;
}
