// IDE64: the ATA task-file registers of four drives on two channels, a small ATA command set
// (read and write sectors, initialize device parameters, read and write buffer, identify), the ROM
// banking and mapping registers, the RAM in ultimax mode and the DS1302 clock port, in both
// register maps: version 4 latches 16-bit data at $DE20/$DE31, earlier hardware goes through the
// $DE30/$DE31 latches for every register. Sectors are read and written in place in the image.

#include "cart/ide64.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "c64/c64hooks.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/ds1302.h"
#include "core/machine.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

// Register accesses in the $DE00 page arrive through ide64_io and act on the drive picked by
// `current`. A command store checks the address and positions the image file, then accesses to
// $DE20 move the sector buffer two bytes at a time through the 16-bit latches, and read_advance or
// write_advance exchanges full buffers with the file. Bank, mapping and control stores end in
// update_mapping, which hands the result to the shared cartridge memory code. Attaching must come
// first: it registers the I/O range, creates the clock and opens the images, and drive_reset does
// nothing until then.
constexpr unsigned int ROM_SIZE = 0x20000;
// Eight banks of 16 KiB fill the 128 KiB ROM. ROML and ROMH are the lower and upper 8 KiB of the
// same bank.
constexpr unsigned int BANK_SIZE = 0x4000;
constexpr int NUM_DRIVES = 4;
constexpr unsigned int SECTOR_SIZE = 512;
constexpr int RTC_TEXT_LENGTH = 64;

// Status bits.
constexpr BYTE ST_ERR = 0x01;
constexpr BYTE ST_DRQ = 0x08;
// The status bits that survive a new command. ERR (0x01) and DRQ (0x08) are not among them, so
// start and error_end drop a stale error or data request without clearing it explicitly.
constexpr BYTE ST_KEEP = 0x16;
constexpr BYTE ST_DRDY = 0x40;
// DRDY plus bit 4, which lies inside ST_KEEP. From idle, a command waiting for data shows 0x58 and
// a failed one 0x51.
constexpr BYTE ST_IDLE = 0x50;

// Error codes.
constexpr BYTE ERR_NONE = 0x01;
constexpr BYTE ERR_ABRT = 0x04;
constexpr BYTE ERR_IDNF = 0x10;
// Contains the ERR_ABRT bit as well as 0x40. It reports a failed read, write or flush of the
// image, while ERR_IDNF reports an address that seek refuses.
constexpr BYTE ERR_UNC = 0x44;

constexpr BYTE DH_LBA = 0x40;
constexpr BYTE DH_DRIVE = 0x10;
constexpr BYTE CTRL_SRST = 0x04;
// Once set, reads and stores from $DE5F up no longer reach the cartridge. That includes the
// control register at $DEFB, so a store cannot clear the bit again; ide64_config_init does.
constexpr BYTE CONTROL_IO_OFF = 0x01;
constexpr BYTE CONTROL_CLOCK = 0x02;

// One drive's task file, transfer state and image. Stores to the task file go to both drives of a
// channel, but status, command, buffer and position belong to the single drive.
struct ide64_drive_t {
    BYTE error;
    BYTE features;
    BYTE sector_count;
    // Counted down before it is tested, so as a BYTE a starting 0 wraps to 255 and reaches 0 only
    // after 256 sectors.
    BYTE remaining;      // 0 means 256
    BYTE sector;
    BYTE cylinder_low;
    BYTE cylinder_high;
    BYTE device_head;
    BYTE status;
    BYTE control;
    // The transfer in progress, or 0 for none. $DE20 moves data only while this holds a code of
    // the matching direction; 0x21 and 0x31 are stored as 0x20 and 0x30 so that one test covers
    // both forms.
    BYTE command;
    uint32_t position;   // 0-510 in steps of 2
    char *image_name;    // the drive's IDE64Image setting
    BYTE buffer[SECTOR_SIZE];
    // Besides being the answer to command 0xec, this is the geometry that seek obeys: words 54-56
    // bound CHS addresses and words 57-58 bound LBA ones. Changing only the int fields below has
    // no effect on addressing.
    BYTE identify[128];
    FILE *file;
    // For the first drive these back the geometry settings, so a detected geometry shows up there
    // too.
    int cylinders, heads, sectors;
};

ide64_drive_t drives[NUM_DRIVES];

int attached;
int bank;
int mapping = CART_MODE_8K;
BYTE control;
int current;            // bit 1 channel, bit 0 drive within it
// Both latches are shared by all four drives, so a half-finished 16-bit access does not survive a
// switch to another drive's registers.
WORD write_latch;
WORD read_latch;
ds1302_t *rtc;
char rtc_ram[RTC_TEXT_LENGTH + 1];
int64_t rtc_offset;     // the clock's working offset; the setting only seeds it

char *config_setting;
int autodetect = 1;
int version4;
int rtc_offset_setting;

// Identify words 0-63; text fields hold the first character in the high byte.
struct identify_text_t {
    int word;
    int length;
    const char *text;
};

