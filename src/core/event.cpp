/*
 * Records input, image and reset events with the CPU clock of each, and plays them back by alarm
 * at those clocks. One linked list holds the history: while recording, current is the blank tail
 * that the next event fills; during playback it is the event the alarm replays next. Starting,
 * stopping and milestones do their work in traps, which save or load snapshots. The end snapshot
 * carries the list in its EVENT module, and the markers for the seconds are rebuilt on reading.
 * After a reset, playback waits for event_reset_ack before it schedules the next event.
 */
#include "core/event.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/snapshot.h"
#include "frame/archdep.h"
#include "frame/cmdline.h"
#include "frame/crc32.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

extern CLOCK maincpu_clk;
// This pointer and the guard below may be null. event_init then creates no alarm or registers no
// overflow callback, and the code tests for null before it uses them.
extern alarm_context_t *maincpu_alarm_context;
extern clk_guard_t *maincpu_clk_guard;

namespace {

constexpr const char *module_name = "EVENT";
constexpr BYTE module_major = 0;
constexpr BYTE module_minor = 0;

// "2.3" and its zero: the history format this module writes.
constexpr char version_text[] = "2.3";
// sizeof counts the closing zero, so the version takes four bytes in an initial event.
constexpr size_t version_size = sizeof version_text;
constexpr size_t version_max = 15;

// Payloads whose handlers read a fixed number of bytes: the keyboard's 16 rows of 4 bytes, the
// RESTORE value, the 5 joystick bytes, the datasette command, the reset mode.
constexpr DWORD payload_min_keyboard = 64;
constexpr DWORD payload_min_restore = 4;
constexpr DWORD payload_min_joystick = 5;
constexpr DWORD payload_min_datasette = 4;
constexpr DWORD payload_min_reset = 4;

// Rebuilt seconds of one history: about 48 days of emulated time. A bound for damaged files,
// whose clocks could otherwise ask for billions of timestamp nodes.
constexpr unsigned long max_timestamps = 1ul << 22;

// Included images larger than this are recorded without their bytes.
constexpr long max_image_size = 64l * 1024 * 1024;

// Read in slices so that a huge size field fails at the module's end, not in the allocator.
constexpr DWORD read_chunk = 65536;

void default_trap(event_trap_func_t func, void *data)
{
    interrupt_maincpu_trigger_trap(func, data);
}

// The prompt goes in as an argument, not as the format, so a percent sign in a recorded image name
// is shown as it stands.
char *default_get_file(const char *prompt)
{
    return ui_get_file("%s", prompt);
}

void default_error(const char *text)
{
    ui_error("%s", text);
}

// Calls to the machine, the playback handlers and the user interface go through this table.
// event_set_host can put another one in its place, and null brings this one back.
const event_host_t machine_host = {
    .trigger_trap = default_trap,
    .write_snapshot = machine_write_snapshot,
    .read_snapshot = machine_read_snapshot,
    .trigger_reset = machine_trigger_reset,
    .cycles_per_second = machine_get_cycles_per_second,
    .machine_name = machine_get_name,
    .autostart_in_progress = autostart_in_progress,
    .keyboard_playback = keyboard_event_playback,
    .restore_playback = keyboard_restore_event_playback,
    .joystick_playback = joystick_event_playback,
    .datasette_playback = datasette_event_playback,
    .reset_playback = machine_reset_event_playback,
    .disk_playback = file_system_event_playback,
    .tape_playback = tape_image_event_playback,
    .display_recording = ui_display_recording,
    .display_playback = ui_display_playback,
    .display_event_time = ui_display_event_time,
    .get_file = default_get_file,
    .error = default_error,
};
const event_host_t *host = &machine_host;

// Settings.
char *event_snapshot_dir = nullptr;
char *event_start_snapshot = nullptr;
char *event_end_snapshot = nullptr;
int event_start_mode = EVENT_START_MODE_FILE_SAVE;
// Non-zero: the first attach of an image stores its bytes in the history. Zero: only a checksum
// and the file name are stored, and playback asks the user for the file.
int event_image_include = 1;

log_t event_log = LOG_DEFAULT;
alarm_t *event_alarm = nullptr;

// Null when no history exists.
event_list_state_t *event_list = nullptr;

// Recording: images already included. Playback: recorded image names and the host files that hold
// them (empty when unknown).
struct image_entry {
    std::string name;
    std::string file;
};
std::vector<image_entry> image_list;
// Temporary files written from included images; removed at shutdown, when no drive holds them.
std::vector<std::string> temp_files;

// Set by the traps once the list is ready to be written to. While it is zero, event_record stores
// nothing and returns 1.
int record_active = 0;
int playback_active = 0;
// Clock at which the recording display moves on by a second. It is on the scale of maincpu_clk, so
// a clock rebase and a recorded reset both have to shift it.
CLOCK next_timestamp_clk = 0;
unsigned int current_timestamp = 0;
// Length of the loaded history in seconds, as worked out by parse_history. Playback shows it as
// the total, and a recording that continues an end snapshot counts on from it.
unsigned int timestamp_total = 0;
// Zero means that no milestone was set since the recording started; reset_milestone_trap then uses
// the present clock and timestamp_total instead.
CLOCK milestone_timestamp_clk = 0;
unsigned int milestone_timestamp = 0;
// Non-zero from a playback start by hard reset until event_reset_ack reports that reset. The first
// event must not be scheduled earlier, as its clock counts from the restarted counter.
int playback_reset_ack = 0;
char event_version[version_max + 1] = "";
// The end event of a stop whose snapshot is not written yet.
event_node_t *pending_end = nullptr;
// Set between event_record_stop and its trap, so that a second stop cannot add another end event.
int stop_pending = 0;

void show_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void show_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_mvsprintf(format, ap);
    va_end(ap);
    host->error(text);
    lib_free(text);
}

// Only null selects the fallback; an empty string is a value and is returned.
const char *text_or(const char *value, const char *fallback)
{
    return value != nullptr ? value : fallback;
}

// The two parts are joined without a separator. This relies on set_snapshot_dir storing the
// directory with a slash at its end.
std::string snapshot_path(const char *name)
{
    return std::string(text_or(event_snapshot_dir, "./")) + name;
}

std::string start_snapshot_path()
{
    return snapshot_path(text_or(event_start_snapshot, "start.zsf"));
}

std::string end_snapshot_path()
{
    return snapshot_path(text_or(event_end_snapshot, "end.zsf"));
}

