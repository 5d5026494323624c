// The file-system device's command channel: DOS commands on host files and folders. Block
// commands only answer and log, since a folder has no blocks.

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/ioutil.h"
#include "frame/log.h"
#include "storage/cbmdos.h"
#include "storage/fileio.h"
#include "storage/fsdevice_internal.h"
#include "storage/vdrive.h"

namespace {

// With 32 sector slots on each track, 80 tracks need 2560 bits, which is exactly the 320 bytes of
// the unit's bam. Raising either limit needs a larger bam.
constexpr int MAX_TRACK = 80;
constexpr int MAX_SECTOR = 31;

// Up to four decimal numbers; commas count as spaces, missing ones are 0.
void parse_numbers(const std::string *arg, int out[4])
{
    // Clearing all four first lets the early returns below leave every missing number at 0.
    out[0] = out[1] = out[2] = out[3] = 0;
    if (arg == nullptr) {
        return;
    }
    size_t i = 0;
    auto space = [&](size_t k) { return k < arg->size() && ((*arg)[k] == ' ' || (*arg)[k] == ','); };
    for (int n = 0; n < 4; n++) {
        while (space(i)) {
            i++;
        }
        // Parsing ends at the first character that is not a digit, so "5,x,7" gives 5 0 0 0. A
        // minus sign ends it too, so results are never negative.
        if (i >= arg->size() || (*arg)[i] < '0' || (*arg)[i] > '9') {
            return;
        }
        long v = 0;
        while (i < arg->size() && (*arg)[i] >= '0' && (*arg)[i] <= '9') {
            v = v * 10 + ((*arg)[i] - '0');
            // Holding the value at INT_MAX / 10 keeps a long run of digits within an int, while
            // the loop still consumes the rest of the run.
            if (v > INT_MAX / 10) {
                v = INT_MAX / 10;
            }
            i++;
        }
        out[n] = (int)v;
    }
}

// Must pass before block_bit or block_used is called: neither checks its range, and track 0 or 81
// would index outside bam.
bool valid_block(int track, int sector)
{
    return track >= 1 && track <= MAX_TRACK && sector >= 0 && sector <= MAX_SECTOR;
}

// Each track takes 32 bits whatever its real length. Track 18, sector 1 is 17 * 32 + 1 = 545, so
// byte 68, bit 1; track 80, sector 31 is 2559, the last bit of byte 319.
unsigned int block_bit(int track, int sector)
{
    return (unsigned int)((track - 1) * 32 + sector);
}

bool block_used(const fsdevice_unit_t *u, int track, int sector)
{
    const unsigned int bit = block_bit(track, sector);
    return (u->bam[bit / 8] >> (bit % 8)) & 1;
}

// Marks a free block as used in the unit's own bam. If the block is taken, the next free one is
// left in the unit's track and sector with the NO_BLOCK status, but it is not marked; the program
// has to ask for it in a second command. The first number is only logged.
int block_allocate(fsdevice_unit_t *u, const std::string *arg)
{
    int n[4];
    parse_numbers(arg, n);
    log_message(LOG_DEFAULT, "Fsdevice: Warning - B-A: %d %d %d (block access needs disk image)", n[0], n[1], n[2]);
    int track = n[1];
    int sector = n[2];
    // Stored before the range check, so an illegal request also leaves its own numbers in the
    // unit.
    u->track = track;
    u->sector = sector;
    if (!valid_block(track, sector)) {
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }
    if (!block_used(u, track, sector)) {
        const unsigned int bit = block_bit(track, sector);
        u->bam[bit / 8] = (BYTE)(u->bam[bit / 8] | (1u << (bit % 8)));
        return CBMDOS_IPE_OK;
    }
    // The search only goes upward: after 17/31 comes 18/0. Past 80/31 it gives up with track 0 and
    // sector 0, meaning no free block follows.
    for (;;) {
        if (++sector > MAX_SECTOR) {
            sector = 0;
            if (++track > MAX_TRACK) {
                track = 0;
                break;
            }
        }
        if (!block_used(u, track, sector)) {
            break;
        }
    }
    u->track = track;
    u->sector = sector;
    return CBMDOS_IPE_NO_BLOCK;
}

// Freeing a block that is already free also succeeds. The unit's track and sector change only when
// the block is illegal.
int block_free(fsdevice_unit_t *u, const std::string *arg)
{
    int n[4];
    parse_numbers(arg, n);
    log_message(LOG_DEFAULT, "Fsdevice: Warning - B-F: %d %d %d (block access needs disk image)", n[0], n[1], n[2]);
    if (!valid_block(n[1], n[2])) {
        u->track = n[1];
        u->sector = n[2];
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }
    const unsigned int bit = block_bit(n[1], n[2]);
    u->bam[bit / 8] = (BYTE)(u->bam[bit / 8] & ~(1u << (bit % 8)));
    return CBMDOS_IPE_OK;
}

// Answers OK without moving any data. The third and fourth numbers are the block, so "2 0 18 1"
// sets track 18, sector 1; they are stored without a range check and must not be used as a bam
// index unchecked.
int block_logged(fsdevice_unit_t *u, const char *what, const std::string *arg, bool sets_block, const char *tail)
{
    int n[4];
    parse_numbers(arg, n);
    log_message(LOG_DEFAULT, "Fsdevice: Warning - %s: %d %d %d %d (%s)", what, n[0], n[1], n[2], n[3], tail);
    if (sets_block) {
        u->track = n[2];
        u->sector = n[3];
    }
    return CBMDOS_IPE_OK;
}

// Reads errno, so it has to be called straight after the failing call, before anything else can
// change it.
int errno_status(int not_permitted, int otherwise)
{
    return errno == EPERM || errno == EACCES ? not_permitted : otherwise;
}

// The current folder is replaced only after every check has passed, so a failed CD leaves the unit
// where it was. A path that leaves the root is answered as not found.
int change_dir(fsdevice_unit_t *u, const std::string *arg)
{
    if (arg == nullptr || arg->empty()) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    std::vector<std::string> parts;
    if (fsdevice_resolve(u, *arg, &parts) != CBMDOS_IPE_OK) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    const std::string path = fsdevice_path_of(u, parts);
    struct stat st;
    if (stat(path.c_str(), &st) < 0) {
        return errno_status(CBMDOS_IPE_PERMISSION, CBMDOS_IPE_NOT_FOUND);
    }
    if (!S_ISDIR(st.st_mode)) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    // Entering a folder needs search permission on the host; without it, later opens below that
    // folder would fail instead of this command.
    if (access(path.c_str(), X_OK) < 0) {
        return errno_status(CBMDOS_IPE_PERMISSION, CBMDOS_IPE_NOT_FOUND);
    }
    u->current = std::move(parts);
    return CBMDOS_IPE_OK;
}

int make_dir(fsdevice_unit_t *u, const std::string *arg)
{
    if (arg == nullptr || arg->empty()) {
        return CBMDOS_IPE_INVAL;
    }
    std::vector<std::string> parts;
    if (fsdevice_resolve(u, *arg, &parts) != CBMDOS_IPE_OK) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    // No folders below the root means the path resolved to the root itself, which already exists.
    if (parts.empty()) {
        return CBMDOS_IPE_FILE_EXISTS;
    }
    if (ioutil_mkdir(fsdevice_path_of(u, parts).c_str(), 0770) == 0) {
        return CBMDOS_IPE_OK;
    }
    // The parent folder is missing: only the last folder of a path is created, not the ones
    // leading to it.
    if (ioutil_errno(IOUTIL_ERRNO_ENOENT)) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    if (ioutil_errno(IOUTIL_ERRNO_EACCES) || ioutil_errno(IOUTIL_ERRNO_EPERM)) {
        return CBMDOS_IPE_PERMISSION;
    }
    if (ioutil_errno(IOUTIL_ERRNO_EEXIST)) {
        return CBMDOS_IPE_FILE_EXISTS;
    }
    return CBMDOS_IPE_INVAL;
}

// "RD" unlinks the named entry, which a folder never is (80); a name leading out of the unit's
// folder is not found.
int remove_entry(fsdevice_unit_t *u, const std::string *arg)
{
    if (arg == nullptr || arg->empty()) {
        return CBMDOS_IPE_NOT_EMPTY;
    }
    std::vector<std::string> parts;
    if (fsdevice_resolve(u, *arg, &parts) != CBMDOS_IPE_OK) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    if (parts.empty()) {
        return CBMDOS_IPE_NOT_EMPTY;  // the unit's own folder
    }
    const std::string path = fsdevice_path_of(u, parts);
    // What the listing shows locked stays, as for scratch.
    const std::vector<std::string> folders(parts.begin(), parts.end() - 1);
    // The lock test takes the parent folder and the last name apart: "a/b" asks about "b" in
    // folder "a". Taking off the last part is valid because an empty list returned above.
    if (fileio_locked(fsdevice_path_of(u, folders).c_str(), parts.back().c_str())) {
        return CBMDOS_IPE_PERMISSION;
    }
    if (ioutil_remove(path.c_str()) == 0) {
        return CBMDOS_IPE_OK;
    }
    return errno_status(CBMDOS_IPE_PERMISSION, CBMDOS_IPE_NOT_EMPTY);
}

// "/NAME" enters a folder, "/NAME,xxxx,C" makes one.
int partition(fsdevice_unit_t *u, const std::string *arg)
{
    if (arg == nullptr || arg->empty()) {
        return CBMDOS_IPE_SYNTAX;
    }
    const size_t comma = arg->find(',');
    if (comma == std::string::npos) {
        return change_dir(u, arg);
    }
    // Checks the exact shape after the name: a comma, four characters, a comma and "c". For
    // "games,1234,c" the first comma is at 5 and the length is 12, which is 5 + 7. The four
    // characters may be anything, and "c" is lower case because the argument was converted to
    // ASCII.
    if (comma > 0 && arg->size() == comma + 7 && (*arg)[comma + 5] == ',' && (*arg)[comma + 6] == 'c') {
        const std::string name = arg->substr(0, comma);
        return make_dir(u, &name);
    }
    return CBMDOS_IPE_SYNTAX;
}

// The argument has the DOS form NEW=OLD, so the new name stands before the "=" and fileio_rename
// gets the two swapped. Both sides must be non-empty.
int rename_file(fsdevice_unit_t *u, unsigned int unit, const std::string *raw)
{
    const size_t eq = raw->find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == raw->size()) {
        return CBMDOS_IPE_SYNTAX;
    }
    const std::string dest = raw->substr(0, eq);
    const std::string src = raw->substr(eq + 1);
    const unsigned int flags = fsdevice_read_flags(unit);
    const std::string dir = fsdevice_current_dir(u);
    switch (fileio_rename(src.c_str(), dest.c_str(), dir.c_str(), flags)) {
    case FILEIO_FILE_OK: return CBMDOS_IPE_OK;
    case FILEIO_FILE_EXISTS: return CBMDOS_IPE_FILE_EXISTS;
    case FILEIO_FILE_PERMISSION: return CBMDOS_IPE_PERMISSION;
    default:
        // A failure without a more exact result is a bad name if raw files are in use and either
        // name is invalid, otherwise not found.
        if ((flags & FILEIO_FORMAT_RAW) && (!cbmfile_name_valid(src.c_str()) || !cbmfile_name_valid(dest.c_str()))) {
            return CBMDOS_IPE_BAD_NAME;
        }
        return CBMDOS_IPE_NOT_FOUND;
    }
}