constexpr identify_text_t identify_texts[] = {
    {10, 20, "20100702"},
    {23, 8, "3"},
    {27, 40, "ZUVO-HDD by the ZUVO developers"},
};

struct identify_word_t {
    int word;
    WORD value;
};

// The default disk: 256 cylinders * 4 heads * 16 sectors = 16384 sectors, or 8 MiB. Words 1, 3 and
// 6 and words 54-56 start out equal; only the second group is changed by command 0x91.
constexpr identify_word_t identify_words[] = {
    {0, 0x0040}, {1, 256},    {3, 4},      {6, 16},      {47, 0x0001}, {49, 0x0200}, {53, 0x0001},
    {54, 256},   {55, 4},     {56, 16},    {57, 16384},  {58, 0},      {59, 0x0101}, {60, 16384},
    {61, 0},
};

BYTE ide64_identify_template[128];

void put_word(BYTE *identify, int word, WORD value)
{
    identify[2 * word] = (BYTE)value;
    identify[2 * word + 1] = (BYTE)(value >> 8);
}

WORD get_word(const BYTE *identify, int word)
{
    return (WORD)(identify[2 * word] | identify[2 * word + 1] << 8);
}

// Leaves the high byte of the word alone. The heads and sectors words stay below 256, and seek
// reads just their low bytes.
void put_low(BYTE *identify, int word, BYTE value)
{
    identify[2 * word] = value;
}

// The lower word comes first: 16384 is word 57 = 0x4000 and word 58 = 0.
uint32_t get_dword(const BYTE *identify, int word)
{
    return get_word(identify, word) | (uint32_t)get_word(identify, word + 1) << 16;
}

void put_dword(BYTE *identify, int word, uint32_t value)
{
    put_word(identify, word, (WORD)value);
    put_word(identify, word + 1, (WORD)(value >> 16));
}

void build_template(void)
{
    memset(ide64_identify_template, 0, sizeof ide64_identify_template);
    for (const identify_word_t &w : identify_words) {
        put_word(ide64_identify_template, w.word, w.value);
    }
    // The i ^ 1 swaps the characters of each pair, since words are stored low byte first. For
    // "20100702" at word 10, '2' lands in byte 21 and '0' in byte 20. Text shorter than its field
    // is padded with spaces.
    for (const identify_text_t &t : identify_texts) {
        size_t n = strlen(t.text);
        for (int i = 0; i < t.length; i++) {
            BYTE c = (size_t)i < n ? (BYTE)t.text[i] : ' ';
            ide64_identify_template[2 * t.word + (i ^ 1)] = c;
        }
    }
}

// ---- Mapping ----------------------------------------------------------------------------------

void update_mapping(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, (BYTE)(bank << CART_BANK_SHIFT | mapping), CART_WFLAG_PHI2_NO_ULTIMAX);
}

// Hardware version, bank from bit 2 up, and the two mapping bits swapped, with mapping bit 0
// inverted into bit 1. Bank 2 on version 4 gives 0x20 | 0x08 = 0x28 before the mapping bits are
// added.
BYTE version_byte(void)
{
    return (BYTE)((version4 ? 0x20 : 0x10) | bank << 2 | ((mapping & 1) ? 0 : 2) | ((mapping >> 1) & 1));
}

// ---- Clock port -------------------------------------------------------------------------------

void rtc_idle(void)
{
    if (rtc != nullptr) {
        ds1302_set_lines(rtc, 0, 1, 1);
    }
}

// ---- Drives -----------------------------------------------------------------------------------

ide64_drive_t &current_drive(void)
{
    return drives[current];
}

// Masking with 2 gives index 0 or 2, the first drive of the selected channel, so [0] and [1] on
// the result are its two drives.
ide64_drive_t *channel(void)
{
    return &drives[current & 2];
}

void start(ide64_drive_t &d, BYTE data)
{
    d.status = (BYTE)((d.status & ST_KEEP) | ST_DRDY | data);
}

// Clearing the command stops $DE20 from moving more data, and DRQ is dropped, so a failed transfer
// cannot be continued. The sectors already transferred stay as they are.
void error_end(ide64_drive_t &d, BYTE error)
{
    d.error = error;
    d.position = SECTOR_SIZE - 2;
    d.status = (BYTE)((d.status & ST_KEEP) | ST_DRDY | ST_ERR);
    d.command = 0;
}

// Restores the task file only. The open image, the identify data, the buffer and the features and
// control registers are kept.
void reset_registers(ide64_drive_t &d)
{
    d.error = ERR_NONE;
    d.sector_count = 1;
    d.sector = 1;
    d.cylinder_low = 0;
    d.cylinder_high = 0;
    d.device_head = 0;
    d.status = ST_IDLE;
    d.command = 0;
    d.position = SECTOR_SIZE - 2;
}

