// Feeds arbitrary bytes to the hotkey-file reader on a small menu tree and dumps what it bound: no
// slot number, keyword or path may crash, hang, leak or bind outside the table. The dump goes to
// /dev/null, which is written directly.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "c64/inputhooks.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fuzz_seeds.h"
#include "ui/sdlkbd.h"
#include "ui/uimenu.h"

namespace {

std::string temp_dir;

const char *nothing(int, void *)
{
    return nullptr;
}

ui_menu_entry_t deep[] = {
    {"Leaf", MENU_ENTRY_OTHER, nothing, nullptr},
    {"", MENU_ENTRY_TEXT, nullptr, nullptr},
    SDL_MENU_LIST_END
};
ui_menu_entry_t drive[] = {
    {"Unit 8", MENU_ENTRY_RESOURCE_TOGGLE, nothing, nullptr},
    {"Deep", MENU_ENTRY_SUBMENU, nullptr, deep},
    SDL_MENU_LIST_END
};
ui_menu_entry_t hidden[] = {
    {"Secret", MENU_ENTRY_OTHER, nothing, nullptr},
    SDL_MENU_LIST_END
};
ui_menu_entry_t root[] = {
    {"Pause", MENU_ENTRY_OTHER, nothing, nullptr},
    {"Drive", MENU_ENTRY_SUBMENU, nullptr, drive},
    {"Hidden", MENU_ENTRY_DYNAMIC_SUBMENU, nullptr, hidden},
    {"A&B", MENU_ENTRY_OTHER, nothing, nullptr},
    SDL_MENU_LIST_END
};

void remove_temp_dir(void)
{
    std::error_code ec;
    std::filesystem::remove_all(temp_dir, ec);
}

void setup(void)
{
    if (!temp_dir.empty()) {
        return;
    }
    char dir[] = "/tmp/zuvo-fuzz-hotkeys-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::abort();
    }
    temp_dir = dir;
    std::atexit(remove_temp_dir);
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    // Opens the keyboard log, which the reader needs to read at all.
    kbd_arch_init();
    sdl_ui_set_main_menu(root);
}

void clear_table(void)
{
    for (ui_menu_entry_t *&slot : sdlkbd_ui_hotkeys) {
        slot = nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    const std::string input = temp_dir + "/input.zkm";
    FILE *f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    clear_table();
    sdlkbd_hotkeys_load(input.c_str());
    sdlkbd_hotkeys_dump("/dev/null");
    return 0;
}

// What the hotkey dump writes of bindings at the first, a middle and the last slot, and a file of
// the lines the reader skips or reports.
int fuzz_write_seeds(const char *dir)
{
    setup();
    clear_table();
    sdlkbd_ui_hotkeys[0] = &root[0];
    sdlkbd_ui_hotkeys[323 + 'a'] = &drive[0];
    sdlkbd_ui_hotkeys[SDLKBD_UI_HOTKEYS_MAX - 1] = &deep[0];
    const std::string dump = temp_dir + "/dump.zkm";
    if (sdlkbd_hotkeys_dump(dump.c_str()) < 0) {
        return -1;
    }
    const std::string odd = "# odd lines\n!clear\n!CLEAR:x\n12:Pause\n12  Pause\n5168 Pause\n-1 Pause\n12\n"
                            "abc Pause\n12 No&Such\n12 Hidden&Secret\n12 Drive&Deep&Leaf\r\n13 Drive&&Deep\n"
                            "14 Pause&Leaf\n15 Drive";
    bool ok = fuzz_seed(dir, "dump.zkm", fuzz_file_bytes(dump)) && fuzz_seed(dir, "odd.zkm", odd);
    clear_table();
    return ok ? 0 : -1;
}
