// CRT files: the header, the type dispatch, one packet reader for every type, the writer, and
// the generic reader that sorts a typeless CRT into 8K, 16K or ultimax.

#include "cart/crt.h"

#include <cstring>

#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/generic.h"
#include "frame/archdep.h"

namespace {

// Reads and writes CRT files, whose numbers are big-endian. crt_attach checks the header, turns
// the type into its signed form, detaches what is there and passes the open file, now at its first
// packet, to the reader for that type. That reader takes packets in pairs of calls,
// crt_read_chip_header and then crt_read_chip. A failed crt_read_header has already closed the
// file, so its callers must not close it again.
constexpr char CRT_MAGIC[] = "C64 CARTRIDGE   ";
constexpr char CHIP_MAGIC[] = "CHIP";
constexpr size_t CRT_MAGIC_LEN = 16;
// The writers store every packet as flash.
constexpr WORD CRT_CHIP_FLASH = 2;

unsigned int be16(const BYTE *p)
{
    return (unsigned int)(p[0] << 8 | p[1]);
}

void put_be16(BYTE *p, unsigned int v)
{
    p[0] = (BYTE)(v >> 8);
    p[1] = (BYTE)v;
}

void put_be32(BYTE *p, DWORD v)
{
    put_be16(p, v >> 16);
    put_be16(p + 2, v & 0xffff);
}

}  // namespace

int crt_read_header(FILE *fd, BYTE *header)
{
    if (fread(header, 1, CRT_HEADER_LEN, fd) != CRT_HEADER_LEN || memcmp(header, CRT_MAGIC, CRT_MAGIC_LEN) != 0) {
        fclose(fd);
        return -1;
    }
    return 0;
}

int crt_read_chip_header(FILE *fd, crt_chip_header_t *chip)
{
    BYTE h[CRT_CHIP_HEADER_LEN];
    if (fread(h, 1, sizeof h, fd) != sizeof h) {
        return -1;
    }
    chip->length = (DWORD)be16(h + 4) << 16 | be16(h + 6);
    chip->chip_type = (WORD)be16(h + 8);
    chip->bank = (WORD)be16(h + 10);
    chip->start = (WORD)be16(h + 12);
    chip->size = (WORD)be16(h + 14);
    return 0;
}

int crt_read_chip(FILE *fd, BYTE *data, unsigned int size)
{
    return fread(data, 1, size, fd) == size ? 0 : -1;
}

int crt_getid(const char *filename)
{
    FILE *fd = fopen(filename, "rb");
    if (fd == nullptr) {
        return -1;
    }
    BYTE header[CRT_HEADER_LEN];
    if (crt_read_header(fd, header) < 0) {
        return -1;
    }
    fclose(fd);
    // Kept unsigned so that -1 can mean failure.
    return (int)be16(header + 0x16);
}

int crt_attach(const char *filename, BYTE *rawcart)
{
    FILE *fd = fopen(filename, "rb");
    if (fd == nullptr) {
        return -1;
    }
    BYTE header[CRT_HEADER_LEN];
    if (crt_read_header(fd, header) < 0) {
        return -1;
    }
    // Bytes FF 99 are 65433 here and become 65433 - 65536 = -103.
    int type = crt_type_from_header((int)be16(header + 0x16));
    cartridge_detach_image(type);
    if (!crt_type_known(type)) {
        archdep_startup_log_error("unknown CRT ID: %d\n", type);
        fclose(fd);
        return -1;
    }
    int r = cart_crt_attach_type(type, fd, rawcart, header, filename);
    fclose(fd);
    // The test is for -1 exactly, because other negative numbers can be valid types. For a generic
    // CRT the result is the type the reader settled on.
    if (r == -1) {
        return -1;
    }
    return type == CARTRIDGE_CRT ? r : type;
}

int generic_crt_attach(FILE *fd, BYTE *rawcart)
{
    generic_ultimax_set_roml_flag(0);
    crt_chip_header_t chip;
    if (crt_read_chip_header(fd, &chip) < 0) {
        return -1;
    }
    unsigned int h = chip.start >> 8;
    unsigned int s = chip.size >> 8;
    if (h == 0x80) {
        // Sizes count in pages of 256 bytes, so 64 pages are the 16 KiB from $8000 to $BFFF.
        if (s < 1 || s > 64 || crt_read_chip(fd, rawcart, s << 8) < 0) {
            return -1;
        }
        unsigned int roml_pages = s;
        if (crt_read_chip_header(fd, &chip) < 0) {
            // No second packet follows, so the size decides: 0x2000 bytes are 32 pages and give
            // 8K, while 33 to 64 pages give 16K.
            int type = roml_pages <= 32 ? CARTRIDGE_GENERIC_8KB : CARTRIDGE_GENERIC_16KB;
            return generic_register(type) < 0 ? -1 : type;
        }
        // The second packet must be the upper ROM. One at $F000 with 0x1000 bytes passes as 0xF0 +
        // 0x10 = 0x100 and lands at offset 0x3000 of the buffer.
        h = chip.start >> 8;
        s = chip.size >> 8;
        generic_ultimax_set_roml_flag(1);
    }
    // The ultimax chip ends at $FFFF.
    if (h < 0xe0 || s == 0 || h + s != 0x100 || crt_read_chip(fd, rawcart + ((h << 8) & 0x3fff), s << 8) < 0) {
        return -1;
    }
    return generic_register(CARTRIDGE_ULTIMAX) < 0 ? -1 : CARTRIDGE_ULTIMAX;
}

int crt_write_header(FILE *fd, int type, BYTE exrom, BYTE game, const char *name)
{
    BYTE h[CRT_HEADER_LEN] = {0};
    memcpy(h, CRT_MAGIC, CRT_MAGIC_LEN);
    put_be32(h + 0x10, CRT_HEADER_LEN);
    put_be16(h + 0x14, 0x0100);
    // The mask turns -103 back into FF 99.
    put_be16(h + 0x16, (unsigned int)type & 0xffff);
    h[0x18] = exrom;
    h[0x19] = game;
    if (name != nullptr) {
        // A name of 32 characters fills the field without a terminator; a shorter one is followed
        // by zeros.
        memcpy(h + 0x20, name, strnlen(name, 32));
    }
    return fwrite(h, 1, sizeof h, fd) == sizeof h ? 0 : -1;
}

int crt_write_chip(FILE *fd, WORD bank, WORD load, const BYTE *data, WORD size)
{
    BYTE h[CRT_CHIP_HEADER_LEN];
    memcpy(h, CHIP_MAGIC, 4);
    // The packet length includes its own header: 0x2000 data bytes give 0x2010.
    put_be32(h + 4, (DWORD)CRT_CHIP_HEADER_LEN + size);
    put_be16(h + 8, CRT_CHIP_FLASH);
    put_be16(h + 10, bank);
    put_be16(h + 12, load);
    put_be16(h + 14, size);
    if (fwrite(h, 1, sizeof h, fd) != sizeof h || fwrite(data, 1, size, fd) != size) {
        return -1;
    }
    return 0;
}
