#include "frame/translate.h"

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/util.h"

namespace {

struct translate_row_t {
    translate_id_t id;
    const char *text;
};

#include "frame/translate_table.inc"

char *built_text = nullptr;

const char *find_text(translate_id_t id)
{
    for (const auto &row : translate_rows) {
        if (row.id == id) {
            return row.text;
        }
    }
    return nullptr;
}

const char *build_sid_engine_text(translate_id_t id)
{
    lib_free(built_text);
    built_text = nullptr;
    const char *brisk = find_text(IDCLS_SID_ENGINES_BRISK);
    const char *sidra = find_text(IDCLS_SID_ENGINES_SIDRA);
    const char *dtv = find_text(IDCLS_SID_ENGINES_DTV);
    const char *fp = find_text(IDCLS_SID_ENGINES_SIDRA_FP);
    switch (id) {
    case IDCLS_SPECIFY_SIDDTV_ENGINE_MODEL:
        built_text = util_concat("Specify SID engine and model (", brisk, ")", nullptr);
        break;
    case IDCLS_SPECIFY_SID_ENGINE_MODEL:
        built_text = util_concat("Specify SID engine and model (", brisk, ", ", sidra, ", ", fp, ")", nullptr);
        break;
    default:
        built_text = util_concat("Specify SID engine and model (", brisk, ", ", sidra, ", ", dtv, ", ", fp, ")",
                                 nullptr);
        break;
    }
    return built_text;
}

} // namespace

const char *translate_text(translate_id_t id)
{
    if (id == 0) {
        log_error(LOG_DEFAULT, "TRANSLATE ERROR: ID 0 was requested.");
        return "ID 0 translate error";
    }
    if (id == IDCLS_UNUSED) {
        return nullptr;
    }
    if (id >= IDCLS_SPECIFY_SIDCART_ENGINE_MODEL && id <= IDCLS_SPECIFY_SIDDTV_ENGINE_MODEL) {
        return build_sid_engine_text(id);
    }
    return find_text(id);
}
