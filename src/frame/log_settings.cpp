/*
 * Connects the log's file name and verbosity to the settings registry and the command line. The
 * registry works on the log's own variable, through the pointer and set function it is given, so
 * no second copy is kept here. log_resources_init has to run before "-logfile" is handled, because
 * that option assigns through the registry by name.
 */
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/translate.h"

namespace {

int set_logfile_option(const char *value, void *)
{
    // The option wins over the settings file and later loads: only it may assign while locked.
    log_set_logfile_locked(0);
    int result = resources_set_string("LogFileName", value);
    log_set_logfile_locked(1);
    return result;
}

int set_verbose_option(const char *, void *)
{
    log_set_verbose(1);
    return 0;
}

const cmdline_option_t log_options[] = {
    { "-logfile", CMDLINE_CALL_FUNCTION, 1, set_logfile_option, nullptr, nullptr, nullptr,
      CMDLINE_USE_ID, CMDLINE_USE_ID, IDCLS_P_NAME, IDCLS_SPECIFY_LOG_FILE_NAME, nullptr, nullptr },
    { "-verbose", CMDLINE_CALL_FUNCTION, 0, set_verbose_option, nullptr, nullptr, nullptr,
      CMDLINE_USE_ID, CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_ENABLE_VERBOSE_LOG_OUTPUT, nullptr, nullptr },
    CMDLINE_LIST_END
};

} // namespace

int log_resources_init(void)
{
    // A local table is enough, since registration copies what it needs from the rows.
    const resource_string_t log_resources[] = {
        { "LogFileName", "", RES_EVENT_NO, nullptr, log_logfile_name_ptr(), log_set_logfile_name, nullptr },
        RESOURCE_STRING_LIST_END
    };
    return resources_register_string(log_resources);
}

int log_cmdline_options_init(void)
{
    return cmdline_register_options(log_options);
}

void log_resources_shutdown(void)
{
    char **name = log_logfile_name_ptr();
    lib_free(*name);
    *name = nullptr;
}
