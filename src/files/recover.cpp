// Recovery files: the text of every changed buffer kept on disk while it is
// edited, so that a crash, a kill or a hang-up loses at most the last moment
// of typing; the signals that end the editor; and the files changed on disk
// behind the editor's back.
#include "files/files.h"

#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "display/term.h"
#include "display/signals.h"
#include "text/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

// A recovery file is one header line, then the text exactly as a save
// would write it (terminators, cipher). The header starts with a DEL byte,
// which no text file starts with by chance.
static constexpr char RMAGIC[] = "\x7f" "kadre-recovery 1 ";
static constexpr std::size_t NMAGIC = sizeof RMAGIC - 1;
static constexpr char RSUFFIX[] = ".kadre-save";
static constexpr int NSLOTS = 10;          // names per place: .f.kadre-save, ...save1 .. 9
static constexpr std::size_t NHEADER = 2 * PATH_MAX + 512;

struct RecHeader {
    long pid;
    char host[256];
    char name[PATH_MAX];           // the file's full name; empty for a buffer without one
};

static std::uint32_t seen_edits = 0;     // text_edits when every buffer was last written
static std::int64_t dirty_since = -1;    // when a change was first left unwritten, ms
static bool retrying = false;            // a write failed and is due again

static std::int64_t nowms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

static const char *hostname()
{
    static char host[256] = "";
    if (host[0] == 0 && gethostname(host, sizeof host - 1) != 0)
        std::strcpy(host, "localhost");
    host[sizeof host - 1] = 0;
    return host;
}

// Percent-encodes what would break a header field or a file name: spaces,
// control bytes, DEL and "%", and "/" too when slash is set. FALSE when the
// result does not fit.
static bool encode(char *out, std::size_t size, const char *in, bool slash)
{
    std::size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(in); *p; ++p) {
        bool esc = *p <= ' ' || *p == 0x7f || *p == '%' || (slash && *p == '/');
        if (n + (esc ? 3 : 1) >= size)
            return false;
        if (esc) {
            std::snprintf(out + n, 4, "%%%02X", *p);
            n += 3;
        } else {
            out[n++] = static_cast<char>(*p);
        }
    }
    out[n] = 0;
    return true;
}

static void decode(char *s)
{
    char *o = s;
    for (const char *p = s; *p; ++p) {
        unsigned v;
        if (*p == '%' && p[1] && p[2] && std::sscanf(p + 1, "%2x", &v) == 1) {
            *o++ = static_cast<char>(v);
            p += 2;
        } else {
            *o++ = *p;
        }
    }
    *o = 0;
}

// The file's full name: the real directory and the last component.
static bool fullname(const char *fname, char *out, std::size_t size)
{
    char path[PATH_MAX];
    if (fname[0] == '/') {
        bytecopy(path, fname, sizeof path - 1);
    } else {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return false;
        if (std::snprintf(path, sizeof path, "%s/%s", cwd, fname) >= static_cast<int>(sizeof path))
            return false;
    }
    char *slash = std::strrchr(path, '/');
    const char *base = slash + 1;
    *slash = 0;
    char dir[PATH_MAX];
    if (realpath(path[0] ? path : "/", dir) == nullptr)
        bytecopy(dir, path[0] ? path : "/", sizeof dir - 1);
    const char *sep = std::strcmp(dir, "/") == 0 ? "" : "/";
    return std::snprintf(out, size, "%s%s%s", dir, sep, base) < static_cast<int>(size) && *base;
}