// Success is answered with the DELETED status, not OK. As with rename, an invalid name is told
// apart from a missing file only when raw files are enabled.
int scratch_file(fsdevice_unit_t *u, unsigned int unit, const std::string *raw)
{
    const unsigned int flags = fsdevice_read_flags(unit);
    const std::string dir = fsdevice_current_dir(u);
    switch (fileio_scratch(raw->c_str(), dir.c_str(), flags)) {
    case FILEIO_FILE_SCRATCHED: return CBMDOS_IPE_DELETED;
    case FILEIO_FILE_PERMISSION: return CBMDOS_IPE_PERMISSION;
    case FILEIO_FILE_NOT_FOUND:
        if ((flags & FILEIO_FORMAT_RAW) && !cbmfile_name_valid(raw->c_str())) {
            return CBMDOS_IPE_BAD_NAME;
        }
        return CBMDOS_IPE_NOT_FOUND;
    default: return CBMDOS_IPE_OK;
    }
}

// A string shorter than the prefix simply does not match, so short commands need no length check
// first.
bool starts(const std::string &s, const char *prefix)
{
    return s.compare(0, strlen(prefix), prefix) == 0;
}

// Picks the command by testing prefixes in order and returns the DOS status. Memory and block
// commands are matched on the raw PETSCII bytes, most others on lower-case ASCII. Longer words
// must be tested before the single letters near the end: "rd" placed after the "r" test would be
// taken as a rename.
int execute(struct vdrive_s *vdrive, fsdevice_unit_t *u, const std::vector<BYTE> &received)
{
    const unsigned int unit = fsdevice_unit_number(vdrive);
    // Zero-filled beyond the command, so short memory commands read no stale bytes.
    std::vector<BYTE> padded(received);
    // The 8 spare bytes also make the reads at index 3 and 4 and the pointer at 5 valid when the
    // command is empty.
    padded.resize(received.size() + 8, 0);
    const std::string raw(received.begin(), received.end());

    std::string ascii = fsdevice_to_ascii(raw);
    const size_t first = ascii.find_first_not_of(' ');
    // Leading spaces are dropped from the ASCII text only; a command matched on the raw bytes has
    // to start at its first byte.
    ascii = first == std::string::npos ? std::string() : ascii.substr(first);
    const size_t ascii_colon = ascii.find(':');
    const std::string word = ascii.substr(0, ascii_colon);
    std::string ascii_arg_text;
    // Stays null when there is no colon, which sets "n" apart from "n:" with an empty argument.
    const std::string *ascii_arg = nullptr;
    if (ascii_colon != std::string::npos) {
        ascii_arg_text = ascii.substr(ascii_colon + 1);
        ascii_arg = &ascii_arg_text;
    }
    const size_t raw_colon = raw.find(':');
    const std::string raw_head = raw.substr(0, raw_colon);
    std::string raw_arg_text;
    const std::string *raw_arg = nullptr;
    if (raw_colon != std::string::npos) {
        raw_arg_text = raw.substr(raw_colon + 1);
        raw_arg = &raw_arg_text;
    }
    const unsigned int raw_arg_length = raw_arg != nullptr ? (unsigned int)raw_arg->size() : 0;
    // The address comes low byte first: bytes 00 and 03 after "M-R" give 0x0300.
    const WORD address = (WORD)(padded[3] | (padded[4] << 8));

    if (starts(raw, "M-R")) {
        return vdrive_command_memory_read(vdrive, padded.data() + 5, address, 6 + raw_arg_length);
    }
    if (starts(raw, "M-W")) {
        return vdrive_command_memory_write(vdrive, padded.data() + 5, address, (unsigned int)received.size());
    }
    if (starts(raw, "M-E")) {
        return vdrive_command_memory_exec(vdrive, padded.data() + 5, address, (unsigned int)received.size());
    }
    // The block numbers follow the colon: "U1:2 0 18 1" records track 18, sector 1 and answers OK
    // without transferring a block.
    if (starts(word, "u1") || starts(word, "u2")) {
        int n[4];
        parse_numbers(raw_arg, n);
        log_message(LOG_DEFAULT, "Fsdevice: Warning - U%c: %d %d %d %d (block access needs disk image)", word[1],
                    n[0], n[1], n[2], n[3]);
        u->track = n[2];
        u->sector = n[3];
        return CBMDOS_IPE_OK;
    }
    if (starts(raw, "B-A")) {
        return block_allocate(u, raw_arg);
    }
    if (starts(raw, "B-F")) {
        return block_free(u, raw_arg);
    }
    if (starts(raw, "B-R")) {
        return block_logged(u, "B-R", raw_arg, true, "block access needs disk image");
    }
    if (starts(raw, "B-W")) {
        return block_logged(u, "B-W", raw_arg, true, "block access needs disk image");
    }
    if (starts(raw, "B-P")) {
        int n[4];
        parse_numbers(raw_arg, n);
        log_message(LOG_DEFAULT, "Fsdevice: Warning - B-P: %d %d (block access needs disk image)", n[0], n[1]);
        return CBMDOS_IPE_OK;
    }
    if (starts(raw, "B-E")) {
        return block_logged(u, "B-E", raw_arg, true, "needs TDE");
    }
    if (word == "cd") {
        return change_dir(u, ascii_arg);
    }
    // Byte 0x5f is the PETSCII left arrow, compared raw before any conversion. It goes up one
    // folder; at the root, ".." does not resolve and the answer is not found.
    if (raw_head == "CD\x5f") {
        const std::string up = "..";
        return change_dir(u, &up);
    }
    if (!word.empty() && word[0] == '/') {
        if (ascii_arg == nullptr) {
            return CBMDOS_IPE_SYNTAX;
        }
        return partition(u, ascii_arg);
    }
    if (word == "md") {
        return make_dir(u, ascii_arg);
    }
    if (word == "rd") {
        return remove_entry(u, ascii_arg);
    }
    // Tested on the full text rather than on the word, because the word ends before the colon and
    // could never match "u:".
    if (starts(ascii, "ui") || starts(ascii, "u9") || starts(ascii, "uj") || starts(ascii, "u:")) {
        return CBMDOS_IPE_DOS_VERSION;
    }
    const char c = word.empty() ? '\0' : word[0];
    // From here only the first letter counts, so "i" and "initialize" are the same. Initialize,
    // validate and new just reset the block position; no host file is touched.
    if (c == 'i' || c == 'v' || (c == 'n' && ascii_arg != nullptr)) {
        u->track = 1;
        u->sector = 0;
        return CBMDOS_IPE_OK;
    }
    if (c == 'n') {
        return CBMDOS_IPE_SYNTAX;
    }
    if (c == 'r') {
        return raw_arg != nullptr ? rename_file(u, unit, raw_arg) : CBMDOS_IPE_SYNTAX;
    }
    if (c == 's') {
        return raw_arg != nullptr && !raw_arg->empty() ? scratch_file(u, unit, raw_arg) : CBMDOS_IPE_SYNTAX;
    }
    return CBMDOS_IPE_SYNTAX;
}

}  // namespace

// Runs the command collected for channel 15 and sets the unit's status from its result. Other
// channels and an empty buffer leave the status alone.
void fsdevice_flush(struct vdrive_s *vdrive, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr || secondary != 15 || u->cmdbuf.empty()) {
        return;
    }
    std::vector<BYTE> received = u->cmdbuf;
    // Trailing carriage returns are line ends, not part of a name. A command of nothing but
    // returns becomes empty and ends as a syntax error.
    while (!received.empty() && received.back() == 0x0d) {
        received.pop_back();
    }
    const int status = execute(vdrive, u, received);
    fsdevice_error(vdrive, status);
    u->cmdbuf.clear();
}