// Positions the image at the addressed sector, or returns -1 when the address is outside the
// geometry. Later sectors of the same command follow by the file position alone and are not
// checked again.
int seek(ide64_drive_t &d)
{
    uint32_t lba;
    if (d.device_head & DH_LBA) {
        // A 28-bit sector number, with its top four bits in the device/head register. With the
        // default capacity of 16384 the last valid one is 16383.
        lba = (uint32_t)(d.device_head & 0x0f) << 24 | (uint32_t)d.cylinder_high << 16 | (uint32_t)d.cylinder_low << 8
              | d.sector;
        if (lba >= get_dword(d.identify, 57)) {
            return -1;
        }
    } else {
        uint32_t sectors = d.identify[2 * 56];
        uint32_t heads = d.identify[2 * 55];
        uint32_t cylinders = get_word(d.identify, 54);
        uint32_t s = d.sector;
        uint32_t h = d.device_head & 0x0f;
        uint32_t c = (uint32_t)d.cylinder_high << 8 | d.cylinder_low;
        // Sectors count from 1, heads and cylinders from 0. A geometry word of 0 therefore refuses
        // every CHS address.
        if (s < 1 || s > sectors || h >= heads || c >= cylinders) {
            return -1;
        }
        // With 4 heads and 16 sectors, cylinder 1, head 2, sector 3 gives (1 * 4 + 2) * 16 + 3 - 1
        // = 98.
        lba = (c * heads + h) * sectors + s - 1;
    }
    // The cast comes before the multiplication because a 28-bit sector number times 512 does not
    // fit in 32 bits. The seek also separates reads from writes, which C requires on a stream open
    // for update.
    return fseeko(d.file, (off_t)lba * SECTOR_SIZE, SEEK_SET) == 0 ? 0 : -1;
}

// Clearing first keeps bytes of the previous sector from showing after a short read. Reading past
// the end of a short image counts as a failure even when the geometry allows the address.
int read_sector(ide64_drive_t &d)
{
    memset(d.buffer, 0, sizeof d.buffer);
    return fread(d.buffer, 1, SECTOR_SIZE, d.file) == SECTOR_SIZE ? 0 : -1;
}

// Starts a command; the data phase then runs through read_advance or write_advance. The caller
// makes sure the drive has an open image.
void execute(ide64_drive_t &d, BYTE code)
{
    switch (code) {
    case 0x20:
    case 0x21:
        // Without DRQ at first, so a failing seek or read never shows a data request. The first
        // sector is loaded here, before the program reads its first word.
        start(d, 0);
        if (seek(d) < 0) {
            error_end(d, ERR_IDNF);
        } else if (read_sector(d) < 0) {
            error_end(d, ERR_UNC);
        } else {
            d.command = 0x20;
            d.status |= ST_DRQ;
            d.remaining = d.sector_count;
            d.position = 0;
        }
        break;
    case 0x30:
    case 0x31:
        start(d, 0);
        if (seek(d) < 0) {
            error_end(d, ERR_IDNF);
        } else {
            // Nothing is written yet. The file is touched once the 256th word of a sector has
            // arrived.
            d.remaining = d.sector_count;
            d.status |= ST_DRQ;
            d.command = 0x30;
            d.position = 0;
        }
        break;
    // Sets a new CHS translation. The product of cylinders, heads and sectors must be nonzero and
    // at most the capacity in words 60-61: with 256 cylinders, 8 heads and 8 sectors give 16384
    // and pass, 8 heads and 16 sectors give 32768 and end in an abort. Words 57-58, the LBA limit,
    // take the new product.
    case 0x91: {
        start(d, 0);
        uint32_t heads = (uint32_t)(d.device_head & 0x0f) + 1;
        uint32_t k = get_word(d.identify, 54) * heads * d.sector_count;
        if (k != 0 && k <= get_dword(d.identify, 60)) {
            put_low(d.identify, 55, (BYTE)heads);
            put_low(d.identify, 56, d.sector_count);
            put_dword(d.identify, 57, k);
        } else {
            error_end(d, ERR_ABRT);
        }
        break;
    }
    // Transfers the 512-byte buffer itself without touching the image. It is not cleared, so 0xe4
    // returns what the last transfer left there.
    case 0xe4:
    case 0xe8:
        start(d, ST_DRQ);
        d.remaining = 1;
        d.command = code;
        d.position = 0;
        break;
    case 0xec:
        start(d, ST_DRQ);
        d.position = 0;
        // The identify data fills only 128 bytes; the rest of the sector reads as zero. This
        // overwrites whatever the buffer held.
        memset(d.buffer, 0, sizeof d.buffer);
        memcpy(d.buffer, d.identify, sizeof d.identify);
        d.remaining = 1;
        d.command = 0xec;
        break;
    default:
        error_end(d, ERR_ABRT);
        break;
    }
}

// Called after a word has been taken from the buffer. At the last word it either loads the next
// sector or ends the command; position stays at 510 at the end, so the index remains valid.
void read_advance(ide64_drive_t &d)
{
    if (d.position < SECTOR_SIZE - 2) {
        d.position += 2;
        return;
    }
    if (--d.remaining == 0) {
        d.command = 0;
        d.status &= (BYTE)~ST_DRQ;
    } else if (read_sector(d) < 0) {
        error_end(d, ERR_UNC);
    } else {
        d.position = 0;
        d.status |= ST_DRQ;
    }
}

