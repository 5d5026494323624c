// Feeds arbitrary names and channel-15 commands to the file-system device on a scratch folder:
// records split at newlines; each record's first byte picks the unit (8 saves P00 files, 11 raw
// files) and what the rest is: a command, a file to read, a file to write, or a listing. Nothing
// may appear, change or vanish outside the folder, and the process's working folder stays.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "frame/log.h"
#include "frame/resources.h"
#include "storage/fsdevice.h"
#include "storage/vdrive.h"
#include "support/fuzz_seeds.h"

namespace {

namespace fs = std::filesystem;

// The scratch tree: root is the "root" folder inside parent and is what both units serve, while
// the rest of parent holds files that must stay as they are. cwd is the process's working folder
// as setup found it.
std::string parent;
std::string root;
std::string cwd;

// Names below the parent outside the root, with their sizes.
std::vector<std::string> outside()
{
    std::vector<std::string> v;
    std::error_code ec;
    // The error_code forms keep a failing directory read from throwing.
    for (auto it = fs::recursive_directory_iterator(parent, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string p = it->path().string();
        // The prefix alone is not enough: a sibling named "rooted" also starts with root's path,
        // but its next character is 'e', not '/', so it is still listed as outside.
        if (p.rfind(root, 0) == 0 && (p.size() == root.size() || p[root.size()] == '/')) {
            if (it->is_directory() && !it->is_symlink()) {
                // Root's contents may change freely, so the walk does not descend into it.
                it.disable_recursion_pending();
            }
            continue;
        }
        // An entry is the path and the size, so the victim file holding "keep" ends in
        // "/sentinel/victim:4"; a folder gets "-".
        v.push_back(p + ":" + (it->is_regular_file() ? std::to_string(it->file_size()) : "-"));
    }
    // Directory order is unspecified, and the lists are later compared element by element.
    std::sort(v.begin(), v.end());
    return v;
}

// Taken once, after setup has made every file outside root, and compared after each input; a later
// change to setup's files must come before that point.
std::vector<std::string> before;

void setup(void)
{
    static bool ready = false;
    if (!ready) {
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        resources_init("C64");
        fsdevice_resources_init();
        resources_set_defaults();
        char templ[] = "/tmp/zuvo-fuzz-fs-XXXXXX";
        if (mkdtemp(templ) == nullptr) {
            std::abort();
        }
        parent = templ;
        root = parent + "/root";
        fs::create_directories(parent + "/sentinel/deep");
        fs::create_directory(root);
        FILE *f = fopen((parent + "/sentinel/victim").c_str(), "wb");
        fputs("keep", f);
        fclose(f);
        f = fopen((parent + "/VICTIM.P00").c_str(), "wb");
        // A P00 file of 27 bytes: a 26-byte header with the name VICTIM, then one data byte. The
        // explicit length is needed because the literal contains NULs.
        fwrite("C64File\0VICTIM\0\0\0\0\0\0\0\0\0\0\0\0x", 1, 27, f);
        fclose(f);
        // These links sit inside root but lead out of it, so that names which look local can test
        // whether the device follows them.
        fs::create_symlink(parent + "/sentinel", root + "/out");
        fs::create_symlink(parent + "/sentinel/victim", root + "/link");
        fsdevice_set_directory(root.c_str(), 8);
        fsdevice_set_directory(root.c_str(), 11);
        char buf[4096];
        cwd = getcwd(buf, sizeof buf) != nullptr ? buf : "";
        before = outside();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(parent, ec);
        });
        ready = true;
    }
}

