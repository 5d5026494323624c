// Stand-ins for the part of the monitor still to come: the disk, file and machine commands. The
// commands that reach them print nothing.

#include "c64/c64hooks.h"
#include "core/maincpu.h"
#include "frame/lib.h"
#include "monitor/monitor.h"
#include "monitor/monops.h"

void mon_drive_execute_disk_cmd(const char *)
{
}

void mon_drive_block_cmd(int, int, int, MON_ADDR)
{
}

void mon_drive_list(int)
{
}

void mon_file_load(const char *, int, MON_ADDR, bool)
{
}

void mon_file_save(const char *, int, MON_ADDR, MON_ADDR, bool)
{
}

void mon_attach(const char *, int)
{
}

void mon_detach(int)
{
}

void mon_reset_machine(int)
{
}

void mon_tape_ctrl(int)
{
}

void mon_resource_get(const char *)
{
}

void mon_resource_set(const char *, const char *)
{
}

void mon_screenshot_save(const char *, int)
{
}

void mon_keyboard_feed(const char *)
{
}

void mon_cart_freeze(void)
{
}

void mon_export(void)
{
}

void mon_change_dir(const char *)
{
}

void mon_show_pwd(void)
{
}

void mon_show_dir(const char *)
{
}

void mon_write_snapshot(const char *)
{
}

void mon_read_snapshot(const char *)
{
}