// Called after a word has been put in the buffer. Position 510 is the last word, and only then is
// the sector written. On an image opened read-only that write fails and ends the command with
// ERR_UNC.
void write_advance(ide64_drive_t &d)
{
    if (d.position < SECTOR_SIZE - 2) {
        d.position += 2;
        return;
    }
    // Command 0xe8 shares this path but must leave the file alone.
    bool sectors = d.command == 0x30;
    if (sectors && fwrite(d.buffer, 1, SECTOR_SIZE, d.file) != SECTOR_SIZE) {
        error_end(d, ERR_UNC);
        return;
    }
    if (--d.remaining != 0) {
        d.position = 0;
        d.status |= ST_DRQ;
        return;
    }
    // A flush that fails is a failed write, not a finished one.
    if (sectors && fflush(d.file) != 0) {
        error_end(d, ERR_UNC);
        return;
    }
    d.command = 0;
    d.status = (BYTE)((d.status & ST_KEEP) | ST_DRDY);
}

// Read-write, created when missing, never cut; read-only when writing is refused.
FILE *open_image(const char *name)
{
    // No truncation, so an existing image keeps its contents. A new one is empty, which makes the
    // header read in drive_reset fail and leaves the default geometry in place.
    int fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        FILE *f = fdopen(fd, "rb+");
        if (f != nullptr) {
            return f;
        }
        close(fd);
    }
    return fopen(name, "rb");
}

// The geometry of a formatted image's header; 0 when it has none.
int detect_geometry(const BYTE *h, int *cylinders, int *heads, int *sectors, unsigned long *total, bool *lba)
{
    *lba = false;
    // The cylinder and head fields hold the highest number, hence the + 1, while the sector field
    // is a count. Bytes 16-19 of 0, 255, 3, 16 mean 256 cylinders, 4 heads, 16 sectors and 16384
    // in total.
    if (memcmp(h, "C64-IDE V", 9) == 0) {
        *cylinders = (h[16] << 8 | h[17]) + 1;
        *heads = (h[18] & 0x0f) + 1;
        *sectors = h[19];
    } else if (memcmp(h + 8, "C64 CFS V", 9) == 0) {
        // An LBA header carries just a 28-bit total, so the CHS values become 1/1/1 and only
        // `total` describes the disk.
        if (h[4] & 0x40) {
            *lba = true;
            *cylinders = *heads = *sectors = 1;
            *total = (unsigned long)(h[4] & 0x0f) << 24 | (unsigned long)h[5] << 16 | (unsigned long)h[6] << 8 | h[7];
            return 1;
        }
        *cylinders = (h[5] << 8 | h[6]) + 1;
        *heads = (h[4] & 0x0f) + 1;
        *sectors = h[7];
    } else {
        return 0;
    }
    *total = (unsigned long)*cylinders * (unsigned long)*heads * (unsigned long)*sectors;
    return 1;
}

// Closes and reopens the image and works out its geometry again. Runs for each drive on attach and
// whenever an image name is set; before attaching, a new name is merely remembered.
void drive_reset(int n)
{
    if (!attached) {
        return;
    }
    ide64_drive_t &d = drives[n];
    reset_registers(d);
    // Closing comes before the test for an empty name, so clearing the setting removes the disk.
    if (d.file != nullptr) {
        fclose(d.file);
        d.file = nullptr;
    }
    if (d.image_name == nullptr || d.image_name[0] == '\0') {
        return;
    }
    d.file = open_image(d.image_name);
    if (d.file != nullptr) {
        log_message(LOG_DEFAULT, "IDE64: Using imagefile `%s'.", d.image_name);
    } else {
        log_message(LOG_DEFAULT, "IDE64: Cannot use image file `%s'. NO DRIVE EMULATION!", d.image_name);
    }
    // Starts from the defaults, so geometry from the previous image or from command 0x91 does not
    // carry over.
    memcpy(d.identify, ide64_identify_template, sizeof d.identify);
    if (!autodetect || d.file == nullptr) {
        return;
    }
    BYTE header[24];
    if (fseeko(d.file, 0, SEEK_SET) != 0 || fread(header, 1, sizeof header, d.file) != sizeof header) {
        log_message(LOG_DEFAULT, "IDE64: Couldn't read disk geometry from image, using default 8 MiB.");
        return;
    }
    int cylinders = 0, heads = 0, sectors = 0;
    unsigned long total = 0;
    bool lba = false;
    if (!detect_geometry(header, &cylinders, &heads, &sectors, &total, &lba)) {
        log_message(LOG_DEFAULT, "IDE64: Disk is not formatted, using default 8 MiB.");
        return;
    }
    if (lba) {
        log_message(LOG_DEFAULT, "IDE64: LBA geometry, %lu sectors total.", total);
    } else {
        log_message(LOG_DEFAULT, "IDE64: using %i/%i/%i CHS geometry, %lu sectors total.", cylinders, heads,
                    sectors, total);
    }
    // Both the default and the current geometry words are set, as are both capacities: seek uses
    // words 54-58 and command 0x91 checks against word 60.
    put_word(d.identify, 1, (WORD)cylinders);
    put_word(d.identify, 54, (WORD)cylinders);
    put_low(d.identify, 3, (BYTE)heads);
    put_low(d.identify, 55, (BYTE)heads);
    put_low(d.identify, 6, (BYTE)sectors);
    put_low(d.identify, 56, (BYTE)sectors);
    put_dword(d.identify, 57, (uint32_t)total);
    put_dword(d.identify, 60, (uint32_t)total);
    d.cylinders = cylinders;
    d.heads = heads;
    d.sectors = sectors;
}

