// RAM and image handling common to the 256K, +256K and +60K expansions.

#include "c64/c64ramexp.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "c64/c64export.h"
#include "c64/c64io.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/machine.h"
#include "frame/lib.h"
#include "frame/translate.h"
#include "frame/util.h"

namespace {

// Gives a RAM expansion its memory, keeps that memory in an optional image file and switches the
// expansion on and off. ramexp_activate and ramexp_deactivate treat the RAM, the image and the
// CPU-lines lock as one unit, while the two setting functions work through the hooks of
// ramexp_switch_t. The image_valid flag links both ends: activation sets it once the image is read
// or created, and deactivation writes the file only when it is set.
bool has_image(const ramexp_t *exp)
{
    return exp->image_name != nullptr && exp->image_name[0] != '\0';
}

bool path_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

void log_failure(log_t log, const ramexp_texts_t *texts, const char *format, const char *name)
{
    if (texts->failures_are_errors) {
        log_error(log, format, name);
    } else {
        log_message(log, format, name);
    }
}

}  // namespace

int ramimage_load(const char *name, BYTE *ram, size_t size, const ramexp_texts_t *texts, log_t log)
{
    if (util_file_load(name, ram, size, UTIL_FILE_LOAD_RAW) == 0) {
        log_message(log, texts->reading, name);
        return RAMIMAGE_READ;
    }
    log_failure(log, texts, texts->reading_failed, name);
    // Tested only after the read has failed, to tell a missing file, which may be created, from an
    // existing one, which must not be overwritten.
    if (path_exists(name)) {
        return RAMIMAGE_UNREADABLE;
    }
    if (util_file_save(name, ram, size) < 0) {
        log_failure(log, texts, texts->creating_failed, name);
        return RAMIMAGE_CREATE_FAILED;
    }
    log_message(log, texts->creating, name);
    return RAMIMAGE_CREATED;
}

int ramimage_write_back(const char *name, const BYTE *ram, size_t size, const ramexp_texts_t *texts, log_t log)
{
    if (util_file_save(name, ram, size) < 0) {
        log_failure(log, texts, texts->writing_failed, name);
        return -1;
    }
    log_message(log, texts->writing, name);
    return 0;
}

int ramexp_activate(ramexp_t *exp)
{
    // The RAM starts zeroed, so an image file created from it holds zeros.
    BYTE *ram = static_cast<BYTE *>(lib_calloc(1, exp->size));
    if (ram == nullptr) {
        return -1;
    }
    log_message(exp->log, "%s", exp->texts->installed);

    exp->image_valid = 0;
    if (has_image(exp)) {
        // A file that is there but not a whole image belongs to the user: it is never replaced
        // by a fresh one.
        int loaded = ramimage_load(exp->image_name, ram, exp->size, exp->texts, exp->log);
        // Both failure codes are negative, while read (0) and created (1) pass. The RAM pointer
        // and the lock are set further down, so only the local buffer has to be undone here.
        if (loaded < 0) {
            lib_free(ram);
            return -1;
        }
        exp->image_valid = 1;
    }

    exp->ram = ram;
    set_cpu_lines_lock(exp->lock_value, exp->lock_name);
    return 0;
}

int ramexp_deactivate(ramexp_t *exp)
{
    // No RAM means already off, so a second call succeeds without touching a lock that another
    // holder may have.
    if (exp->ram == nullptr) {
        return 0;
    }
    // Written before the RAM is freed: on failure the RAM and the lock stay, and the contents are
    // not lost.
    if (has_image(exp) && exp->image_valid
        && ramimage_write_back(exp->image_name, exp->ram, exp->size, exp->texts, exp->log) < 0) {
        return -1;
    }
    lib_free(exp->ram);
    exp->ram = nullptr;
    exp->image_valid = 0;
    remove_cpu_lines_lock();
    return 0;
}

int ramexp_check_lock(void)
{
    if (get_cpu_lines_lock() != 0) {
        ui_error(translate_text(IDGS_RESOURCE_S_BLOCKED_BY_S), "CPU-LINES", get_cpu_lines_lock_name());
        return -1;
    }
    return 0;
}

bool ramexp_is_ram_store(store_func_t f)
{
    // Compares function addresses, so a new plain RAM store function has to be added here to be
    // recognised.
    return f == ram_store || f == ram_hi_store || f == raml_no_ultimax_store || f == vicii_mem_vbank_store
           || f == vicii_mem_vbank_39xx_store || f == vicii_mem_vbank_3fxx_store;
}

int ramexp_set_enabled(const ramexp_switch_t *sw, int value)
{
    // Reduced to 0 or 1, so setting 5 on an enabled expansion counts as no change and causes no
    // reset.
    int on = value ? 1 : 0;
    if (on == *sw->enabled) {
        return 0;
    }
    if (on) {
        // The lock is checked first, so a refusal allocates nothing.
        if (ramexp_check_lock() < 0 || sw->activate() < 0) {
            return -1;
        }
    } else if (sw->deactivate() < 0) {
        return -1;
    }
    machine_trigger_reset(MACHINE_RESET_MODE_HARD);
    *sw->enabled = on;
    // Called last, so the hook already finds the new value in the enable setting.
    if (sw->switched != nullptr) {
        sw->switched(on);
    }
    return 0;
}

int ramexp_set_image_name(const ramexp_switch_t *sw, const char *name)
{
    ramexp_t *exp = sw->exp;
    if (name == nullptr) {
        name = "";
    }
    if (exp->image_name != nullptr && strcmp(name, exp->image_name) == 0) {
        return 0;
    }
    if (name[0] != '\0' && util_check_filename_access(name) < 0) {
        return -1;
    }
    // While off, only the name is kept; no image is loaded until the expansion is switched on.
    if (!*sw->enabled) {
        util_string_set(&exp->image_name, name);
        return 0;
    }
    // Must come before the name changes, because the old RAM belongs in the old file.
    if (sw->deactivate() < 0) {
        return -1;
    }
    // A refused image leaves the setting as it was, so a settings save never writes a name
    // that would fail at the next start; the old image, just written back, is taken up again.
    std::string old_name = exp->image_name != nullptr ? exp->image_name : "";
    util_string_set(&exp->image_name, name);
    if (sw->activate() == 0) {
        return 0;
    }
    util_string_set(&exp->image_name, old_name.c_str());
    if (sw->activate() < 0) {
        // Without its RAM the expansion cannot stay on; the next reset rebuilds the map.
        *sw->enabled = 0;
        if (sw->switched != nullptr) {
            sw->switched(0);
        }
        machine_trigger_reset(MACHINE_RESET_MODE_HARD);
    }
    // Reported as failed even when the old image is running again, since the requested name was
    // not taken.
    return -1;
}