// $XDG_STATE_HOME/kadre, else ~/.local/state/kadre; made (mode 0700) when make.
static bool statedir(char *out, std::size_t size, bool make)
{
    const char *xdg = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    int n;
    if (xdg && xdg[0] == '/')
        n = std::snprintf(out, size, "%s/kadre", xdg);
    else if (home && home[0])
        n = std::snprintf(out, size, "%s/.local/state/kadre", home);
    else
        return false;
    if (n >= static_cast<int>(size))
        return false;
    if (!make)
        return true;
    for (char *p = out + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = 0;
        (void)mkdir(out, 0700);
        *p = '/';
    }
    if (mkdir(out, 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    return lstat(out, &st) == 0 && S_ISDIR(st.st_mode);
}

// A short hash for names too long to keep whole.
static unsigned long namehash(const char *s)
{
    unsigned long h = 5381;
    while (*s)
        h = h * 33 + static_cast<unsigned char>(*s++);
    return h & 0xffffffffUL;
}

int recover_path(const Buffer *bp, int slot, int state, char *out, std::size_t size)
{
    char full[PATH_MAX];
    char tail[12] = "";
    if (slot > 0)
        std::snprintf(tail, sizeof tail, "%d", slot);
    if (bp->file_name[0] == 0) {
        // One per buffer and process: nothing else can claim the name.
        char dir[PATH_MAX], ename[3 * NBUFN];
        if (state == 0 || !statedir(dir, sizeof dir, false) || !encode(ename, sizeof ename, bp->name, true))
            return FALSE;
        return std::snprintf(out, size, "%s/buffer-%s-%ld%s", dir, ename, static_cast<long>(getpid()),
                             RSUFFIX) < static_cast<int>(size);
    }
    if (!fullname(bp->file_name, full, sizeof full))
        return FALSE;
    int n;
    if (state == 0) {
        char *slash = std::strrchr(full, '/');
        *slash = 0;
        n = std::snprintf(out, size, "%s/.%s%s%s", full, slash + 1, RSUFFIX, tail);
    } else {
        char dir[PATH_MAX], ename[3 * PATH_MAX];
        if (!statedir(dir, sizeof dir, false))
            return FALSE;
        if (!encode(ename, sizeof ename, full, true))
            return FALSE;
        std::size_t len = std::strlen(ename);
        if (len > 200) {
            // Keep the end of the name, which tells most, and a hash of it all.
            char cut[256];
            std::snprintf(cut, sizeof cut, "%08lx-%s", namehash(ename), ename + len - 180);
            std::strcpy(ename, cut);
        }
        n = std::snprintf(out, size, "%s/%s%s%s", dir, ename, RSUFFIX, tail);
    }
    return n < static_cast<int>(size) ? TRUE : FALSE;
}

// 1: a recovery file of this user (header in *h), 0: nothing there,
// -1: something else, never to be touched.
static int readheader(const char *path, RecHeader *h)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return -1;
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    static char line[NHEADER];
    ssize_t got = 0;
    for (;;) {
        ssize_t r = read(fd, line + got, sizeof line - 1 - static_cast<std::size_t>(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += r;
        if (std::memchr(line, '\n', static_cast<std::size_t>(got)) || got == static_cast<ssize_t>(sizeof line - 1))
            break;
    }
    close(fd);
    line[got] = 0;
    char *nl = std::strchr(line, '\n');
    if (nl == nullptr || std::strncmp(line, RMAGIC, NMAGIC) != 0)
        return -1;
    *nl = 0;
    h->pid = 0;
    h->host[0] = h->name[0] = 0;
    // Fields are name=value, separated by single spaces, values encoded.
    std::string_view rest(line + NMAGIC);
    while (!rest.empty()) {
        std::size_t sp = rest.find(' ');
        std::string_view field = rest.substr(0, sp);
        rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
        std::size_t eq = field.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = field.substr(0, eq), val = field.substr(eq + 1);
        char *dst = nullptr;
        std::size_t cap = 0;
        if (key == "pid") {
            h->pid = 0;
            for (char d : val)
                if (d >= '0' && d <= '9' && h->pid < 1000000000L)
                    h->pid = h->pid * 10 + (d - '0');
        } else if (key == "host") {
            dst = h->host;
            cap = sizeof h->host;
        } else if (key == "name") {
            dst = h->name;
            cap = sizeof h->name;
        }
        if (dst && val.size() < cap) {
            std::memcpy(dst, val.data(), val.size());
            dst[val.size()] = 0;
            decode(dst);
        }
    }
    return 1;
}

static bool ours(const RecHeader &h)
{
    return h.pid == static_cast<long>(getpid()) && std::strcmp(h.host, hostname()) == 0;
}

// The command name of a process, from /proc; empty when unknown.
static void procname(const char *pid, char *out, std::size_t size)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/comm", pid);
    out[0] = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ssize_t n = read(fd, out, size - 1);
    close(fd);
    out[n > 0 ? n : 0] = 0;
}

// The process that wrote it still runs here (and is not this one). A
// number taken over by another program since does not count.
static bool alive(const RecHeader &h)
{
    if (h.pid <= 0 || ours(h) || std::strcmp(h.host, hostname()) != 0)
        return false;
    if (kill(static_cast<pid_t>(h.pid), 0) != 0 && errno != EPERM)
        return false;
    char num[24], theirs[64], mine[64];
    std::snprintf(num, sizeof num, "%ld", h.pid);
    procname(num, theirs, sizeof theirs);
    procname("self", mine, sizeof mine);
    return theirs[0] == 0 || mine[0] == 0 || std::strcmp(theirs, mine) == 0;
}

static char *dupname(const char *s)
{
    // Plain malloc: these names must never cost a buffer its undo records.
    std::size_t len = std::strlen(s) + 1;
    char *p = static_cast<char *>(std::malloc(len));
    if (p)
        std::memcpy(p, s, len);
    return p;
}

static void dropname(char **p)
{
    std::free(*p);
    *p = nullptr;
}

// Removes path when it is still a recovery file and no live editor's.
static void unlinkrec(const char *path, bool mine)
{
    RecHeader h;
    if (readheader(path, &h) == 1 && (mine ? ours(h) : !alive(h)))
        (void)unlink(path);
}

// ---- writing

static char obuf[1 << 16];       // bytes not yet written
static std::size_t oused = 0;
static int ofd = -1;
static bool obad = false;        // a write failed
static long long osize = 0;      // bytes of text written

static void oflush()
{
    const char *p = obuf;
    while (oused > 0 && !obad) {
        ssize_t n = write(ofd, p, oused);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            obad = true;
            break;
        }
        p += n;
        oused -= static_cast<std::size_t>(n);
    }
    oused = 0;
}

static void oput(const char *p, std::size_t len, bool cipher)
{
    while (len > 0 && !obad) {
        if (oused == sizeof obuf)
            oflush();
        std::size_t n = sizeof obuf - oused;
        if (n > len)
            n = len;
        std::memcpy(obuf + oused, p, n);
        if (cipher)
            ecrypt(obuf + oused, static_cast<unsigned>(n));
        oused += n;
        p += n;
        len -= n;
    }
}

static void oline(const Line *lp, bool cipher)
{
    oput(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length), cipher);
    if (lterm[0])
        oput(lterm, std::strlen(lterm), false);
    else
        oput("\n", 1, false);
    osize += lp->length + 1;
}