// Resets both drives of the selected channel but leaves their images open, unlike drive_reset.
void soft_reset_channel(void)
{
    for (int i = 0; i < 2; i++) {
        ide64_drive_t &d = channel()[i];
        reset_registers(d);
    }
}

// ---- I/O --------------------------------------------------------------------------------------

BYTE ide64_io_read(WORD addr);
void ide64_io_store(WORD addr, BYTE value);
BYTE ide64_io_peek(WORD addr);

// The range starts at $DE20. The handlers are declared above because this record needs their
// addresses, and they in turn set its `answered` flag.
io_source_t ide64_io = {"IDE64", IO_DETACH_CART, nullptr, 0xde20, 0xdeff, 0xff, 0,
                        ide64_io_store, ide64_io_read, ide64_io_peek, nullptr, CARTRIDGE_IDE64, 0};

cartmodule_t ide64_module = {{"IDE64", 1, 1, &ide64_io, nullptr, CARTRIDGE_IDE64}, {&ide64_io, nullptr}, {}, 0};

// Has no side effects, so the peek handler can use it too. $DE27 and $DE2E both give the status.
BYTE task_register(const ide64_drive_t &d, BYTE a)
{
    switch (a) {
    case 0x21:
        return d.error;
    case 0x22:
        return d.sector_count;
    case 0x23:
        return d.sector;
    case 0x24:
        return d.cylinder_low;
    case 0x25:
        return d.cylinder_high;
    case 0x26:
        return d.device_head;
    default:
        return d.status;
    }
}

// The I/O page shows the matching bytes of the current ROM bank: $DE60 in bank 2 is offset 0x8000
// + 0x1e00 + 0x60 = 0x9e60.
BYTE rom_window(BYTE a)
{
    return roml_banks[bank * BANK_SIZE + 0x1e00 + a];
}

// The flag is cleared at the start of each read, so it ends up 1 only on paths through here; the
// others return the open bus value.
BYTE answer(BYTE value)
{
    ide64_io.answered = 1;
    return value;
}

BYTE ide64_io_read(WORD addr)
{
    BYTE a = (BYTE)addr;
    ide64_io.answered = 0;
    if (!(control & CONTROL_IO_OFF) && a >= 0x60) {
        return answer(rom_window(a));
    }
    BYTE open = vicii_read_phi1();
    if ((control & CONTROL_IO_OFF) && a >= 0x5f) {
        return open;
    }
    ide64_drive_t &d = current_drive();
    switch (a) {
    case 0x20:
        if (d.command == 0x20 || d.command == 0xe4 || d.command == 0xec) {
            // Latches the whole word before advancing, because read_advance may replace the buffer
            // with the next sector. Version 4 returns the low byte at once and the high byte at
            // $DE31; earlier hardware returns open bus here and takes both halves from $DE30 and
            // $DE31.
            read_latch = (WORD)(d.buffer[d.position] | d.buffer[d.position + 1] << 8);
            read_advance(d);
        } else {
            read_latch = open;
        }
        return version4 ? answer((BYTE)read_latch) : open;
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x2e:
        read_latch = task_register(d, a);
        return version4 ? answer((BYTE)read_latch) : open;
    case 0x28:
    case 0x29:
    case 0x2a:
    case 0x2b:
    case 0x2c:
    case 0x2d:
    case 0x2f:
        // A read of an unused register still overwrites the latch.
        read_latch = open;
        return open;
    case 0x30:
        return version4 ? open : answer((BYTE)read_latch);
    case 0x31:
        return answer((BYTE)(read_latch >> 8));
    case 0x32:
        return answer(version_byte());
    case 0x5f: {
        if (!(control & CONTROL_CLOCK) || rtc == nullptr) {
            return answer(open);
        }
        // The second line goes low, the bit is sampled, and the line goes high again, so each read
        // takes one bit. It arrives in bit 0; the upper seven bits are open bus.
        ds1302_set_lines(rtc, 1, 0, 1);
        BYTE bit = ds1302_read_data_line(rtc);
        ds1302_set_lines(rtc, 1, 1, 1);
        return answer((BYTE)((open & 0xfe) | bit));
    }
    default:
        return open;
    }
}

