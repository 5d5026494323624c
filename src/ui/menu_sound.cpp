// "Sound settings": playback, the output device, buffers, sample rate, synchronisation and sound
// recording.
#include <cstdio>
#include <cstring>

#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/uidialogs.h"

namespace {

// Static storage, because volume_callback returns a pointer to it that must outlive the call. The
// text is valid until the next call overwrites it.
char value_text[32];

// SoundDeviceName is the one radio group here whose entries carry strings; the other radio entries
// carry numbers through MENU_INT.
UI_MENU_DEFINE_TOGGLE(Sound)
UI_MENU_DEFINE_RADIO(SoundDeviceName)
UI_MENU_DEFINE_RADIO(SoundFragmentSize)
UI_MENU_DEFINE_RADIO(SoundSampleRate)
UI_MENU_DEFINE_RADIO(SoundSpeedAdjustment)

const char *volume_callback(int activated, void *)
{
    int volume;
    // Read before activated is looked at, since both paths need the value: the slider starts from
    // it and the text shows it. If the read fails, no slider opens.
    if (resources_get_int("SoundVolume", &volume) < 0) {
        return sdl_menu_text_unknown;
    }
    if (activated) {
        int chosen = sdl_ui_slider_input_dialog("Select volume", volume, 0, 100);
        // The resource is written only when the value differs, so leaving the slider at 80 when it
        // was 80 causes no sound setting to be applied again.
        if (chosen != volume) {
            resources_set_int("SoundVolume", chosen);
        }
        return nullptr;
    }
    // The doubled percent sign prints one: a volume of 80 gives 80%.
    snprintf(value_text, sizeof value_text, "%i%%", volume);
    return value_text;
}

const char *buffer_size_callback(int activated, void *)
{
    // The fields are the resource, the prompt, the display format, a test for values that have
    // entries of their own, and the text for an unknown value. The test is null because the buffer
    // size has no fixed entries.
    static const menu_custom_int_t size = {
        "SoundBufferSize", "Enter buffer size in msec", "%i msec", nullptr, sdl_menu_text_unknown
    };
    return sdl_ui_menu_custom_int_helper(activated, &size);
}

int is_listed_rate(int rate)
{
    // Must name the same rates as the fixed entries under Frequency in sound_menu. 44100 gives 1
    // and 32000 gives 0, which is how a custom rate is told from a listed one.
    return rate == 22050 || rate == 44100 || rate == 48000;
}

const char *custom_frequency_callback(int activated, void *)
{
    // Shares its resource with the fixed rate entries, so a rate typed in here replaces the one
    // ticked there, and the other way round.
    static const menu_custom_int_t rate = {
        "SoundSampleRate", "Enter frequency in Hz", "%i Hz", is_listed_rate, sdl_menu_text_unknown
    };
    return sdl_ui_menu_custom_int_helper(activated, &rate);
}

// data: the recording device, null for "Stop recording".
const char *record_callback(int activated, void *data)
{
    const char *device = static_cast<const char *>(data);
    if (!activated) {
        const char *current;
        // The null tests guard strcmp on both sides. The stop entry has a null device and so never
        // shows a tick; a format entry is ticked while its device is the current one.
        if (device != nullptr && resources_get_string("SoundRecordDeviceName", &current) == 0
            && current != nullptr && strcmp(current, device) == 0) {
            return sdl_menu_text_tick;
        }
        return nullptr;
    }
    // A recording that runs ends here, also when the user then picks no file.
    resources_set_string("SoundRecordDeviceName", "");
    // For the stop entry the reset above was the whole job.
    if (device == nullptr) {
        return nullptr;
    }
    char *path = sdl_ui_file_selection_dialog("Choose audio file to record to", FILEREQ_MODE_CHOOSE_FILE);
    if (path == nullptr) {
        return nullptr;
    }
    // The device name doubles as the file extension, so wav gives a .wav file and the RAW entry,
    // whose device is fs, gives .fs. The call may replace path, hence its address.
    util_add_extension(&path, device);
    // The file name is stored before the device name: selecting the device is what sets the
    // recording going, and by then its argument has to be in place.
    resources_set_string("SoundRecordDeviceArg", path);
    resources_set_string("SoundRecordDeviceName", device);
    lib_free(path);
    return nullptr;
}

// The label is free text, but the data string is the value stored in SoundDeviceName. For OSS the
// two differ, the stored name being uss.
ui_menu_entry_t output_driver_menu[] = {
    { "Dummy", MENU_ENTRY_RESOURCE_RADIO, radio_SoundDeviceName_callback, (void *)"dummy" },
    { "SDL", MENU_ENTRY_RESOURCE_RADIO, radio_SoundDeviceName_callback, (void *)"sdl" },
    { "OSS", MENU_ENTRY_RESOURCE_RADIO, radio_SoundDeviceName_callback, (void *)"uss" },
    SDL_MENU_LIST_END
};

ui_menu_entry_t fragment_size_menu[] = {
    { "Small", MENU_ENTRY_RESOURCE_RADIO, radio_SoundFragmentSize_callback, MENU_INT(0) },
    { "Medium", MENU_ENTRY_RESOURCE_RADIO, radio_SoundFragmentSize_callback, MENU_INT(1) },
    { "Large", MENU_ENTRY_RESOURCE_RADIO, radio_SoundFragmentSize_callback, MENU_INT(2) },
    SDL_MENU_LIST_END
};

// Each data string has three uses in record_callback: the device to select, the name compared for
// the tick, and the file extension. Null is reserved for the stop entry.
ui_menu_entry_t sound_record_menu[] = {
    { "Start recording AIFF audio file", MENU_ENTRY_DIALOG, record_callback, (void *)"aiff" },
    { "Start recording IFF audio file", MENU_ENTRY_DIALOG, record_callback, (void *)"iff" },
    { "Start recording VOC audio file", MENU_ENTRY_DIALOG, record_callback, (void *)"voc" },
    { "Start recording WAV audio file", MENU_ENTRY_DIALOG, record_callback, (void *)"wav" },
    MENU_SEPARATOR,
    { "Start recording RAW audio file", MENU_ENTRY_DIALOG, record_callback, (void *)"fs" },
    MENU_SEPARATOR,
    { "Start recording sound dump file", MENU_ENTRY_DIALOG, record_callback, (void *)"dump" },
    MENU_SEPARATOR,
    { "Stop recording", MENU_ENTRY_DIALOG, record_callback, nullptr },
    SDL_MENU_LIST_END
};

}  // namespace

