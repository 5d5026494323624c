// The 29F0x0 command machine. Timing of erases: a chip erase 8192 cycles, a sector 50 cycles
// after the last $30 of the window and 1012 cycles for each further one; programming is instant.
// Not emulated: sector protection (every sector reads as unprotected), DQ5 time-outs.

#include "cart/flash040.h"

#include <cstring>
#include <type_traits>

#include "core/alarm.h"
#include "core/maincpu.h"
#include "core/snapshot.h"

// Turns writes to a flash chip into identify, program and erase operations on a data buffer the
// caller supplies. Each store moves chip->state one step along the unlock sequence, and a broken
// sequence drops back to base_state, which is either plain reading or autoselect. An erase command
// only sets the state and an alarm; the alarm handler later fills the memory with $FF and calls
// the changed hook. Status reads answer from the same state and program_byte. Init has to come
// first, since commands, reset and snapshot loading into a chip use the alarm it creates.
static_assert(std::is_trivially_copyable_v<flash040_chip_t>);

namespace {

struct flash_variant_t {
    BYTE manufacturer, device;
    // The three must agree on eight equal sectors: 0x80000 / 8 = 0x10000 = 1 << 16, and 0x20000 /
    // 8 = 0x4000 = 1 << 14.
    unsigned int size, sector_mask, sector_shift;
    unsigned int magic_1, magic_1_mask, magic_2, magic_2_mask;
    BYTE toggle_bits;
};

// Indexed directly by chip->type, so the row order has to follow the FLASH040_TYPE constants.
constexpr flash_variant_t variants[FLASH040_TYPE_NUM] = {
    {0x01, 0xa4, 0x80000, 0x70000, 16, 0x5555, 0x7fff, 0x2aaa, 0x7fff, 0x40},
    {0x01, 0xa4, 0x80000, 0x70000, 16, 0x555, 0x7ff, 0x2aa, 0x7ff, 0x40},
    {0x01, 0x20, 0x20000, 0x1c000, 14, 0x5555, 0x7fff, 0x2aaa, 0x7fff, 0x40},
};

constexpr CLOCK CHIP_ERASE_CYCLES = 8192;
constexpr CLOCK SECTOR_WINDOW_CYCLES = 50;
constexpr CLOCK SECTOR_ERASE_CYCLES = 1012;

// Loading accepts only this same major number, so a change in the module's layout needs a new one.
constexpr BYTE SNAP_MAJOR = 2;
constexpr BYTE SNAP_MINOR = 0;

// Every variant has eight sectors; a mask bit beyond them names no memory.
constexpr int NUM_SECTORS = 8;

// Stands in until an owner sets its own hook, so the callers of changed need no null test.
void no_change(void *)
{
}

const flash_variant_t &variant(const flash040_chip_t *chip)
{
    return variants[chip->type];
}

bool is_magic_1(const flash040_chip_t *chip, unsigned int addr)
{
    // The mask drops the upper address lines, so the unlock address repeats through the chip: with
    // 0x7fff, 0xd555 also matches 0x5555.
    return (addr & variant(chip).magic_1_mask) == variant(chip).magic_1;
}

bool is_magic_2(const flash040_chip_t *chip, unsigned int addr)
{
    return (addr & variant(chip).magic_2_mask) == variant(chip).magic_2;
}

void queue_sector(flash040_chip_t *chip, unsigned int addr)
{
    // Address 0x35555 with mask 0x70000 and shift 16 gives sector 3, bit 0x08 of the first mask
    // byte. Queuing a sector twice changes nothing.
    unsigned int sector = (addr & variant(chip).sector_mask) >> variant(chip).sector_shift;
    chip->erase_mask[sector >> 3] |= (BYTE)(1u << (sector & 7));
}

void clear_mask(flash040_chip_t *chip)
{
    memset(chip->erase_mask, 0, sizeof chip->erase_mask);
}

void erase_in(flash040_chip_t *chip, CLOCK cycles)
{
    alarm_set(chip->erase_alarm, maincpu_clk + cycles);
}

void program(flash040_chip_t *chip, unsigned int addr, BYTE value)
{
    // Programming can only turn 1 bits into 0. Writing 0xf0 over 0x0f leaves 0x00, which differs
    // from the request and so ends in the error state below.
    chip->data[addr] &= value;
    chip->program_byte = value;
    chip->dirty = 1;
    // The hook runs before the state is updated, so it sees the new data but still the programming
    // state.
    chip->changed(chip->owner);
    chip->state = chip->data[addr] == value ? chip->base_state : FLASH040_STATE_BYTE_PROGRAM_ERROR;
}

void command_write(flash040_chip_t *chip, unsigned int addr, BYTE value)
{
    switch (chip->state) {
    case FLASH040_STATE_READ:
        if (value == 0xaa && is_magic_1(chip, addr)) {
            chip->state = FLASH040_STATE_MAGIC_1;
        }
        break;
    case FLASH040_STATE_MAGIC_1:
        // A wrong byte here is not taken as a new start: after 0xaa, 0xaa the chip is back at
        // base_state and a following 0x55 is ignored.
        chip->state = value == 0x55 && is_magic_2(chip, addr) ? FLASH040_STATE_MAGIC_2 : chip->base_state;
        break;
    case FLASH040_STATE_MAGIC_2:
        // Falling back is set first, so a wrong address or an unknown command ends the sequence
        // without further code.
        chip->state = chip->base_state;
        if (!is_magic_1(chip, addr)) {
            break;
        }
        switch (value) {
        case 0x90:
            // Changing base_state too makes autoselect last: later programs, erases and broken
            // sequences return to it until a 0xf0 reset.
            chip->state = chip->base_state = FLASH040_STATE_AUTOSELECT;
            break;
        case 0xa0:
            chip->state = FLASH040_STATE_BYTE_PROGRAM;
            break;
        case 0x80:
            chip->state = FLASH040_STATE_ERASE_MAGIC_1;
            break;
        case 0xf0:
            chip->state = chip->base_state = FLASH040_STATE_READ;
            break;
        default:
            break;
        }
        break;
    // A failed program stays visible in the status until a reset or a new unlock sequence; 0xf0
    // needs no unlock here.
    case FLASH040_STATE_AUTOSELECT:
    case FLASH040_STATE_BYTE_PROGRAM_ERROR:
        if (value == 0xaa && is_magic_1(chip, addr)) {
            chip->state = FLASH040_STATE_MAGIC_1;
        } else if (value == 0xf0) {
            chip->state = chip->base_state = FLASH040_STATE_READ;
        }
        break;
    case FLASH040_STATE_BYTE_PROGRAM:
        program(chip, addr, value);
        break;
    case FLASH040_STATE_ERASE_MAGIC_1:
        chip->state = value == 0xaa && is_magic_1(chip, addr) ? FLASH040_STATE_ERASE_MAGIC_2 : chip->base_state;
        break;
    case FLASH040_STATE_ERASE_MAGIC_2:
        chip->state = value == 0x55 && is_magic_2(chip, addr) ? FLASH040_STATE_ERASE_SELECT : chip->base_state;
        break;
    case FLASH040_STATE_ERASE_SELECT:
        if (value == 0x10 && is_magic_1(chip, addr)) {
            // Starts the status with bit 7 clear and the toggle bit at 0; reads then flip it from
            // there.
            chip->program_byte = 0;
            chip->state = FLASH040_STATE_CHIP_ERASE;
            erase_in(chip, CHIP_ERASE_CYCLES);
        } else if (value == 0x30) {
            queue_sector(chip, addr);
            chip->program_byte = 0;
            chip->state = FLASH040_STATE_SECTOR_ERASE_TIMEOUT;
            erase_in(chip, SECTOR_WINDOW_CYCLES);
        } else {
            chip->state = chip->base_state;
        }
        break;
    case FLASH040_STATE_SECTOR_ERASE:
        if (value == 0xb0) {
            chip->state = FLASH040_STATE_SECTOR_ERASE_SUSPEND;
            // The mask is left alone, so sectors still queued survive the suspension.
            alarm_unset(chip->erase_alarm);
        }
        break;
    case FLASH040_STATE_SECTOR_ERASE_TIMEOUT:
        if (value == 0x30) {
            queue_sector(chip, addr);
        } else {
            // Any other value in the window cancels the whole erase, including sectors queued
            // earlier, before any memory has been touched by it.
            chip->state = chip->base_state;
            clear_mask(chip);
            alarm_unset(chip->erase_alarm);
        }
        break;
    case FLASH040_STATE_SECTOR_ERASE_SUSPEND:
        if (value == 0x30) {
            chip->state = FLASH040_STATE_SECTOR_ERASE;
            erase_in(chip, SECTOR_ERASE_CYCLES);
        }
        break;
    default:  // chip erase: deaf until done
        break;
    }
}

int lowest_sector(const flash040_chip_t *chip)
{
    for (int i = 0; i < NUM_SECTORS; i++) {
        if (chip->erase_mask[i >> 3] & (1u << (i & 7))) {
            return i;
        }
    }
    return -1;
}

void erase_alarm_handler(CLOCK offset, void *data)
{
    auto *chip = static_cast<flash040_chip_t *>(data);
    const flash_variant_t &v = variant(chip);
    // Taken down first; only the sector case below sets it again, when more sectors wait.
    alarm_unset(chip->erase_alarm);
    switch (chip->state) {
    case FLASH040_STATE_CHIP_ERASE:
        memset(chip->data, 0xff, v.size);
        chip->dirty = 1;
        chip->state = chip->base_state;
        chip->changed(chip->owner);
        break;
    case FLASH040_STATE_SECTOR_ERASE:
    case FLASH040_STATE_SECTOR_ERASE_TIMEOUT: {
        // One sector goes per alarm, lowest number first, whatever order they were queued in. Mask
        // 0x0a erases sector 1, leaves 0x08 and sets the alarm again; the next call erases sector
        // 3 and returns to base_state.
        int sector = lowest_sector(chip);
        if (sector >= 0) {
            unsigned int sector_size = 1u << v.sector_shift;
            memset(chip->data + (unsigned int)sector * sector_size, 0xff, sector_size);
            chip->erase_mask[sector >> 3] &= (BYTE)~(1u << (sector & 7));
            chip->dirty = 1;
            chip->changed(chip->owner);
        }
        if (lowest_sector(chip) >= 0) {
            // Counting from the time the alarm was due keeps late handling from adding up: due at
            // 1000 and handled at 1003, offset 3, the next falls at 2012.
            alarm_set(chip->erase_alarm, maincpu_clk - offset + SECTOR_ERASE_CYCLES);
        } else {
            chip->state = chip->base_state;
        }
        break;
    }
    default:
        break;
    }
}

// A holding place for the loaded fields, so that a short or invalid module leaves the chip as it
// was.
struct flash_snapshot_t {
    BYTE state, base_state, program_byte;
    BYTE erase_mask[FLASH040_ERASE_MASK_SIZE];
    BYTE last_read;
};

bool snapshot_valid(const flash_snapshot_t &p)
{
    if (p.state >= FLASH040_STATE_NUM
        || (p.base_state != FLASH040_STATE_READ && p.base_state != FLASH040_STATE_AUTOSELECT)) {
        return false;
    }
    for (int i = 0; i < FLASH040_ERASE_MASK_SIZE; i++) {
        // Only the first byte may have bits, up to 0xff. lowest_sector would never find a bit
        // beyond those, so it would never be cleared by an erase.
        unsigned int allowed = i == 0 ? (1u << NUM_SECTORS) - 1 : 0;
        if (p.erase_mask[i] & ~allowed) {
            return false;
        }
    }
    return true;
}

}  // namespace