// Must not disturb the machine: it leaves the latch, the transfer position and the clock alone.
// The data, latch and clock registers therefore show as 0.
BYTE ide64_io_peek(WORD addr)
{
    BYTE a = (BYTE)addr;
    if (control & CONTROL_IO_OFF) {
        if (a >= 0x5f) {
            return 0;
        }
    } else if (a >= 0x60) {
        return rom_window(a);
    }
    if ((a >= 0x21 && a <= 0x27) || a == 0x2e) {
        return version4 ? task_register(current_drive(), a) : 0;
    }
    return a == 0x32 ? version_byte() : 0;
}

void ide64_io_store(WORD addr, BYTE value)
{
    BYTE a = (BYTE)addr;
    if ((control & CONTROL_IO_OFF) && a >= 0x5f) {
        return;
    }
    // On version 4 the stored byte becomes the low half, so a program stores the high byte at
    // $DE31 first and then triggers with $DE20. On earlier hardware both halves are set up at
    // $DE30 and $DE31, and the value stored to $DE20-$DE27 itself is ignored.
    if (version4 && a >= 0x20 && a <= 0x27) {
        write_latch = (WORD)((write_latch & 0xff00) | value);
    }
    BYTE v = (BYTE)write_latch;
    ide64_drive_t &d = current_drive();
    ide64_drive_t *ch = channel();
    switch (a) {
    case 0x20:
        if (d.command == 0x30 || d.command == 0xe8) {
            d.buffer[d.position] = v;
            d.buffer[d.position + 1] = (BYTE)(write_latch >> 8);
            write_advance(d);
        }
        break;
    case 0x21:
        ch[0].features = ch[1].features = v;
        break;
    case 0x22:
        ch[0].sector_count = ch[1].sector_count = v;
        break;
    case 0x23:
        ch[0].sector = ch[1].sector = v;
        break;
    case 0x24:
        ch[0].cylinder_low = ch[1].cylinder_low = v;
        break;
    case 0x25:
        ch[0].cylinder_high = ch[1].cylinder_high = v;
        break;
    case 0x26:
        ch[0].device_head = ch[1].device_head = v;
        // Selects the drive within the channel; the channel bit is kept. The next command store
        // goes to the newly selected drive.
        current = (current & 2) | ((v & DH_DRIVE) ? 1 : 0);
        break;
    case 0x27:
        // With no image the command is ignored and the status does not change.
        if (d.file != nullptr) {
            execute(d, v);
        }
        break;
    case 0x28:
        current &= 1;
        break;
    case 0x29:
        current |= 2;
        break;
    case 0x2e: {
        // Taken before both copies are overwritten, because the reset happens when the bit goes
        // from 1 to 0. This register uses the stored value directly, not the latch.
        BYTE before = d.control;
        ch[0].control = ch[1].control = value;
        if ((before & CTRL_SRST) && !(value & CTRL_SRST)) {
            soft_reset_channel();
        }
        break;
    }
    case 0x30:
        if (!version4) {
            write_latch = (WORD)((write_latch & 0xff00) | value);
        }
        break;
    case 0x31:
        write_latch = (WORD)((write_latch & 0x00ff) | value << 8);
        break;
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x35:
        // Earlier hardware picks one of four banks by address, so $DE34 is bank 2. Version 4 has
        // eight at $DE60-$DE67. A store to the other version's registers only applies the current
        // mapping again.
        if (!version4) {
            bank = a - 0x32;
        }
        update_mapping();
        break;
    case 0x5f:
        if ((control & CONTROL_CLOCK) && rtc != nullptr) {
            // The data bit is set up with the second line low and held while it goes high, one bit
            // per store.
            ds1302_set_lines(rtc, 1, 0, value & 1);
            ds1302_set_lines(rtc, 1, 1, value & 1);
        }
        break;
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
        if (version4) {
            bank = a - 0x60;
        }
        update_mapping();
        break;
    case 0xfb:
        // Only the change from off to on resets the lines, so setting the bit again does not break
        // off a clock transfer under way.
        if (!(control & CONTROL_CLOCK) && (value & CONTROL_CLOCK)) {
            rtc_idle();
        }
        control = value;
        if (value & CONTROL_IO_OFF) {
            mapping = CART_MODE_OFF;
            update_mapping();
        }
        break;
    case 0xfc:
        mapping = CART_MODE_16K;
        update_mapping();
        break;
    case 0xfd:
        mapping = CART_MODE_8K;
        update_mapping();
        break;
    case 0xfe:
        mapping = CART_MODE_ULTIMAX;
        update_mapping();
        break;
    case 0xff:
        mapping = CART_MODE_OFF;
        update_mapping();
        break;
    default:
        break;
    }
}

// ---- Settings ---------------------------------------------------------------------------------

int set_image(const char *name, void *param)
{
    int n = (int)(intptr_t)param;
    util_string_set(&drives[n].image_name, name != nullptr ? name : "");
    drive_reset(n);
    return 0;
}

