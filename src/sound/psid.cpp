/*
 * Loads a PSID or RSID tune and prepares C64 memory so that a small relocatable driver can play
 * it. psid_load_file parses the file into the one global tune and settles where the driver goes;
 * psid_init_driver then applies the tune's machine settings and writes driver, tune data and
 * parameters to RAM. psid_init_tune follows, reporting the tune and planting a cartridge signature
 * that leads a reset into the driver. The song number is kept in psid_tune and checked against the
 * tune only when a start needs it. Without a loaded tune the start and query functions do nothing
 * or return zero or null.
 */
#include "sound/psid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "c64/c64.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/machine.h"
#include "core/memaccess.h"
#include "core/vsync.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/runmode.h"
#include "frame/zfile.h"
#include "sound/sid.h"

namespace {

// The driver's o65 object, assembled at build time.
const BYTE driver_object[] = {
#include "psiddrv_o65.inc"
};

// Offsets of the driver's parameter block from its base.
constexpr unsigned int DRV_SAVED = 3;
// The nine bytes saved from $8000 fill offsets 3 to 11, so the parameters start here. The
// addresses take two bytes each and the speed bits four.
constexpr unsigned int DRV_TUNE = 12;
constexpr unsigned int DRV_SONGS = 13;
constexpr unsigned int DRV_LOAD = 14;
constexpr unsigned int DRV_INIT = 16;
constexpr unsigned int DRV_PLAY = 18;
constexpr unsigned int DRV_SPEED = 20;
constexpr unsigned int DRV_PAL = 24;

constexpr unsigned int HEADER_V1 = 118;
// Version 2 adds six bytes: flags, driver start page, page count and the second SID's address.
constexpr unsigned int HEADER_V2 = 124;

// A cold-start vector to the driver (filled in) and "CBM80" in PETSCII.
constexpr BYTE start_signature[9] = {0, 0, 0, 0, 0xc3, 0xc2, 0xcd, 0x38, 0x30};

// Null means that no tune is loaded. A failed load resets it once the file has been opened.
std::unique_ptr<sid_tune_t> psid;
int psid_keep_env;
// 0 stands for the tune's own start song.
int psid_tune;
log_t psid_log = LOG_ERR;

// Files opened by zfile_fopen have to go back through zfile_fclose, not plain fclose.
struct file_closer {
    void operator()(FILE *f) const { zfile_fclose(f); }
};

unsigned int word_be(const BYTE *p)
{
    return (unsigned int)(p[0] << 8 | p[1]);
}

void copy_text(BYTE *dest, const BYTE *src)
{
    memcpy(dest, src, 32);
    // A field that uses all 32 bytes loses its last character to the terminator.
    dest[31] = 0;
}

// Pages the driver may use when the header names none: the longest run of pages outside the
// zero page and stack, BASIC ROM, I/O and Kernal, and the tune's own (lowest run on a tie).
void find_driver_space(sid_tune_t *t)
{
    bool taken[256] = {};
    for (unsigned int p = 0; p < 256; p++) {
        taken[p] = p < 4 || (p >= 0xa0 && p <= 0xbf) || p >= 0xd0;
    }
    if (t->data_size > 0) {
        unsigned int first = t->load_address >> 8;
        // Subtracting 1 keeps the end inclusive: 0x1001 bytes at $1000 end at $2000 and take pages
        // $10 to $20. With no data that subtraction would point before the load address, hence the
        // size test.
        unsigned int last = ((unsigned int)t->load_address + t->data_size - 1) >> 8;
        // Data running past $FFFF wrap round to page 0.
        for (unsigned int p = first; p <= last; p++) {
            taken[p & 0xff] = true;
        }
    }
    unsigned int best_start = 0;
    unsigned int best_length = 0;
    for (unsigned int p = 0; p < 256;) {
        if (taken[p]) {
            p++;
            continue;
        }
        unsigned int start = p;
        while (p < 256 && !taken[p]) {
            p++;
        }
        // For a tune at $1000-$1FFF the free runs are $04-$0F, $20-$9F and $C0-$CF, so the driver
        // gets start page $20 and length $80. The strict comparison is what keeps the lower run on
        // a tie.
        if (p - start > best_length) {
            best_start = start;
            best_length = p - start;
        }
    }
    if (best_length == 0) {
        // psid_load_file rejects this pair as no room for the driver.
        t->start_page = 0xff;
        t->page_length = 0;
    } else {
        t->start_page = (BYTE)best_start;
        t->page_length = (BYTE)best_length;
    }
}

// Drops the half-read tune so that later calls see none, and returns the -1 that psid_load_file
// passes on.
int load_error(const char *text)
{
    log_error(psid_log, "%s", text);
    psid.reset();
    return -1;
}

unsigned int driver_base(void)
{
    return (unsigned int)psid->start_page << 8;
}

int video_standard(void)
{
    int standard = MACHINE_SYNC_PAL;
    resources_get_int("MachineVideoStandard", &standard);
    return standard;
}

void store_word(unsigned int addr, unsigned int value)
{
    ram_store((WORD)addr, (BYTE)(value & 0xff));
    ram_store((WORD)(addr + 1), (BYTE)(value >> 8));
}

// The tune the next start plays: the setting, else the start song, else song 1.
unsigned int chosen_tune(void)
{
    // A negative setting becomes a huge unsigned number and so falls into the out-of-range branch.
    unsigned int tune = (unsigned int)psid_tune;
    if (tune == 0) {
        tune = psid->start_song;
    } else if (tune > psid->songs) {
        log_warning(psid_log, "Tune out of range.");
        tune = psid->start_song;
    }
    // The header's start song is not checked on loading, so it can be 0 or too large itself. With
    // 5 songs and start song 3, setting 9 gives 3 after a warning; with start song 8 it would give
    // 1.
    if (tune < 1 || tune > psid->songs) {
        tune = 1;
    }
    return tune;
}

const char *speed_source(unsigned int tune)
{
    // Song 1 uses bit 0. Songs from 32 on share bit 31, so song 40 reads the same bit as song 32.
    unsigned int bit = tune - 1 < 31 ? tune - 1 : 31;
    return (psid->speed >> bit) & 1 ? "CIA 1" : "VICII";
}

// Settings.

int set_keep_env(int value, void *param)
{
    (void)param;
    psid_keep_env = value;
    return 0;
}

int set_tune_setting(int value, void *param)
{
    (void)param;
    // psid_set_tune takes -1 as an order to unload the tune, so here it is turned into the default
    // choice first.
    if (value == -1) {
        value = 0;
    }
    psid_tune = value;
    psid_set_tune(value);
    vsync_suspend_speed_eval();
    // The reset comes after the new number is stored, so the restart can pick it up.
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    return 0;
}

const resource_int_t resources[] = {
    {"PSIDKeepEnv", 0, RES_EVENT_NO, 0, &psid_keep_env, set_keep_env, nullptr},
    {"PSIDTune", 0, RES_EVENT_NO, 0, &psid_tune, set_tune_setting, nullptr},
    RESOURCE_INT_LIST_END
};

int set_video_standard(const char *value, void *param)
{
    (void)value;
    return resources_set_int("MachineVideoStandard", (int)(intptr_t)param);
}

int set_keep_env_option(const char *value, void *param)
{
    (void)value;
    (void)param;
    psid_keep_env = 1;
    return 0;
}

int set_tune_option(const char *value, void *param)
{
    (void)param;
    // Only stores the number, with no reset. Text that is not a number gives 0, the default song.
    psid_tune = atoi(value);
    return 0;
}

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_CALL("-pal", 0, set_video_standard, MACHINE_SYNC_PAL, nullptr, "Use PAL sync factor"),
    CMDLINE_ROW_CALL("-ntsc", 0, set_video_standard, MACHINE_SYNC_NTSC, nullptr, "Use NTSC sync factor"),
    CMDLINE_ROW_CALL("-ntscold", 0, set_video_standard, MACHINE_SYNC_NTSCOLD, nullptr, "Use old NTSC sync factor"),
    CMDLINE_ROW_CALL("-paln", 0, set_video_standard, MACHINE_SYNC_PALN, nullptr, "Use PAL-N sync factor"),
    CMDLINE_ROW_CALL("-keepenv", 0, set_keep_env_option, 0, nullptr,
                     "Override PSID settings for Video standard and SID model"),
    CMDLINE_ROW_CALL("-tune", 1, set_tune_option, 0, "<number>", "Specify PSID tune <number>"),
    CMDLINE_LIST_END
};

