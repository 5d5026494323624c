#include "frame/translate.h"

#include <array>

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/util.h"

namespace {

struct translate_row_t {
    translate_id_t id;
    const char *text;
};

constexpr translate_id_t first_id = 65538;
constexpr translate_id_t last_id = 72638;
constexpr int id_step = 10;
constexpr size_t row_count = 708;

// Three ids of the range have no row.
constexpr bool id_retired(translate_id_t id)
{
    return id == 71228 || id == 71238 || id == 71248;
}

constexpr translate_row_t named_rows[] = {
    { IDCLS_SID_PLAYER_MODE, "SID player mode" },
    { IDCLS_SHOW_COMMAND_LINE_OPTIONS, "Show a list of the available options and exit normally" },
    { IDCLS_SPECIFY_CONFIG_FILE, "Specify config file" },
    { IDCLS_CHANGE_WORKING_DIRECTORY, "Change the working directory." },
    { IDCLS_CONSOLE_MODE, "Console mode (for music playback)" },
    { IDCLS_ALLOW_CORE_DUMPS, "Allow production of core dumps" },
    { IDCLS_DONT_ALLOW_CORE_DUMPS, "Do not produce core dumps" },
    { IDCLS_RESTORE_DEFAULT_SETTINGS, "Restore default (factory) settings" },
    { IDCLS_ATTACH_AND_AUTOSTART, "Attach and autostart tape/disk image <name>" },
    { IDCLS_ATTACH_AND_AUTOLOAD, "Attach and autoload tape/disk image <name>" },
    { IDCLS_ATTACH_AS_TAPE, "Attach <name> as a tape image" },
    { IDCLS_ATTACH_AS_DISK_8, "Attach <name> as a disk image in drive #8" },
    { IDCLS_ATTACH_AS_DISK_9, "Attach <name> as a disk image in drive #9" },
    { IDCLS_ATTACH_AS_DISK_10, "Attach <name> as a disk image in drive #10" },
    { IDCLS_ATTACH_AS_DISK_11, "Attach <name> as a disk image in drive #11" },
    { IDCLS_P_NAME, "<name>" },
    { IDCLS_P_FILENAME, "<filename>" },
    { IDCLS_P_DIRECTORY, "<directory>" },
    { IDCLS_P_PATH, "<path>" },
    { IDCLS_P_PERCENT, "<percent>" },
    { IDCLS_P_VALUE, "<value>" },
    { IDCLS_P_REVISION, "<revision>" },
    { IDCLS_P_NUMBER, "<number>" },
    { IDCLS_P_MODEL, "<model>" },
    { IDCLS_P_MODE, "<mode>" },
    { IDCLS_P_TYPE, "<type>" },
    { IDCLS_P_STRING, "<string>" },
    { IDCLS_P_BASE_ADDRESS, "<base address>" },
    { IDCLS_P_NUM_OF_BYTES, "<num of bytes>" },
    { IDCLS_P_0_1000, "<0-1000>" },
    { IDCLS_P_0_2000, "<0-2000>" },
    { IDCLS_P_0_4000, "<0-4000>" },
    { IDCLS_SPECIFY_LOG_FILE_NAME, "Specify log file name" },
    { IDCLS_ENABLE_VERBOSE_LOG_OUTPUT, "Enable verbose log output." },
    { IDCLS_DEFINE_SYSTEM_FILES_PATH, "Define search path to locate system files" },
    { IDCLS_ENABLE_VIRTUAL_DEVICES, "Enable general mechanisms for fast disk/tape emulation" },
    { IDCLS_DISABLE_VIRTUAL_DEVICES, "Disable general mechanisms for fast disk/tape emulation" },
    { IDCLS_LIMIT_SPEED_TO_VALUE, "Limit emulation speed to specified value" },
    { IDCLS_UPDATE_EVERY_VALUE_FRAMES, "Update every <value> frames (`0' for automatic)" },
    { IDCLS_ENABLE_WARP_MODE, "Enable warp mode" },
    { IDCLS_DISABLE_WARP_MODE, "Disable warp mode" },
    { IDCLS_PLAYBACK_RECORDED_EVENTS, "Playback recorded events" },
    { IDCLS_SET_FIRST_RAM_ADDRESS_VALUE, "Set the value for the very first RAM address after powerup" },
    { IDCLS_LENGTH_BLOCK_SAME_VALUE, "Length of memory block initialized with the same value" },
    { IDCLS_LENGTH_BLOCK_SAME_PATTERN, "Length of memory block initialized with the same pattern" },
    { IDCLS_USE_PAL_SYNC_FACTOR, "Use PAL sync factor" },
    { IDCLS_USE_NTSC_SYNC_FACTOR, "Use NTSC sync factor" },
    { IDCLS_USE_OLD_NTSC_SYNC_FACTOR, "Use old NTSC sync factor" },
    { IDCLS_USE_PALN_SYNC_FACTOR, "Use PAL-N sync factor" },
    { IDCLS_SPECIFY_KERNAL_ROM_NAME, "Specify name of Kernal ROM image" },
    { IDCLS_SPECIFY_BASIC_ROM_NAME, "Specify name of BASIC ROM image" },
    { IDCLS_SPECIFY_CHARGEN_ROM_NAME, "Specify name of character generator ROM image" },
    { IDCLS_PATCH_KERNAL_TO_REVISION, "Patch the Kernal ROM to the specified <revision>" },
    { IDCLS_SPECIFY_KEYMAP_FILE_INDEX, "Specify index of keymap file (0=symbolic, 1=positional, 2=symbolic German)" },
    { IDCLS_SPECIFY_SYM_KEYMAP_FILE_NAME, "Specify name of symbolic keymap file" },
    { IDCLS_SPECIFY_SYM_DE_KEYMAP_FILE_NAME, "Specify name of symbolic German keymap file" },
    { IDCLS_SPECIFY_POS_KEYMAP_FILE_NAME, "Specify name of positional keymap file" },
    { IDCLS_SET_BOTH_CIA_MODELS, "Set both CIA models (0 = old 6526, 1 = new 6526A)" },
    { IDCLS_SET_CIA1_MODEL, "Set CIA 1 model (0 = old 6526, 1 = new 6526A)" },
    { IDCLS_SET_CIA2_MODEL, "Set CIA 2 model (0 = old 6526, 1 = new 6526A)" },
    { IDCLS_SET_C64_MODEL, "Set C64 model (c64/c64c/c64old, ntsc/newntsc/oldntsc, drean)" },
    { IDCLS_SET_GLUE_LOGIC_TYPE, "Set glue logic type (0 = discrete, 1 = 252535-01)" },
    { IDCLS_PUT_STRING_INTO_KEYBUF, "Put the specified string into the keyboard buffer." },
    { IDCLS_ENABLE_MOUSE_GRAB, "Enable mouse grab" },
    { IDCLS_DISABLE_MOUSE_GRAB, "Disable mouse grab" },
    { IDCLS_SELECT_MOUSE_TYPE, "Select the mouse type (0 = 1351, 1 = NEOS, 2 = Amiga, 3 = Paddles)" },
    { IDCLS_SELECT_MOUSE_JOY_PORT, "Select the joystick port the mouse is attached to" },
    { IDCLS_ENABLE_LIGHTPEN_EMULATION, "Enable lightpen emulation" },
    { IDCLS_DISABLE_LIGHTPEN_EMULATION, "Disable lightpen emulation" },
    { IDCLS_SET_LIGHTPEN_TYPE, "Set lightpen type" },
    { IDCLS_ENABLE_256K_EXPANSION, "Enable the 256K RAM expansion" },
    { IDCLS_DISABLE_256K_EXPANSION, "Disable the 256K RAM expansion" },
    { IDCLS_SPECIFY_256K_NAME, "Specify name of 256K image" },
    { IDCLS_256K_BASE, "Base address of the 256K expansion" },
    { IDCLS_ENABLE_PLUS256K_EXPANSION, "Enable the PLUS256K RAM expansion" },
    { IDCLS_DISABLE_PLUS256K_EXPANSION, "Disable the PLUS256K RAM expansion" },
    { IDCLS_SPECIFY_PLUS256K_NAME, "Specify name of PLUS256K image" },
    { IDCLS_ENABLE_PLUS60K_EXPANSION, "Enable the PLUS60K RAM expansion" },
    { IDCLS_DISABLE_PLUS60K_EXPANSION, "Disable the PLUS60K RAM expansion" },
    { IDCLS_SPECIFY_PLUS60K_NAME, "Specify name of PLUS60K image" },
    { IDCLS_PLUS60K_BASE, "Base address of the PLUS60K expansion" },
    { IDCLS_SET_BORDER_MODE, "Set VIC-II border display mode (0: normal, 1: full, 2: debug)" },
    { IDCLS_ENABLE_SPRITE_BACKGROUND, "Enable sprite-background collision registers" },
    { IDCLS_DISABLE_SPRITE_BACKGROUND, "Disable sprite-background collision registers" },
    { IDCLS_ENABLE_SPRITE_SPRITE, "Enable sprite-sprite collision registers" },
    { IDCLS_DISABLE_SPRITE_SPRITE, "Disable sprite-sprite collision registers" },
    { IDCLS_USE_NEW_LUMINANCES, "Use new luminances" },
    { IDCLS_USE_OLD_LUMINANCES, "Use old luminances" },
    { IDCLS_SET_SATURATION, "Set saturation of internal calculated palette [1000]" },
    { IDCLS_SET_CONTRAST, "Set contrast of internal calculated palette [1000]" },
    { IDCLS_SET_BRIGHTNESS, "Set brightness of internal calculated palette [1000]" },
    { IDCLS_SET_GAMMA, "Set gamma of internal calculated palette [2200]" },
    { IDCLS_SET_TINT, "Set tint of internal calculated palette [1000]" },
    { IDCLS_SET_ODDLINES_PHASE, "Set phase for color carrier in odd lines [1250]" },
    { IDCLS_SET_ODDLINES_OFFSET, "Set phase offset for color carrier in odd lines [750]" },
    { IDCLS_SET_CRT_BLUR, "Amount of horizontal blur for the CRT emulation. [500]" },
    { IDCLS_SET_CRT_SCANLINE_SHADE, "Amount of scan line shading for the CRT emulation [667]" },
    { IDCLS_ENABLE_VIDEO_CACHE, "Enable the video cache" },
    { IDCLS_DISABLE_VIDEO_CACHE, "Disable the video cache" },
    { IDGS_RESOURCE_S_BLOCKED_BY_S, "Resource %s blocked by %s." },
    { IDGS_IO_READ_COLLISION_AT_X_FROM, "I/O read collision at %X from " },
    { IDGS_AND, " and " },
    { IDGS_ALL_DEVICES_DETACHED, ".\nAll the named devices will be detached." },
    { IDCLS_EXECUTE_MONITOR_FROM_FILE, "Execute monitor commands from file" },
    { IDCLS_SET_INITIAL_BREAKPOINT, "Set an initial breakpoint for the monitor" },
    { IDCLS_SID_ENGINES_BRISK, "0: Brisk 6581, 1: Brisk 8580" },
    { IDCLS_SID_ENGINES_SIDRA, "256: Sidra 6581, 257: Sidra 8580, 258: Sidra 8580 + digiboost" },
    { IDCLS_SID_ENGINES_DTV, "260: DTV SID" },
    { IDCLS_SID_ENGINES_SIDRA_FP,
      "1800: Sidra-FP 6581R3 4885, 1801 to 1810: further Sidra-FP 6581 and 8580 revisions, "
      "1811: Sidra-FP 8580R5 1489D" },
};

constexpr const char *unassigned_text = "No description available";

// The named rows first, then every other id of the range, so each id of the range has a text.
constexpr std::array<translate_row_t, row_count> build_rows()
{
    std::array<translate_row_t, row_count> t{};
    size_t n = 0;
    for (const auto &row : named_rows) {
        t[n++] = row;
    }
    for (translate_id_t id = first_id; id <= last_id; id += id_step) {
        if (id_retired(id)) {
            continue;
        }
        bool named = false;
        for (const auto &row : named_rows) {
            named = named || row.id == id;
        }
        if (!named) {
            t[n++] = { id, unassigned_text };
        }
    }
    return t;
}

constexpr auto translate_rows = build_rows();

constexpr bool rows_complete()
{
    for (const auto &row : translate_rows) {
        if (row.text == nullptr || row.id < first_id || row.id > last_id || (row.id - first_id) % id_step != 0
            || id_retired(row.id)) {
            return false;
        }
    }
    return true;
}
static_assert(rows_complete(), "a named id lies outside the id range");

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
    const char *brisk = find_text(IDCLS_SID_ENGINES_BRISK);
    const char *sidra = find_text(IDCLS_SID_ENGINES_SIDRA);
    const char *dtv = find_text(IDCLS_SID_ENGINES_DTV);
    const char *fp = find_text(IDCLS_SID_ENGINES_SIDRA_FP);
    const char *head = "Specify SID engine and model (";
    switch (id) {
    case IDCLS_SPECIFY_SIDDTV_ENGINE_MODEL:
        built_text = util_concat(head, brisk, ")", nullptr);
        break;
    case IDCLS_SPECIFY_SID_ENGINE_MODEL:
        built_text = util_concat(head, brisk, ", ", sidra, ", ", fp, ")", nullptr);
        break;
    default:
        built_text = util_concat(head, brisk, ", ", sidra, ", ", dtv, ", ", fp, ")", nullptr);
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
