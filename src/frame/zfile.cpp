// Transparent access to compressed and archived files: the content is unpacked into a temporary
// file (zlib or an external program), the caller gets a stream on it, and a written gzip or bzip2
// file is packed again into its source on close.

#include "frame/zfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "frame/archdep.h"
#include "frame/filereplace.h"
#include "frame/ioutil.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/util.h"

namespace {

struct zfile_t {
    char *tmp_name;
    char *source_name;
    int write_mode;
    FILE *stream;
    int kind;
    zfile_t *prev;
    zfile_t *next;
    int close_action;
    char *request;
};

struct archiver_t {
    const char *program;
    const char *listopts;
    const char *extractopts;
    const char *extension;
    const char *search;
    // Whether the tool ends its options at "--"; for the others a member name beginning with
    // "-" is refused so that it can never act as an option.
    bool takes_double_dash;
};

const archiver_t archivers[] = {
    {"unzip", "-l", "-p", ".zip", "Name", false},
    {"lha", "lv", "pq", ".lzh", nullptr, false},
    {"lha", "lv", "pq", ".lha", nullptr, false},
    {"gtar", "-tf", "-xOf", ".tar", nullptr, true},
    {"tar", "-tf", "-xOf", ".tar", nullptr, true},
    {"gtar", "-ztf", "-zxOf", ".tar.gz", nullptr, true},
    {"tar", "-ztf", "-zxOf", ".tar.gz", nullptr, true},
    {"gtar", "-ztf", "-zxOf", ".tgz", nullptr, true},
    {"tar", "-ztf", "-zxOf", ".tgz", nullptr, true},
    {"zoo", "lf1q", "xpq", ".zoo", nullptr, false},
};

const char *const image_extensions[] = {
    ".d64", ".d71", ".d80", ".d81", ".d82", ".g64", ".g41", ".zvx", ".dsk", ".t64", ".p00", ".prg", ".lnx", ".tap",
};

bool zinit_done = false;
zfile_t *zfile_list = nullptr;
log_t zlog = LOG_DEFAULT;

using file_ptr = std::unique_ptr<FILE, decltype(&fclose)>;

bool ends_with_nocase(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Runs a program with the given arguments (no shell); with capture the standard output goes to a
// new temporary file whose name is returned there.
int run(const std::vector<std::string> &args, char **capture)
{
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    return archdep_spawn(args[0].c_str(), argv.data(), capture, nullptr);
}

constexpr unsigned long long unpack_limit = 1ull << 30;

void remove_tmp(char *&name)
{
    if (name != nullptr) {
        if (*name != '\0') {
            ioutil_remove(name);
        }
        lib_free(name);
        name = nullptr;
    }
}

// Finds the member to extract in an archive listing; empty when none.
std::string find_member(FILE *listing, const archiver_t &a)
{
    const size_t search_len = a.search ? strlen(a.search) : 0;
    long column = a.search ? -1 : 0;
    char buf[1024];
    while (fgets(buf, sizeof buf, listing) != nullptr) {
        size_t len = strlen(buf);
        if (len > 0 && buf[len - 1] == '\n') {
            buf[--len] = '\0';
        }
        for (size_t p = len; ; p--) {
            if (column < 0 && p >= search_len && strncasecmp(buf + p - search_len, a.search, search_len) == 0) {
                column = (long)(p - search_len);
            }
            if (column >= 0 && column <= 1024 && p >= (size_t)column) {
                const size_t c = (size_t)column;
                if (p >= c + 3 && buf[c] >= '1' && buf[c] <= '4' && buf[c + 1] == '!') {
                    return std::string(buf + c, p - c);
                }
                for (const char *ext : image_extensions) {
                    size_t n = strlen(ext);
                    if (p >= c + n && strncasecmp(buf + p - n, ext, n) == 0) {
                        return std::string(buf + c, p - c);
                    }
                }
            }
            if (p == 0) {
                break;
            }
        }
    }
    return std::string();
}

}  // namespace

char *zfile_find_member(FILE *listing, const char *archive_name)
{
    if (listing == nullptr || archive_name == nullptr) {
        return nullptr;
    }
    const std::string name = archive_name;
    for (const archiver_t &a : archivers) {
        if (name.size() > strlen(a.extension) && ends_with_nocase(name, a.extension)) {
            const std::string member = find_member(listing, a);
            return member.empty() ? nullptr : lib_stralloc(member.c_str());
        }
    }
    return nullptr;
}

namespace {

// One row of the archiver table. recognised is set when the archive holds a member to extract.
char *try_archive(const std::string &name, bool write_mode, const archiver_t &a, bool &recognised)
{
    if (name.size() <= strlen(a.extension) || !ends_with_nocase(name, a.extension)) {
        return nullptr;
    }
    char *listing_name = nullptr;
    if (run({a.program, a.listopts, name}, &listing_name) != 0) {
        remove_tmp(listing_name);
        return nullptr;
    }
    std::string member;
    if (FILE *f = fopen(listing_name, "r")) {
        member = find_member(f, a);
        fclose(f);
    }
    remove_tmp(listing_name);
    if (member.empty()) {
        return nullptr;
    }
    recognised = true;
    if (write_mode) {
        return nullptr;
    }
    if (!a.takes_double_dash && member[0] == '-') {
        log_warning(zlog, "Archive member `%s' not extracted: its name begins with `-'.", member.c_str());
        recognised = false;
        return nullptr;
    }

    std::vector<std::string> args = {a.program, a.extractopts, name};
    if (a.takes_double_dash) {
        args.emplace_back("--");
    }
    if (member[0] >= '1' && member[0] <= '4' && member[1] == '!') {
        // The four parts of a zipcode set, one after the other in one file.
        for (char part = '1'; part <= '4'; part++) {
            std::string name = member;
            name[0] = part;
            args.push_back(name);
        }
    } else {
        args.push_back(member);
    }
    char *tmp = nullptr;
    if (run(args, &tmp) != 0) {
        remove_tmp(tmp);
        return nullptr;
    }
    return tmp;
}

char *try_gzip(const std::string &name, bool &too_large)
{
    if (!archdep_file_is_gzip(name.c_str())) {
        return nullptr;
    }
    gzFile gz = gzopen(name.c_str(), "rb");
    if (gz == nullptr) {
        return nullptr;
    }
    char *tmp = nullptr;
    FILE *out = archdep_mkstemp_fd(&tmp, "wb");
    if (out == nullptr) {
        gzclose(gz);
        return nullptr;
    }
    bool ok = true;
    unsigned char buf[256];
    int n;
    unsigned long long unpacked = 0;
    while ((n = gzread(gz, buf, sizeof buf)) > 0) {
        unpacked += (unsigned long long)n;
        // A few bytes of gzip can unpack to any size; nothing the machine reads is this large.
        if (unpacked > unpack_limit) {
            log_error(zlog, "`%s' unpacks to more than 1 GiB; not opened.", name.c_str());
            too_large = true;
            ok = false;
            break;
        }
        if (fwrite(buf, 1, (size_t)n, out) != (size_t)n) {
            ok = false;
            break;
        }
    }
    int err = Z_OK;
    gzerror(gz, &err);
    // A truncated stream ends quietly in some zlib versions; the error state tells.
    if (n < 0 || (err != Z_OK && err != Z_STREAM_END)) {
        ok = false;
    }
    gzclose(gz);
    if (fclose(out) != 0) {
        ok = false;
    }
    if (!ok) {
        remove_tmp(tmp);
    }
    return tmp;
}

char *try_program(const std::vector<std::string> &args)
{
    char *tmp = nullptr;
    if (run(args, &tmp) != 0) {
        remove_tmp(tmp);
    }
    return tmp;
}

// The disk tool writes the image into a temporary file of ours.
char *try_disk_tool(std::vector<std::string> args, size_t tmp_index)
{
    char *tmp = archdep_tmpnam();
    if (*tmp == '\0') {
        lib_free(tmp);
        return nullptr;
    }
    args.insert(args.begin() + (long)tmp_index, tmp);
    if (run(args, nullptr) != 0) {
        remove_tmp(tmp);
    }
    return tmp;
}

// A kind recognised by its content; an unreadable file is no such kind.
bool file_passes(const std::string &name, int (*check)(FILE *))
{
    FILE *f = fopen(name.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    int rc = check(f);
    fclose(f);
    return rc == 0;
}

char *try_zipcode(const std::string &name, bool write_mode, bool &recognised)
{
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() <= 2 || base[1] != '!') {
        return nullptr;
    }
    if (!file_passes(name, zipcode_check_set)) {
        return nullptr;
    }
    recognised = true;
    if (write_mode) {
        return nullptr;
    }
    return try_disk_tool({"zuvodisk", "-zcreate", name}, 2);
}

char *try_lynx(const std::string &name, bool write_mode, bool &recognised)
{
    if (!file_passes(name, lynx_check_archive)) {
        return nullptr;
    }
    recognised = true;
    if (write_mode) {
        return nullptr;
    }
    return try_disk_tool({"zuvodisk", "-format", "lynximage,00", "zvx", "-unlynx", name}, 4);
}

// Tries every kind in order; the temporary file holding the content, or null.
char *try_uncompress(const std::string &name, bool write_mode, int &kind, bool &refused)
{
    for (const archiver_t &a : archivers) {
        bool recognised = false;
        char *tmp = try_archive(name, write_mode, a, recognised);
        if (tmp != nullptr || (recognised && write_mode)) {
            kind = COMPR_ARCHIVE;
            refused = tmp == nullptr;
            return tmp;
        }
    }
    bool too_large = false;
    if (char *tmp = try_gzip(name, too_large)) {
        kind = COMPR_GZIP;
        return tmp;
    }
    if (too_large) {
        refused = true;
        return nullptr;
    }
    if (name.size() >= 5 && ends_with_nocase(name, ".bz2")) {
        if (char *tmp = try_program({"bzip2", "-cd", name})) {
            kind = COMPR_BZIP;
            return tmp;
        }
    }
    bool recognised = false;
    char *tmp = try_zipcode(name, write_mode, recognised);
    if (tmp != nullptr || (recognised && write_mode)) {
        kind = COMPR_ZIPCODE;
        refused = tmp == nullptr;
        return tmp;
    }
    recognised = false;
    tmp = try_lynx(name, write_mode, recognised);
    if (tmp != nullptr || (recognised && write_mode)) {
        kind = COMPR_LYNX;
        refused = tmp == nullptr;
        return tmp;
    }
    if (name.size() >= 4 && ends_with_nocase(name, ".tzx")) {
        if (char *t = try_program({"64tzxtap", name})) {
            kind = COMPR_TZX;
            return t;
        }
    }
    return nullptr;
}

// A name that promises packed content whose unpacking failed is worth a word in the log: the
// reader will see the raw bytes.
bool looks_packed(const std::string &name)
{
    for (const archiver_t &a : archivers) {
        if (name.size() > strlen(a.extension) && ends_with_nocase(name, a.extension)) {
            return true;
        }
    }
    return archdep_file_is_gzip(name.c_str()) || (name.size() >= 5 && ends_with_nocase(name, ".bz2")) ||
           (name.size() >= 4 && ends_with_nocase(name, ".tzx"));
}

void add_record(char *tmp_name, char *source_name, int write_mode, FILE *stream, int kind)
{
    zfile_t *z = static_cast<zfile_t *>(lib_malloc(sizeof(zfile_t)));
    z->tmp_name = tmp_name;
    z->source_name = source_name;
    z->write_mode = write_mode;
    z->stream = stream;
    z->kind = kind;
    z->close_action = ZFILE_KEEP;
    z->request = nullptr;
    z->prev = nullptr;
    z->next = zfile_list;
    if (zfile_list != nullptr) {
        zfile_list->prev = z;
    }
    zfile_list = z;
}

void unlink_record(zfile_t *z)
{
    if (z->prev != nullptr) {
        z->prev->next = z->next;
    } else {
        zfile_list = z->next;
    }
    if (z->next != nullptr) {
        z->next->prev = z->prev;
    }
}

void free_record(zfile_t *z)
{
    lib_free(z->tmp_name);
    lib_free(z->source_name);
    lib_free(z->request);
    lib_free(z);
}

// Packs through a second descriptor of the replacement file; nothing was buffered in it before.
int pack_gzip(const char *src, int out_fd)
{
    FILE *in = fopen(src, "rb");
    if (in == nullptr) {
        return -1;
    }
    file_ptr fin(in, &fclose);
    int gz_fd = dup(out_fd);
    if (gz_fd < 0) {
        return -1;
    }
    gzFile gz = gzdopen(gz_fd, "wb9");
    if (gz == nullptr) {
        close(gz_fd);
        return -1;
    }
    unsigned char buf[256];
    size_t n;
    bool ok = true;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) {
        if (gzwrite(gz, buf, (unsigned)n) != (int)n) {
            ok = false;
            break;
        }
    }
    if (ferror(in)) {
        ok = false;
    }
    if (gzclose(gz) != Z_OK) {
        ok = false;
    }
    return ok ? 0 : -1;
}

// bzip2 packs into a file of its own, copied afterwards into the replacement.
int pack_bzip2(const char *src, FILE *out)
{
    char *packed = nullptr;
    if (run({"bzip2", "-c", src}, &packed) != 0) {
        remove_tmp(packed);
        return -1;
    }
    FILE *in = fopen(packed, "rb");
    bool ok = in != nullptr;
    if (in != nullptr) {
        unsigned char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, in)) > 0) {
            if (fwrite(buf, 1, n, out) != n) {
                ok = false;
                break;
            }
        }
        ok = !ferror(in) && ok;
        fclose(in);
    }
    remove_tmp(packed);
    return ok ? 0 : -1;
}

