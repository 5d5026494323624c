// The host-side keyboard queue that hands text to the Kernal's buffer.

#include "c64/kbdbuf.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/memaccess.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/lib.h"

namespace {

// Text passes from kbdbuf_decode through kbdbuf_feed into a ring buffer, and kbdbuf_flush moves it
// into the machine's memory in chunks of at most buffer_size bytes. A chunk is written only when
// the machine's pending count reads 0, so the machine sets the pace and flushing has to be
// repeated. kbdbuf_init must come before any feeding, as it sets the addresses and enables the
// queue.
int kbd_enabled;
WORD buffer_location;
WORD num_pending_location;
int buffer_size;
CLOCK kernal_init_cycles;
char *kbd_buf_string;

BYTE queue[KBDBUF_QUEUE_SIZE];
unsigned int queue_head;
unsigned int queue_len;

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = (char)tolower((unsigned char)c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

int keybuf_option(const char *value, void *param)
{
    (void)param;
    lib_free(kbd_buf_string);
    kbd_buf_string = kbdbuf_decode(value);
    return 0;
}

const cmdline_option_t cmdline_options[] = {
    {"-keybuf", CMDLINE_CALL_FUNCTION, 1, keybuf_option, nullptr, nullptr, nullptr,
     CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED,
     "<string>", "Put the specified string into the keyboard buffer."},
    CMDLINE_LIST_END};

}  // namespace

char *kbdbuf_decode(const char *text)
{
    std::string in(text != nullptr ? text : "");
    // Cut before decoding, so an escape counts as three characters here. Decoding never lengthens
    // the text.
    if (in.size() > KBDBUF_QUEUE_SIZE) {
        in.resize(KBDBUF_QUEUE_SIZE);
    }
    std::string out;
    size_t len = in.size();
    for (size_t i = 0; i < len; i++) {
        // The length test ensures that both digits exist. "\41" becomes the single byte 0x41; an
        // escape with a bad digit is copied as it stands.
        if (in[i] == '\\' && i + 3 <= len) {
            int hi = hex_value(in[i + 1]);
            int lo = hex_value(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back((char)(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(in[i]);
    }
    return lib_stralloc(out.c_str());
}

void kbdbuf_init(int location, int plocation, int size, CLOCK mincycles)
{
    buffer_location = (WORD)location;
    num_pending_location = (WORD)plocation;
    buffer_size = size;
    kernal_init_cycles = mincycles;
    // A mincycles of 0 switches the queue off.
    kbd_enabled = mincycles != 0;
    if (kbd_buf_string != nullptr) {
        kbdbuf_feed(kbd_buf_string);
    }
}

void kbdbuf_shutdown(void)
{
    lib_free(kbd_buf_string);
    kbd_buf_string = nullptr;
}

int kbdbuf_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int kbdbuf_is_empty(void)
{
    return mem_read(num_pending_location) == 0;
}

void kbdbuf_flush(void)
{
    // Waits for the start-up time to pass and for the previous chunk to be used up, which would
    // otherwise be overwritten.
    if (!kbd_enabled || queue_len == 0 || maincpu_clk < kernal_init_cycles || !kbdbuf_is_empty()) {
        return;
    }
    // With 25 bytes queued and a buffer of 10, three flushes deliver 10, 10 and 5.
    unsigned int n = queue_len < (unsigned int)buffer_size ? queue_len : (unsigned int)buffer_size;
    for (unsigned int i = 0; i < n; i++) {
        mem_store((WORD)(buffer_location + i), queue[queue_head]);
        queue_head = (queue_head + 1) % KBDBUF_QUEUE_SIZE;
    }
    mem_store(num_pending_location, (BYTE)n);
    queue_len -= n;
}

// A text that does not fit is refused whole: nothing of it is queued.
int kbdbuf_feed(const char *text)
{
    if (text == nullptr || !kbd_enabled) {
        return -1;
    }
    size_t len = strlen(text);
    if (queue_len + len > KBDBUF_QUEUE_SIZE) {
        return -1;
    }
    for (size_t i = 0; i < len; i++) {
        // The tail follows from head and length: head 16380 with 10 bytes queued writes at index
        // 6.
        queue[(queue_head + queue_len) % KBDBUF_QUEUE_SIZE] = (BYTE)text[i];
        queue_len++;
    }
    kbdbuf_flush();
    return 0;
}

int kbdbuf_feed_string(const char *text)
{
    lib_free(kbd_buf_string);
    // Kept even if the feed is refused, so text given before kbdbuf_init is queued by it.
    kbd_buf_string = kbdbuf_decode(text);
    return kbdbuf_feed(kbd_buf_string);
}
