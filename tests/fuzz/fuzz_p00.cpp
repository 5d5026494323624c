// Feeds arbitrary bytes as a P00 host file in a folder: opened by name, by wildcard and as a
// host name in every access mode, read to its end, listed by the file-system device, renamed and
// scratched.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "frame/log.h"
#include "frame/resources.h"
#include "storage/cbmdos.h"
#include "storage/fileio.h"
#include "storage/fsdevice.h"
#include "storage/vdrive.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

// Path of the scratch folder without a trailing slash, filled once by setup(); the fuzz entry uses
// it as the host path, the search folder and the place to clean up.
std::string folder;

void setup(void)
{
    static bool ready = false;
    if (!ready) {
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        resources_init("C64");
        fsdevice_resources_init();
        resources_set_defaults();
        // Only the part before the last slash is kept; "x" itself is the one name the clean-up at
        // the end of a run spares.
        const std::string &file = fuzz_temp_file("x");
        folder = file.substr(0, file.rfind('/'));
        fsdevice_set_directory(folder.c_str(), 8);
        ready = true;
    }
}

void drain(fileio_file_t *f)
{
    // A refused open is a normal outcome for arbitrary bytes, so callers pass the result straight
    // in without a check.
    if (f == nullptr) {
        return;
    }
    BYTE buf[64];
    (void)fileio_get_bytes_left(f);
    // Both end of file (0) and a negative result stop the loop; a 300-byte file takes several
    // passes through the 64-byte buffer.
    while (fileio_read(f, buf, sizeof buf) > 0) {
    }
    (void)fileio_ferror(f);
    fileio_close(f);
}

}  // namespace

// P00 files the file layer writes itself: a short program, an empty SEQ, a 16-character name.
int fuzz_write_seeds(const char *dir)
{
    setup();
    const struct {
        const char *name;
        unsigned int type;
        std::string data;
    } files[] = {
        {"HELLO WORLD", CBMDOS_FT_PRG, std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22\x41\x22\x00\x00\x00", 13)},
        {"NOTES", CBMDOS_FT_SEQ, ""},
        {"ABCDEFGHIJKLMNOP", CBMDOS_FT_USR, std::string(300, 'u')},
    };
    int n = 0;
    for (const auto &f : files) {
        fileio_file_t *info = fileio_open(f.name, dir, FILEIO_FORMAT_P00, FILEIO_COMMAND_WRITE, f.type);
        if (info == nullptr) {
            return -1;
        }
        fileio_write(info, (const BYTE *)f.data.data(), (unsigned int)f.data.size());
        fileio_close(info);
        n++;
    }
    return n == 3 ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    const std::string host = folder + "/GAME.P00";
    {
        FILE *f = fopen(host.c_str(), "wb");
        if (f == nullptr) {
            return 0;
        }
        fwrite(data, 1, size, f);
        fclose(f);
    }
    const char *dir = folder.c_str();
    // The host file is not rewritten between modes, so whatever an append open does to it carries
    // over to the later steps.
    for (unsigned int cmd : {FILEIO_COMMAND_READ, FILEIO_COMMAND_APPEND, FILEIO_COMMAND_APPEND_READ}) {
        drain(fileio_open("*", dir, FILEIO_FORMAT_P00 | FILEIO_FORMAT_RAW, cmd, CBMDOS_FT_PRG));
    }
    drain(fileio_open("GAME.P00", dir, FILEIO_FORMAT_P00, FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, CBMDOS_FT_PRG));
    // The name field of a P00 header is bytes 8 to 23, so the copy needs at least 24 bytes of
    // input.
    if (size > 24) {
        std::string name(reinterpret_cast<const char *>(data) + 8, 16);
        // Cuts at the first zero: "NOTES" padded with zeros gives "NOTES", a leading zero gives an
        // empty name, and with no zero all 16 characters stay.
        name = name.substr(0, name.find('\0'));
        drain(fileio_open(name.c_str(), dir, FILEIO_FORMAT_P00, FILEIO_COMMAND_READ, CBMDOS_FT_PRG));
    }

    vdrive_t vd{};
    vd.unit = 8;
    fsdevice_init();
    if (fsdevice_open(&vd, (const BYTE *)"$", 1, 0, nullptr) == 0) {
        BYTE b;
        // The cap ends the run even if the listing never reports its end.
        for (int i = 0; i < 4096 && fsdevice_read(&vd, &b, 0) == 0; i++) {
        }
        fsdevice_close(&vd, 0);
    }
    // Renaming comes first, while there is still a file for the wildcard to match.
    fileio_rename("*", "RENAMED", dir, FILEIO_FORMAT_P00);
    fileio_scratch("*", dir, FILEIO_FORMAT_P00);
    fsdevice_shutdown();
    std::error_code ec;
    // Sweeps by folder rather than by name, since the rename can change the host name and a
    // leftover would match "*" in the next run.
    for (const auto &e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().filename() != "x") {
            std::filesystem::remove(e.path(), ec);
        }
    }
    return 0;
}
