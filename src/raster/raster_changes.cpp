// Change lists: register writes inside a line, recorded at the pixel or character column where
// they take effect and applied in order while the line is drawn in segments.

#include <cstring>

#include "frame/lib.h"
#include "raster/raster.h"

namespace {

// The zeroed block leaves count at 0, so a new list is empty although it already has room for
// RASTER_CHANGES_INITIAL entries. free_list releases both the array and the header.
raster_change_list_t *new_list(void)
{
    auto *l = static_cast<raster_change_list_t *>(lib_calloc(1, sizeof(raster_change_list_t)));
    l->capacity = RASTER_CHANGES_INITIAL;
    l->actions = static_cast<raster_change_t *>(lib_calloc(l->capacity, sizeof(raster_change_t)));
    return l;
}

void free_list(raster_change_list_t *l)
{
    if (l != nullptr) {
        lib_free(l->actions);
        lib_free(l);
    }
}

// Doubling keeps the growth amortised: a list grows a handful of times in a program's life.
raster_change_t *slot_at_end(raster_change_list_t *l)
{
    // When count reaches capacity no entry is free: with 16 of 16 in use, capacity becomes 32
    // before entry 16 is handed out. lib_realloc may move the array, so a pointer into actions
    // must not be kept across a call.
    if (l->count == l->capacity) {
        l->capacity *= 2;
        l->actions = static_cast<raster_change_t *>(lib_realloc(l->actions, l->capacity * sizeof(raster_change_t)));
    }
    // Emptying a list only resets count, so the slot may still hold an old entry; the caller has
    // to overwrite it as a whole.
    return &l->actions[l->count++];
}

// Only the address is stored here and the write happens on apply, so the target must still exist
// when the line is drawn.
raster_change_t int_change(int x, int *ptr, int value)
{
    raster_change_t c{};
    c.x = x;
    c.type = RASTER_CHANGE_INT;
    c.target.i = ptr;
    c.value.i = value;
    return c;
}

raster_change_t ptr_change(int x, uint8_t **ptr, uint8_t *value)
{
    raster_change_t c{};
    c.x = x;
    c.type = RASTER_CHANGE_PTR;
    c.target.p = ptr;
    c.value.p = value;
    return c;
}

void apply(const raster_change_t &c)
{
    raster_change_apply(&c);
}

// At once before the line, in the list inside it, on the next line from its end.
void add_positioned(raster_t *raster, raster_change_list_t *list, int x, int limit, const raster_change_t &c)
{
    // With a limit of 40, position 0 is written now, 39 is recorded for this line and 40 goes to
    // next_line. Entries are appended unsorted, so callers must add them in ascending x for the
    // segments to come out right.
    if (x <= 0) {
        apply(c);
    } else if (x < limit) {
        *slot_at_end(list) = c;
        // Set only for entries inside this line; a line with nothing but next_line entries can
        // still be taken from the cache.
        raster->changes->have_on_this_line = 1;
    } else {
        raster_change_t next = c;
        next.x = 0;
        *slot_at_end(raster->changes->next_line) = next;
    }
}

}  // namespace

void raster_changes_init(raster_t *raster)
{
    auto *c = static_cast<raster_changes_t *>(lib_calloc(1, sizeof(raster_changes_t)));
    c->background = new_list();
    c->foreground = new_list();
    c->border = new_list();
    c->sprites = new_list();
    c->next_line = new_list();
    raster->changes = c;
}

// Pending writes are dropped, not applied. The arrays keep their capacity for reuse.
void raster_changes_remove_all(raster_changes_t *changes)
{
    changes->background->count = 0;
    changes->foreground->count = 0;
    changes->border->count = 0;
    changes->sprites->count = 0;
    changes->next_line->count = 0;
    changes->have_on_this_line = 0;
}

void raster_changes_shutdown(raster_t *raster)
{
    raster_changes_t *c = raster->changes;
    if (c == nullptr) {
        return;
    }
    free_list(c->background);
    free_list(c->foreground);
    free_list(c->border);
    free_list(c->sprites);
    free_list(c->next_line);
    lib_free(c);
    // Clearing the pointer makes a second shutdown return early instead of freeing the lists
    // twice.
    raster->changes = nullptr;
}

// Entries run in stored order, so the last of several writes to one target wins. Their positions
// are ignored.
void raster_changes_apply_all(raster_change_list_t *list)
{
    for (unsigned int i = 0; i < list->count; i++) {
        apply(list->actions[i]);
    }
    list->count = 0;
}

void raster_changes_add_background(raster_t *raster, int x, int *ptr, int value)
{
    add_positioned(raster, raster->changes->background, x, (int)raster->geometry->screen_width,
                   int_change(x, ptr, value));
}

void raster_changes_add_border(raster_t *raster, int x, int *ptr, int value)
{
    add_positioned(raster, raster->changes->border, x, (int)raster->geometry->screen_width,
                   int_change(x, ptr, value));
}

// Positions here are character columns, so the limit is text_columns and not the pixel width.
void raster_changes_add_foreground(raster_t *raster, int column, int *ptr, int value)
{
    add_positioned(raster, raster->changes->foreground, column, (int)raster->geometry->text_columns,
                   int_change(column, ptr, value));
}

void raster_changes_add_foreground_ptr(raster_t *raster, int column, uint8_t **ptr, uint8_t *value)
{
    add_positioned(raster, raster->changes->foreground, column, (int)raster->geometry->text_columns,
                   ptr_change(column, ptr, value));
}

void raster_changes_add_sprites(raster_t *raster, int x, int *ptr, int value)
{
    const geometry_t *g = raster->geometry;
    raster_change_t c = int_change(x, ptr, value);
    // Sprites reach into the extra borders, so positions below zero are valid. With
    // extra_border_left at 8, x = -9 is written at once and x = -8 is recorded.
    if (x < -g->extra_border_left) {
        apply(c);
        return;
    }
    if (x >= (int)g->screen_width + g->extra_border_right) {
        c.x = 0;
        *slot_at_end(raster->changes->next_line) = c;
        return;
    }
    // Sorted by position; equal positions keep their order of arrival.
    raster_change_list_t *l = raster->changes->sprites;
    // Claiming the slot first lets the array grow before entries are moved; count now includes the
    // new entry.
    slot_at_end(l);
    unsigned int at = l->count - 1;
    // Adding 20 to 10, 20, 40 starts with at = 3, steps over 40 to at = 2 and stops at the equal
    // 20. One entry is then moved up, giving 10, 20, 20, 40 with the new one third.
    while (at > 0 && l->actions[at - 1].x > x) {
        at--;
    }
    memmove(&l->actions[at + 1], &l->actions[at], (l->count - 1 - at) * sizeof(raster_change_t));
    l->actions[at] = c;
    raster->changes->have_on_this_line = 1;
}

// have_on_this_line stays untouched, because raster_line_emulate applies next_line after every
// line whatever the flag says.
void raster_changes_add_next_line(raster_t *raster, int *ptr, int value)
{
    *slot_at_end(raster->changes->next_line) = int_change(0, ptr, value);
}

void raster_changes_add_next_line_ptr(raster_t *raster, uint8_t **ptr, uint8_t *value)
{
    *slot_at_end(raster->changes->next_line) = ptr_change(0, ptr, value);
}