int compress_into(const zfile_t *z, FILE *out)
{
    if (z->kind == COMPR_GZIP) {
        if (pack_gzip(z->tmp_name, fileno(out)) < 0) {
            return -1;
        }
        archdep_file_set_gzip(z->source_name);
        return 0;
    }
    return pack_bzip2(z->tmp_name, out);
}

int zfile_compress(const zfile_t *z)
{
    switch (z->kind) {
    case COMPR_GZIP:
    case COMPR_BZIP:
        break;
    case COMPR_ARCHIVE:
        log_error(zlog, "compress: trying to compress archive-file.");
        return -1;
    case COMPR_ZIPCODE:
        log_error(zlog, "compress: trying to compress zipcode-file.");
        return -1;
    case COMPR_LYNX:
        log_error(zlog, "compress: trying to compress lynx-file.");
        return -1;
    case COMPR_TZX:
        log_error(zlog, "compress: trying to compress tzx-file.");
        return -1;
    default:
        log_error(zlog, "compress: unknown compression type");
        return -1;
    }
    // The packed file replaces the source only when it is whole; through a link, the file the
    // link names is replaced.
    filereplace_t *fr = filereplace_open(z->source_name);
    if (fr == nullptr) {
        return -1;
    }
    if (compress_into(z, filereplace_file(fr)) < 0) {
        filereplace_abort(fr);
        return -1;
    }
    return filereplace_commit(fr, nullptr);
}

