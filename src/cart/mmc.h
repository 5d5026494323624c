#ifndef ZUVO_CART_MMC_H
#define ZUVO_CART_MMC_H

// One MMC/SD card on an SPI bus, shared by the MMC64 and the MMC Replay: command frames in,
// answers out of a ring, data blocks from and to a raw image file read and written in place.
// Chip select, clock speed and busy timing are not emulated.

#include "frame/types.h"

enum {
    MMC_CARD_AUTO = 0,
    MMC_CARD_MMC = 1,
    MMC_CARD_SD = 2,
    MMC_CARD_SDHC = 3,
};

enum {
    MMC_STATE_IDLE = 0,
    MMC_STATE_RESET = 1,
    MMC_STATE_INIT = 2,
    MMC_STATE_REPLY = 3,
    MMC_STATE_ERROR = 4,
    MMC_STATE_WRITE = 5,
    MMC_STATE_WRITE_NOWHERE = 6,
    MMC_STATE_WRITE_DONE = 7,
};

#define MMC_READ_BUFFER_SIZE 4096
extern BYTE mmc_read_buffer[MMC_READ_BUFFER_SIZE];

// 0, or 1 when no image could be opened (the card is then absent). With write set the image is
// opened for update, else (or when that fails) read-only; the write-enable flag shows which.
int mmc_open_card_image(const char *name, int write);
void mmc_close_card_image(void);
// The previous type; stores the low byte.
BYTE mmc_set_card_type(int type);

// 1 while no card is present.
BYTE spi_mmc_card_inserted(void);
BYTE spi_mmc_card_write_enabled(void);
BYTE spi_mmc_busy(void);
BYTE spi_mmc_card_selected_read(void);
void spi_mmc_card_selected_write(BYTE value);
BYTE spi_mmc_trigger_mode_read(void);
void spi_mmc_trigger_mode_write(BYTE value);
BYTE spi_mmc_enable_8mhz_read(void);
void spi_mmc_enable_8mhz_write(BYTE value);

void spi_mmc_data_write(BYTE value);
BYTE spi_mmc_data_read(void);

// For tests: the card's state (MMC_STATE_*) and block length.
int mmc_state(void);
DWORD mmc_block_length(void);

#endif