// o65 reading, every access checked against the object's end.
struct o65_reader_t {
    BYTE *buf;
    size_t size;
    size_t pos;
    // Once set it stays set, so callers can do several reads and test it afterwards.
    bool bad;

    unsigned int byte()
    {
        if (pos >= size) {
            bad = true;
            return 0;
        }
        return buf[pos++];
    }
    unsigned int word()
    {
        // The low byte is read in its own statement because C++ does not fix the order in which
        // the operands of | are evaluated.
        unsigned int lo = byte();
        return lo | byte() << 8;
    }
    void skip_name()
    {
        while (!bad && byte() != 0) {
        }
    }
};

// Applies one relocation table to seg (length len); the table starts at r.pos.
void relocate_segment(o65_reader_t &r, BYTE *seg, size_t len, const int diff[8])
{
    // Offsets count from the byte before the segment, so a first offset of 1 means byte 0.
    long position = -1;
    for (;;) {
        unsigned int o = r.byte();
        if (r.bad || o == 0) {
            return;
        }
        // 255 means move on 254 bytes and read another offset. From the start, 255 followed by 3
        // reaches byte 256.
        while (o == 255) {
            position += 254;
            o = r.byte();
            if (r.bad) {
                return;
            }
        }
        position += o;
        unsigned int t = r.byte();
        if (r.bad) {
            return;
        }
        // The low three bits name the segment the address refers to; the top three give the kind
        // of patch.
        unsigned int segment = t & 7;
        int d = diff[segment];
        bool inside = position >= 0 && (size_t)position < len;
        switch (t & 0xe0) {
        case 0x80:
            if (inside && (size_t)position + 1 < len) {
                unsigned int v = seg[position] | seg[position + 1] << 8;
                // The difference may be negative; unsigned arithmetic wraps, and only the low 16
                // bits are stored.
                v += (unsigned int)d;
                seg[position] = (BYTE)(v & 0xff);
                seg[position + 1] = (BYTE)((v >> 8) & 0xff);
            } else {
                r.bad = true;
            }
            break;
        case 0x40: {
            if (r.pos >= r.size) {
                r.bad = true;
                return;
            }
            // A high-byte patch needs the low byte for the carry, and the table supplies it. With
            // $10 in the segment, $F0 here and a difference of $20, $10F0 becomes $1110 and $11 is
            // stored. The table's low byte is updated as well.
            BYTE *low = &r.buf[r.pos++];
            if (inside) {
                unsigned int v = (unsigned int)(seg[position] << 8 | *low) + (unsigned int)d;
                seg[position] = (BYTE)((v >> 8) & 0xff);
                *low = (BYTE)(v & 0xff);
            } else {
                r.bad = true;
            }
            break;
        }
        case 0x20:
            if (inside) {
                // The low byte alone is enough here, as any carry out of it belongs to another
                // byte.
                seg[position] = (BYTE)(seg[position] + d);
            } else {
                r.bad = true;
            }
            break;
        default:
            break;
        }
        // A reference to an undefined symbol has a two-byte symbol index after it. It must be
        // skipped to stay in step with the table; the value is left alone because diff[0] is 0.
        if (segment == 0) {
            r.word();
        }
        if (r.bad) {
            return;
        }
    }
}

} // namespace

