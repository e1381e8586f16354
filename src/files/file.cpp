// File commands: reading, inserting, finding, viewing and writing files,
// the safe save that replaces a file atomically, and buffer names derived
// from file names.
#include "files/files.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/term.h"
#include "edit/edit.h"
#include "language/language.h"
#include "text/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char *makename(char *bname, const char *fname)
{
    const char *cp = std::strrchr(fname, '/');
    cp = cp ? cp + 1 : fname;
    int i = 0;
    while (cp[i] && cp[i] != ';' && i < NBUFN - 1) {
        bname[i] = cp[i];
        ++i;
    }
    bname[i] = 0;
    return const_cast<char *>(cp);
}

void unqname(char *name)
{
    while (bfind(name, FALSE, 0) != nullptr) {
        std::size_t len = std::strlen(name);
        if (len > 0 && name[len - 1] >= '0' && name[len - 1] <= '8') {
            name[len - 1]++;
        } else if (len < NBUFN - 1) {
            name[len] = '0';
            name[len + 1] = 0;
        } else {
            // No room to grow: count in the last five places instead.
            for (int k = 0; k < 100000; ++k) {
                std::snprintf(name + NBUFN - 6, 6, "%05d", k);
                if (bfind(name, FALSE, 0) == nullptr)
                    return;
            }
            return;
        }
    }
}

// Keypad mode is off while a file is read or written.
struct kbdpause {
    kbdpause() { term.kbd_close(); }
    ~kbdpause() { term.kbd_open(); }
};

static void allmodes()
{
    for_each_window([](Window *wp) { wp->flags |= WF_MODE; });
}

static const char *plural(long n) { return n > 1 ? "s" : ""; }

static const char *failnote(int s)
{
    if (s == FIO_ERROR)
        return "I/O ERROR, ";
    if (s == FIO_NOMEM)
        return "OUT OF MEMORY, ";
    return "";
}

// Reads lines until the reader stops, linking each new line in between
// prev and next, in order; the last line linked goes to *lastp. Lines are
// carved from large shared blocks. The count goes to *nline.
static int readlines(long *nline, Line *prev, Line *next, Line **lastp)
{
    LineBlock *blk = nullptr;
    std::size_t left = 0;
    long n = 0;
    int s;
    for (;;) {
        // The whole lines of the block read go straight from it into lines.
        const char *run;
        std::size_t size = ffwhole(&run);
        const char *p = run, *end = run + size;
        Line *lp = nullptr;
        while (p < end) {
            auto *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            std::size_t len = static_cast<std::size_t>(nl - p);
            while (len > 0 && p[len - 1] == '\r')
                --len;
            lp = lcarve(&blk, &left, p, static_cast<std::int32_t>(len));
            if (lp == nullptr)
                break;
            prev->next = lp;
            lp->prev = prev;
            prev = lp;
            ++n;
            p = nl + 1;
        }
        ffskip(static_cast<std::size_t>(p - run));
        if (p < end) {
            s = FIO_NOMEM;
            break;
        }
        // Then one line through the reader: across the block's edge, the
        // last line of the file, or any line of ciphered text.
        std::int32_t nbytes = 0;
        const char *text = nullptr;
        s = ffgetline_view(&text, &nbytes);
        if (s != FIO_OK)
            break;
        lp = lcarve(&blk, &left, text, nbytes);
        if (lp == nullptr) {
            s = FIO_NOMEM;
            break;
        }
        prev->next = lp;
        lp->prev = prev;
        prev = lp;
        ++n;
    }
    prev->next = next;
    next->prev = prev;
    *lastp = prev;
    *nline = n;
    return s;
}

