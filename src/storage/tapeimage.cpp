/*
 * Attaches, detaches and reads tape images, hiding from callers whether the image is a T64 or a
 * TAP. Opening tries both formats and stores the matching type beside an untyped data pointer; the
 * later calls switch on that type to choose the cast and the format's own function. The
 * datasette's tape lives in the shared record tape_image_dev1, changed through one attach step and
 * one detach step that also keep the Kernal traps, the datasette, the status display and the event
 * recording in line. Images opened for listings use the same open and close functions but touch
 * none of that shared state.
 */
#include "storage/tapeimage.h"

#include <cstring>

#include "c64/c64fanout.h"
#include "core/event.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "storage/imagecontents.h"
#include "storage/t64.h"
#include "storage/tap.h"
#include "storage/tapeinternal.h"

namespace {

// The one record returned by tape_get_current_file_record, cleared at each call.
tape_file_record_t current_record;

// For records whose open failed: there is no image behind data to close, only the name and the
// record itself.
void record_free(tape_image_t *image)
{
    lib_free(image->name);
    lib_free(image);
}

// Empties the datasette but keeps its record allocated, with a null name. A second call therefore
// returns 0 at once and records no event.
int detach_step(void)
{
    tape_image_t *image = tape_image_dev1;
    if (image == nullptr || image->name == nullptr) {
        return 0;
    }
    switch (image->type) {
    case TAPE_TYPE_T64:
        log_message(tape_log(), "Detaching T64 image `%s'.", image->name);
        datasette_set_tape_sense(0);
        break;
    case TAPE_TYPE_TAP:
        log_message(tape_log(), "Detaching TAP image `%s'.", image->name);
        // The datasette must let go of the TAP before tape_image_close below closes it.
        datasette_set_tape_image(nullptr);
        // Attaching the TAP took the traps out; they return here so that the next T64 can be
        // served.
        tape_traps_install();
        break;
    default:
        log_error(tape_log(), "Unknown tape type %i.", image->type);
    }
    // This needs the name, which tape_image_close frees, so it has to come before the close.
    tape_snapshot_image_detached(image->name);
    const int rc = tape_image_close(image);
    ui_display_tape_current_image("");
    // Unit 1 followed by a zero byte, where an attach has a name; tape_image_event_playback
    // likewise takes an empty name as a detach.
    BYTE event_data[2] = { 1, 0 };
    event_record(EVENT_ATTACHTAPE, event_data, sizeof event_data);
    return rc;
}

// Opens the new image in a separate record first, so a missing or unrecognised file returns -1 and
// leaves the current tape attached.
int attach_step(const char *name)
{
    if (name == nullptr || *name == '\0') {
        return -1;
    }
    tape_image_t *scratch = static_cast<tape_image_t *>(lib_calloc(1, sizeof(tape_image_t)));
    scratch->name = lib_stralloc(name);
    scratch->read_only = 0;
    if (tape_image_open(scratch) < 0) {
        record_free(scratch);
        log_error(tape_log(), "Cannot open file `%s'", name);
        return -1;
    }
    // Harmless when the datasette is empty. It closes the old image and frees its name, so that
    // only the bare record is left to free on the next line.
    detach_step();
    lib_free(tape_image_dev1);
    tape_image_dev1 = scratch;
    ui_display_tape_current_image(name);

    switch (scratch->type) {
    case TAPE_TYPE_TAP: {
        tap_t *tap = static_cast<tap_t *>(scratch->data);
        datasette_set_tape_image(tap);
        log_message(tape_log(), "TAP image '%s' attached.", name);
        log_message(tape_log(), "TAP image version: %i, system: %i.", tap->version, tap->system);
        // With the traps gone, the Kernal's own tape routines run and read the pulses that the
        // datasette plays.
        tape_traps_deinstall();
        break;
    }
    case TAPE_TYPE_T64:
        log_message(tape_log(), "T64 image '%s' attached.", name);
        // A T64 never reaches the datasette as an image, so the sense line is set by hand here and
        // cleared again in detach_step.
        datasette_set_tape_sense(1);
        break;
    default:
        log_error(tape_log(), "Unknown tape type %i.", scratch->type);
        return -1;
    }
    // Recorded after the open, so read_only is the value the format's open function left, not the
    // 0 requested above.
    event_record_attach_image(1, name, static_cast<unsigned int>(scratch->read_only));
    return 0;
}

} // namespace

// Null before tape_init and after tape_shutdown. In between, a record is present even when no tape
// is, so test the name as well as the pointer.
tape_image_t *tape_image_dev1 = nullptr;

// Refused while a recording is played back, because the tape changes then come from the recorded
// events through tape_image_event_playback.
int tape_image_attach(unsigned int unit, const char *name)
{
    if (unit != 1 || event_playback_active()) {
        return -1;
    }
    return attach_step(name);
}

int tape_image_detach(unsigned int unit)
{
    if (unit != 1 || event_playback_active()) {
        return -1;
    }
    return detach_step();
}

// Unlike tape_image_detach, this also works during event playback; tape_deinstall relies on it.
int tape_image_detach_internal(unsigned int unit)
{
    if (unit != 1) {
        return -1;
    }
    return detach_step();
}

// Replays a recorded tape change: a name attaches that image, while a null or empty name detaches.
// There is no playback check, since playback is when it runs.
int tape_image_event_playback(unsigned int unit, const char *name)
{
    if (unit != 1) {
        return -1;
    }
    if (name != nullptr && *name != '\0') {
        return attach_step(name);
    }
    return detach_step();
}