// Relocates an o65 object to address inside its own buffer and leaves the bare text segment at the
// front. Returns 1 on success. On 0 the size is unchanged, but the buffer may already be partly
// patched and should be discarded.
int reloc65(BYTE **buffer, int *size, int address)
{
    // 26 bytes is the fixed header, so the direct reads below stay inside the buffer.
    if (buffer == nullptr || *buffer == nullptr || size == nullptr || *size < 26) {
        return 0;
    }
    BYTE *buf = *buffer;
    o65_reader_t r = {buf, (size_t)*size, 0, false};
    static const BYTE magic[5] = {0x01, 0x00, 'o', '6', '5'};
    if (memcmp(buf, magic, 5) != 0) {
        return 0;
    }
    unsigned int mode = buf[6] | buf[7] << 8;
    // Lengths are read as 16-bit words and patches are exact to the byte, so objects with 32-bit
    // sizes or page-wise relocation are refused.
    if (mode & 0x6000) {
        return 0;
    }
    r.pos = 8;
    unsigned int text_base = r.word();
    unsigned int text_length = r.word();
    r.word();  // data base
    unsigned int data_length = r.word();
    r.pos = 26;
    for (;;) {
        unsigned int length = r.byte();
        if (r.bad) {
            return 0;
        }
        if (length == 0) {
            break;
        }
        // An option's length includes its length byte, which has already been read.
        r.pos += length - 1;
    }
    size_t text_start = r.pos;
    size_t data_start = text_start + text_length;
    r.pos = data_start + data_length;
    // pos was set directly, not through byte(), so it needs its own check. Passing it also proves
    // that both segments lie within the buffer.
    if (r.pos > r.size) {
        return 0;
    }
    unsigned int undefined = r.word();
    for (unsigned int i = 0; i < undefined && !r.bad; i++) {
        r.skip_name();
    }
    if (r.bad) {
        return 0;
    }
    int diff[8] = {};
    // Segment 2 is the text. The other differences stay 0, so references to data, bss and zero
    // page keep their values.
    diff[2] = address - (int)text_base;
    relocate_segment(r, buf + text_start, text_length, diff);
    if (r.bad) {
        return 0;
    }
    // The data table directly follows the text table, and the reader is already standing on it.
    relocate_segment(r, buf + data_start, data_length, diff);
    if (r.bad) {
        return 0;
    }
    unsigned int globals = r.word();
    for (unsigned int i = 0; i < globals && !r.bad; i++) {
        r.skip_name();
        unsigned int segment = r.byte() & 7;
        // The value is patched straight in the buffer, past the reader's own checks.
        if (r.pos + 2 > r.size) {
            return 0;
        }
        unsigned int v = (buf[r.pos] | buf[r.pos + 1] << 8) + (unsigned int)diff[segment];
        buf[r.pos] = (BYTE)(v & 0xff);
        buf[r.pos + 1] = (BYTE)((v >> 8) & 0xff);
        r.pos += 2;
    }
    if (r.bad) {
        return 0;
    }
    buf[8] = (BYTE)(address & 0xff);
    buf[9] = (BYTE)((address >> 8) & 0xff);
    // Source and target can overlap, which memcpy would not allow.
    memmove(buf, buf + text_start, text_length);
    *size = (int)text_length;
    return 1;
}