// The whole text: what a narrowing hides above, the ring, what it hides below.
static void obody(const Buffer *bp, bool cipher)
{
    for (const Line *lp = bp->narrow_top; lp; lp = lp->next)
        oline(lp, cipher);
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        oline(lp, cipher);
    for (const Line *lp = bp->narrow_bottom; lp; lp = lp->next)
        oline(lp, cipher);
}

static void oheader(const Buffer *bp)
{
    char full[PATH_MAX] = "";
    if (bp->file_name[0] && !fullname(bp->file_name, full, sizeof full))
        bytecopy(full, bp->file_name, sizeof full - 1);
    static char ename[3 * PATH_MAX], ehost[3 * 256], ebuf[3 * NBUFN];
    encode(ename, sizeof ename, full, false);
    encode(ehost, sizeof ehost, hostname(), false);
    encode(ebuf, sizeof ebuf, bp->name, false);
    static char head[NHEADER + 3 * PATH_MAX];
    const DiskStamp &d = bp->disk;
    int n = std::snprintf(head, sizeof head, "%spid=%ld host=%s size=%lld mtime=%lld.%09lld name=%s buffer=%s\n",
                          RMAGIC, static_cast<long>(getpid()), ehost,
                          static_cast<long long>(d.state == DISK_PRESENT ? d.size : -1),
                          static_cast<long long>(d.mtime_ns / 1000000000),
                          static_cast<long long>(d.mtime_ns % 1000000000), ename, ebuf);
    if (n > 0 && n < static_cast<int>(sizeof head))
        oput(head, static_cast<std::size_t>(n), false);
    else
        obad = true;
}

