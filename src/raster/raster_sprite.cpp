// The sprite status a chip with sprites fills and its draw hooks, and the sprite part of a line
// cache record.

#include <cstring>

#include "frame/lib.h"
#include "raster/raster.h"

// Puts one sprite back to its defaults at sprite_offset. The three shift fields are read before
// the wipe and written back after it, so a reset in the middle of a line leaves a shift in
// progress as it was.
void raster_sprite_reset(raster_sprite_t *sprite, int sprite_offset)
{
    // The chip's sprite code clears the shift state itself at the end of every line.
    int x_shift = sprite->x_shift, x_shift_sum = sprite->x_shift_sum, mc_phase = sprite->mc_phase;
    *sprite = raster_sprite_t{};
    sprite->x = sprite_offset;
    sprite->x_shift = x_shift;
    sprite->x_shift_sum = x_shift_sum;
    sprite->mc_phase = mc_phase;
}

void raster_sprite_cache_init(raster_cache_sprite_t *cs)
{
    *cs = raster_cache_sprite_t{};
}

// Installs a zeroed status in the raster. The draw, cache and draw_partial hooks stay null until
// their setters run, and with num_sprites 0 the arrays stay null too. The raster's old pointer is
// overwritten without being freed, so destroy an earlier status first.
void raster_sprite_status_new(raster_t *raster, unsigned int num_sprites, int sprite_offset)
{
    auto *s = static_cast<raster_sprite_status_t *>(lib_calloc(1, sizeof(raster_sprite_status_t)));
    s->count = num_sprites;
    if (num_sprites > 0) {
        s->sprites = static_cast<raster_sprite_t *>(lib_calloc(num_sprites, sizeof(raster_sprite_t)));
        s->data_buffer_1 = static_cast<int *>(lib_calloc(num_sprites, sizeof(int)));
        s->data_buffer_2 = static_cast<int *>(lib_calloc(num_sprites, sizeof(int)));
    }
    // raster_cache_new calls through this hook, so it has to be in place before the status is
    // passed there.
    s->cache_init = raster_sprite_cache_init;
    raster->sprite_status = s;
    raster_sprite_status_reset(s, sprite_offset);
}

// Clears the drawing state but keeps count, the arrays and the hooks, so it can run again on a
// live status.
void raster_sprite_status_reset(raster_sprite_status_t *status, int sprite_offset)
{
    status->enabled = 0;
    status->visible_mask = 0;
    status->dma_mask = 0;
    status->mc_color_1 = 0;
    status->mc_color_2 = 0;
    if (status->count > 0) {
        memset(status->data_buffer_1, 0, status->count * sizeof(int));
        memset(status->data_buffer_2, 0, status->count * sizeof(int));
    }
    // The two pointers return to this fixed pairing, whichever buffer each pointed to before.
    status->data = status->data_buffer_1;
    status->new_data = status->data_buffer_2;
    for (unsigned int i = 0; i < status->count; i++) {
        raster_sprite_reset(&status->sprites[i], sprite_offset);
    }
}

// Clearing the raster's pointer at the end makes a second call harmless.
void raster_sprite_status_destroy(raster_t *raster)
{
    raster_sprite_status_t *s = raster->sprite_status;
    if (s == nullptr) {
        return;
    }
    if (s->count > 0) {
        lib_free(s->sprites);
        lib_free(s->data_buffer_1);
        lib_free(s->data_buffer_2);
    }
    lib_free(s);
    raster->sprite_status = nullptr;
}

void raster_sprite_status_set_draw_function(raster_sprite_status_t *status, void (*func)(uint8_t *, uint8_t *))
{
    status->draw = func;
}

void raster_sprite_status_set_cache_function(raster_sprite_status_t *status, void (*func)(raster_cache_t *))
{
    status->cache = func;
}

void raster_sprite_status_set_draw_partial_function(raster_sprite_status_t *status,
                                                    void (*func)(uint8_t *, uint8_t *, int, int))
{
    status->draw_partial = func;
}

// A null status means no sprites and so no gfx_mask. Pass raster_cache_destroy a status that is
// null in the same cases, or the mask is leaked.
void raster_cache_new(raster_cache_t *cache, raster_sprite_status_t *status)
{
    memset(cache, 0, sizeof(*cache));
    if (status != nullptr) {
        for (unsigned int i = 0; i < RASTER_CACHE_MAX_SPRITES; i++) {
            status->cache_init(&cache->sprites[i]);
        }
        cache->gfx_mask = static_cast<uint8_t *>(lib_calloc(1, 256));
    }
    cache->is_dirty = 1;
}

void raster_cache_destroy(raster_cache_t *cache, raster_sprite_status_t *status)
{
    if (status != nullptr) {
        lib_free(cache->gfx_mask);
        cache->gfx_mask = nullptr;
    }
}

// Height 0 still asks for one record. Added records are not initialised here, and masks of dropped
// ones are not freed.
void raster_cache_realloc(raster_cache_t **cache, unsigned int screen_height)
{
    *cache = static_cast<raster_cache_t *>(lib_realloc(*cache, (screen_height > 0 ? screen_height : 1)
                                                                   * sizeof(raster_cache_t)));
}