void flash040core_init(flash040_chip_t *chip, alarm_context_t *alarm_context, int type, BYTE *data)
{
    // Read before anything is set: on entry the field must be null or point to a live alarm, never
    // be uninitialised.
    alarm_t *alarm = chip->erase_alarm;
    if (alarm != nullptr && alarm->context != alarm_context) {
        alarm_destroy(alarm);
        alarm = nullptr;
    }
    // variant() indexes the table without a check, so an unknown type has to be replaced here.
    chip->type = type >= 0 && type < FLASH040_TYPE_NUM ? type : FLASH040_TYPE_NORMAL;
    chip->data = data;
    chip->state = chip->base_state = FLASH040_STATE_READ;
    chip->program_byte = 0;
    clear_mask(chip);
    chip->dirty = 0;
    chip->changed = no_change;
    chip->owner = nullptr;
    if (alarm == nullptr) {
        alarm = alarm_new(alarm_context, "Flash040Alarm", erase_alarm_handler, chip);
    } else {
        alarm_unset(alarm);
        // The handler finds its chip through this pointer, so a kept alarm must be aimed at the
        // struct being initialised.
        alarm->data = chip;
    }
    chip->erase_alarm = alarm;
}

// Memory contents, dirty flag, hook and owner are kept; a pending erase is dropped.
void flash040core_reset(flash040_chip_t *chip)
{
    chip->state = chip->base_state = FLASH040_STATE_READ;
    chip->program_byte = 0;
    clear_mask(chip);
    alarm_unset(chip->erase_alarm);
}

