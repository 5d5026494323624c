// The card speaks SPI at the byte level: a frame of the idle byte, the command byte, four argument
// bytes, the CRC (ignored) and up to three bytes after it; answers wait in a 4096-byte ring and
// are played back behind one or two $FE start tokens, depending on the owner's trigger mode.
// In trigger mode 0 the reply of a block loses its last data byte to the status bytes, as the
// cartridges' own software expects.

#include "cart/mmc.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>

// Turns the byte stream of an SPI host into card commands and answers, with one global card as the
// shared state. spi_mmc_data_write collects a frame and runs it once complete, which queues answer
// bytes in this ring or moves the card to another state; spi_mmc_data_read then returns what that
// state calls for. During a block write the bytes bypass the frame and go to the image file. An
// image has to be opened first, otherwise the card counts as absent.
BYTE mmc_read_buffer[MMC_READ_BUFFER_SIZE];

namespace {

// Works as a wrap-around because the buffer size is a power of two: 4095 + 1 becomes 0.
constexpr unsigned int RING_MASK = MMC_READ_BUFFER_SIZE - 1;
constexpr unsigned int FRAME_SIZE = 10;
constexpr DWORD DEFAULT_BLOCK_LENGTH = 512;
constexpr unsigned int ANSWER_SIZE = 512;
constexpr BYTE IDLE_BYTE = 0xff;
constexpr BYTE START_TOKEN = 0xfe;

// A command byte is 0x40 plus the command number, so CMD17 is 0x40 + 17 = 0x51.
enum : BYTE {
    CMD0 = 0x40,
    CMD1 = 0x41,
    CMD8 = 0x48,
    CMD9 = 0x49,
    CMD10 = 0x4a,
    CMD12 = 0x4c,
    CMD16 = 0x50,
    CMD17 = 0x51,
    CMD24 = 0x58,
    ACMD41 = 0x69,
    CMD55 = 0x77,
    CMD58 = 0x7a,
};

enum { WRITE_TOKEN = 0, WRITE_DATA = 1, WRITE_CRC1 = 2, WRITE_CRC2 = 3 };

constexpr BYTE card_identity[16] = {0x00, 0x00, 0x00, 0x00, 0x16, 0x09, 0x03, 0x05,
                                    0x32, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr BYTE reset_answer[6] = {0, 1, 1, 0, 1, 1};

// While absent is 0, image is an open file. Equal read_pos and write_pos mean an empty ring, which
// is why one of its 4096 places has to stay free.
struct mmc_card_t {
    FILE *image = nullptr;
    BYTE absent = 1;
    BYTE write_enabled = 0;
    BYTE card_type = MMC_CARD_MMC;
    BYTE selected = 0;
    BYTE trigger_mode = 0;
    BYTE state = MMC_STATE_IDLE;
    BYTE reset_counter = 0;
    DWORD block_length = DEFAULT_BLOCK_LENGTH;
    DWORD reply_pos = 0;
    BYTE frame[FRAME_SIZE] = {};
    unsigned int frame_fill = 0;
    int write_sub = WRITE_TOKEN;
    DWORD write_count = 0;
    unsigned int read_pos = 0;
    unsigned int write_pos = 0;
};

mmc_card_t card;

void frame_clear(void)
{
    memset(card.frame, 0, sizeof card.frame);
    card.frame_fill = 0;
}

void ring_put(BYTE value)
{
    mmc_read_buffer[card.write_pos] = value;
    card.write_pos = (card.write_pos + 1) & RING_MASK;
}

// A 512-byte answer: the given head, zeros after it.
void queue_answer(const BYTE *head, unsigned int head_size)
{
    // Neither ring position is rewound here, so the answer lines up behind bytes that are still
    // unread.
    for (unsigned int i = 0; i < ANSWER_SIZE; i++) {
        ring_put(i < head_size ? head[i] : 0);
    }
    card.reply_pos = 0;
    card.state = MMC_STATE_REPLY;
}

DWORD argument(void)
{
    // The argument comes highest byte first: 00 00 02 00 gives 512.
    return (DWORD)card.frame[2] << 24 | (DWORD)card.frame[3] << 16 | (DWORD)card.frame[4] << 8 | card.frame[5];
}

// The byte offset of a block command; false for an SDHC block number the card cannot hold.
bool block_offset(off_t *offset)
{
    DWORD arg = argument();
    // Types other than SDHC, MMC_CARD_AUTO included, are addressed by byte.
    if (card.card_type != MMC_CARD_SDHC) {
        *offset = (off_t)arg;
        return true;
    }
    // Block numbers from 0x800000 up are refused, a limit of 0x800000 * 512 bytes = 4 GiB. A valid
    // block 3 starts at byte 1536.
    if ((arg & 0xff800000u) != 0) {
        return false;
    }
    *offset = (off_t)(arg & 0xffffff) * 512;
    return true;
}

// Needs an open image; command_execute checks absent before it calls this.
void read_block(void)
{
    card.state = MMC_STATE_REPLY;
    card.reply_pos = 0;
    off_t offset = 0;
    // The ring holds at most 4095 unread bytes: a longer block would overrun it.
    if (!block_offset(&offset) || card.block_length >= MMC_READ_BUFFER_SIZE
        || fseeko(card.image, offset, SEEK_SET) != 0) {
        card.state = MMC_STATE_ERROR;
        return;
    }
    BYTE block[MMC_READ_BUFFER_SIZE];
    size_t got = fread(block, 1, card.block_length, card.image);
    // With nothing read, as at an offset past the end of the image, the reply still runs with its
    // tokens and status bytes.
    if (got == 0) {
        return;
    }
    // Rewinding drops leftovers of an earlier answer, so the block comes first. A short read
    // queues fewer bytes and reply_byte pads the rest with zeros.
    card.read_pos = 0;
    card.write_pos = 0;
    for (size_t i = 0; i < got; i++) {
        ring_put(block[i]);
    }
}

// Seeks once, and the data bytes then follow in sequence. C also demands such a seek when a stream
// opened for update turns from reading to writing.
void start_block_write(void)
{
    card.write_sub = WRITE_TOKEN;
    off_t offset = 0;
    if (card.absent || card.block_length == 0 || !block_offset(&offset)
        || fseeko(card.image, offset, SEEK_SET) != 0) {
        // The host sends the token, the data and the CRC all the same. This state consumes them,
        // or they would be parsed as command frames.
        card.state = MMC_STATE_WRITE_NOWHERE;
        return;
    }
    card.state = MMC_STATE_WRITE;
}

void command_execute(void)
{
    switch (card.frame[1]) {
    // A reset also restores the 512-byte block length and clears the selection and trigger mode
    // that the owner had set. The reset answer starts again from its first byte.
    case CMD0:
        card.trigger_mode = 0;
        card.selected = 0;
        card.block_length = DEFAULT_BLOCK_LENGTH;
        card.reset_counter = 0;
        card.write_count = 0;
        frame_clear();
        card.state = MMC_STATE_RESET;
        break;
    case CMD1:
        card.state = MMC_STATE_INIT;
        break;
    case CMD8:
        if (card.card_type == MMC_CARD_MMC) {
            queue_answer(nullptr, 0);
        } else {
            static constexpr BYTE head[] = {1, 2, 3, 4};
            queue_answer(head, sizeof head);
            // Starting at 1 skips the start token in trigger mode 0: the first read advances to 2
            // and takes a byte from the ring. With the other trigger mode one token is still sent.
            card.reply_pos = 1;
        }
        break;
    case CMD9:
        if (card.absent) {
            card.state = MMC_STATE_ERROR;
            card.reply_pos = 0;
        } else {
            queue_answer(nullptr, 0);
        }
        break;
    case CMD10:
        if (card.absent) {
            card.state = MMC_STATE_ERROR;
            card.reply_pos = 0;
            break;
        }
        // The identity has 16 bytes, but the reply is still framed by block_length, so zeros
        // follow it.
        card.read_pos = 0;
        card.write_pos = 0;
        for (BYTE b : card_identity) {
            ring_put(b);
        }
        card.reply_pos = 0;
        card.state = MMC_STATE_REPLY;
        break;
    case CMD12:
        card.state = MMC_STATE_IDLE;
        break;
    case CMD16:
        // Taken without a range check; read_block refuses lengths of 4096 and more, and
        // start_block_write a length of 0.
        card.block_length = argument();
        card.state = MMC_STATE_IDLE;
        break;
    case CMD17:
        if (card.absent) {
            card.state = MMC_STATE_ERROR;
            card.reply_pos = 0;
        } else {
            read_block();
        }
        break;
    case CMD24:
        start_block_write();
        break;
    case ACMD41:
        queue_answer(nullptr, 0);
        break;
    case CMD55:
        // For an MMC card this command leaves the state and the ring as they were.
        if (card.card_type != MMC_CARD_MMC) {
            static constexpr BYTE head[] = {1};
            queue_answer(head, sizeof head);
        }
        break;
    case CMD58: {
        const BYTE head[] = {0x00, card.card_type == MMC_CARD_SDHC ? (BYTE)0xc0 : (BYTE)0x80, 0x00, 0x00};
        queue_answer(head, sizeof head);
        break;
    }
    default:
        break;
    }
}

// Bytes after the CRC each command waits for before it runs.
bool frame_complete(void)
{
    // The count includes the idle byte, the command, four argument bytes and the CRC, seven in
    // all. CMD0 thus waits for one byte more, the next group for two and the rest for three. No
    // case exceeds FRAME_SIZE, which keeps the store in spi_mmc_data_write inside the array.
    switch (card.frame[1]) {
    case CMD0:
        return card.frame_fill == 8;
    case CMD8:
    case CMD9:
    case CMD10:
    case CMD16:
        return card.frame_fill == 9;
    default:
        return card.frame_fill == FRAME_SIZE;
    }
}

void block_write_byte(BYTE value)
{
    switch (card.write_sub) {
    case WRITE_TOKEN:
        // Bytes ahead of the token are dropped and do not count as data.
        if (value == START_TOKEN) {
            card.write_sub = WRITE_DATA;
            card.write_count = 0;
        }
        break;
    case WRITE_DATA:
        // A read-only image refuses the byte; the card does not tell.
        if (card.state == MMC_STATE_WRITE) {
            fputc(value, card.image);
        }
        if (++card.write_count >= card.block_length) {
            card.write_sub = WRITE_CRC1;
        }
        break;
    case WRITE_CRC1:
        card.write_sub = WRITE_CRC2;
        break;
    default:
        if (card.state == MMC_STATE_WRITE) {
            // Flushing here hands the finished block to the system without waiting for the file to
            // be closed.
            fflush(card.image);
        }
        card.state = MMC_STATE_WRITE_DONE;
        break;
    }
}

BYTE reply_byte(void)
{
    // 64-bit sums keep length + 5 from wrapping for a huge block length.
    uint64_t length = card.block_length;
    uint64_t pos = card.reply_pos;
    // With a length of 512, mode 0 gives one token at position 1, data at 2 to 512, then 0 at 513
    // and 1 at 514. The other mode gives tokens at 1 and 2, data at 3 to 514, then 0, 1 and 0 at
    // 515 to 517. The position stops at the last of these, so further reads repeat that status
    // byte.
    if (card.trigger_mode == 0) {
        if (pos != length + 2) {
            card.reply_pos++;
            pos++;
        }
        if (pos == length + 1) {
            return 0;
        }
        if (pos == length + 2) {
            return 1;
        }
    } else {
        if (pos != length + 5) {
            card.reply_pos++;
            pos++;
        }
        if (pos == length + 3) {
            return 0;
        }
        if (pos == length + 4) {
            return 1;
        }
        if (pos == length + 5) {
            return 0;
        }
    }
    if (pos == 1 || (pos == 2 && card.trigger_mode)) {
        return START_TOKEN;
    }
    // An error or an empty ring reads as zeros but keeps the framing, so the host still gets its
    // tokens and status bytes.
    if (card.absent || card.state == MMC_STATE_ERROR || card.read_pos == card.write_pos) {
        return 0;
    }
    BYTE value = mmc_read_buffer[card.read_pos];
    card.read_pos = (card.read_pos + 1) & RING_MASK;
    return value;
}

}  // namespace

int mmc_open_card_image(const char *name, int write)
{
    card.absent = 1;
    if (name == nullptr) {
        return 1;
    }
    // The old image is closed before the new one is opened, so a failed open leaves no card rather
    // than the previous one.
    mmc_close_card_image();
    FILE *f = nullptr;
    int writable = 0;
    if (write) {
        f = fopen(name, "rb+");
        writable = f != nullptr;
    }
    if (f == nullptr) {
        f = fopen(name, "rb");
    }
    if (f == nullptr) {
        return 1;
    }
    card.image = f;
    card.absent = 0;
    card.write_enabled = (BYTE)writable;
    return 0;
}

void mmc_close_card_image(void)
{
    if (card.image != nullptr) {
        fclose(card.image);
        card.image = nullptr;
    }
    card.absent = 1;
    // A block on its way to the image that went away goes nowhere.
    if (card.state == MMC_STATE_WRITE) {
        card.state = MMC_STATE_WRITE_NOWHERE;
    }
}

BYTE mmc_set_card_type(int type)
{
    BYTE old = card.card_type;
    // Takes effect with the next command, as the type is looked up when a command runs.
    card.card_type = (BYTE)type;
    return old;
}

BYTE spi_mmc_card_inserted(void)
{
    return card.absent;
}

BYTE spi_mmc_card_write_enabled(void)
{
    return card.write_enabled;
}

BYTE spi_mmc_busy(void)
{
    return 0;
}

BYTE spi_mmc_card_selected_read(void)
{
    return card.selected;
}

void spi_mmc_card_selected_write(BYTE value)
{
    card.selected = value;
}

BYTE spi_mmc_trigger_mode_read(void)
{
    return card.trigger_mode;
}

void spi_mmc_trigger_mode_write(BYTE value)
{
    card.trigger_mode = value;
}

BYTE spi_mmc_enable_8mhz_read(void)
{
    return 0;
}

void spi_mmc_enable_8mhz_write(BYTE value)
{
    (void)value;
}

void spi_mmc_data_write(BYTE value)
{
    if (card.state == MMC_STATE_WRITE || card.state == MMC_STATE_WRITE_NOWHERE) {
        block_write_byte(value);
        return;
    }
    switch (card.frame_fill) {
    case 0:
        // CMD17 is taken without its idle byte; nothing else is.
        if (value == IDLE_BYTE) {
            card.frame[0] = IDLE_BYTE;
            card.frame_fill = 1;
        } else if (value == CMD17) {
            card.frame[0] = IDLE_BYTE;
            card.frame[1] = CMD17;
            card.frame_fill = 2;
        }
        return;
    case 1:
        // A second idle byte cancels the first. FF 40 starts CMD0, and so does FF FF FF 40, but
        // after FF FF the 40 arrives with an empty frame and is dropped.
        if (value == IDLE_BYTE) {
            card.frame_fill = 0;
        } else {
            card.frame[1] = value;
            card.frame_fill = 2;
        }
        return;
    default:
        card.frame[card.frame_fill++] = value;
        if (frame_complete()) {
            command_execute();
            frame_clear();
        }
        return;
    }
}

BYTE spi_mmc_data_read(void)
{
    switch (card.state) {
    case MMC_STATE_RESET: {
        BYTE value = reset_answer[card.reset_counter];
        card.reset_counter = (BYTE)((card.reset_counter + 1) % sizeof reset_answer);
        return value;
    }
    case MMC_STATE_REPLY:
    case MMC_STATE_ERROR:
        return reply_byte();
    case MMC_STATE_WRITE_DONE:
        // The finished block is reported by a single 0xff; reads after it give 0 again.
        card.state = MMC_STATE_IDLE;
        return 0xff;
    default:
        return 0;
    }
}

int mmc_state(void)
{
    return card.state;
}

DWORD mmc_block_length(void)
{
    return card.block_length;
}