// May our recovery file go to path? Free names, our own files and a file
// whose text this buffer took may; another session's file never.
static bool usable(const Buffer *bp, const char *path)
{
    RecHeader h;
    int r = readheader(path, &h);
    if (r == 0)
        return true;
    if (r < 0)
        return false;
    if (ours(h)) {
        // Not the one of another buffer here (the same file read twice).
        for (const Buffer *b = bheadp; b; b = b->next)
            if (b != bp && b->rec_name && std::strcmp(b->rec_name, path) == 0)
                return false;
        return true;
    }
    return bp->rec_found && (bp->rec_flags & REC_TAKEN) && std::strcmp(path, bp->rec_found) == 0 && !alive(h);
}

static bool dirwritable(const char *path)
{
    char dir[PATH_MAX];
    bytecopy(dir, path, sizeof dir - 1);
    char *slash = std::strrchr(dir, '/');
    if (slash == nullptr)
        return false;
    *slash = 0;
    return access(dir[0] ? dir : "/", W_OK) == 0;
}

// Picks where bp's recovery file goes: beside the file when its directory
// can be written, else in the state directory.
static bool choose(const Buffer *bp, char *out, std::size_t size, bool stateonly)
{
    if (bp->rec_name && bp->rec_file && std::strcmp(bp->rec_file, bp->file_name) == 0 &&
        usable(bp, bp->rec_name) && !(stateonly && bp->file_name[0])) {
        bytecopy(out, bp->rec_name, size - 1);
        return true;
    }
    for (int state = stateonly ? 1 : 0; state < 2; ++state) {
        if (state == 1) {
            char dir[PATH_MAX];
            if (!statedir(dir, sizeof dir, true))
                return false;
        }
        for (int slot = 0; slot < NSLOTS; ++slot) {
            if (!recover_path(bp, slot, state, out, size))
                break;
            if (state == 0 && !dirwritable(out))
                break;
            if (usable(bp, out))
                return true;
        }
    }
    return false;
}

// Writes bp's recovery file through a temporary file and a rename.
static bool rwrite(Buffer *bp, bool stateonly = false)
{
    char target[PATH_MAX];
    if (!choose(bp, target, sizeof target, stateonly))
        return false;
    char tmp[PATH_MAX + 32];
    bytecopy(tmp, target, sizeof tmp - 1);
    char *slash = std::strrchr(tmp, '/');
    std::strcpy(slash + 1, ".kadre-save-XXXXXX");
    int fd = mkostemp(tmp, O_CLOEXEC);
    if (fd < 0) {
        // No room is tried again later in the same place; a directory that
        // takes no files sends the file to the state directory.
        bool full = errno == ENOSPC || errno == EDQUOT || errno == EMFILE || errno == ENFILE || errno == ENOMEM;
        return !full && !stateonly && bp->file_name[0] ? rwrite(bp, true) : false;
    }
    ofd = fd;
    oused = 0;
    obad = false;
    osize = 0;
    oheader(bp);
    CipherState saved = cipher_save();
    bool cipher = (bp->modes & MODE_CRYPT) != 0;
    if (cipher)
        primekey(bp);
    obody(bp, cipher);
    cipher_restore(saved);
    oflush();
    bool ok = !obad && fdatasync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ofd = -1;
    // Checked again just before: a file put there meanwhile is not replaced.
    if (!ok || !usable(bp, target) || rename(tmp, target) != 0) {
        (void)unlink(tmp);
        return false;
    }
    if (bp->rec_name && std::strcmp(bp->rec_name, target) != 0 && (bp->rec_flags & REC_WRITTEN))
        unlinkrec(bp->rec_name, true);
    if (bp->rec_name == nullptr || std::strcmp(bp->rec_name, target) != 0) {
        dropname(&bp->rec_name);
        bp->rec_name = dupname(target);
    }
    dropname(&bp->rec_file);
    bp->rec_file = dupname(bp->file_name);
    if (bp->rec_name == nullptr || bp->rec_file == nullptr) {
        (void)unlink(target);
        dropname(&bp->rec_name);
        dropname(&bp->rec_file);
        bp->rec_flags &= static_cast<unsigned char>(~REC_WRITTEN);
        return false;
    }
    bp->rec_flags |= REC_WRITTEN;
    return true;
}