// The zero-terminated text at offset inside the node's data, or null when the data has none there.
const char *node_string(const event_node_t *node, DWORD offset)
{
    // The offset must be tested before the size is reduced by it: both are unsigned, so an offset
    // past the end would turn into a huge search length.
    if (node->data == nullptr || offset >= node->size) {
        return nullptr;
    }
    const char *p = static_cast<const char *>(node->data) + offset;
    return std::memchr(p, 0, node->size - offset) != nullptr ? p : nullptr;
}

const BYTE *node_bytes(const event_node_t *node)
{
    return static_cast<const BYTE *>(node->data);
}

// The zero fill matters: a new node has no data and no successor, so it can serve as the tail of a
// list at once.
event_node_t *node_new()
{
    return static_cast<event_node_t *>(lib_calloc(1, sizeof(event_node_t)));
}

void node_free(event_node_t *node)
{
    lib_free(node->data);
    lib_free(node);
}

void free_nodes_from(event_node_t *node)
{
    while (node != nullptr) {
        event_node_t *next = node->next;
        node_free(node);
        node = next;
    }
}

// Cuts the list off at this node: everything after it is freed, its own payload too, and the node
// becomes the blank tail that the next recorded event fills. The node itself stays allocated, so
// links that point to it remain valid.
void make_empty_tail(event_list_state_t *list, event_node_t *node)
{
    free_nodes_from(node->next);
    lib_free(node->data);
    std::memset(node, 0, sizeof *node);
    list->current = node;
}

void history_destroy()
{
    if (event_list != nullptr) {
        event_list_clear(event_list);
        lib_free(event_list);
        event_list = nullptr;
    }
    // It pointed into the list that was just freed.
    pending_end = nullptr;
}

void history_create()
{
    history_destroy();
    event_list = static_cast<event_list_state_t *>(lib_malloc(sizeof(event_list_state_t)));
    event_list_init(event_list);
}

// The result points into the vector, so adding an entry can make it stale. Callers either change
// the entry found or add a new one, not both.
image_entry *image_find(const char *name)
{
    for (image_entry &e : image_list) {
        if (e.name == name) {
            return &e;
        }
    }
    return nullptr;
}

// The path of an attach record that carries the image itself (empty for a CRC record).
const char *attach_path(const event_node_t *node)
{
    return node->type == EVENT_ATTACHIMAGE ? node_string(node, 2) : nullptr;
}

// After an end snapshot was read for recording: remember its images and continue at its end.
void continue_history()
{
    if (event_list == nullptr) {
        history_create();
    }
    image_list.clear();
    event_node_t *node = event_list->base;
    // The walk has no null test and needs an EVENT_LIST_END node in the list. A list from
    // parse_history has one as its last node.
    while (node->type != EVENT_LIST_END) {
        const char *path = attach_path(node);
        if (path != nullptr && *path != '\0' && image_find(path) == nullptr) {
            // No host file is noted, since a recording only needs to know that the bytes are
            // already in the history. A later attach of the same path then stores the path alone.
            image_list.push_back({path, ""});
        }
        node = node->next;
    }
    // The old end marker becomes the tail, so new events follow the old ones directly and no end
    // event is left in the middle.
    make_empty_tail(event_list, node);
}

// Mode byte, the start snapshot's name for mode 0, then the version.
void record_initial_event(BYTE mode)
{
    // With the name start.zsf the payload is 1 + 10 + 4 = 15 bytes; a reset start has no name and
    // takes 1 + 4 = 5. record_active must already be set, or event_record drops the event.
    std::vector<BYTE> data;
    data.push_back(mode);
    if (mode == EVENT_START_MODE_FILE_SAVE) {
        const char *name = text_or(event_start_snapshot, "start.zsf");
        data.insert(data.end(), name, name + std::strlen(name) + 1);
    }
    data.insert(data.end(), version_text, version_text + version_size);
    event_record(EVENT_INITIAL, data.data(), (unsigned int)data.size());
}

// Copies at most 15 characters and stops at a zero or at the end of the payload, whichever comes
// first, so a version without a terminator is accepted. An offset past the data leaves the version
// empty.
void take_version(const event_node_t *node, DWORD offset)
{
    event_version[0] = '\0';
    if (node->data == nullptr || offset >= node->size) {
        return;
    }
    const char *p = static_cast<const char *>(node->data) + offset;
    size_t n = 0;
    while (n < version_max && offset + n < node->size && p[n] != '\0') {
        n++;
    }
    std::memcpy(event_version, p, n);
    event_version[n] = '\0';
}

