// Line-level file input and output: one file open at a time, read in large
// blocks and split at newlines, written through a large buffer, with the
// cipher applied to the text of CRYPT buffers.
#include "files/files.h"

#include "display/display.h"
#include "text/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>


static constexpr std::size_t RBUFSIZE = 1 << 18;   // bytes per read
static constexpr std::size_t WBUFSIZE = 1 << 18;   // bytes per write
static constexpr std::size_t LINESTART = 128;      // a fresh line buffer

static int rfd = -1;                 // file being read
static char *rbuf = nullptr;         // block read from it
static std::size_t rpos = 0, rend = 0;
static bool rdone = false;           // end of file reached
static bool rfail = false;           // a read failed

static int wfd = -1;                 // file being written
static char *wbuf = nullptr;         // bytes not yet written
static std::size_t wused = 0;
static bool wfail = false;           // a write failed (already reported)

// Opens without waiting: a named pipe with no one at the other end would
// otherwise hold the editor until someone came. Reads and writes block
// again once the file is open.
static int openfile(const char *fn, int flags, mode_t mode = 0)
{
    int fd = open(fn, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd >= 0) {
        int fl = fcntl(fd, F_GETFL);
        if (fl != -1)
            (void)fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

int ffropen(const char *fn)
{
    int fd = openfile(fn, O_RDONLY);
    if (fd < 0)
        return FIO_NOFILE;
    rfd = fd;
    rpos = rend = 0;
    rdone = rfail = false;
    eofflag = FALSE;
    return FIO_OK;
}

static int wsetup(int fd)
{
    if (wbuf == nullptr)
        wbuf = static_cast<char *>(room(WBUFSIZE));
    if (wbuf == nullptr) {
        close(fd);
        mlwrite("Cannot open file for writing");
        return FIO_ERROR;
    }
    wfd = fd;
    wused = 0;
    wfail = false;
    return FIO_OK;
}

int ffwopen(const char *fn, const char *mode)
{
    int flags = O_WRONLY | O_CREAT | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
    int fd = openfile(fn, flags, 0666);
    if (fd < 0) {
        mlwrite("Cannot open file for writing");
        return FIO_ERROR;
    }
    return wsetup(fd);
}

int ffwopenfd(int fd) { return wsetup(fd); }

// Writes len bytes straight to the file, through short writes.
static bool wall(const char *p, std::size_t len)
{
    while (len > 0) {
        ssize_t n = write(wfd, p, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

static bool wflush()
{
    bool ok = wall(wbuf, wused);
    wused = 0;
    return ok;
}

static int werror()
{
    wfail = true;
    mlwrite("Write I/O error");
    return FIO_ERROR;
}

// Appends bytes to the write buffer, enciphering copies when asked.
static bool wput(const char *p, std::size_t len, bool cipher)
{
    if (!cipher && len >= WBUFSIZE) {
        return wflush() && wall(p, len);
    }
    while (len > 0) {
        if (wused == WBUFSIZE && !wflush())
            return false;
        std::size_t n = WBUFSIZE - wused;
        if (n > len)
            n = len;
        std::memcpy(wbuf + wused, p, n);
        if (cipher)
            ecrypt(wbuf + wused, static_cast<unsigned>(n));
        wused += n;
        p += n;
        len -= n;
    }
    return true;
}

int ffputline(const char *buf, std::int32_t nbuf)
{
    if (wfail)
        return FIO_ERROR;
    // The common case: a plain line and its newline fit in the buffer.
    if (wbuf && !cryptflag && lterm[0] == 0 && nbuf >= 0 && static_cast<std::size_t>(nbuf) < WBUFSIZE - wused) {
        std::memcpy(wbuf + wused, buf, static_cast<std::size_t>(nbuf));
        wused += static_cast<std::size_t>(nbuf);
        wbuf[wused++] = '\n';
        return FIO_OK;
    }
    if (!wput(buf, static_cast<std::size_t>(nbuf), cryptflag != 0))
        return werror();
    bool ok = lterm[0] ? wput(lterm, std::strlen(lterm), false) : wput("\n", 1, false);
    if (!ok)
        return werror();
    return FIO_OK;
}

int ffsync()
{
    if (wfd < 0 || wfail)
        return FIO_ERROR;
    if (!wflush())
        return werror();
    if (fsync(wfd) != 0) {
        wfail = true;
        mlwrite("Error closing file");
        return FIO_ERROR;
    }
    return FIO_OK;
}

int ffclose()
{
    int status = FIO_OK;
    if (fline) {
        release(fline);
        fline = nullptr;
        flen = 0;
    }
    if (rfd >= 0) {
        close(rfd);
        rfd = -1;
        release(rbuf);
        rbuf = nullptr;
    }
    if (wfd >= 0) {
        if (!wfail && !wflush())
            status = werror();
        if (close(wfd) != 0 && status == FIO_OK && !wfail) {
            mlwrite("Error closing file");
            status = FIO_ERROR;
        }
        if (wfail)
            status = FIO_ERROR;
        wfd = -1;
        release(wbuf);
        wbuf = nullptr;
    }
    return status;
}

// Makes room for need bytes in the line buffer, doubling it.
static bool fgrow(std::size_t need)
{
    if (need <= flen)
        return true;
    std::size_t size = flen;
    while (size < need)
        size *= 2;
    auto *np = static_cast<char *>(reroom(fline, size));
    if (np == nullptr)
        return false;
    fline = np;
    flen = size;
    return true;
}

static bool refill()
{
    if (rbuf == nullptr) {
        rbuf = static_cast<char *>(room(RBUFSIZE));
        if (rbuf == nullptr) {
            rfail = true;
            return false;
        }
    }
    for (;;) {
        ssize_t n = read(rfd, rbuf, RBUFSIZE);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            rfail = true;
        else if (n == 0)
            rdone = true;
        rpos = 0;
        rend = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n > 0;
    }
}

int ffgetline(std::int32_t *nbytes)
{
    if (eofflag)
        return FIO_EOF;
    if (fline && flen > LINESTART) {
        release(fline);
        fline = nullptr;
        flen = 0;
    }
    if (fline == nullptr) {
        fline = static_cast<char *>(room(LINESTART));
        if (fline == nullptr)
            return FIO_NOMEM;
        flen = LINESTART;
    }
    std::size_t used = 0;
    bool ended = false;   // a newline (or the longest line possible) ended it
    while (!ended) {
        if (rpos == rend) {
            if (rdone || rfail)
                break;
            bool nomem = rbuf == nullptr;
            if (!refill()) {
                if (nomem && rbuf == nullptr)
                    return FIO_NOMEM;
                break;
            }
        }
        const char *start = rbuf + rpos;
        auto *nl = static_cast<const char *>(std::memchr(start, '\n', rend - rpos));
        std::size_t take = nl ? static_cast<std::size_t>(nl - start) : rend - rpos;
        // A line longer than a Line can hold goes on in the next one.
        if (used + take >= static_cast<std::size_t>(MAXLINE)) {
            take = static_cast<std::size_t>(MAXLINE) - used;
            nl = nullptr;
            ended = true;
        }
        if (!fgrow(used + take + 1))
            return FIO_NOMEM;
        std::memcpy(fline + used, start, take);
        used += take;
        rpos += take;
        if (nl) {
            ++rpos;
            ended = true;
        }
    }
    // A last line of carriage returns alone is still a line, an empty one.
    bool collected = used > 0;
    while (used > 0 && (fline[used - 1] == '\r' || fline[used - 1] == '\n'))
        --used;
    *nbytes = static_cast<std::int32_t>(used);
    if (!ended) {
        if (rfail) {
            mlwrite("File read error");
            return FIO_ERROR;
        }
        if (!collected)
            return FIO_EOF;
        eofflag = TRUE;
    }
    fline[used] = 0;
    if (cryptflag)
        ecrypt(fline, static_cast<unsigned>(used));
    return FIO_OK;
}

int ffgetline_view(const char **text, std::int32_t *nbytes)
{
    // A whole line in the block already read is handed out where it lies;
    // anything else (a line across blocks, the last line, ciphered text)
    // goes through the line buffer.
    if (!eofflag && !cryptflag && rpos < rend) {
        const char *start = rbuf + rpos;
        auto *nl = static_cast<const char *>(std::memchr(start, '\n', rend - rpos));
        if (nl && nl - start < static_cast<std::ptrdiff_t>(MAXLINE)) {
            std::size_t used = static_cast<std::size_t>(nl - start);
            rpos += used + 1;
            while (used > 0 && start[used - 1] == '\r')
                --used;
            *text = start;
            *nbytes = static_cast<std::int32_t>(used);
            return FIO_OK;
        }
    }
    int s = ffgetline(nbytes);
    *text = fline;
    return s;
}

std::size_t ffwhole(const char **text)
{
    if (eofflag || cryptflag || rpos >= rend)
        return 0;
    const char *start = rbuf + rpos;
    auto *nl = static_cast<const char *>(memrchr(start, '\n', rend - rpos));
    *text = start;
    return nl ? static_cast<std::size_t>(nl - start) + 1 : 0;
}

void ffskip(std::size_t n) { rpos += n; }

int fexist(const char *fname)
{
    int fd = openfile(fname, O_RDONLY);
    if (fd < 0)
        return FALSE;
    close(fd);
    return TRUE;
}