// Bit 2 of the first byte picks the unit and bits 0-1 the kind; the other bits are ignored. For
// "\x07$0:N*", 7 & 4 gives unit 11 and 7 & 3 gives 3, a listing of "$0:N*".
void run_record(const std::string &rec)
{
    if (rec.empty()) {
        return;
    }
    vdrive_t vd{};
    vd.unit = (rec[0] & 4) ? 11 : 8;
    // M-R leaves its answer in the virtual drive's own status channel.
    struct release_t {
        vdrive_t *v;
        ~release_t() { vdrive_device_shutdown(v); }
    } release{&vd};
    const std::string body = rec.substr(1);
    // Points into body, which must therefore outlive the calls below. The length goes with it
    // because a record may contain NUL bytes, as the M-R seed does.
    const BYTE *name = reinterpret_cast<const BYTE *>(body.data());
    const unsigned int len = (unsigned int)body.size();
    BYTE b;
    switch (rec[0] & 3) {
    case 0:
        fsdevice_open(&vd, name, len, 15, nullptr);
        fsdevice_flush(&vd, 15);
        // Stops at the first nonzero status; the cap bounds a channel that keeps answering.
        for (int i = 0; i < 300 && fsdevice_read(&vd, &b, 15) == 0; i++) {
        }
        break;
    case 1:
    case 3: {
        // A listing opens on secondary address 0, as a directory load does, and a file read on 2.
        const unsigned int sa = (rec[0] & 3) == 3 ? 0 : 2;
        if (fsdevice_open(&vd, name, len, sa, nullptr) == 0) {
            for (int i = 0; i < 5000 && fsdevice_read(&vd, &b, sa) == 0; i++) {
            }
            fsdevice_close(&vd, sa);
        }
        break;
    }
    case 2:
        if (fsdevice_open(&vd, name, len, 1, nullptr) == 0) {
            // The name doubles as the file's content, so a record needs no separate data part.
            for (char c : body) {
                fsdevice_write(&vd, (BYTE)c, 1);
            }
            fsdevice_close(&vd, 1);
        }
        break;
    }
}

}  // namespace

// Commands and names of each kind, the refused ones among them.
int fuzz_write_seeds(const char *dir)
{
// Taking the length from sizeof keeps embedded NULs; a plain conversion would end at the "\x00"
// that starts many command records.
#define SEED(text) std::string(text, sizeof(text) - 1)
    // Some literals are split after the kind byte because a hex escape takes in every hex digit
    // that follows: "\x04CD" would be read as one escape, not as byte 4 and "CD".
    const std::string seeds[] = {
        SEED("\x02HELLO WORLD\n\x01HELLO WORLD\n\x03$\n\x00S:HELLO WORLD"),
        SEED("\x06PROG\n\x04R:NEW=PROG\n\x07$0:N*\n\x05NEW"),
        SEED("\x04MD:SUB\n\x04""CD:SUB\n\x06""FILE\n\x04""CD\x5f\n\x07$SUB/*\n\x04/:SUB\n\x04RD:SUB"),
        SEED("\x06../ESCAPE\n\x04S:../VICTIM\n\x04R:X=../VICTIM\n\x07$/ETC\n\x04""CD:/\n\x04""CD:..\n\x04MD:../X"),
        SEED("\x06\x01\x01\n\x04RD:../SENTINEL\n\x05LINK\n\x06LINK\n\x07$OUT\n\x04""CD:OUT\n\x00S:../VICTIM"),
        SEED("\x00""B-A:0,18,1\n\x00""B-A:0,18,1\n\x00""B-A\n\x00""B-F:0,200,0\n\x00U1:2 0 18 0\n\x00M-R\x00\x05\x10"),
        SEED("\x02NOTES,S,W\n\x02NOTES,S,A\n\x01NOTES,S,R\n\x00I\n\x00UI\n\x00N:X,Y\n\x00V"),
    };
#undef SEED
    int n = 0;
    for (const std::string &seed : seeds) {
        if (!fuzz_seed(dir, ("seed" + std::to_string(n++)).c_str(), seed)) {
            return -1;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    fsdevice_init();
    const std::string input(reinterpret_cast<const char *>(data), size);
    size_t i = 0;
    // With <=, empty input or a trailing newline yields one last empty record, which run_record
    // skips. For "ab\ncd" the records start at 0 and 3, then i becomes 6, past the size of 5, and
    // the loop ends.
    while (i <= input.size()) {
        size_t j = input.find('\n', i);
        if (j == std::string::npos) {
            j = input.size();
        }
        run_record(input.substr(i, j - i));
        i = j + 1;
    }
    // Shut down before the comparison, so that whatever the shutdown itself does to files is
    // checked too.
    fsdevice_shutdown();
    char buf[4096];
    if (outside() != before || getcwd(buf, sizeof buf) == nullptr || cwd != buf) {
        std::abort();
    }
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(root, ec)) {
        const std::string n = e.path().filename().string();
        // Files left by this input go, so they do not carry over to the next; the two links stay
        // because setup, which makes them, runs its body only once.
        if (n != "out" && n != "link") {
            fs::remove_all(e.path(), ec);
        }
    }
    // Reset every unit's current folder.
    fsdevice_set_directory(root.c_str(), 8);
    fsdevice_set_directory(root.c_str(), 11);
    return 0;
}