void zinit()
{
    if (!zinit_done) {
        zlog = log_open("ZFile");
        zfile_list = nullptr;
        zinit_done = true;
    }
}

} // namespace

FILE *zfile_fopen(const char *name, const char *mode)
{
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    zinit();

    int write_mode = (strchr(mode, 'w') != nullptr || strchr(mode, '+') != nullptr) ? 1 : 0;
    if (write_mode && ioutil_access(name, IOUTIL_ACCESS_W_OK) != 0) {
        return nullptr;
    }

    // Tools always get the absolute name, so a file name can never begin with "-".
    char *source_name = nullptr;
    archdep_expand_path(&source_name, name);
    const std::string abs = source_name;

    int kind = COMPR_NONE;
    bool refused = false;
    char *tmp = try_uncompress(abs, write_mode != 0, kind, refused);
    if (refused) {
        lib_free(source_name);
        errno = EACCES;
        return nullptr;
    }
    if (tmp != nullptr) {
        FILE *stream = fopen(tmp, mode);
        if (stream == nullptr) {
            int err = errno;
            remove_tmp(tmp);
            lib_free(source_name);
            errno = err;
            return nullptr;
        }
        add_record(tmp, source_name, write_mode, stream, kind);
        return stream;
    }

    if (looks_packed(abs)) {
        log_warning(zlog, "Cannot unpack `%s'; opening it as it is.", name);
    }
    FILE *stream = fopen(name, mode);
    if (stream == nullptr) {
        lib_free(source_name);
        return nullptr;
    }
    add_record(nullptr, source_name, write_mode, stream, COMPR_NONE);
    return stream;
}

