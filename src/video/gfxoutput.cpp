// The registry of picture writers: the screenshot front end and the printers look writers up by
// name; start-up has each register its settings and options.

#include "video/gfxoutput.h"

#include <cstring>
#include <vector>

#include "frame/log.h"

namespace {

// Stays LOG_ERR until gfxoutput_init opens the log, so a lookup that fails earlier is reported
// with that value.
log_t gfxoutput_log = LOG_ERR;
// Holds bare pointers: each registered record must stay alive until gfxoutput_shutdown has called
// its hook and cleared the list.
std::vector<const gfxoutput_driver_t *> drivers;
// One cursor shared by all callers, so two walks over the writers cannot be nested.
size_t iter_pos = 0;

// The first non-zero result of one registration slot over the writers in order.
int each_registration(int (*gfxoutput_driver_t::*slot)(void))
{
    for (const gfxoutput_driver_t *d : drivers) {
        if (d->*slot != nullptr) {
            int r = (d->*slot)();
            if (r != 0) {
                return r;
            }
        }
    }
    return 0;
}

}  // namespace

int gfxoutput_early_init(void)
{
    // Emptying the list first lets a repeated early init rebuild it instead of entering each
    // writer twice.
    drivers.clear();
    iter_pos = 0;
    gfxoutput_init_bmp();
    gfxoutput_init_doodle();
    gfxoutput_init_gif();
    gfxoutput_init_iff();
    gfxoutput_init_jpeg();
    gfxoutput_init_pcx();
    gfxoutput_init_png();
    gfxoutput_init_ppm();
    return 0;
}

int gfxoutput_register(const gfxoutput_driver_t *driver)
{
    drivers.push_back(driver);
    return 0;
}

int gfxoutput_resources_init(void)
{
    return each_registration(&gfxoutput_driver_t::resources_init);
}

int gfxoutput_cmdline_options_init(void)
{
    return each_registration(&gfxoutput_driver_t::cmdline_options_init);
}

int gfxoutput_init(void)
{
    gfxoutput_log = log_open("Graphics Output");
    return 0;
}

const gfxoutput_driver_t *gfxoutput_get_driver(const char *name)
{
    if (name != nullptr) {
        for (const gfxoutput_driver_t *d : drivers) {
            // Registration order decides when two writers match: the first one is returned.
            if (strcmp(d->name, name) == 0 || strcmp(d->displayname, name) == 0) {
                return d;
            }
        }
    }
    log_error(gfxoutput_log, "Requested graphics output driver %s not found.", name != nullptr ? name : "(null)");
    return nullptr;
}

int gfxoutput_num_drivers(void)
{
    return (int)drivers.size();
}

const gfxoutput_driver_t *gfxoutput_drivers_iter_init(void)
{
    iter_pos = 0;
    return gfxoutput_drivers_iter_next();
}

const gfxoutput_driver_t *gfxoutput_drivers_iter_next(void)
{
    // At the end the cursor stays put, so further calls keep giving null until
    // gfxoutput_drivers_iter_init rewinds it.
    return iter_pos < drivers.size() ? drivers[iter_pos++] : nullptr;
}

void gfxoutput_shutdown(void)
{
    // The hooks run while the list is still whole; clearing it first would leave nothing to call.
    for (const gfxoutput_driver_t *d : drivers) {
        if (d->shutdown != nullptr) {
            d->shutdown();
        }
    }
    drivers.clear();
    drivers.shrink_to_fit();
    iter_pos = 0;
}