static bool uptodate(const Buffer *bp)
{
    return (bp->rec_flags & REC_WRITTEN) && bp->edits == bp->rec_edits;
}

// One pass over the buffers. force: every changed buffer at once, however
// large. TRUE when nothing is left to write.
static int rpass(bool force)
{
    std::uint32_t edits = text_edits;
    std::int64_t now = nowms();
    int all = TRUE;
    for (Buffer *bp = bheadp; bp; bp = bp->next) {
        if (!bmodified(bp)) {
            if (bp->rec_flags & REC_WRITTEN)
                recover_forget(bp);    // unmarked: the copy is no longer wanted
            continue;
        }
        // A CRYPT buffer without its key cannot be written enciphered, and
        // its plain text never goes to the disk.
        if (uptodate(bp) || ((bp->modes & MODE_CRYPT) && bp->crypt_key[0] == 0))
            continue;
        if (!force && now < bp->rec_due) {
            all = FALSE;
            continue;
        }
        if (rwrite(bp)) {
            bp->rec_edits = bp->edits;
            bp->rec_flags &= static_cast<unsigned char>(~REC_FAILED);
            long long per = osize / RECOVER_BIG;
            bp->rec_due = now + (per > 0 ? per * RECOVER_TYPING_MS : 0);
        } else {
            bp->rec_flags |= REC_FAILED;
            bp->rec_due = now + RECOVER_RETRY_MS;
            all = FALSE;
        }
    }
    if (all) {
        seen_edits = edits;
        dirty_since = -1;
        retrying = false;
        term_idle_ms = 0;
    } else {
        retrying = true;
        term_idle_ms = RECOVER_IDLE_MS;
    }
    return all;
}

int recover_all() { return rpass(true); }

static void idle()
{
    if (recover_enabled && (text_edits != seen_edits || retrying))
        rpass(false);
    else
        term_idle_ms = 0;
}

void recover_arm()
{
    if (!recover_enabled)
        return;
    if (text_edits != seen_edits) {
        if (dirty_since < 0)
            dirty_since = nowms();
        term_idle_ms = RECOVER_IDLE_MS;
    } else if (retrying) {
        term_idle_ms = RECOVER_IDLE_MS;
    }
}

void recover_tick()
{
    if (!recover_enabled || text_edits == seen_edits)
        return;
    recover_arm();
    if (nowms() - dirty_since >= RECOVER_TYPING_MS && kbdmode != KBD_PLAY && !typahead())
        rpass(false);
}

void recover_forget(Buffer *bp)
{
    if (bp->rec_name && (bp->rec_flags & REC_WRITTEN))
        unlinkrec(bp->rec_name, true);
    dropname(&bp->rec_name);
    dropname(&bp->rec_file);
    bp->rec_flags &= static_cast<unsigned char>(~(REC_WRITTEN | REC_FAILED));
    bp->rec_edits = bp->edits;
}

// The buffer's text is thrown away: our copy goes, another session's stays.
static void discarded(Buffer *bp)
{
    recover_forget(bp);
    dropname(&bp->rec_found);
    bp->rec_flags &= static_cast<unsigned char>(~REC_TAKEN);
}

void recover_saved(Buffer *bp)
{
    recover_forget(bp);
    if (bp->rec_found && (bp->rec_flags & REC_TAKEN)) {
        unlinkrec(bp->rec_found, false);   // its text is in the file now
        dropname(&bp->rec_found);
    }
    bp->rec_flags &= static_cast<unsigned char>(~REC_TAKEN);
}

void recover_cleanup()
{
    for (Buffer *bp = bheadp; bp; bp = bp->next)
        recover_forget(bp);
}

// ---- the signals that end the editor

void recover_signal()
{
    int signo = sigexit_seen;
    if (signo == 0)
        return;
    recover_enabled = TRUE;
    rpass(true);
    // The terminal is put back only when there still is one: after a
    // hang-up there is nothing to restore and nobody to see it.
    if (isatty(0) && isatty(1))
        vttidy();
    std::exit(128 + signo);
}

