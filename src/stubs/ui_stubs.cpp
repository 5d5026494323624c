// Stand-ins for the SDL user interface until it exists.
#include <cstdio>

#include "frame/cmdline.h"

// The listing itself is all the real interface does here, so the stand-in prints it.
void ui_cmdline_show_help(unsigned int num_options, cmdline_option_ram_t *options, void *)
{
    printf("\nAvailable command-line options:\n\n");
    for (unsigned int i = 0; i < num_options; i++) {
        const char *param = cmdline_options_get_param((int)i);
        const char *description = cmdline_options_get_description((int)i);
        printf("%s", options[i].name);
        if (options[i].need_arg && param != nullptr) {
            printf(" %s", param);
        }
        printf("\n\t%s\n", description != nullptr ? description : "");
    }
    printf("\n");
}
