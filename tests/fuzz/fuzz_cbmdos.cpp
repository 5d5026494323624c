// CBM DOS file-name parsing and wildcard matching on arbitrary names: the first byte is the
// secondary address, the rest the name as sent, held in a buffer of exactly its length. The
// parsed name is matched against a pattern made of the name's first bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/lib.h"
#include "storage/cbmdos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const unsigned int secondary = data[0] & 0x0f;
    const size_t length = size - 1;
    std::unique_ptr<BYTE[]> name(new BYTE[length > 0 ? length : 1]);
    memcpy(name.get(), data + 1, length);

    cbmdos_cmd_parse_t p = {};
    p.cmd = length > 0 ? name.get() : nullptr;
    p.cmdlength = (unsigned int)length;
    p.secondary = secondary;
    p.drive = -1;
    unsigned int rc = cbmdos_command_parse(&p);
    if (rc != 0 && rc != 31 && rc != 34 && rc != 51) {
        abort();
    }
    if (p.parsecmd != nullptr) {
        if (p.parselength > length || strlen(p.parsecmd) > p.parselength) {
            abort();
        }
        cbmdos_parse_wildcard_check(p.parsecmd, p.parselength);
        BYTE *slot = cbmdos_dir_slot_create(p.parsecmd, p.parselength);
        BYTE *pattern = cbmdos_dir_slot_create((const char *)name.get(), (unsigned int)length);
        cbmdos_parse_wildcard_compare(pattern, slot);
        if (!cbmdos_parse_wildcard_compare(slot, slot)) {
            abort();  // a name always matches itself
        }
        lib_free(pattern);
        lib_free(slot);
        lib_free(p.parsecmd);
    }
    cbmdos_errortext(data[0]);
    return 0;
}