void recover_init()
{
    recover_enabled = TRUE;
    bdiscard = discarded;
    term_idlehook = idle;
    term_idle_ms = 0;
}

void recover_catch()
{
    for (int signo : {SIGHUP, SIGTERM, SIGQUIT})
        sigcatch(signo);
}

// ---- finding another session's recovery file

static bool readall(int fd, char *buf, std::size_t want, std::size_t *got)
{
    *got = 0;
    while (*got < want) {
        ssize_t r = read(fd, buf + *got, want - *got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            break;
        *got += static_cast<std::size_t>(r);
    }
    return true;
}

// The recovery file's text is byte for byte the file's.
static bool sametext(const char *rpath, const char *fname)
{
    int rfd = open(rpath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (rfd < 0)
        return false;
    int ffd = open(fname, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    static char a[1 << 15], b[1 << 15];
    bool same = false;
    // Skip the header line.
    char c;
    ssize_t r;
    while ((r = read(rfd, &c, 1)) == 1 && c != '\n') {
    }
    if (r == 1) {
        for (;;) {
            std::size_t na, nb = 0;
            if (!readall(rfd, a, sizeof a, &na) || (ffd >= 0 && !readall(ffd, b, sizeof b, &nb)))
                break;
            if (na != nb || std::memcmp(a, b, na) != 0)
                break;
            if (na == 0) {
                same = true;
                break;
            }
        }
    }
    close(rfd);
    if (ffd >= 0)
        close(ffd);
    return same;
}

void recover_check(Buffer *bp)
{
    dropname(&bp->rec_found);
    bp->rec_flags &= static_cast<unsigned char>(~REC_TAKEN);
    char full[PATH_MAX];
    if (!recover_enabled || bp->file_name[0] == 0 || !fullname(bp->file_name, full, sizeof full))
        return;
    long busy = 0;
    for (int state = 0; state < 2; ++state) {
        for (int slot = 0; slot < NSLOTS; ++slot) {
            char path[PATH_MAX];
            RecHeader h;
            if (!recover_path(bp, slot, state, path, sizeof path))
                break;
            if (readheader(path, &h) != 1 || std::strcmp(h.name, full) != 0 || ours(h))
                continue;
            if (alive(h)) {
                if (busy == 0)
                    busy = h.pid;
                continue;
            }
            if (sametext(path, bp->file_name)) {
                (void)unlink(path);      // nothing in it that the file lacks
                continue;
            }
            bp->rec_found = dupname(path);
            mlwrite("[Recovery file found: M-X recover-file, or M-X discard-recovery]");
            return;
        }
    }
    if (busy)
        mlwrite("[File is being edited by process %D]", busy);
}

// ---- the commands

int recover_file(int, int)
{
    if (restflag)
        return resterr();
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    RecHeader h;
    if (curbp->rec_found == nullptr || readheader(curbp->rec_found, &h) != 1) {
        mlwrite("[No recovery file]");
        return FALSE;
    }
    if (curbp->flags & BF_NARROWED) {
        mlwrite("[Widen the buffer first]");
        return FALSE;
    }
    int s = resetkey();
    if (s != TRUE)
        return s;
    int crypt = cryptflag;
    if (ffropen(curbp->rec_found) != FIO_OK) {
        mlwrite("[No recovery file]");
        return FALSE;
    }
    // The header line is never enciphered; the text after it is, for a
    // CRYPT buffer, from the cipher's starting state.
    cryptflag = FALSE;
    std::int32_t len = 0;
    s = ffgetline(&len);
    if (crypt)
        primekey(curbp);
    Line *first = nullptr, *last = nullptr;
    long nline = 0;
    while (s == FIO_OK && (s = ffgetline(&len)) == FIO_OK) {
        Line *lp = lalloc(len);
        if (lp == nullptr) {
            s = FIO_NOMEM;
            break;
        }
        std::memcpy(ltext(lp), fline, static_cast<std::size_t>(len));
        lp->next = nullptr;
        if (last)
            last->next = lp;
        else
            first = lp;
        last = lp;
        ++nline;
    }
    ffclose();
    auto freeall = [&first]() {
        while (first) {
            Line *np = first->next;
            ldispose(first);
            first = np;
        }
    };
    if (s != FIO_EOF) {
        freeall();
        if (s == FIO_NOMEM)
            mlwrite("%%Out of memory");
        return FALSE;
    }
    // Out with the old text and in with the recovered, both through the
    // line primitives, so that one undo takes it back.
    long total = 0;
    for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
        total += lp->length + 1;
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 0;
    if (total > 0)
        ldelete(total, FALSE);
    // The lines go in joined by line breaks; the break after the last one
    // is the end of the buffer.
    s = TRUE;
    for (Line *lp = first; lp && s == TRUE; lp = lp->next) {
        if (lp != first)
            s = lnewline();
        for (std::int32_t i = 0; i < lp->length && s == TRUE; ++i)
            s = linsert(1, lgetc(lp, i));
    }
    freeall();
    lchange(WF_HARD);
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 0;
    curwp->top_line = curwp->point_line;
    curwp->flags |= WF_HARD | WF_MODE;
    if (s != TRUE)
        return FALSE;
    curbp->rec_flags |= REC_TAKEN;
    mlwrite("[Recovered %D line%s]", nline, nline == 1 ? "" : "s");
    return TRUE;
}

int discard_recovery(int, int)
{
    if (restflag)
        return resterr();
    RecHeader h;
    if (curbp->rec_found == nullptr || readheader(curbp->rec_found, &h) != 1) {
        dropname(&curbp->rec_found);
        mlwrite("[No recovery file]");
        return FALSE;
    }
    // Our own copy may stand in its place by now (the recovered text was
    // changed); it goes too, and is written again at the next change.
    if (ours(h) && curbp->rec_name && std::strcmp(curbp->rec_name, curbp->rec_found) == 0) {
        (void)unlink(curbp->rec_found);
        dropname(&curbp->rec_name);
        dropname(&curbp->rec_file);
        curbp->rec_flags &= static_cast<unsigned char>(~REC_WRITTEN);
    } else {
        unlinkrec(curbp->rec_found, false);
    }
    dropname(&curbp->rec_found);
    curbp->rec_flags &= static_cast<unsigned char>(~REC_TAKEN);
    mlwrite("[Recovery file removed]");
    return TRUE;
}

// ---- files changed on disk

void disk_note(Buffer *bp)
{
    bp->rec_flags &= static_cast<unsigned char>(~REC_REPORTED);
    bp->disk = DiskStamp{};
    struct stat st;
    if (bp->file_name[0] == 0) {
        bp->disk.state = DISK_UNKNOWN;
    } else if (stat(bp->file_name, &st) == 0) {
        bp->disk.state = DISK_PRESENT;
        bp->disk.size = st.st_size;
        bp->disk.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        bp->disk.ino = st.st_ino;
        bp->disk.dev = st.st_dev;
    } else {
        bp->disk.state = errno == ENOENT ? DISK_ABSENT : DISK_UNKNOWN;
    }
}

int disk_differs(const Buffer *bp)
{
    if (bp->disk.state == DISK_UNKNOWN || bp->file_name[0] == 0)
        return FALSE;
    struct stat st;
    if (stat(bp->file_name, &st) != 0)
        return FALSE;          // gone: a save puts it back, overwriting nothing
    if (bp->disk.state == DISK_ABSENT)
        return TRUE;
    std::int64_t mt = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return st.st_size != bp->disk.size || mt != bp->disk.mtime_ns || st.st_ino != bp->disk.ino ||
                   st.st_dev != bp->disk.dev
               ? TRUE
               : FALSE;
}

void disk_report()
{
    static const Buffer *last = nullptr;
    if (!recover_enabled || (curbp == last && !shell_ran))
        return;
    bool every = shell_ran;
    shell_ran = FALSE;
    last = curbp;
    for (Buffer *bp = bheadp; bp; bp = bp->next) {
        if (bp != curbp && !(every && bp->window_count > 0))
            continue;
        if (bp->active != TRUE || (bp->rec_flags & REC_REPORTED) || !disk_differs(bp))
            continue;
        bp->rec_flags |= REC_REPORTED;
        if (sgarbf)
            update(FALSE);         // a full redraw would wipe the message
        mlwrite("[File changed on disk: M-X read-file to reload]");
        return;
    }
}