int readin(const char *fname, int)
{
    char name[NFILEN];
    bytecopy(name, fname, NFILEN - 1);   // fname may be the buffer's own field
    Buffer *bp = curbp;
    int s = bclear(bp);
    if (s != TRUE)
        return s;
    // The file replaces all of the text, also what a narrowing hid.
    for (Line **chain : {&bp->narrow_top, &bp->narrow_bottom}) {
        while (Line *lp = *chain) {
            *chain = lp->next;
            ldispose(lp);
        }
    }
    bp->flags &= static_cast<unsigned char>(~(BF_INVISIBLE | BF_CHANGED | BF_TRUNCATED | BF_NARROWED));
    bytecopy(bp->file_name, name, NFILEN - 1);
    execkey(&readhook, FALSE, 1);
    s = resetkey();
    if (s != TRUE)
        return s;
    {
        kbdpause pause;
        if (ffropen(name) == FIO_NOFILE) {
            // Only a missing file is new. One that is there but cannot be
            // read is not: the empty buffer is marked truncated, so that a
            // save asks before putting it in the file's place.
            if (errno == ENOENT || errno == ENOTDIR) {
                mlwrite("[New file]");
            } else {
                mlwrite("[Cannot read file]");
                bp->flags |= BF_TRUNCATED;
            }
            s = FIO_NOFILE;
        } else {
            mlwrite("[Reading file]");
            long nline;
            Line *hp = bp->header;
            bool empty = hp->next == hp;   // the read hook may have put text in
            Line *last;
            s = readlines(&nline, hp->prev, hp, &last);
            ffclose();
            // The end's line number comes free here, saving the first walk
            // to the end of a large file.
            lnum_forget(bp);
            if (empty) {
                bp->lnum_line = hp;
                bp->lnum = static_cast<std::int32_t>(nline + 1);
            }
            if (s != FIO_ERROR && access(name, W_OK) != 0) {
                bp->modes |= MODE_VIEW;
                bp->opened |= OPEN_RDONLY;
            }
            if (s == FIO_ERROR || s == FIO_NOMEM)
                bp->flags |= BF_TRUNCATED;
            mlwrite("[%sRead %D line%s]", failnote(s), nline, plural(nline));
        }
    }
    wrewind(bp);
    // The text is the file's, unless the read hook changed it.
    undo_savepoint(bp, (bp->flags & BF_CHANGED) == 0);
    disk_note(bp);
    recover_check(bp);
    return s == FIO_NOFILE || s == FIO_ERROR ? FALSE : TRUE;
}

int ifile(const char *fname)
{
    char name[NFILEN];
    bytecopy(name, fname, NFILEN - 1);
    curbp->flags |= BF_CHANGED;
    curbp->flags &= static_cast<unsigned char>(~BF_INVISIBLE);
    ++curbp->edits;          // lines go in behind the primitives' back
    ++text_edits;
    if (ffropen(name) == FIO_NOFILE) {
        mlwrite("[No such file]");
        return FALSE;
    }
    mlwrite("[Inserting file]");
    int s = resetkey();
    if (s != TRUE) {
        ffclose();
        return s;
    }
    Line *after = curwp->point_line;    // the inserted lines go before it
    Line *prev = after->prev;
    long nline;
    s = readlines(&nline, prev, prev->next, &prev);
    ffclose();
    lnum_forget(curbp);
    if (s == FIO_ERROR || s == FIO_NOMEM)
        curbp->flags |= BF_TRUNCATED;
    mlwrite("[%sInserted %D line%s]", failnote(s), nline, plural(nline));
    curwp->point_line = after;
    curwp->point_offset = 0;
    for_each_window([](Window *wp) {
        if (wp->buffer == curbp)
            wp->flags |= WF_HARD | WF_MODE;
    });
    savewindow(curbp, curwp);
    // Undo records hold line numbers; lines put in behind their back would
    // make every older record apply to the wrong line.
    if (nline > 0)
        undo_zot(curbp);
    return s == FIO_ERROR ? FALSE : TRUE;
}

// ---- writing

// The next number of the language's random generator, for temporary names.
static long tmpdraw()
{
    long s = 16807 * (seed % 127773) - 2836 * (seed / 127773);
    if (s <= 0)
        s += 2147483647;
    seed = s;
    return s;
}