// A fixed rate added or removed here needs the same change in is_listed_rate, or the custom entry
// will misjudge it. The synchronisation entries store 0 to 2 in SoundSpeedAdjustment.
ui_menu_entry_t sound_menu[] = {
    { "Sound", MENU_ENTRY_RESOURCE_TOGGLE, toggle_Sound_callback, nullptr },
    { "Volume", MENU_ENTRY_DIALOG, volume_callback, nullptr },
    MENU_SEPARATOR,
    MENU_RADIO_SUBMENU("Output driver", output_driver_menu),
    { "Buffer size", MENU_ENTRY_DIALOG, buffer_size_callback, nullptr },
    MENU_SUBMENU("Fragment size", fragment_size_menu),
    MENU_SEPARATOR,
    MENU_HEADING("Frequency"),
    { "22050 Hz", MENU_ENTRY_RESOURCE_RADIO, radio_SoundSampleRate_callback, MENU_INT(22050) },
    { "44100 Hz", MENU_ENTRY_RESOURCE_RADIO, radio_SoundSampleRate_callback, MENU_INT(44100) },
    { "48000 Hz", MENU_ENTRY_RESOURCE_RADIO, radio_SoundSampleRate_callback, MENU_INT(48000) },
    { "Custom frequency", MENU_ENTRY_DIALOG, custom_frequency_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Synchronization method"),
    { "Flexible", MENU_ENTRY_RESOURCE_RADIO, radio_SoundSpeedAdjustment_callback, MENU_INT(0) },
    { "Adjusting", MENU_ENTRY_RESOURCE_RADIO, radio_SoundSpeedAdjustment_callback, MENU_INT(1) },
    { "Exact", MENU_ENTRY_RESOURCE_RADIO, radio_SoundSpeedAdjustment_callback, MENU_INT(2) },
    MENU_SEPARATOR,
    MENU_SUBMENU("Sound recording", sound_record_menu),
    SDL_MENU_LIST_END
};
