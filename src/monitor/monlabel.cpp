// Labels per memspace: a list of all, newest first, and 255 chains by address for the
// disassembler's lookups.
#include <cstring>

#include "frame/lib.h"
#include "monitor/monhost.h"
#include "monitor/monmem.h"
#include "monitor/monops.h"

namespace {

// The chain index is the address modulo this size, so $1000 (4096) and $10ff (4351) both land in
// chain 16, and a lookup still has to compare the full address.
constexpr int HASH_ARRAY_SIZE = 255;

struct symbol_entry_t {
    WORD addr;
    char *name;
    symbol_entry_t *next;   // in the list of all
};

struct symbol_table_t {
    symbol_entry_t *name_list;
    symbol_entry_t *addr_hash_table[HASH_ARRAY_SIZE];   // separate nodes, sharing the names
};

// Static storage starts out zeroed, so the tables are empty and usable without any setup.
symbol_table_t monitor_labels[NUM_MEMSPACES];

const char *const save_prefixes[NUM_MEMSPACES] = {"", "C", "8", "9", "10", "11"};

int resolve(int mem)
{
    return mem == e_default_space ? default_memspace : mem;
}

// Callers test after resolve and before indexing monitor_labels, because resolve passes other
// numbers through unchanged.
bool valid_space(int mem)
{
    return mem >= FIRST_SPACE && mem <= LAST_SPACE;
}

// Walks by the address of the link, so the head and an inner node are removed the same way. After
// a removal *list is already the successor, so the walk does not advance.
void unlink_from(symbol_entry_t **list, WORD addr, const char *name, bool free_name)
{
    while (*list != nullptr) {
        symbol_entry_t *e = *list;
        if (e->addr == addr && strcmp(e->name, name) == 0) {
            *list = e->next;
            if (free_name) {
                lib_free(e->name);
            }
            lib_free(e);
        } else {
            list = &e->next;
        }
    }
}

// The chain nodes go first, without their names, and each name is then freed once through
// name_list. All heads end up null, so the table can be filled again.
void free_table(symbol_table_t *t)
{
    for (symbol_entry_t *&chain : t->addr_hash_table) {
        while (chain != nullptr) {
            symbol_entry_t *next = chain->next;
            lib_free(chain);
            chain = next;
        }
    }
    while (t->name_list != nullptr) {
        symbol_entry_t *next = t->name_list->next;
        lib_free(t->name_list->name);
        lib_free(t->name_list);
        t->name_list = next;
    }
}

// The first hit is enough: adding a known name moves it, so a name occurs once per memspace.
const symbol_entry_t *find_name(int mem, const char *name)
{
    for (const symbol_entry_t *e = monitor_labels[mem].name_list; e != nullptr; e = e->next) {
        if (strcmp(e->name, name) == 0) {
            return e;
        }
    }
    return nullptr;
}

}  // namespace

void mon_labels_clear_all(void)
{
    for (symbol_table_t &t : monitor_labels) {
        free_table(&t);
    }
}

// Takes over name: it is either stored in both new nodes or freed before returning. One address
// may carry several names, which gives a warning, but a name given a second address loses its
// first.
int mon_add_name_to_symbol_table(MON_ADDR addr, char *name)
{
    if (strcmp(name, ".PC") == 0) {
        mon_out("Error: .PC is a reserved label.\n");
        lib_free(name);
        return -1;
    }
    int mem = mon_evaluate_default_addr(&addr);
    if (!valid_space(mem)) {
        lib_free(name);
        return -1;
    }
    WORD loc = addr_location(addr);
    const symbol_entry_t *same = find_name(mem, name);
    bool already = same != nullptr && same->addr == loc;
    if (mon_symbol_table_lookup_name(mem, loc) != nullptr && !already) {
        mon_out("Warning: label(s) for address $%04x already exist.\n", loc);
    }
    if (already) {
        lib_free(name);
        return 0;
    }
    if (same != nullptr) {
        mon_out("Changing address of label %s from $%04x to $%04x\n", name, same->addr, loc);
        // The removal frees the string it is given, so it gets a copy; name itself goes into the
        // new nodes below.
        mon_remove_name_from_symbol_table(mem, lib_stralloc(name));
    }
    symbol_table_t &t = monitor_labels[mem];
    symbol_entry_t *e = (symbol_entry_t *)lib_malloc(sizeof(symbol_entry_t));
    e->addr = loc;
    e->name = name;
    e->next = t.name_list;
    t.name_list = e;
    symbol_entry_t *h = (symbol_entry_t *)lib_malloc(sizeof(symbol_entry_t));
    h->addr = loc;
    h->name = name;
    // Inserting at the front makes the newest label of an address the one a lookup finds.
    h->next = t.addr_hash_table[loc % HASH_ARRAY_SIZE];
    t.addr_hash_table[loc % HASH_ARRAY_SIZE] = h;
    return 0;
}