// A recorded start-snapshot name may only name a file in EventSnapshotDir.
bool plain_file_name(const char *name)
{
    // start.zsf passes, while ../start.zsf and .. do not; playback_start_trap then takes the
    // configured start snapshot.
    return name != nullptr && *name != '\0' && std::strchr(name, '/') == nullptr
           && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Events stored before a rebase carry clocks from before it.
void schedule_current()
{
    if (event_alarm == nullptr || event_list == nullptr || event_list->current == nullptr) {
        return;
    }
    CLOCK clk = event_list->current->clk;
    // A clock more than 0xfffff cycles behind the CPU belongs to the time after the next rebase,
    // so it is lifted by the amount that rebase will subtract. With a limit of 0x2ffffd and no
    // rounding the amount is 0x1ffffe: at clock 0x2ffff0, an event stored at 0x100000 is set for
    // 0x2ffffe.
    if (maincpu_clk > 0xfffffU && clk < maincpu_clk - 0xfffffU && maincpu_clk_guard != nullptr) {
        clk += clk_guard_clock_sub(maincpu_clk_guard);
    }
    alarm_set(event_alarm, clk);
}

// ---- Reading and writing the EVENT module ----

struct parsed_history {
    event_list_state_t list{};
    unsigned int total = 0;
    // Frees a half-built list on every early return of parse_history. It does nothing if the list
    // was never started or was handed on by adopt_history, because base is null then.
    ~parsed_history() { event_list_clear(&list); }
};

// Checks the payload before a node enters the list, so that the playback code can read fixed
// offsets without testing sizes again. An initial event passes with any content; its readers check
// the size themselves.
bool payload_ok(const event_node_t *node)
{
    switch (node->type) {
    case EVENT_KEYBOARD_MATRIX:
        return node->size >= payload_min_keyboard;
    case EVENT_KEYBOARD_RESTORE:
        return node->size >= payload_min_restore;
    case EVENT_JOYSTICK_VALUE:
        return node->size >= payload_min_joystick;
    case EVENT_DATASETTE:
        return node->size >= payload_min_datasette;
    case EVENT_RESETCPU:
        return node->size >= payload_min_reset;
    case EVENT_ATTACHDISK:
    case EVENT_ATTACHTAPE:
        // A unit byte alone is an empty name.
        return node->size == 1 || (node->size > 1 && node_string(node, 1) != nullptr);
    case EVENT_ATTACHIMAGE:
        // Three bytes are the least: the unit, the read-only flag and the zero that ends an empty
        // path.
        if (node->size < 3 || node_string(node, 2) == nullptr) {
            return false;
        }
        // The CRC form: the checksum at offsets 3 to 6, then the file name.
        return node_bytes(node)[2] != 0 || node_string(node, 7) != nullptr;
    default:
        return true;
    }
}

// Appends a copy of a finished node at the parsed list's end.
void parsed_append(parsed_history &h, DWORD type, CLOCK clk, DWORD size, void *data)
{
    // The blank tail is filled in and a new tail is hung behind it. The list takes over data,
    // which must come from lib_malloc or be null, since node_free releases it.
    event_node_t *node = h.list.current;
    node->type = type;
    node->clk = clk;
    node->size = size;
    node->data = data;
    node->next = node_new();
    h.list.current = node->next;
}

// 1: the snapshot has no EVENT module. -1: damaged (logged). 0: parsed into h, seconds rebuilt.
int parse_history(snapshot_t *s, parsed_history &h)
{
    BYTE major = 0;
    BYTE minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, module_name, &major, &minor);
    if (m == nullptr) {
        return 1;
    }
    // Closes the module on each way out of the function, including the error returns.
    std::unique_ptr<snapshot_module_t, int (*)(snapshot_module_t *)> module(m, snapshot_module_close);

    event_list_init(&h.list);
    const long cps = host->cycles_per_second();
    // Wider than a clock, so that stepping by a second past the top cannot wrap.
    uint64_t next_ts = 0xffffffffu;
    unsigned long inserted = 0;
    bool first = true;
    unsigned long index = 0;

    // Adds a marker at next_ts and moves on by one second. False means that the history would
    // exceed max_timestamps, and the caller gives up.
    auto insert_timestamp = [&]() -> bool {
        if (++inserted > max_timestamps) {
            return false;
        }
        parsed_append(h, EVENT_TIMESTAMP, (CLOCK)next_ts, 0, nullptr);
        next_ts += (uint64_t)cps;
        return true;
    };

    for (;; index++) {
        DWORD type = 0;
        DWORD clk = 0;
        DWORD size = 0;
        if (snapshot_module_read_dword(m, &type) < 0 || snapshot_module_read_dword(m, &clk) < 0
            || snapshot_module_read_dword(m, &size) < 0) {
            log_error(event_log, "Event history ends inside event %lu.", index);
            return -1;
        }
        std::vector<BYTE> bytes;
        for (DWORD done = 0; done < size;) {
            DWORD n = size - done < read_chunk ? size - done : read_chunk;
            bytes.resize((size_t)done + n);
            if (snapshot_module_read_byte_array(m, bytes.data() + done, n) < 0) {
                log_error(event_log, "Event %lu (type %u) claims %u bytes of data, more than the history holds.",
                          index, (unsigned int)type, (unsigned int)size);
                return -1;
            }
            done += n;
        }
        // Stored markers are dropped because the loop makes its own from the clocks of the other
        // events; keeping both would count seconds twice.
        if (type == EVENT_TIMESTAMP) {
            continue;
        }
        // The probe only borrows the bytes of the vector, so a refused event has nothing to free.
        // The copy that the list owns is made after the check.
        event_node_t probe{type, clk, size, bytes.empty() ? nullptr : bytes.data(), nullptr};
        if (!payload_ok(&probe)) {
            log_error(event_log, "Event %lu (type %u) has damaged data (%u bytes).", index, (unsigned int)type,
                      (unsigned int)size);
            return -1;
        }

        // Seconds count from the first event, whatever the clock was when the recording began.
        if (first) {
            next_ts = clk;
            first = false;
        }
        if (type == EVENT_INITIAL) {
            // A history that begins with a hard reset counts from the restarted clock.
            next_ts = (size >= 1 && bytes[0] == EVENT_START_MODE_RESET) ? 0 : clk;
        } else if (cps > 0) {
            // With 100 cycles per second, a first event at clock 1000 and the next at 1250,
            // markers go in at 1000, 1100 and 1200. An event exactly on a second comes before its
            // marker. The test for a positive rate above keeps this loop from standing still.
            while (next_ts < clk) {
                if (!insert_timestamp()) {
                    log_error(event_log, "Event history is too long.");
                    return -1;
                }
            }
            if (type == EVENT_OVERFLOW && maincpu_clk_guard != nullptr) {
                // clk_guard_prevent_overflow lowers the clock before the callback records this
                // event, so its own clock is already on the new scale. The seconds up to the limit
                // are filled in first, then next_ts is lowered too. With limit 3145725, amount
                // 2097150 and a second of 1000000 cycles, a marker due at 3000000 is added and the
                // next one falls at 4000000 - 2097150 = 1902850.
                while (next_ts < maincpu_clk_guard->clk_max_value) {
                    if (!insert_timestamp()) {
                        log_error(event_log, "Event history is too long.");
                        return -1;
                    }
                }
                CLOCK sub = clk_guard_clock_sub(maincpu_clk_guard);
                next_ts = next_ts >= sub ? next_ts - sub : 0;
            }
        }

        void *data = nullptr;
        if (!bytes.empty()) {
            data = lib_malloc(bytes.size());
            std::memcpy(data, bytes.data(), bytes.size());
        }
        parsed_append(h, type, clk, size, data);
        // The clock starts again at the reset, so the next second keeps only what was left of it:
        // a marker due at 5300 with a reset at 5000 moves to 300. event_record_in_list does the
        // same to next_timestamp_clk while recording.
        if (type == EVENT_RESETCPU) {
            next_ts = next_ts >= clk ? next_ts - clk : 0;
        }
        if (type == EVENT_LIST_END) {
            // The first marker stands for second zero, so three markers mean a length of two
            // seconds.
            h.total = inserted > 0 ? (unsigned int)(inserted - 1) : 0;
            // The end event closes the list; the tail made by the last append is not needed.
            event_node_t *end = h.list.base;
            while (end->next != h.list.current) {
                end = end->next;
            }
            node_free(end->next);
            end->next = nullptr;
            h.list.current = h.list.base;
            return 0;
        }
    }
}