int set_config(const char *value, void *)
{
    util_string_set(&config_setting, value != nullptr ? value : "");
    // Padding with '@' to 64 bytes makes a short setting well defined, and longer text is cut at
    // 64. The buffer has one more byte for the terminator.
    memset(rtc_ram, 0x40, RTC_TEXT_LENGTH);
    rtc_ram[RTC_TEXT_LENGTH] = '\0';
    size_t n = strlen(config_setting);
    memcpy(rtc_ram, config_setting, n < (size_t)RTC_TEXT_LENGTH ? n : (size_t)RTC_TEXT_LENGTH);
    return 0;
}

// Drive 1's current geometry words follow the settings; its capacity stays.
void geometry_to_identify(void)
{
    ide64_drive_t &d = drives[0];
    put_word(d.identify, 54, (WORD)d.cylinders);
    put_low(d.identify, 55, (BYTE)d.heads);
    put_low(d.identify, 56, (BYTE)d.sectors);
}

// The parameter selects cylinders, heads or sectors. Values outside the range are refused with
// nothing changed; 0 is accepted.
int set_geometry(int value, void *param)
{
    static const int maxima[3] = {1024, 16, 63};
    int which = (int)(intptr_t)param;
    if (value < 0 || value > maxima[which]) {
        return -1;
    }
    int *fields[3] = {&drives[0].cylinders, &drives[0].heads, &drives[0].sectors};
    *fields[which] = value;
    geometry_to_identify();
    return 0;
}

int set_autodetect(int value, void *)
{
    autodetect = value ? 1 : 0;
    return 0;
}

int set_version4(int value, void *)
{
    value = value ? 1 : 0;
    // Only an actual change triggers the reset, since the two versions place the bank, data and
    // latch registers differently.
    if (value != version4) {
        machine_trigger_reset(MACHINE_RESET_MODE_HARD);
    }
    version4 = value;
    return 0;
}

int set_rtc_offset(int value, void *)
{
    rtc_offset_setting = value;
    rtc_offset = value;
    return 0;
}

const char factory_config[] = "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@";
static_assert(sizeof factory_config == RTC_TEXT_LENGTH + 1);

const resource_string_t resources_string[] = {
    {"IDE64Image1", "ide.hdd", RES_EVENT_NO, nullptr, &drives[0].image_name, set_image, (void *)0},
    {"IDE64Image2", "", RES_EVENT_NO, nullptr, &drives[1].image_name, set_image, (void *)1},
    {"IDE64Image3", "", RES_EVENT_NO, nullptr, &drives[2].image_name, set_image, (void *)2},
    {"IDE64Image4", "", RES_EVENT_NO, nullptr, &drives[3].image_name, set_image, (void *)3},
    {"IDE64Config", factory_config, RES_EVENT_NO, nullptr, &config_setting, set_config, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"IDE64Cylinders", 256, RES_EVENT_NO, 0, &drives[0].cylinders, set_geometry, (void *)0},
    {"IDE64Heads", 4, RES_EVENT_NO, 0, &drives[0].heads, set_geometry, (void *)1},
    {"IDE64Sectors", 16, RES_EVENT_NO, 0, &drives[0].sectors, set_geometry, (void *)2},
    {"IDE64AutodetectSize", 1, RES_EVENT_NO, 0, &autodetect, set_autodetect, nullptr},
    {"IDE64version4", 0, RES_EVENT_NO, 0, &version4, set_version4, nullptr},
    {"IDE64RTCOffset", 0, RES_EVENT_NO, 0, &rtc_offset_setting, set_rtc_offset, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET_ARG("-IDE64image1", "IDE64Image1", "<name>", "Specify name of IDE64 image file"),
    CMDLINE_ROW_SET_ARG("-IDE64image2", "IDE64Image2", "<name>", "Specify name of IDE64 image file"),
    CMDLINE_ROW_SET_ARG("-IDE64image3", "IDE64Image3", "<name>", "Specify name of IDE64 image file"),
    CMDLINE_ROW_SET_ARG("-IDE64image4", "IDE64Image4", "<name>", "Specify name of IDE64 image file"),
    CMDLINE_ROW_SET_ARG("-IDE64cyl", "IDE64Cylinders", "<value>", "Set number of cylinders for the IDE64 emulation"),
    CMDLINE_ROW_SET_ARG("-IDE64hds", "IDE64Heads", "<value>", "Set number of heads for the IDE64 emulation"),
    CMDLINE_ROW_SET_ARG("-IDE64sec", "IDE64Sectors", "<value>", "Set number of sectors for the IDE64 emulation"),
    CMDLINE_ROW_SET("-IDE64autosize", "IDE64AutodetectSize", 1, "Autodetect geometry of formatted images"),
    CMDLINE_ROW_SET("+IDE64autosize", "IDE64AutodetectSize", 0, "Do not autodetect geometry of formatted images"),
    CMDLINE_ROW_SET("-IDE64version4", "IDE64version4", 1, "Emulate version 4 hardware"),
    CMDLINE_ROW_SET("+IDE64version4", "IDE64version4", 0, "Emulate pre version 4 hardware"),
    CMDLINE_LIST_END,
};

int common_attach(void)
{
    if (cartmodule_register(&ide64_module) < 0) {
        return -1;
    }
    // Must be set before the loop below, as drive_reset returns early without it. A clock left
    // from an earlier attach is destroyed before a new one is made.
    attached = 1;
    if (rtc != nullptr) {
        ds1302_destroy(rtc);
    }
    rtc = ds1302_init(rtc_ram, &rtc_offset);
    rtc_idle();
    for (int i = 0; i < NUM_DRIVES; i++) {
        drive_reset(i);
    }
    current = 0;
    return 0;
}

}  // namespace

