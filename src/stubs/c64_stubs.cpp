// Stand-ins for the C64 machine until it exists.

#include "frame/init.h"

const char *machine_get_name(void)
{
    return zsid_mode ? "ZSID" : "C64";
}

void machine_romset_init(void)
{
}

#include "frame/init_hooks.h"

int machine_class = 1;

void machine_setup_context(void)
{
}

int machine_resources_init(void)
{
    return 0;
}

int machine_cmdline_options_init(void)
{
    return 0;
}

void machine_resources_shutdown(void)
{
}

void machine_specific_shutdown(void)
{
}

int machine_autodetect_psid(const char *)
{
    return -1;
}

int joystick_init_resources(void)
{
    return 0;
}

int joystick_init(void)
{
    return 0;
}

int keyboard_init(void)
{
    return 0;
}

void keyboard_shutdown(void)
{
}

int kbdbuf_cmdline_options_init(void)
{
    return 0;
}

void kbdbuf_shutdown(void)
{
}