// Creates the temporary file beside target: the directory and the first
// character of the last component, then a number. Exclusive creation, so
// an existing file (or a link planted there) is never opened.
static int tmpcreate(const char *target, char *tmp, std::size_t tmpsize)
{
    const char *slash = std::strrchr(target, '/');
    int plen = slash ? static_cast<int>(slash - target) + 2 : 1;
    for (int tries = 0; tries < 1000; ++tries) {
        unsigned num = static_cast<unsigned>(tmpdraw() + tries) & 0xffffu;
        std::snprintf(tmp, tmpsize, "%.*s%u", plen, target, num);
        int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    mlwrite("Cannot open file for writing");
    return -1;
}

// Gives the temporary file the owner, group and permission bits of the
// file it replaces. Bits that would grant access to a group or owner the
// new file could not be given are left off.
static void copyowner(int fd, const struct stat &st)
{
    mode_t mode = st.st_mode & 07777;
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        mode &= static_cast<mode_t>(~S_ISUID);
        if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
            mode &= static_cast<mode_t>(~(S_ISGID | S_IRWXG));
    }
    (void)fchmod(fd, mode);
}

static void syncdir(const char *path)
{
    char dir[NFILEN + 8];
    bytecopy(dir, path, sizeof dir - 1);
    char *slash = std::strrchr(dir, '/');
    if (slash == nullptr)
        std::strcpy(dir, ".");
    else if (slash == dir)
        dir[1] = 0;
    else
        *slash = 0;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);
        close(fd);
    }
}

static int putlines(long *nline)
{
    *nline = 0;
    for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next) {
        if (ffputline(reinterpret_cast<const char *>(ltext(lp)), lp->length) != FIO_OK)
            return FIO_ERROR;
        ++*nline;
    }
    return FIO_OK;
}