// Frees the name passed in. A null name empties the whole table of the memspace instead.
int mon_remove_name_from_symbol_table(int mem, char *name)
{
    mem = resolve(mem);
    if (!valid_space(mem)) {
        lib_free(name);
        return -1;
    }
    symbol_table_t &t = monitor_labels[mem];
    if (name == nullptr) {
        free_table(&t);
        return 0;
    }
    const symbol_entry_t *e = find_name(mem, name);
    if (e == nullptr) {
        mon_out("Symbol %s not found.\n", name);
        lib_free(name);
        return -1;
    }
    // Copied now, because e is freed by the second unlink.
    WORD loc = e->addr;
    // The chain goes first: both nodes share one name string, which the comparison here still
    // reads and the next call frees.
    unlink_from(&t.addr_hash_table[loc % HASH_ARRAY_SIZE], loc, name, false);
    unlink_from(&t.name_list, loc, name, true);
    lib_free(name);
    return 0;
}

const char *mon_symbol_table_lookup_name(int mem, WORD addr)
{
    mem = resolve(mem);
    if (!valid_space(mem)) {
        return nullptr;
    }
    for (const symbol_entry_t *e = monitor_labels[mem].addr_hash_table[addr % HASH_ARRAY_SIZE]; e != nullptr;
         e = e->next) {
        if (e->addr == addr) {
            return e->name;
        }
    }
    return nullptr;
}

// Addresses run from 0 to 65535, so -1 can stand for "no such label".
int mon_symbol_table_lookup_addr(int mem, const char *name)
{
    mem = resolve(mem);
    if (!valid_space(mem)) {
        return -1;
    }
    // Not a stored label: the value is the program counter at the moment of the call, which is why
    // adding a label of this name is refused.
    if (strcmp(name, ".PC") == 0) {
        monitor_cpu_type_t *t = monitor_cpu_for_memspace[mem];
        return t != nullptr && t->mon_register_get_val != nullptr ? (int)(t->mon_register_get_val(mem, e_PC) & 0xffff)
                                                                    : -1;
    }
    const symbol_entry_t *e = find_name(mem, name);
    return e != nullptr ? e->addr : -1;
}

void mon_print_symbol_table(int mem)
{
    mem = resolve(mem);
    if (!valid_space(mem)) {
        return;
    }
    for (const symbol_entry_t *e = monitor_labels[mem].name_list; e != nullptr; e = e->next) {
        mon_out("$%04x %s\n", e->addr, e->name);
    }
}

// Written whole or not at all: a save that fails part-way keeps the old file.
void mon_save_symbols(int mem, const char *filename)
{
    mem = resolve(mem);
    monhost_replace_t *r = valid_space(mem) ? monhost_replace_open(filename) : nullptr;
    if (r == nullptr) {
        mon_out("Saving for `%s' failed.\n", filename);
        return;
    }
    mon_out("Saving symbol table to `%s'...\n", filename);
    FILE *f = monhost_replace_file(r);
    // A label start at $1000 in computer space becomes the line "al C:1000 start"; the newest
    // label is written first.
    for (const symbol_entry_t *e = monitor_labels[mem].name_list; e != nullptr; e = e->next) {
        fprintf(f, "al %s:%04x %s\n", save_prefixes[mem], e->addr, e->name);
    }
    if (monhost_replace_commit(r) < 0) {
        mon_out("Saving for `%s' failed.\n", filename);
    }
}