int ide64_resources_init(void)
{
    // The template has to exist before it is copied, and the copies before the settings are
    // registered, since the geometry setter edits drive 0's identify data.
    build_template();
    for (ide64_drive_t &d : drives) {
        memcpy(d.identify, ide64_identify_template, sizeof d.identify);
        reset_registers(d);
    }
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void ide64_resources_shutdown(void)
{
    for (ide64_drive_t &d : drives) {
        lib_free(d.image_name);
        d.image_name = nullptr;
    }
    lib_free(config_setting);
    config_setting = nullptr;
}

int ide64_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int ide64_bin_attach(const char *filename, BYTE *rawcart)
{
    if (util_file_load(filename, rawcart, ROM_SIZE, UTIL_FILE_LOAD_SKIP_ADDRESS | UTIL_FILE_LOAD_FILL) < 0) {
        return -1;
    }
    return common_attach();
}

int ide64_crt_attach(FILE *fd, BYTE *rawcart)
{
    int packets = 0;
    crt_chip_header_t chip;
    // The count is tested first, so no header is read after the eighth packet. The bank comes from
    // the packet, so the order in the file does not matter; its load address must be in the $80
    // page and its size 16 KiB.
    while (packets < 8 && crt_read_chip_header(fd, &chip) == 0) {
        unsigned int n = chip.bank & 0xff;
        if ((chip.start >> 8) != 0x80 || (chip.size >> 8) != 0x40 || n > 7
            || crt_read_chip(fd, rawcart + n * BANK_SIZE, BANK_SIZE) < 0) {
            return -1;
        }
        packets++;
    }
    if (packets != 4 && packets != 8) {
        return -1;
    }
    return common_attach();
}

void ide64_config_setup(BYTE *rawcart)
{
    // Both stores get the whole image because one 16 KiB bank serves both windows; the read
    // handlers pick the half by address.
    memcpy(roml_banks, rawcart, ROM_SIZE);
    memcpy(romh_banks, rawcart, ROM_SIZE);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, CART_WFLAG_PHI2_NO_ULTIMAX);
}

// Returns to bank 0 in 8K mode and clears the control register, which turns the I/O registers back
// on. The drives and the latches are not touched.
void ide64_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, CART_WFLAG_PHI2_NO_ULTIMAX);
    bank = 0;
    mapping = CART_MODE_8K;
    control = 0;
    rtc_idle();
}

// The image names are kept, so a later attach opens the same disks.
void ide64_detach(void)
{
    cartmodule_unregister(&ide64_module);
    if (rtc != nullptr) {
        ds1302_destroy(rtc);
        rtc = nullptr;
    }
    for (ide64_drive_t &d : drives) {
        if (d.file != nullptr) {
            fclose(d.file);
            d.file = nullptr;
        }
    }
    attached = 0;
}

// The state cannot be saved, so both snapshot calls report failure.
int ide64_snapshot_write_module(struct snapshot_s *, int)
{
    return -1;
}

int ide64_snapshot_read_module(struct snapshot_s *, int, int)
{
    return -1;
}

// The mask keeps 14 bits, so $8000-$9FFF falls in the lower half of the bank: $9ABC in bank 3 is
// 0x1abc + 0xc000 = 0xdabc.
BYTE ide64_roml_read(WORD addr)
{
    return roml_banks[(addr & 0x3fff) + roml_bank * BANK_SIZE];
}

// The same mask puts $A000 and $E000 alike at 0x2000, the upper half of the bank.
BYTE ide64_romh_read(WORD addr)
{
    return romh_banks[(addr & 0x3fff) + romh_bank * BANK_SIZE];
}

BYTE ide64_a000_bfff_read(WORD addr)
{
    return ide64_romh_read(addr);
}

// The mask leaves $1000-$7FFF unchanged but drops bit 15, which the $C000 handlers below rely on:
// $C123 becomes 0x4123.
BYTE ide64_1000_7fff_read(WORD addr)
{
    return export_ram0[addr & 0x7fff];
}

void ide64_1000_7fff_store(WORD addr, BYTE value)
{
    export_ram0[addr & 0x7fff] = value;
}

// RAM bytes $4000-$4FFF.
BYTE ide64_c000_cfff_read(WORD addr)
{
    return ide64_1000_7fff_read(addr);
}

void ide64_c000_cfff_store(WORD addr, BYTE value)
{
    ide64_1000_7fff_store(addr, value);
}