// Copies everything from one open file to another, then syncs it.
static bool copyfd(int from, int to)
{
    static char buf[1 << 16];
    for (;;) {
        ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return fsync(to) == 0;
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(to, buf + off, static_cast<std::size_t>(n - off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            off += w;
        }
    }
}

// Copies the file named from over the file named to, in place.
static bool copyover(const char *from, const char *to, int toflags)
{
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int out = open(to, O_WRONLY | O_CLOEXEC | toflags, 0600);
    bool ok = out >= 0 && copyfd(in, out);
    if (out >= 0 && close(out) != 0)
        ok = false;
    close(in);
    return ok;
}

// A file with more than one name is written over in place, so that every
// name sees the new text and owner, permission bits and links stay. First
// a complete, synced copy of the old text is made beside it; should the
// new text not go in whole, the copy is put back. The copy goes after.
static int inplace(const char *target)
{
    char bak[PATH_MAX + 8];
    int fd = tmpcreate(target, bak, sizeof bak);
    if (fd < 0)
        return FALSE;
    close(fd);
    if (!copyover(target, bak, O_TRUNC)) {
        unlink(bak);
        mlwrite("Cannot copy the old text: not saved");
        return FALSE;
    }
    syncdir(bak);
    int tfd = open(target, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (tfd < 0) {
        unlink(bak);
        mlwrite("Cannot open file for writing");
        return FALSE;
    }
    mlwrite("[Writing...]");
    long nline = 0;
    int s = ffwopenfd(tfd);
    if (s == FIO_OK)
        s = putlines(&nline);
    if (s == FIO_OK)
        s = ffsync();
    if (ffclose() != FIO_OK)
        s = FIO_ERROR;
    if (s != FIO_OK) {
        // The write's own message stays unless the old text cannot be put back.
        if (copyover(bak, target, O_TRUNC))
            unlink(bak);
        else
            mlwrite("Write I/O error: the old text is in %s", bak);
        return FALSE;
    }
    unlink(bak);
    mlwrite("[Wrote %D line%s]", nline, plural(nline));
    return TRUE;
}

int writeout(const char *fname, const char *mode)
{
    char name[NFILEN];
    bytecopy(name, fname, NFILEN - 1);
    execkey(&writehook, FALSE, 1);

    // A link is followed: the file it names is replaced, the link stays.
    char target[PATH_MAX];
    bytecopy(target, name, sizeof target - 1);
    struct stat st;
    bool safe = false;
    if (ssave && mode[0] == 'w' && stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
        safe = true;
        struct stat lst;
        if (lstat(name, &lst) == 0 && S_ISLNK(lst.st_mode) && realpath(name, target) == nullptr)
            bytecopy(target, name, sizeof target - 1);
    }

    // A write that fails takes back what it wrote: a file it made is
    // removed, one it appended to goes back to its old length.
    struct stat old;
    bool fresh = false, grown = false;
    if (!safe) {
        if (lstat(name, &old) != 0)
            fresh = errno == ENOENT;
        else
            grown = mode[0] == 'a' && S_ISREG(old.st_mode);
    }

    int s = resetkey();
    if (s != TRUE)
        return s;
    kbdpause pause;
    if (safe && st.st_nlink > 1)
        return inplace(target);
    char tmp[PATH_MAX + 8] = "";
    int fd = -1;
    if (safe) {
        fd = tmpcreate(target, tmp, sizeof tmp);
        if (fd < 0 || ffwopenfd(fd) != FIO_OK) {
            if (fd >= 0)
                unlink(tmp);
            return FALSE;
        }
    } else if (ffwopen(name, mode) != FIO_OK) {
        return FALSE;
    }

    mlwrite("[Writing...]");
    long nline;
    s = putlines(&nline);
    if (safe && s == FIO_OK) {
        s = ffsync();
        if (s == FIO_OK)
            copyowner(fd, st);
    }
    if (ffclose() != FIO_OK)
        s = FIO_ERROR;
    if (s != FIO_OK) {
        if (safe)
            unlink(tmp);
        else if (fresh)
            unlink(name);
        else if (grown)
            (void)truncate(name, old.st_size);
        return FALSE;
    }

    char msg[NFILEN + PATH_MAX + 64];
    std::snprintf(msg, sizeof msg, "[Wrote %ld line%s", nline, plural(nline));
    int status = TRUE;
    if (safe) {
        if (rename(tmp, target) != 0) {
            std::size_t len = std::strlen(msg);
            std::snprintf(msg + len, sizeof msg - len, ", saved as %s", tmp);
            status = FALSE;
        } else {
            syncdir(target);
        }
    }
    std::size_t len = std::strlen(msg);
    std::snprintf(msg + len, sizeof msg - len, "]");
    mlwrite("%s", msg);
    return status;
}

// ---- finding files

int getfile(const char *fname, int lockfl)
{
    char name[NFILEN];
    bytecopy(name, fname, NFILEN - 1);
    for (Buffer *bp = bheadp; bp; bp = bp->next) {
        if ((bp->flags & BF_INVISIBLE) || std::strcmp(bp->file_name, name) != 0)
            continue;
        swbuffer(bp);
        Line *lp = curwp->point_line;
        for (int i = curwp->rows / 2; i > 0 && lp->prev != curbp->header; --i)
            lp = lp->prev;
        curwp->top_line = lp;
        curwp->flags |= WF_HARD | WF_MODE;
        mlwrite("[Old buffer]");
        return TRUE;
    }

    char bname[NBUFN];
    makename(bname, name);
    while (bfind(bname, FALSE, 0) != nullptr) {
        unqname(bname);
        if (clexec)
            break;
        char prompt[NBUFN + 32];
        std::snprintf(prompt, sizeof prompt, "Buffer name[%s]: ", bname);
        char reply[NBUFN];
        int s = mlreply(prompt, reply, NBUFN);
        if (s == ABORT)
            return ABORT;
        if (s == FALSE) {
            makename(bname, name);
            unqname(bname);
            break;
        }
        bytecopy(bname, reply, NBUFN - 1);
    }
    Buffer *bp = bfind(bname, TRUE, 0);
    if (bp == nullptr) {
        mlwrite("Cannot create buffer");
        return FALSE;
    }
    if (newscreen)
        newscreen_for(bp);
    swbuffer(bp);
    return readin(name, lockfl);
}

// ---- commands

// Copies a completed or typed file name; FALSE when there is none.
static bool takename(const char *sp, char *out)
{
    if (sp == nullptr || *sp == 0)
        return false;
    bytecopy(out, sp, NFILEN - 1);
    return true;
}

int read_file(int, int)
{
    if (restflag)
        return resterr();
    char name[NFILEN];
    if (!takename(gtfilename("Read file"), name))
        return FALSE;
    return readin(name, TRUE);
}

int insert_file(int, int)
{
    if (restflag)
        return resterr();
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    char name[NFILEN];
    if (!takename(gtfilename("Insert file"), name))
        return FALSE;
    Line *before = curwp->point_line->prev;
    int s = ifile(name);
    if (s == TRUE && yankflag) {
        curwp->point_line = before->next;
        curwp->point_offset = 0;
    }
    return s;
}

int find_file(int, int)
{
    if (restflag)
        return resterr();
    char name[NFILEN];
    if (!takename(gtfilename("Find file"), name))
        return FALSE;
    return getfile(name, TRUE);
}

int view_file(int, int)
{
    if (restflag)
        return resterr();
    char name[NFILEN];
    if (!takename(gtfilename("View file"), name))
        return FALSE;
    int s = getfile(name, FALSE);
    if (s != FALSE) {
        curwp->buffer->modes |= MODE_VIEW;
        allmodes();
    }
    return s;
}

// Before the buffer is written over its own file: TRUE when the file on
// disk is still the one read or saved, or the user wants it replaced.
static bool changedok()
{
    if (disk_differs(curbp) != TRUE)
        return true;
    if (mlyesno("File changed on disk since read; save anyway") == TRUE)
        return true;
    mlwrite("[Aborted]");
    return false;
}

static int writeto(const char *prompt, const char *mode)
{
    if (restflag)
        return resterr();
    char name[NFILEN];
    int s = mlreply(prompt, name, NFILEN);
    if (s != TRUE)
        return s;
    bool own = std::strcmp(name, curbp->file_name) == 0;
    if (own && mode[0] == 'w' && !changedok())
        return FALSE;
    s = writeout(name, mode);
    if (s == TRUE) {
        if (mode[0] == 'w')
            bytecopy(curbp->file_name, name, NFILEN - 1);
        curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
        undo_savepoint(curbp, true);
        allmodes();
        recover_saved(curbp);
        if (own || mode[0] == 'w')
            disk_note(curbp);
    }
    return s;
}

int write_file(int, int) { return writeto("Write file: ", "w"); }
int append_file(int, int) { return writeto("Append file: ", "a"); }

int save_file(int, int)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    // Restricted mode writes only the files the editor was started on.
    if (restflag && !(curbp->opened & OPEN_ARG))
        return resterr();
    if ((curbp->flags & BF_CHANGED) == 0)
        return TRUE;
    if (curbp->file_name[0] == 0) {
        mlwrite("No file name");
        return FALSE;
    }
    if (curbp->flags & BF_TRUNCATED) {
        if (mlyesno("Truncated file..write it out") == FALSE) {
            mlwrite("[Aborted]");
            return FALSE;
        }
    }
    if (curbp->flags & BF_NARROWED) {
        if (mlyesno("Narrowed Buffer..write it out") == FALSE) {
            mlwrite("[Aborted]");
            return FALSE;
        }
    }
    if (!changedok())
        return FALSE;
    int s = writeout(curbp->file_name, "w");
    if (s == TRUE) {
        curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
        undo_savepoint(curbp, true);
        allmodes();
        recover_saved(curbp);
        disk_note(curbp);
    }
    return s;
}

int change_file_name(int, int)
{
    if (restflag)
        return resterr();
    char name[NFILEN];
    int s = mlreply("Name: ", name, NFILEN);
    if (s == ABORT)
        return s;
    if (s == FALSE)
        curbp->file_name[0] = 0;
    else
        bytecopy(curbp->file_name, name, NFILEN - 1);
    disk_note(curbp);
    allmodes();
    curbp->modes &= ~static_cast<std::uint32_t>(MODE_VIEW);
    return TRUE;
}

int show_files(int, int)
{
    char dir[NFILEN];
    int s = mlreply("Directory to show: ", dir, 127);
    if (s == ABORT)
        return s;
    if (s != TRUE)
        dir[0] = 0;
    // A directory named without its "/" is listed itself, not its parent.
    std::size_t len = std::strlen(dir);
    struct stat st;
    if (len > 0 && dir[len - 1] != '/' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
        dir[len] = '/';
        dir[len + 1] = 0;
    }
    Buffer *bp = bfind("File List", TRUE, BF_INVISIBLE);
    if (bp == nullptr || bclear(bp) != TRUE) {
        mlwrite("Can not display file list");
        return FALSE;
    }
    mlwrite("[Building File List]");
    for (char *name = getffile(dir); name; name = getnfile())
        if (addline(bp, name) != TRUE)
            return FALSE;
    wpopup(bp);
    mlerase();
    return TRUE;
}