void flash040core_shutdown(flash040_chip_t *chip)
{
    alarm_destroy(chip->erase_alarm);
    // A later init sees null and creates a new alarm. The data buffer is not freed here.
    chip->erase_alarm = nullptr;
}

BYTE flash040core_read_status(flash040_chip_t *chip, unsigned int addr)
{
    BYTE value;
    switch (chip->state) {
    case FLASH040_STATE_AUTOSELECT:
        switch (addr & 0xff) {
        case 0:
            value = variant(chip).manufacturer;
            break;
        case 1:
            value = variant(chip).device;
            break;
        case 2:
            value = 0;
            break;
        default:
            value = chip->data[addr];
            break;
        }
        break;
    case FLASH040_STATE_BYTE_PROGRAM_ERROR:
        // DQ7 inverted, DQ6 toggling every two cycles, DQ5 set: the program failed.
        value = (BYTE)((~chip->program_byte & 0x80) | ((maincpu_clk & 2) << 5) | 0x20);
        break;
    case FLASH040_STATE_CHIP_ERASE:
    case FLASH040_STATE_SECTOR_ERASE:
    case FLASH040_STATE_SECTOR_ERASE_TIMEOUT:
    case FLASH040_STATE_SECTOR_ERASE_SUSPEND:
        // DQ3 tells the window still open for more sectors (0) from the erase running (1).
        value = chip->program_byte;
        if (chip->state != FLASH040_STATE_SECTOR_ERASE_TIMEOUT) {
            value |= 0x08;
        }
        // Reading has a side effect: with toggle_bits 0x40, successive reads during a chip erase
        // give 0x08, 0x48, 0x08.
        chip->program_byte ^= variant(chip).toggle_bits;
        break;
    default:
        value = chip->data[addr];
        break;
    }
    chip->last_read = value;
    return value;
}