// Replaces the history with a parsed one; the image list belonged to the old one.
void adopt_history(parsed_history &h)
{
    // The old list goes first, and with it pending_end. The nodes are then taken over without
    // copying, and h is emptied so that its destructor does not free them a second time.
    history_destroy();
    event_list = static_cast<event_list_state_t *>(lib_malloc(sizeof(event_list_state_t)));
    *event_list = h.list;
    h.list = event_list_state_t{};
    timestamp_total = h.total;
    image_list.clear();
}

// ---- Playback ----

void attach_playback(unsigned int unit, unsigned int read_only, const char *file)
{
    if (unit == 1) {
        host->tape_playback(1, file);
        return;
    }
    // The read-only setting is made before the attach, so that it is in place when the image is
    // opened.
    resources_set_int_sprintf("AttachDevice%dReadonly", (int)read_only, (int)unit);
    host->disk_playback(unit, file);
}

// Unit 1 is the tape and 8 to 11 are the disk drives; attach and detach events for other numbers
// have no effect on the machine.
bool valid_unit(unsigned int unit)
{
    return unit == 1 || (unit >= 8 && unit <= 11);
}

// Finds a host file for the recorded image and attaches it. A record takes one of three forms: a
// path with the image bytes behind it, a path alone for an image brought by an earlier event, or
// an empty path with a checksum and a name. If no file is found, nothing is attached and playback
// goes on.
void playback_attach_image(const event_node_t *node)
{
    const BYTE *d = node_bytes(node);
    unsigned int unit = d[0];
    unsigned int read_only = d[1];
    const char *path = node_string(node, 2);
    if (!valid_unit(unit)) {
        log_error(event_log, "Attach event for unit %u ignored.", unit);
        return;
    }

    std::string file;
    if (*path != '\0') {
        size_t path_end = 2 + std::strlen(path) + 1;
        // Bytes after the path's terminator are the image. For path a.d64 the terminator is at
        // offset 7, so the image begins at offset 8.
        if (path_end < node->size) {
            char *temp_name = nullptr;
            FILE *f = archdep_mkstemp_fd(&temp_name, "wb");
            if (f == nullptr) {
                show_error("Cannot create image file!");
                return;
            }
            std::string temp(temp_name);
            lib_free(temp_name);
            size_t n = node->size - path_end;
            bool ok = std::fwrite(d + path_end, 1, n, f) == n;
            // fclose comes first in the expression so that the file is closed even after a failed
            // write. Its own result counts as well, because buffered data may only be written out
            // there.
            ok = std::fclose(f) == 0 && ok;
            if (!ok) {
                show_error("Cannot write image file %s", temp.c_str());
                std::remove(temp.c_str());
                return;
            }
            temp_files.push_back(temp);
            image_entry *e = image_find(path);
            if (e != nullptr) {
                // A newer copy replaces the mapping only. The earlier temporary file stays in
                // temp_files and is removed at shutdown, as a drive may still hold it.
                e->file = temp;
            } else {
                image_list.push_back({path, temp});
            }
            file = temp;
        } else {
            image_entry *e = image_find(path);
            if (e == nullptr || e->file.empty()) {
                log_error(event_log, "Cannot find mapped name for %s", path);
                return;
            }
            file = e->file;
        }
    } else {
        // The checksum is stored with its low byte first, as event_record_attach_image writes it:
        // the bytes 78 56 34 12 give 0x12345678.
        DWORD crc = (DWORD)d[3] | ((DWORD)d[4] << 8) | ((DWORD)d[5] << 16) | ((DWORD)d[6] << 24);
        const char *name = node_string(node, 7);
        image_entry *e = image_find(name);
        if (e != nullptr && !e->file.empty()) {
            file = e->file;
        } else {
            char *prompt = lib_msprintf("Please attach image %s (CRC32 checksum 0x%x)", name, (unsigned int)crc);
            // Asks again until the chosen file has the recorded checksum. A null answer ends the
            // loop with file still empty, which counts as not attached.
            for (;;) {
                char *chosen = host->get_file(prompt);
                if (chosen == nullptr) {
                    break;
                }
                if (crc32_file(chosen) == crc) {
                    file = chosen;
                    lib_free(chosen);
                    break;
                }
                lib_free(chosen);
            }
            lib_free(prompt);
            if (file.empty()) {
                show_error("Image wasn't attached. Playback will probably get out of sync.");
                return;
            }
            if (e != nullptr) {
                e->file = file;
            } else {
                image_list.push_back({name, file});
            }
        }
    }
    attach_playback(unit, read_only, file.c_str());
}

// A name in a detach record would attach a host file named by the history; only images the
// history itself brought are attached that way.
void playback_detach(const event_node_t *node)
{
    unsigned int unit = node_bytes(node)[0];
    const char *name = node->size > 1 ? node_string(node, 1) : "";
    if (name == nullptr) {
        return;
    }
    // An empty name in the event is passed on as an empty file name, without a search in the image
    // list.
    const char *file = "";
    if (*name != '\0') {
        image_entry *e = image_find(name);
        if (e == nullptr || e->file.empty()) {
            log_error(event_log, "Cannot find mapped name for %s", name);
            return;
        }
        file = e->file.c_str();
    }
    if (unit == 1) {
        host->tape_playback(1, file);
    } else if (valid_unit(unit)) {
        host->disk_playback(unit, file);
    }
}

// Replays the current event, then steps to the next and schedules it. The alarm is unset before
// the handler runs, so a stop inside the handler leaves no alarm behind.
void playback_alarm(CLOCK offset)
{
    alarm_unset(event_alarm);
    event_node_t *node = event_list->current;
    switch (node->type) {
    case EVENT_LIST_END:
        event_playback_stop();
        break;
    case EVENT_KEYBOARD_MATRIX:
        host->keyboard_playback(offset, node->data);
        break;
    case EVENT_KEYBOARD_RESTORE:
        host->restore_playback(offset, node->data);
        break;
    case EVENT_JOYSTICK_VALUE:
        host->joystick_playback(offset, node->data);
        break;
    case EVENT_DATASETTE:
        host->datasette_playback(offset, node->data);
        break;
    case EVENT_ATTACHDISK:
    case EVENT_ATTACHTAPE:
        playback_detach(node);
        break;
    case EVENT_RESETCPU:
        host->reset_playback(offset, node->data);
        break;
    case EVENT_TIMESTAMP:
        host->display_event_time(current_timestamp, timestamp_total);
        current_timestamp++;
        break;
    case EVENT_ATTACHIMAGE:
        playback_attach_image(node);
        break;
    case EVENT_OVERFLOW:
    case EVENT_INITIAL:
        break;
    default:
        log_error(event_log, "Unknow event type %u.", (unsigned int)node->type);
        break;
    }
    // A stop above may have started a recording over the list; only a still-running playback moves.
    if (!playback_active || event_list == nullptr) {
        return;
    }
    node = event_list->current;
    // A reset event stays current: the events after it count from the restarted clock, so
    // event_reset_ack does the step once the reset has happened.
    if (node->type != EVENT_LIST_END && node->type != EVENT_RESETCPU && node->next != nullptr) {
        event_list->current = node->next;
        schedule_current();
    }
}

