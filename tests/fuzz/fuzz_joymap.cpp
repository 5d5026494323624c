// Feeds arbitrary bytes to the joystick map reader on two fake joysticks, dumps what it mapped and
// drives every input once: no joystick, type, index, action, port, key or menu path may crash,
// hang, leak or reach outside the table. The dump goes to /dev/null, which is written directly.
// links fake_hostjoy in place of zuvo_ui

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "c64/inputhooks.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/log.h"
#include "support/fakes.h"
#include "support/fuzz_seeds.h"
#include "ui/sdljoy.h"
#include "ui/uimenu.h"

namespace {

std::string temp_dir;

const char *nothing(int, void *)
{
    return nullptr;
}

ui_menu_entry_t drive[] = {
    {"Unit 8", MENU_ENTRY_RESOURCE_TOGGLE, nothing, nullptr},
    {"", MENU_ENTRY_TEXT, nullptr, nullptr},
    SDL_MENU_LIST_END
};
ui_menu_entry_t root[] = {
    {"Pause", MENU_ENTRY_OTHER, nothing, nullptr},
    {"Drive", MENU_ENTRY_SUBMENU, nullptr, drive},
    {"Dialog", MENU_ENTRY_DIALOG, nothing, nullptr},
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
    char dir[] = "/tmp/zuvo-fuzz-joymap-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::abort();
    }
    temp_dir = dir;
    std::atexit(remove_temp_dir);
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    maincpu_int_status = interrupt_cpu_status_new();
    interrupt_cpu_status_init(maincpu_int_status, nullptr);
    sdl_ui_set_main_menu(root);
    fake_joysticks = {{"Pad", 2, 4, 1, 0, {}, true}, {"Wheel", 3, 2, 2, 1, {0, 32767, 0}, true},
                      {"Gone", 1, 1, 1, 1, {}, false}};
    joy_arch_init(nullptr);
    std::atexit(joystick_close);
    for (int &device : joystick_port_map) {
        device = 4;
    }
}

// Every input of every joystick once, pressed and let go.
void drive_inputs(void)
{
    for (int j = 0; j < 3; j++) {
        for (int a = 0; a < 4; a++) {
            sdljoy_axis_event(j, a, 32767);
            sdljoy_axis_event(j, a, -32768);
            sdljoy_axis_event(j, a, 0);
        }
        for (int b = 0; b < 5; b++) {
            sdljoy_button_event(j, b, 1);
            sdljoy_button_event(j, b, 0);
        }
        for (int h = 0; h < 3; h++) {
            sdljoy_hat_event(j, h, SDL_HAT_LEFTUP);
            sdljoy_hat_event(j, h, SDL_HAT_RIGHTDOWN);
            sdljoy_hat_event(j, h, SDL_HAT_CENTERED);
        }
    }
    sdljoy_autorepeat();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    const std::string input = temp_dir + "/input.zjm";
    FILE *f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    joy_arch_mapping_load(input.c_str());
    joy_arch_mapping_dump("/dev/null");
    drive_inputs();
    return 0;
}

// The dump of the default mapping of both joysticks, one with every kind of action, and a file of
// the lines the reader skips or reports.
int fuzz_write_seeds(const char *dir)
{
    setup();
    const std::string plain = temp_dir + "/plain.zjm", mixed = temp_dir + "/mixed.zjm";
    if (joy_arch_mapping_dump(plain.c_str()) < 0) {
        return -1;
    }
    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.button = 0;
    sdljoy_set_keypress(e, -3, 0);
    e.jbutton.button = 1;
    sdljoy_set_hotkey(e, &drive[0]);
    e.jbutton.button = 2;
    sdljoy_set_hotkey(e, &drive[1]);
    e.jbutton.button = 3;
    sdljoy_set_extra(e, 1);
    e.type = SDL_JOYHATMOTION;
    e.jhat.which = 1;
    e.jhat.hat = 1;
    e.jhat.value = SDL_HAT_LEFT;
    sdljoy_set_joystick(e, 3, 16);
    if (joy_arch_mapping_dump(mixed.c_str()) < 0) {
        return -1;
    }
    const std::string odd = "# odd lines\n!clear\n!CLEAR:x\n9 0 0 1 1 16\n0 1 99 4\n0 0 0 1\n0:1,0,3\n"
                            "0 1 0 2 3\n-1 1 0 4\n0 4 0 4\n0 1 0 1 257 272\n0 1 0 7\n0 1 0 5 Drive&Unit 8\n"
                            "0 1 1 5 Drive&Nothing\n0 1 2 5 Pause\tjunk\r\n1 3 0 2 99 99\n1 2 7 1 -1 -1\n"
                            "0 0 0 2 -4 1\n2 0 0 0\n0 1 0 5";
    bool ok = fuzz_seed(dir, "plain.zjm", fuzz_file_bytes(plain)) && fuzz_seed(dir, "mixed.zjm", fuzz_file_bytes(mixed))
              && fuzz_seed(dir, "odd.zjm", odd);
    return ok ? 0 : -1;
}