int zfile_fclose(FILE *stream)
{
    if (!zinit_done) {
        errno = EBADF;
        return -1;
    }
    zfile_t *z = zfile_list;
    while (z != nullptr && z->stream != stream) {
        z = z->next;
    }
    if (z == nullptr) {
        return fclose(stream);
    }

    // The stream is gone either way; a kept record must not match a later stream at the same
    // address.
    int rc = fclose(stream);
    z->stream = nullptr;
    if (rc != 0) {
        return -1;
    }

    if (z->tmp_name != nullptr) {
        if (z->write_mode && z->source_name != nullptr && zfile_compress(z) < 0) {
            // The user's changes stay in the temporary file.
            errno = EBADF;
            return -1;
        }
        if (ioutil_remove(z->tmp_name) < 0) {
            log_error(zlog, "Cannot unlink `%s': %s", z->tmp_name, strerror(errno));
        }
    }
    if (z->close_action == ZFILE_DEL || z->close_action == ZFILE_REQUEST) {
        if (ioutil_remove(z->source_name) < 0) {
            log_error(zlog, "Cannot unlink `%s': %s", z->source_name, strerror(errno));
        }
    }
    unlink_record(z);
    free_record(z);
    return 0;
}

int zfile_close_action(const char *filename, int action, const char *request_str)
{
    char *fullname = nullptr;
    archdep_expand_path(&fullname, filename);
    zfile_t *z = zfile_list;
    while (z != nullptr && (z->source_name == nullptr || strcmp(z->source_name, fullname) != 0)) {
        z = z->next;
    }
    lib_free(fullname);
    if (z == nullptr) {
        return -1;
    }
    z->close_action = action;
    lib_free(z->request);
    z->request = request_str ? lib_stralloc(request_str) : nullptr;
    return 0;
}

// Records still open are forgotten; the temporary copies of files opened for reading go with
// them, those of written files hold changes not packed back and stay.
void zfile_shutdown(void)
{
    zfile_t *z = zfile_list;
    while (z != nullptr) {
        zfile_t *next = z->next;
        if (z->tmp_name != nullptr && !z->write_mode) {
            ioutil_remove(z->tmp_name);
        }
        free_record(z);
        z = next;
    }
    zfile_list = nullptr;
}