void flash040core_store(flash040_chip_t *chip, unsigned int addr, BYTE value)
{
    // A read-modify-write instruction wrote the old value one cycle before.
    if (maincpu_rmw_flag) {
        // The clock steps back for the first write, so an erase it starts is timed from the cycle
        // it happened in.
        maincpu_clk--;
        command_write(chip, addr, chip->last_read);
        maincpu_clk++;
    }
    command_write(chip, addr, value);
}

int flash040core_snapshot_write_module(snapshot_t *s, flash040_chip_t *chip, const char *name)
{
    snapshot_module_t *m = snapshot_module_create(s, name, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // The reader takes the fields back in this same order.
    if (snapshot_module_write_byte(m, (BYTE)chip->state) < 0 || snapshot_module_write_byte(m, (BYTE)chip->base_state) < 0
        || snapshot_module_write_byte(m, chip->program_byte) < 0
        || snapshot_module_write_byte_array(m, chip->erase_mask, FLASH040_ERASE_MASK_SIZE) < 0
        || snapshot_module_write_byte(m, chip->last_read) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int flash040core_snapshot_read_module_nth(snapshot_t *s, flash040_chip_t *chip, const char *name, int n)
{
    BYTE major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open_nth(s, name, n, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    flash_snapshot_t p = {};
    bool ok = major == SNAP_MAJOR && snapshot_module_read_byte(m, &p.state) == 0
              && snapshot_module_read_byte(m, &p.base_state) == 0 && snapshot_module_read_byte(m, &p.program_byte) == 0
              && snapshot_module_read_byte_array(m, p.erase_mask, FLASH040_ERASE_MASK_SIZE) == 0
              && snapshot_module_read_byte(m, &p.last_read) == 0;
    // Closed before the result is judged, so no return path below leaves the module open.
    snapshot_module_close(m);
    if (!ok || !snapshot_valid(p)) {
        return -1;
    }
    // Without a chip the call only checks that the module is readable and valid.
    if (chip == nullptr) {
        return 0;
    }
    chip->state = p.state;
    chip->base_state = p.base_state;
    chip->program_byte = p.program_byte;
    memcpy(chip->erase_mask, p.erase_mask, sizeof chip->erase_mask);
    chip->last_read = p.last_read;
    // An alarm from before the load would otherwise fire into the restored state.
    alarm_unset(chip->erase_alarm);
    if (p.state == FLASH040_STATE_CHIP_ERASE || p.state == FLASH040_STATE_SECTOR_ERASE
        || p.state == FLASH040_STATE_SECTOR_ERASE_TIMEOUT) {
        erase_in(chip, SECTOR_ERASE_CYCLES);
    }
    return 0;
}

int flash040core_snapshot_read_module(snapshot_t *s, flash040_chip_t *chip, const char *name)
{
    return flash040core_snapshot_read_module_nth(s, chip, name, 0);
}
