/*
 * Registers the generic command-line options and holds the autostart, disk and tape names they
 * give until the machine can take them. initcmdline_init hands the option tables to the parser,
 * initcmdline_check_args runs it, and the handlers mostly copy names into static slots.
 * initcmdline_check_attach later passes the slots to autostart and the image code, so it has to
 * come after parsing and once the drive units exist. The slots own heap copies, which the pending
 * getters lend out and initcmdline_shutdown releases.
 */
#include "startup/initcmdline.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/archdep.h"
#include "frame/charset.h"
#include "frame/cmdline.h"
#include "frame/ioutil.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/runmode.h"
#include "frame/translate.h"
#include "frame/util.h"
#include "startup/init_hooks.h"

namespace {

char *autostart_name;
// 0 runs the program after loading it, 1 only loads it.
int autostart_mode;
// Index 0 is unit 8 and index 3 is unit 11.
char *disk_names[4];
char *tape_name;

// The old string is freed before the new one is copied, so value must not point into the string
// the slot already holds. Null empties the slot.
void replace(char **slot, const char *value)
{
    lib_free(*slot);
    *slot = value != nullptr ? lib_stralloc(value) : nullptr;
}

// Returning 0 lets the parser take the option, with its argument if it has one, while nothing
// changes here.
int accept(const char *, void *)
{
    return 0;
}

// Ends the process with status 0 from inside the parser, so the later start-up steps are not
// reached.
int show_help(const char *, void *)
{
    cmdline_show_help(nullptr);
    exit(0);
}

int change_dir(const char *value, void *)
{
    return ioutil_chdir(value);
}

int set_console(const char *, void *)
{
    console_mode = 1;
    return 0;
}

int set_defaults(const char *, void *)
{
    return resources_set_defaults();
}

// A later -autostart or -autoload replaces both the name and the mode of an earlier one; param is
// the mode from the table row.
int set_autostart(const char *value, void *param)
{
    replace(&autostart_name, value);
    autostart_mode = (int)(intptr_t)param;
    return 0;
}

// The table row passes the unit in param: 1 fills the tape slot, 8 to 11 fill disk_names[0] to
// disk_names[3]. A new row must keep to these units, because the index is simply unit - 8.
int set_image(const char *value, void *param)
{
    unsigned int unit = (unsigned int)(intptr_t)param;
    if (unit == 1) {
        replace(&tape_name, value);
    } else {
        replace(&disk_names[unit - 8], value);
    }
    return 0;
}

const cmdline_option_t zsid_options[] = {
    CMDLINE_ROW_CALL_ID("-zsid", 0, accept, 0, IDCLS_UNUSED, IDCLS_SID_PLAYER_MODE),
    CMDLINE_LIST_END
};

const cmdline_option_t common_options[] = {
    CMDLINE_ROW_CALL_ID("-help", 0, show_help, 0, IDCLS_UNUSED, IDCLS_SHOW_COMMAND_LINE_OPTIONS),
    CMDLINE_ROW_CALL_ID("-?", 0, show_help, 0, IDCLS_UNUSED, IDCLS_SHOW_COMMAND_LINE_OPTIONS),
    CMDLINE_ROW_CALL_ID("-h", 0, show_help, 0, IDCLS_UNUSED, IDCLS_SHOW_COMMAND_LINE_OPTIONS),
    CMDLINE_ROW_CALL_ID("-config", 1, accept, 0, IDCLS_P_FILENAME, IDCLS_SPECIFY_CONFIG_FILE),
    CMDLINE_ROW_CALL_ID("-chdir", 1, change_dir, 0, IDCLS_P_DIRECTORY, IDCLS_CHANGE_WORKING_DIRECTORY),
    CMDLINE_ROW_CALL_ID("-console", 0, set_console, 0, IDCLS_UNUSED, IDCLS_CONSOLE_MODE),
    { "-core", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DoCoreDump", RESOURCE_INT(1),
      CMDLINE_USE_ID, CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_ALLOW_CORE_DUMPS, nullptr, nullptr },
    { "+core", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DoCoreDump", RESOURCE_INT(0),
      CMDLINE_USE_ID, CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_DONT_ALLOW_CORE_DUMPS, nullptr, nullptr },
    CMDLINE_LIST_END
};

const cmdline_option_t machine_options[] = {
    CMDLINE_ROW_CALL_ID("-default", 0, set_defaults, 0, IDCLS_UNUSED, IDCLS_RESTORE_DEFAULT_SETTINGS),
    CMDLINE_ROW_CALL_ID("-autostart", 1, set_autostart, 0, IDCLS_P_NAME, IDCLS_ATTACH_AND_AUTOSTART),
    CMDLINE_ROW_CALL_ID("-autoload", 1, set_autostart, 1, IDCLS_P_NAME, IDCLS_ATTACH_AND_AUTOLOAD),
    CMDLINE_ROW_CALL_ID("-1", 1, set_image, 1, IDCLS_P_NAME, IDCLS_ATTACH_AS_TAPE),
    CMDLINE_ROW_CALL_ID("-8", 1, set_image, 8, IDCLS_P_NAME, IDCLS_ATTACH_AS_DISK_8),
    CMDLINE_ROW_CALL_ID("-9", 1, set_image, 9, IDCLS_P_NAME, IDCLS_ATTACH_AS_DISK_9),
    CMDLINE_ROW_CALL_ID("-10", 1, set_image, 10, IDCLS_P_NAME, IDCLS_ATTACH_AS_DISK_10),
    CMDLINE_ROW_CALL_ID("-11", 1, set_image, 11, IDCLS_P_NAME, IDCLS_ATTACH_AS_DISK_11),
    CMDLINE_LIST_END
};

int hex_digit(unsigned char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

// The SID player option is registered only for machine class 1, and the attach and autostart
// options only outside SID player mode, so zsid_mode must be settled before this call.
int initcmdline_init(void)
{
    if (machine_class == 1 && cmdline_register_options(zsid_options) < 0) {
        return -1;
    }
    if (cmdline_register_options(common_options) < 0) {
        return -1;
    }
    if (!zsid_mode && cmdline_register_options(machine_options) < 0) {
        return -1;
    }
    return 0;
}

int initcmdline_check_args(int argc, char **argv)
{
    if (cmdline_parse(&argc, argv) < 0) {
        archdep_startup_log_error("Error parsing command-line options, bailing out. For help use '-help'\n");
        return -1;
    }
    // After parsing, argc counts the arguments no option took, and they start at argv[1].
    int next = 1;
    // With two names left over, the first is autostarted and the second stops start-up. If
    // -autostart already gave a name, a single leftover is one too many.
    if (argc > 0 && autostart_name == nullptr) {
        replace(&autostart_name, argv[next]);
        next++;
        argc--;
    }
    if (argc > 0) {
        std::string left;
        for (int i = 0; i < argc; i++) {
            left += " ";
            left += argv[next + i];
        }
        archdep_startup_log_error("Extra arguments on command-line: %s\n", left.c_str());
        return -1;
    }
    return 0;
}

int initcmdline_check_psid(void)
{
    if (zsid_mode && autostart_name != nullptr && machine_autodetect_psid(autostart_name) == -1) {
        log_error(LOG_DEFAULT, "`%s' is not a valid PSID file.", autostart_name);
        return -1;
    }
    return 0;
}

char *initcmdline_program_name(const char *text)
{
    std::string pet = text;
    // The conversion comes before the escapes are decoded, so a byte written as $hh reaches the
    // result unconverted.
    charset_petconvstring(reinterpret_cast<BYTE *>(pet.data()), CHARSET_ASCII_TO_PETSCII);
    pet.resize(strlen(pet.c_str()));
    std::string decoded;
    for (size_t i = 0; i < pet.size(); i++) {
        int hi;
        int lo;
        // "$41" becomes the one byte 4 * 16 + 1 = 65. A "$" without two hex digits behind it is
        // copied as it stands, as in a name ending in "$4".
        if (pet[i] == '$' && i + 2 < pet.size() && (hi = hex_digit((unsigned char)pet[i + 1])) >= 0
            && (lo = hex_digit((unsigned char)pet[i + 2])) >= 0) {
            decoded += (char)(hi * 16 + lo);
            i += 2;
        } else {
            decoded += pet[i];
        }
    }
    return lib_stralloc(decoded.c_str());
}

void initcmdline_check_attach(void)
{
    if (!zsid_mode) {
        if (autostart_name != nullptr) {
            // The last colon separates image and program, but only if the part before it is an
            // existing file. For "C:\game.d64" that part is "C", so normally the whole text is
            // taken as the file name.
            const char *colon = strrchr(autostart_name, ':');
            std::string file = colon != nullptr ? std::string(autostart_name, (size_t)(colon - autostart_name)) : "";
            if (colon != nullptr && util_file_exists(file.c_str())) {
                char *program = initcmdline_program_name(colon + 1);
                autostart_autodetect(file.c_str(), program, 0, (unsigned int)autostart_mode);
                lib_free(program);
            } else {
                autostart_autodetect(autostart_name, nullptr, 0, (unsigned int)autostart_mode);
            }
        }
        for (unsigned int unit = 8; unit <= 11; unit++) {
            const char *name = disk_names[unit - 8];
            // A disk or tape that does not attach is only logged, and start-up goes on without it.
            if (name != nullptr && file_system_attach_disk(unit, name) < 0) {
                log_error(LOG_DEFAULT, "Cannot attach disk image `%s' to unit %u.", name, unit);
            }
        }
        if (tape_name != nullptr && tape_image_attach(1, tape_name) < 0) {
            log_error(LOG_DEFAULT, "Cannot attach tape image `%s'.", tape_name);
        }
    }
    // Only the autostart name is dropped here; the disk and tape names stay readable until
    // initcmdline_shutdown.
    replace(&autostart_name, nullptr);
}

const char *initcmdline_pending_autostart_name(void)
{
    return autostart_name;
}

int initcmdline_pending_autostart_mode(void)
{
    return autostart_mode;
}

const char *initcmdline_pending_disk_name(unsigned int unit)
{
    return unit >= 8 && unit <= 11 ? disk_names[unit - 8] : nullptr;
}

const char *initcmdline_pending_tape_name(void)
{
    return tape_name;
}

void initcmdline_shutdown(void)
{
    replace(&autostart_name, nullptr);
    autostart_mode = 0;
    for (char *&name : disk_names) {
        replace(&name, nullptr);
    }
    replace(&tape_name, nullptr);
}