// The next alarm is worked out from the planned clock and not from the current one, so an alarm
// served a few cycles late does not make the seconds drift.
void timestamp_alarm()
{
    alarm_unset(event_alarm);
    host->display_event_time(current_timestamp, 0);
    current_timestamp++;
    next_timestamp_clk += (CLOCK)host->cycles_per_second();
    alarm_set(event_alarm, next_timestamp_clk);
}

// One alarm serves both modes: a second's tick while recording, the next event during playback. In
// neither mode it switches itself off.
void event_alarm_handler(CLOCK offset, void *)
{
    if (record_active) {
        timestamp_alarm();
    } else if (playback_active && event_list != nullptr && event_list->current != nullptr) {
        playback_alarm(offset);
    } else {
        alarm_unset(event_alarm);
    }
}

void clk_overflow_callback(CLOCK amount, void *)
{
    // The marker tells parse_history where the clock scale changed. Without it, later events would
    // seem to lie before the earlier ones.
    if (record_active) {
        event_record(EVENT_OVERFLOW, nullptr, 0);
    }
    if (next_timestamp_clk != 0) {
        next_timestamp_clk -= amount;
    }
}

// ---- Traps ----

void set_alarm_to_next_timestamp()
{
    if (event_alarm != nullptr) {
        alarm_set(event_alarm, next_timestamp_clk);
    }
}

// Prepares the list for the chosen start mode, then starts the seconds alarm. event_record_start
// asks for the recording display, so each way out that does not record turns it off again.
void record_start_trap(WORD, void *)
{
    switch (event_start_mode) {
    case EVENT_START_MODE_FILE_SAVE: {
        std::string path = start_snapshot_path();
        // The snapshot is written before the old history is dropped, so a failure here leaves that
        // history as it was.
        if (host->write_snapshot(path.c_str(), 1, 1, 0) < 0) {
            show_error("Could not create start snapshot file %s.", path.c_str());
            host->display_recording(0);
            return;
        }
        history_create();
        image_list.clear();
        record_active = 1;
        record_initial_event(EVENT_START_MODE_FILE_SAVE);
        current_timestamp = 0;
        next_timestamp_clk = maincpu_clk;
        break;
    }
    case EVENT_START_MODE_FILE_LOAD: {
        std::string path = end_snapshot_path();
        if (host->read_snapshot(path.c_str(), 1) < 0) {
            show_error("Error reading end snapshot file %s.", path.c_str());
            host->display_recording(0);
            return;
        }
        continue_history();
        record_active = 1;
        // The seconds go on from the length of the loaded history instead of starting at zero.
        current_timestamp = timestamp_total;
        next_timestamp_clk = maincpu_clk;
        break;
    }
    case EVENT_START_MODE_RESET:
        host->trigger_reset(1);
        history_create();
        image_list.clear();
        record_active = 1;
        record_initial_event(EVENT_START_MODE_RESET);
        current_timestamp = 0;
        // The recording begins at the restarted clock. parse_history matches this by counting from
        // 0 after an initial event with the reset mode.
        next_timestamp_clk = 0;
        break;
    case EVENT_START_MODE_PLAYBACK: {
        if (event_list == nullptr || event_list->current == nullptr) {
            host->display_recording(0);
            return;
        }
        // Recording takes over at the point playback had reached: the event that was due next and
        // everything after it are thrown away.
        make_empty_tail(event_list, event_list->current);
        // The host files belonged to the playback. With the list empty, the next attach of an
        // image stores its bytes again if images are included.
        image_list.clear();
        event_node_t *first = event_list->base;
        // A history without an initial event gets one in front, naming the configured start
        // snapshot, so that a later playback knows what to load. It takes the clock of the old
        // first event, and current still points to the blank tail.
        if (first->type != EVENT_INITIAL) {
            const char *name = text_or(event_start_snapshot, "start.zsf");
            size_t n = std::strlen(name) + 1;
            auto *node = node_new();
            node->type = EVENT_INITIAL;
            node->clk = first->clk;
            node->size = (DWORD)(1 + n + version_size);
            BYTE *d = static_cast<BYTE *>(lib_malloc(node->size));
            d[0] = EVENT_START_MODE_FILE_SAVE;
            std::memcpy(d + 1, name, n);
            std::memcpy(d + 1 + n, version_text, version_size);
            node->data = d;
            node->next = first;
            event_list->base = node;
        } else {
            // Without its version the history would show none when played again.
            const BYTE *d = node_bytes(first);
            std::vector<BYTE> nd(d, d + (d != nullptr ? first->size : 0));
            if (nd.empty()) {
                nd.push_back(EVENT_START_MODE_FILE_SAVE);
            }
            // Offset at which the version should begin: 1 after a reset start, and 1 + 9 + 1 = 11
            // after the name start.zsf. A payload that ends there has no version.
            size_t version_at = 1;
            // A snapshot start needs a terminated name in front of the version. If there is none,
            // the configured name is put in, and strlen below can then rely on the terminator.
            if (nd[0] != EVENT_START_MODE_RESET) {
                if (node_string(first, 1) == nullptr) {
                    const char *name = text_or(event_start_snapshot, "start.zsf");
                    nd.resize(1);
                    nd.insert(nd.end(), name, name + std::strlen(name) + 1);
                }
                version_at = 1 + std::strlen(reinterpret_cast<const char *>(nd.data() + 1)) + 1;
            }
            // Only a payload without a version is replaced: 11 bytes with start.zsf grow to 15,
            // while one that already has a version keeps it.
            if (nd.size() <= version_at) {
                nd.resize(version_at);
                nd.insert(nd.end(), version_text, version_text + version_size);
                lib_free(first->data);
                first->data = lib_malloc(nd.size());
                std::memcpy(first->data, nd.data(), nd.size());
                first->size = (DWORD)nd.size();
            }
        }
        // current_timestamp is left alone, so the display counts on from the second that playback
        // had reached.
        record_active = 1;
        next_timestamp_clk = maincpu_clk;
        break;
    }
    default:
        log_error(event_log, "Unknown event start mode %i", event_start_mode);
        host->display_recording(0);
        return;
    }
    milestone_timestamp_clk = 0;
    set_alarm_to_next_timestamp();
}