const BYTE *psid_driver_object(size_t *size)
{
    *size = sizeof driver_object;
    return driver_object;
}

// Returns 0 on success and -1 on failure. If the file cannot be opened, a tune loaded earlier
// stays in place.
int psid_load_file(const char *filename)
{
    if (psid_log == LOG_ERR) {
        psid_log = log_open("Zsid");
    }
    std::unique_ptr<FILE, file_closer> f(zfile_fopen(filename, "r"));
    if (!f) {
        return -1;
    }
    psid = std::make_unique<sid_tune_t>();
    sid_tune_t *t = psid.get();
    BYTE header[HEADER_V2];
    // Only the magic and version are read at first, since the version decides how long the rest
    // is.
    if (fread(header, 1, 6, f.get()) != 6) {
        psid.reset();
        return -1;
    }
    if (memcmp(header, "PSID", 4) != 0 && memcmp(header, "RSID", 4) != 0) {
        psid.reset();
        return -1;
    }
    t->version = (uint16_t)word_be(header + 4);
    if (t->version != 1 && t->version != 2) {
        log_error(psid_log, "Unknown PSID version number: %d.", (int)t->version);
        psid.reset();
        return -1;
    }
    // 112 more bytes for version 1, 118 for version 2.
    size_t rest = (t->version == 1 ? HEADER_V1 : HEADER_V2) - 6;
    if (fread(header + 6, 1, rest, f.get()) != rest) {
        return load_error("Reading PSID header.");
    }
    t->data_offset = (uint16_t)word_be(header + 6);
    t->load_address = (uint16_t)word_be(header + 8);
    t->init_address = (uint16_t)word_be(header + 10);
    t->play_address = (uint16_t)word_be(header + 12);
    t->songs = (uint16_t)word_be(header + 14);
    t->start_song = (uint16_t)word_be(header + 16);
    t->speed = (uint32_t)word_be(header + 18) << 16 | word_be(header + 20);
    copy_text(t->name, header + 22);
    copy_text(t->author, header + 54);
    copy_text(t->released, header + 86);
    if (t->version == 2) {
        t->flags = (uint16_t)word_be(header + 118);
        t->start_page = header[120];
        t->page_length = header[121];
        t->second_sid = (uint16_t)word_be(header + 122);
    }
    t->frames = 0;
    if (t->flags & 1) {
        return load_error("SIDPLAYER MUS files not supported.");
    }
    // Load address 0 means that the first two data bytes hold it, low byte first, unlike the
    // big-endian header. Reading them here keeps them out of the tune image.
    if (t->load_address == 0) {
        BYTE address[2];
        if (fread(address, 1, 2, f.get()) != 2) {
            return load_error("Reading PSID load address.");
        }
        t->load_address = (uint16_t)(address[0] | address[1] << 8);
    }
    // Comes after the load address is final, because 0 means "same as load".
    if (t->init_address == 0) {
        t->init_address = t->load_address;
    }
    size_t n = fread(t->data, 1, sizeof t->data, f.get());
    if (ferror(f.get())) {
        return load_error("Reading PSID data.");
    }
    // End of file shows only when a read falls short, so data that fill the buffer exactly are
    // refused too.
    if (!feof(f.get())) {
        return load_error("More than 64K PSID data.");
    }
    t->data_size = (uint16_t)n;
    // Page 0 asks for a search. A header that names its own page skips it but still has to pass
    // the check below.
    if (t->start_page == 0) {
        find_driver_space(t);
    }
    if (t->start_page == 0xff || t->page_length < 2) {
        return load_error("No space for driver.");
    }
    return 0;
}

