// Feeds arbitrary bytes as a flip-list file: loaded into all units and into one, without
// attaching, then saved again.

#include <cstdint>
#include <cstdio>
#include <string>

#include "frame/log.h"
#include "storage/fliplist.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

void setup(void)
{
    // Both entry points call this, and the flag makes the log open once per process however many
    // inputs follow.
    static bool ready = false;
    if (!ready) {
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        ready = true;
    }
}

}  // namespace

// Lists saved by fliplist_save_list from rings loaded out of hand-written lists.
int fuzz_write_seeds(const char *dir)
{
    setup();
    const char *const lists[] = {
        "# Zuvo fliplist file\n\nUNIT 8\n/disks/c.d64\n/disks/b.d64\n/disks/a.d64\n",
        "# Zuvo fliplist file\n\nUNIT 8\na.d64\nUNIT 9\n  two words.d81  \nUNIT 11\nx.g64\n",
        "# Zuvo fliplist file\nloose.d64\nUNIT 10\ny.d71\n",
    };
    // One scratch file serves all the lists: each pass overwrites it, loads it and saves the
    // result as seed0.zfl, seed1.zfl and so on. It lies in the seed folder itself, so it is
    // removed after the loop to keep it from being taken for a seed.
    const std::string in = std::string(dir) + "/in.tmp";
    int n = 0;
    for (const char *list : lists) {
        if (!fuzz_seed(dir, "in.tmp", list) || fliplist_load_list(FLIPLIST_ALL_UNITS, in.c_str(), 0) < 0) {
            return -1;
        }
        const std::string out = std::string(dir) + "/seed" + std::to_string(n++) + ".zfl";
        if (fliplist_save_list(FLIPLIST_ALL_UNITS, out.c_str()) < 0) {
            return -1;
        }
    }
    std::remove(in.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    const std::string &path = fuzz_temp_file("list.zfl");
    // Mode "wb" truncates, so nothing of the previous input's list remains; an input of size 0
    // gives an empty file.
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, f);
    fclose(f);
    fliplist_load_list(FLIPLIST_ALL_UNITS, path.c_str(), 0);
    // Saving to the path just loaded makes the next load, into unit 9 alone, parse the saver's
    // output instead of the raw input. Results are ignored, since a refused list is a normal
    // outcome here.
    fliplist_save_list(FLIPLIST_ALL_UNITS, path.c_str());
    fliplist_load_list(9, path.c_str(), 0);
    for (unsigned int unit = 8; unit <= 11; unit++) {
        for (fliplist_t e = fliplist_init_iterate(unit); e != nullptr; e = fliplist_next_iterate(unit)) {
            (void)fliplist_get_image(e);
        }
        (void)fliplist_get_next(unit);
        (void)fliplist_get_prev(unit);
        // Removal comes last because the walk and the next and previous lookups need the unit's
        // list as loaded.
        fliplist_remove((int)unit, nullptr);
    }
    return 0;
}