// Puts a failed stop's end event back out of the list, so that what is recorded next follows the
// events before it and is not cut off by an end marker in the middle.
void withdraw_end_event(event_node_t *end)
{
    if (event_list == nullptr || end == nullptr) {
        return;
    }
    // A node that is still the blank tail was never filled, so there is no end event to take out.
    if (end == event_list->current) {
        return;
    }
    // Walking over the links instead of the nodes lets the first node be removed like the others.
    // Events recorded after the end event stay in the list.
    event_node_t **link = &event_list->base;
    while (*link != nullptr && *link != end) {
        link = &(*link)->next;
    }
    if (*link == nullptr) {
        return;
    }
    *link = end->next;
    node_free(end);
}

// Finishes a stop once the end snapshot is written. If that fails, recording simply goes on: the
// end event is taken out, the display is turned back on and the seconds alarm is set again.
void record_stop_trap(WORD, void *)
{
    stop_pending = 0;
    std::string path = end_snapshot_path();
    if (host->write_snapshot(path.c_str(), 1, 1, 1) < 0) {
        show_error("Could not create end snapshot file %s.", path.c_str());
        withdraw_end_event(pending_end);
        pending_end = nullptr;
        host->display_recording(1);
        set_alarm_to_next_timestamp();
        return;
    }
    pending_end = nullptr;
    record_active = 0;
}

// Saves the recording so far in the end snapshot and notes the seconds count that goes with it.
// The counters are noted only after the write succeeds, so they match the file.
void set_milestone_trap(WORD, void *)
{
    std::string path = end_snapshot_path();
    if (host->write_snapshot(path.c_str(), 1, 1, 1) < 0) {
        show_error("Could not create end snapshot file %s.", path.c_str());
        return;
    }
    milestone_timestamp_clk = next_timestamp_clk;
    milestone_timestamp = current_timestamp;
}

void reset_milestone_trap(WORD, void *)
{
    // Cleared before the snapshot is read, so that nothing which happens during the load is
    // recorded. If the read fails it stays zero and the recording has ended.
    record_active = 0;
    if (event_alarm != nullptr) {
        alarm_unset(event_alarm);
    }
    std::string path = end_snapshot_path();
    if (host->read_snapshot(path.c_str(), 1) < 0) {
        show_error("Error reading end snapshot file %s.", path.c_str());
        host->display_recording(0);
        return;
    }
    continue_history();
    record_active = 1;
    // With a milestone, the seconds resume from the values noted when it was saved. Without one,
    // the end snapshot may come from an earlier recording, so the present clock and the loaded
    // length are used.
    if (milestone_timestamp_clk != 0) {
        next_timestamp_clk = milestone_timestamp_clk;
        current_timestamp = milestone_timestamp;
    } else {
        next_timestamp_clk = maincpu_clk;
        current_timestamp = timestamp_total;
    }
    set_alarm_to_next_timestamp();
}

// Takes the history from the end snapshot, then brings the machine to the state in which the
// recording began, by reset or by start snapshot, and schedules the first event. Each failure
// turns the playback display off and leaves playback_active at zero.
void playback_start_trap(WORD, void *)
{
    event_version[0] = '\0';
    std::string end_path = end_snapshot_path();
    BYTE major = 0;
    BYTE minor = 0;
    snapshot_t *s = snapshot_open(end_path.c_str(), &major, &minor, host->machine_name());
    if (s == nullptr) {
        show_error("Could not open end snapshot file %s.", end_path.c_str());
        host->display_playback(0, nullptr);
        return;
    }
    parsed_history h;
    int parsed = parse_history(s, h);
    snapshot_close(s);
    if (parsed != 0) {
        show_error("Could not find event section in end snapshot file.");
        host->display_playback(0, nullptr);
        return;
    }
    // From here on the new history has replaced the old one, and it stays loaded even if the start
    // snapshot cannot be read.
    adopt_history(h);

    event_node_t *node = event_list->base;
    event_list->current = node;
    bool deferred = false;
    if (node->type == EVENT_INITIAL) {
        const BYTE *d = node_bytes(node);
        // An initial event without data counts as one naming no snapshot.
        if (node->size >= 1 && d[0] == EVENT_START_MODE_RESET) {
            host->trigger_reset(1);
            take_version(node, 1);
            // The first event has to wait for the reset: scheduled now, its clock would be
            // compared with the counter from before the restart.
            deferred = true;
        } else {
            const char *name = node_string(node, 1);
            std::string fallback = start_snapshot_path();
            std::string named = plain_file_name(name) ? snapshot_path(name) : fallback;
            // The recorded name is tried first, then the configured one, unless both give the same
            // path. Playback fails only if neither can be read.
            if (host->read_snapshot(named.c_str(), 0) < 0
                && (named == fallback || host->read_snapshot(fallback.c_str(), 0) < 0)) {
                show_error("Error reading start snapshot file. Tried %s and %s", named.c_str(), fallback.c_str());
                host->display_playback(0, nullptr);
                return;
            }
            if (name != nullptr) {
                // The version follows the name's terminator: offset 11 for start.zsf. Without a
                // terminated name its place is unknown, and the version stays empty.
                take_version(node, (DWORD)(1 + std::strlen(name) + 1));
            }
        }
        // The initial event has been used up here, so the alarm begins with the event after it.
        event_list->current = node->next;
    } else {
        std::string path = start_snapshot_path();
        if (host->read_snapshot(path.c_str(), 0) < 0) {
            show_error("Error reading start snapshot file.");
            host->display_playback(0, nullptr);
            return;
        }
    }
    if (deferred) {
        playback_reset_ack = 1;
    } else {
        schedule_current();
    }
    playback_active = 1;
    current_timestamp = 0;
    host->display_playback(1, event_version);
}

// ---- Settings and options ----

int set_snapshot_dir(const char *value, void *)
{
    const char *v = value != nullptr ? value : "";
    size_t n = std::strlen(v);
    // snapshot_path puts the file name straight behind this value, so a missing slash is added:
    // snaps is stored as snaps/ and snaps/ stays as it is.
    if (n > 0 && v[n - 1] == '/') {
        util_string_set(&event_snapshot_dir, v);
    } else {
        char *with_slash = util_concat(v, "/", nullptr);
        util_string_set(&event_snapshot_dir, with_slash);
        lib_free(with_slash);
    }
    return 0;
}