// Overwrites the RAM below $0800, the driver's pages and the tune's load range, and unless
// psid_keep_env is set also changes the machine settings.
void psid_init_driver(void)
{
    if (!psid) {
        return;
    }
    int standard = video_standard();
    if (!psid_keep_env) {
        // 1 is PAL and 2 is NTSC; 0 and 3 leave the user's standard alone.
        unsigned int sync = (psid->flags >> 2) & 3;
        if (sync == 1) {
            standard = MACHINE_SYNC_PAL;
            resources_set_int("MachineVideoStandard", standard);
        } else if (sync == 2) {
            standard = MACHINE_SYNC_NTSC;
            resources_set_int("MachineVideoStandard", standard);
        }
        resources_set_int("SidStereo", 0);
        // The high byte holds the middle digits of the address: $42 gives $D420. Odd values and
        // addresses outside $D420-$D7FF and $DE00 upwards leave stereo off.
        unsigned int b = psid->second_sid >> 8;
        unsigned int a = 0xd000 + 16 * b;
        if ((b & 1) == 0 && ((a >= 0xd420 && a <= 0xd7ff) || a >= 0xde00)) {
            resources_set_int("SidStereoAddressStart", (int)a);
            resources_set_int("SidStereo", 1);
        }
        // The header counts models from 1 and the setting from 0; values 0 and 3 leave it as it
        // is.
        unsigned int model = (psid->flags >> 4) & 3;
        if (model == 1) {
            resources_set_int("SidModel", 0);
        } else if (model == 2) {
            resources_set_int("SidModel", 1);
        }
    }
    // Must precede the copies below, since the driver or the tune may itself lie under $0800.
    for (unsigned int addr = 0; addr < 0x800; addr++) {
        ram_store((WORD)addr, 0);
    }
    unsigned int base = driver_base();
    int size = (int)sizeof driver_object;
    BYTE *code = (BYTE *)lib_malloc(sizeof driver_object);
    // reloc65 rewrites its buffer, so it works on a copy and the built-in object stays fit for the
    // next start.
    memcpy(code, driver_object, sizeof driver_object);
    if (!reloc65(&code, &size, (int)base)) {
        lib_free(code);
        log_error(psid_log, "Relocation.");
        // A tune without its driver cannot play, so it is unloaded.
        psid_set_tune(-1);
        return;
    }
    for (int i = 0; i < size; i++) {
        ram_store((WORD)(base + (unsigned int)i), code[i]);
    }
    lib_free(code);
    for (unsigned int i = 0; i < psid->data_size; i++) {
        // The cast wraps data running past $FFFF round to address 0.
        ram_store((WORD)(psid->load_address + i), psid->data[i]);
    }
    // The parameter block lies inside the driver image, so it is filled in after the image is
    // copied. The song number stays 0 until psid_init_tune writes it.
    ram_store((WORD)(base + DRV_TUNE), 0);
    ram_store((WORD)(base + DRV_SONGS), (BYTE)(psid->songs & 0xff));
    store_word(base + DRV_LOAD, psid->load_address);
    store_word(base + DRV_INIT, psid->init_address);
    store_word(base + DRV_PLAY, psid->play_address);
    for (unsigned int i = 0; i < 4; i++) {
        ram_store((WORD)(base + DRV_SPEED + i), (BYTE)((psid->speed >> (8 * i)) & 0xff));
    }
    ram_store((WORD)(base + DRV_PAL), standard == MACHINE_SYNC_PAL ? 1 : 0);
}