// The caller supplies name and the wanted read_only; data and type are set only on success. After
// a -1 the caller still owns the name and the record.
int tape_image_open(tape_image_t *tape_image)
{
    // t64_open receives a pointer to read_only and may change it, so the requested value is put
    // back before the TAP attempt.
    const int requested = tape_image->read_only;
    t64_t *t64 = t64_open(tape_image->name, &tape_image->read_only);
    if (t64 != nullptr) {
        tape_image->data = t64;
        tape_image->type = TAPE_TYPE_T64;
        return 0;
    }
    tape_image->read_only = requested;
    tap_t *tap = tap_open(tape_image->name, &tape_image->read_only);
    if (tap != nullptr) {
        tape_image->data = tap;
        tape_image->type = TAPE_TYPE_TAP;
        return 0;
    }
    return -1;
}

// Frees the name whatever the format's close returns, but leaves the record to its owner. The null
// name is the mark of a closed image, because type and data keep their old values.
int tape_image_close(tape_image_t *tape_image)
{
    int rc;
    switch (tape_image->type) {
    case TAPE_TYPE_T64:
        rc = t64_close(static_cast<t64_t *>(tape_image->data));
        break;
    case TAPE_TYPE_TAP:
        rc = tap_close(static_cast<tap_t *>(tape_image->data));
        break;
    default:
        rc = -1;
    }
    lib_free(tape_image->name);
    tape_image->name = nullptr;
    return rc;
}

int tape_image_create(const char *name)
{
    return tap_create(name);
}

// The type must be the one tape_image_open set, as it alone decides what data is cast to. The two
// formats take the length differently, hence the cast to int for T64.
int tape_read(tape_image_t *tape_image, BYTE *buf, size_t size)
{
    switch (tape_image->type) {
    case TAPE_TYPE_T64:
        return t64_read(static_cast<t64_t *>(tape_image->data), buf, static_cast<int>(size));
    case TAPE_TYPE_TAP:
        return tap_read(static_cast<tap_t *>(tape_image->data), buf, size);
    default:
        return -1;
    }
}

int tape_seek_start(tape_image_t *tape_image)
{
    switch (tape_image->type) {
    case TAPE_TYPE_T64:
        return t64_seek_start(static_cast<t64_t *>(tape_image->data));
    case TAPE_TYPE_TAP:
        return tap_seek_start(static_cast<tap_t *>(tape_image->data));
    default:
        return -1;
    }
}

int tape_seek_to_file(tape_image_t *tape_image, unsigned int file_number)
{
    switch (tape_image->type) {
    case TAPE_TYPE_T64:
        return t64_seek_to_file(static_cast<t64_t *>(tape_image->data), static_cast<int>(file_number));
    case TAPE_TYPE_TAP:
        return tap_seek_to_file(static_cast<tap_t *>(tape_image->data), file_number);
    default:
        return -1;
    }
}

int tape_seek_to_next_file(tape_image_t *tape_image, unsigned int allow_rewind)
{
    switch (tape_image->type) {
    case TAPE_TYPE_T64:
        return t64_seek_to_next_file(static_cast<t64_t *>(tape_image->data), allow_rewind);
    case TAPE_TYPE_TAP:
        return tap_seek_to_next_file(static_cast<tap_t *>(tape_image->data), allow_rewind);
    default:
        return -1;
    }
}

// The result is never null: with no current file, all its fields are zero. Callers share one
// static record, so copy whatever must outlive the next call.
tape_file_record_t *tape_get_current_file_record(tape_image_t *tape_image)
{
    memset(&current_record, 0, sizeof current_record);
    switch (tape_image->type) {
    case TAPE_TYPE_T64: {
        const t64_file_record_t *rec = t64_get_current_file_record(static_cast<t64_t *>(tape_image->data));
        if (rec != nullptr) {
            // Any bytes of the name field beyond the copied length stay zero from the memset.
            memcpy(current_record.name, rec->cbm_name, T64_NAME_LEN);
            // Any nonzero T64 entry type is reported as 1, so the archive's exact type is not
            // passed on.
            current_record.type = rec->entry_type != 0 ? 1 : 0;
            current_record.encoding = TAPE_ENCODING_NONE;
            current_record.start_addr = rec->start_addr;
            current_record.end_addr = rec->end_addr;
        }
        break;
    }
    case TAPE_TYPE_TAP: {
        const tape_file_record_t *rec = tap_get_current_file_record(static_cast<tap_t *>(tape_image->data));
        if (rec != nullptr) {
            current_record = *rec;
        }
        break;
    }
    default:
        break;
    }
    return &current_record;
}

int tape_get_header(tape_image_t *tape_image, struct image_contents_s *contents)
{
    switch (tape_image->type) {
    case TAPE_TYPE_T64:
        return t64_get_header(static_cast<t64_t *>(tape_image->data), contents);
    case TAPE_TYPE_TAP:
        return tap_get_header(static_cast<tap_t *>(tape_image->data), contents);
    default:
        // An unknown type gives 1 here, where the read and seek functions give -1.
        return 1;
    }
}

// The returned record belongs to the caller, who hands it to tape_internal_close_tape_image. On
// failure nothing stays allocated and the result is null.
tape_image_t *tape_internal_open_tape_image(const char *name, unsigned int read_only)
{
    tape_image_t *image = static_cast<tape_image_t *>(lib_calloc(1, sizeof(tape_image_t)));
    image->name = lib_stralloc(name);
    image->read_only = static_cast<int>(read_only);
    if (tape_image_open(image) < 0) {
        record_free(image);
        log_error(LOG_DEFAULT, "Cannot open file `%s'", name);
        return nullptr;
    }
    return image;
}

int tape_internal_close_tape_image(tape_image_t *tape_image)
{
    if (tape_image_close(tape_image) < 0) {
        return -1;
    }
    // tape_image_close has already freed the name, so only the record remains. The pointer must
    // not be used after a return of 0.
    lib_free(tape_image);
    return 0;
}