// param is the address of the variable to set, which the resource table supplies, so one setter
// serves both file names. A null value is stored as an empty string.
int set_string(const char *value, void *param)
{
    util_string_set(static_cast<char **>(param), value != nullptr ? value : "");
    return 0;
}

int set_start_mode(int value, void *)
{
    if (value < EVENT_START_MODE_FILE_SAVE || value > EVENT_START_MODE_PLAYBACK) {
        return -1;
    }
    event_start_mode = value;
    return 0;
}

int set_image_include(int value, void *)
{
    event_image_include = value;
    return 0;
}

const resource_string_t resources_string[] = {
    {"EventSnapshotDir", "./", RES_EVENT_NO, nullptr, &event_snapshot_dir, set_snapshot_dir, nullptr},
    {"EventStartSnapshot", "start.zsf", RES_EVENT_NO, nullptr, &event_start_snapshot, set_string,
     &event_start_snapshot},
    {"EventEndSnapshot", "end.zsf", RES_EVENT_NO, nullptr, &event_end_snapshot, set_string, &event_end_snapshot},
    RESOURCE_STRING_LIST_END
};

const resource_int_t resources_int[] = {
    {"EventStartMode", EVENT_START_MODE_FILE_SAVE, RES_EVENT_NO, 0, &event_start_mode, set_start_mode, nullptr},
    {"EventImageInclude", 1, RES_EVENT_NO, 0, &event_image_include, set_image_include, nullptr},
    RESOURCE_INT_LIST_END
};

int playback_option(const char *, void *)
{
    event_playback_start();
    return 0;
}

const cmdline_option_t cmdline_options[] = {
    {"-playback", CMDLINE_CALL_FUNCTION, 0, playback_option, nullptr, nullptr, nullptr,
     CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, nullptr, "Playback recorded events"},
    CMDLINE_LIST_END
};

}  // namespace

void event_set_host(const event_host_t *new_host)
{
    host = new_host != nullptr ? new_host : &machine_host;
}

// Even an empty list has one node, the blank tail, with base and current both on it. Recording
// needs no special case for the first event.
void event_list_init(event_list_state_t *list)
{
    list->base = node_new();
    list->current = list->base;
}

void event_list_clear(event_list_state_t *list)
{
    free_nodes_from(list->base);
    list->base = nullptr;
    list->current = nullptr;
}

// Fills the tail with the event at the present clock and hangs a new tail behind it. The payload
// is copied, so the caller keeps its own buffer. Timestamps are not stored, since parse_history
// makes them again from the clocks.
void event_record_in_list(event_list_state_t *list, unsigned int type, void *data, unsigned int size)
{
    if (list == nullptr || list->current == nullptr) {
        return;
    }
    void *copy = nullptr;
    switch (type) {
    case 13:
    case EVENT_TIMESTAMP:
        return;
    // These types keep the size they were given but no payload; event_snapshot_write_module then
    // writes that many zeros.
    case EVENT_LIST_END:
    case EVENT_OVERFLOW:
    case 15:
        break;
    // With the clock at 5000 and the next second due at 5300, the value becomes 300. This changes
    // the module's own next_timestamp_clk, whichever list is passed in.
    case EVENT_RESETCPU:
        // The reset restarts the main clock; the next second counts from there.
        next_timestamp_clk -= maincpu_clk;
        [[fallthrough]];
    default:
        if (type > 16) {
            return;
        }
        // A size without data gives a zero-filled payload of that size, because the copy comes
        // from lib_calloc.
        if (size > 0) {
            copy = lib_calloc(1, size);
            if (data != nullptr) {
                std::memcpy(copy, data, size);
            }
        }
        break;
    }
    event_node_t *node = list->current;
    node->type = type;
    node->clk = maincpu_clk;
    node->size = size;
    node->data = copy;
    node->next = node_new();
    list->current = node->next;
}

int event_record(unsigned int type, void *data, unsigned int size)
{
    if (!record_active || event_list == nullptr) {
        return 1;
    }
    event_record_in_list(event_list, type, data, size);
    return 0;
}

// Builds the attach record that playback_attach_image reads: unit, read-only flag, then either the
// path with the image bytes on its first use, or an empty path, the checksum and the bare file
// name. The whole record is put together first and then copied into the tail node.
void event_record_attach_image(unsigned int unit, const char *filename, unsigned int read_only)
{
    if (!record_active || event_list == nullptr || filename == nullptr) {
        return;
    }
    std::vector<BYTE> data;
    data.push_back((BYTE)unit);
    data.push_back((BYTE)(read_only != 0));

    char *directory = nullptr;
    char *file = nullptr;
    util_fname_split(filename, &directory, &file);
    if (event_image_include) {
        data.insert(data.end(), filename, filename + std::strlen(filename) + 1);
        // The bytes go in only once for each path. A later attach of the same path stores the path
        // alone, and playback finds the file through its own image list.
        if (image_find(filename) == nullptr) {
            std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(filename, "rb"), std::fclose);
            long length = -1;
            if (f && std::fseek(f.get(), 0, SEEK_END) == 0) {
                length = std::ftell(f.get());
                std::rewind(f.get());
            }
            if (!f || length < 0) {
                log_error(event_log, "Cannot open image file %s", filename);
            } else if (length > max_image_size) {
                log_error(event_log, "Cannot load image file %s", filename);
            } else {
                size_t at = data.size();
                data.resize(at + (size_t)length);
                if (std::fread(data.data() + at, 1, (size_t)length, f.get()) != (size_t)length) {
                    log_error(event_log, "Cannot load image file %s", filename);
                }
                image_list.push_back({filename, ""});
            }
        }
    } else {
        DWORD crc = crc32_file(filename);
        // This zero is an empty path, which marks the checksum form. The checksum then takes
        // offsets 3 to 6 and the name starts at 7, as payload_ok expects.
        data.push_back(0);
        for (int i = 0; i < 4; i++) {
            data.push_back((BYTE)(crc >> (8 * i)));
        }
        const char *name = file != nullptr ? file : filename;
        data.insert(data.end(), name, name + std::strlen(name) + 1);
    }
    lib_free(directory);
    lib_free(file);

    event_node_t *node = event_list->current;
    node->type = EVENT_ATTACHIMAGE;
    node->clk = maincpu_clk;
    node->size = (DWORD)data.size();
    node->data = lib_malloc(data.size());
    std::memcpy(node->data, data.data(), data.size());
    node->next = node_new();
    event_list->current = node->next;
}

int event_record_active(void)
{
    return record_active;
}

int event_playback_active(void)
{
    return playback_active;
}