// Expects psid_init_driver to have run, since it writes into the driver's block and saves bytes
// from RAM that the tune image may cover.
void psid_init_tune(void)
{
    if (!psid) {
        return;
    }
    psid->frames = 0;
    unsigned int base = driver_base();
    char *driver_text = lib_msprintf("Driver=$%04X, Image=$%04X-$%04X, Init=$%04X, Play=$%04X", base,
                                     (unsigned int)psid->load_address,
                                     (unsigned int)psid->load_address + psid->data_size - 1,
                                     (unsigned int)psid->init_address, (unsigned int)psid->play_address);
    log_message(psid_log, "%s", driver_text);
    int standard = video_standard();
    int model = 0;
    resources_get_int("SidModel", &model);
    unsigned int tune = chosen_tune();
    if (psid->flags & 2) {
        log_warning(psid_log, "Image is PlaySID specific - trying anyway.");
    }
    // With play address 0 the tune installs its own interrupt, so the speed bit is only a hint and
    // is shown with a question mark.
    char *irq = psid->play_address == 0 ? lib_msprintf("custom (%s ?)", speed_source(tune))
                                        : lib_stralloc(speed_source(tune));
    if (console_mode) {
        static const char *const wanted_models[4] = {"UNKNOWN", "6581", "8580", "ANY"};
        log_message(psid_log, "   Title: %s", (const char *)psid->name);
        log_message(psid_log, "  Author: %s", (const char *)psid->author);
        log_message(psid_log, "Released: %s", (const char *)psid->released);
        log_message(psid_log, "Using %s sync", standard == MACHINE_SYNC_PAL ? "PAL" : "NTSC");
        log_message(psid_log, "SID model: %s  (Using %s)", wanted_models[(psid->flags >> 4) & 3],
                    sid_model_name(model));
        log_message(psid_log, "Using %s interrupt", irq);
        log_message(psid_log, "Playing tune %u out of %u (default=%u)", tune, (unsigned int)psid->songs,
                    (unsigned int)psid->start_song);
    } else {
        if (zsid_mode) {
            zsid_ui_setdrv(driver_text);
        }
        zsid_ui_display_name((const char *)psid->name);
        zsid_ui_display_author((const char *)psid->author);
        zsid_ui_display_copyright((const char *)psid->released);
        zsid_ui_display_sync(standard);
        zsid_ui_display_sid_model(model);
        zsid_ui_display_irqtype(irq);
        zsid_ui_display_tune_nr((int)tune);
        zsid_ui_set_default_tune((int)psid->start_song);
        zsid_ui_display_nr_of_tunes((int)psid->songs);
        zsid_ui_display_time(0);
    }
    lib_free(irq);
    lib_free(driver_text);
    for (unsigned int i = 0; i < 9; i++) {
        // Each original byte is saved before the signature replaces it.
        ram_store((WORD)(base + DRV_SAVED + i), mem_ram[0x8000 + i]);
        BYTE b = start_signature[i];
        // The first two bytes are the cold-start vector, low byte first: base $2000 gives $00,
        // $20. The Kernal looks for the CBM80 mark on reset and jumps through this vector.
        if (i == 0) {
            b = (BYTE)(base & 0xff);
        } else if (i == 1) {
            b = (BYTE)(base >> 8);
        }
        ram_store((WORD)(0x8000 + i), b);
    }
    ram_store((WORD)(base + DRV_TUNE), (BYTE)(tune & 0xff));
}

void psid_set_tune(int tune)
{
    if (tune == -1) {
        psid.reset();
        psid_tune = 0;
    } else {
        // Stored without a range check; chosen_tune sorts out bad numbers.
        psid_tune = tune;
    }
}

unsigned int psid_increment_frames(void)
{
    if (!psid) {
        return 0;
    }
    // The count restarts in psid_init_tune, so the first call after a start returns 1.
    return ++psid->frames;
}

int psid_init_resources(void)
{
    return resources_register_int(resources);
}

int psid_init_cmdline_options(void)
{
    return cmdline_register_options(cmdline_options);
}

// Returns the song count. default_tune may be null; the start song comes straight from the header,
// unchecked.
int psid_tunes(int *default_tune)
{
    if (default_tune != nullptr) {
        *default_tune = psid ? psid->start_song : 0;
    }
    return psid ? psid->songs : 0;
}

const sid_tune_t *psid_current_tune(void)
{
    // The pointer is only lent: the next load or unload destroys the tune behind it.
    return psid.get();
}