// Only checks the conditions and asks for the trap; the list is set up in record_start_trap.
// Returns -1 while a recording or an autostart is running.
int event_record_start(void)
{
    if (record_active || host->autostart_in_progress()) {
        return -1;
    }
    if (event_start_mode == EVENT_START_MODE_PLAYBACK) {
        if (!playback_active) {
            return -1;
        }
        // Stopping leaves the list and its current position untouched, and record_start_trap cuts
        // the history off exactly there.
        event_playback_stop();
    }
    host->trigger_trap(record_start_trap, nullptr);
    host->display_recording(1);
    return 0;
}

// Marks the end and asks for the trap. record_active stays set until record_stop_trap has written
// the end snapshot, so that a failed write can let the recording go on.
int event_record_stop(void)
{
    if (!record_active || stop_pending) {
        return -1;
    }
    // This must be noted before the call below, which fills this node and moves current to a new
    // tail.
    pending_end = event_list->current;
    event_record(EVENT_LIST_END, nullptr, 0);
    stop_pending = 1;
    host->trigger_trap(record_stop_trap, nullptr);
    host->display_recording(0);
    if (event_alarm != nullptr) {
        alarm_unset(event_alarm);
    }
    return 0;
}

int event_record_set_milestone(void)
{
    if (!record_active) {
        return -1;
    }
    host->trigger_trap(set_milestone_trap, nullptr);
    return 0;
}

// Goes back to the state in the end snapshot and records on from there. It needs a running
// recording, as the trap continues the history that the snapshot brings.
int event_record_reset_milestone(void)
{
    if (!record_active || playback_active) {
        return -1;
    }
    host->trigger_trap(reset_milestone_trap, nullptr);
    return 0;
}

int event_playback_start(void)
{
    if (record_active || playback_active || host->autostart_in_progress()) {
        return -1;
    }
    host->trigger_trap(playback_start_trap, nullptr);
    return 0;
}

// Also called by playback_alarm at the end event. Clearing playback_reset_ack keeps a reset that
// comes later from scheduling an event of the stopped playback.
int event_playback_stop(void)
{
    if (!playback_active) {
        return -1;
    }
    playback_active = 0;
    playback_reset_ack = 0;
    if (event_alarm != nullptr) {
        alarm_unset(event_alarm);
    }
    host->display_playback(0, nullptr);
    return 0;
}

// Writes each event as type, clock and size, followed by size bytes of payload, the layout that
// parse_history reads. Mode 0 writes no module and counts as success.
int event_snapshot_write_module(snapshot_t *s, int event_mode)
{
    if (event_mode == 0) {
        return 0;
    }
    snapshot_module_t *m = snapshot_module_create(s, module_name, module_major, module_minor);
    if (m == nullptr) {
        return -1;
    }
    // Without a history the module still holds a well-formed, empty one.
    static const event_node_t empty_tail{};
    const event_node_t *node = event_list != nullptr ? event_list->base : &empty_tail;
    static const BYTE zeros[256] = {};
    for (; node != nullptr; node = node->next) {
        // Left out because parse_history rebuilds the seconds from the clocks of the events around
        // them.
        if (node->type == EVENT_TIMESTAMP) {
            continue;
        }
        if (snapshot_module_write_dword(m, node->type) < 0 || snapshot_module_write_dword(m, node->clk) < 0
            || snapshot_module_write_dword(m, node->size) < 0) {
            snapshot_module_close(m);
            return -1;
        }
        if (node->data != nullptr) {
            if (snapshot_module_write_byte_array(m, static_cast<const BYTE *>(node->data), node->size) < 0) {
                snapshot_module_close(m);
                return -1;
            }
        } else {
            // A data-less event with a size keeps the layout: its bytes are zeros.
            for (DWORD left = node->size; left > 0;) {
                DWORD n = left < sizeof zeros ? left : (DWORD)sizeof zeros;
                if (snapshot_module_write_byte_array(m, zeros, n) < 0) {
                    snapshot_module_close(m);
                    return -1;
                }
                left -= n;
            }
        }
    }
    // A failed close counts as a failed write, so the caller does not take an incomplete module
    // for a good one.
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

// The module is parsed into a separate list and adopted only when it is complete, so damaged data
// returns -1 and leaves the present history in place. A snapshot without the module is not an
// error and changes nothing either.
int event_snapshot_read_module(snapshot_t *s, int event_mode)
{
    if (event_mode == 0) {
        return 0;
    }
    parsed_history h;
    int result = parse_history(s, h);
    if (result == 1) {
        return 0;
    }
    if (result < 0) {
        log_error(event_log, "Event history refused; the history is unchanged.");
        return -1;
    }
    adopt_history(h);
    return 0;
}

// Has to be called after a reset has happened. It carries on what waited for the restarted clock:
// playback moves past its reset event, and a recording sets its seconds alarm anew from
// next_timestamp_clk.
void event_reset_ack(void)
{
    if (event_list == nullptr) {
        return;
    }
    if (playback_reset_ack) {
        // The reset that begins the history: its first event is next, even if it is a reset.
        playback_reset_ack = 0;
        schedule_current();
    } else if (playback_active && event_list->current != nullptr && event_list->current->type == EVENT_RESETCPU
        && event_list->current->next != nullptr) {
        // playback_alarm left this reset event current, so the step to the next one happens here.
        // A reset that comes while another event is current does not move the list.
        event_list->current = event_list->current->next;
        schedule_current();
    }
    if (record_active) {
        set_alarm_to_next_timestamp();
    }
}

void event_init(void)
{
    event_log = log_open("Event");
    if (maincpu_alarm_context != nullptr) {
        event_alarm = alarm_new(maincpu_alarm_context, "Event", event_alarm_handler, nullptr);
    }
    // Registered once for the whole run; the callback looks at record_active itself, so it may
    // stay in place when nothing is recorded.
    if (maincpu_clk_guard != nullptr) {
        clk_guard_add_callback(maincpu_clk_guard, clk_overflow_callback, nullptr);
    }
}

int event_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int event_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

// The setting strings become null after they are freed, so text_or gives the defaults from then
// on. The temporary image files are deleted here and not at the end of playback, because a drive
// may hold them until the program ends.
void event_shutdown(void)
{
    lib_free(event_snapshot_dir);
    lib_free(event_start_snapshot);
    lib_free(event_end_snapshot);
    event_snapshot_dir = nullptr;
    event_start_snapshot = nullptr;
    event_end_snapshot = nullptr;
    history_destroy();
    image_list.clear();
    for (const std::string &f : temp_files) {
        std::remove(f.c_str());
    }
    temp_files.clear();
    record_active = 0;
    playback_active = 0;
}
