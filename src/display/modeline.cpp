// The two kinds of status text: each window's mode line, composed into the
// virtual screen, and the message line, written straight to the terminal
// and remembered in lastmesg.
#include "display/display.h"
#include "display/term.h"

#include "edit/edit.h"
#include "language/language.h"
#include "text/text.h"
#include "text/utf8.h"
#include "version.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>


char *timeset()
{
    static char buf[32];
    std::time_t now = std::time(nullptr);
    char *s = std::ctime(&now);
    std::snprintf(buf, sizeof buf, "%.24s", s ? s : "");
    return buf;
}

int getdtime(char *out)
{
    const char *t = timeset();
    if (std::strlen(t) < 16) {
        out[0] = 0;
        return FALSE;
    }
    std::snprintf(out, 6, "%.5s", t + 11);
    return TRUE;
}

// ---- the mode line

static void vtputs(const char *s)
{
    while (*s)
        vtputc(static_cast<unsigned char>(*s++));
}

static void vtputn(long n)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%ld", n);
    vtputs(buf);
}

void modeline(Window *wp)
{
    int row = wp->top_row + wp->rows;
    if (!modeflag || vscreen == nullptr || row >= vtrows())
        return;
    Buffer *bp = wp->buffer;
    ScreenRow *vp = vscreen[row];
    vp->flags |= VF_CHANGED;
    vp->hl_start = 0;
    vp->hl_end = vtcols();
    vp->req_fcolor = 7;
    vp->req_bcolor = 0;
    taboff = 0;
    vtmove(row, 0);

    int f = wp == curwp ? '=' : revexist ? ' ' : '-';
    vtputc(bp->flags & BF_TRUNCATED ? '#' : f);
    vtputc(bp->flags & BF_CHANGED ? '*' : f);
    vtputc(bp->flags & BF_NARROWED ? '<' : f);
    vtputc(bp->flags & BF_NARROWED ? '>' : f);

    vtputc(' ');
    vtputs(PRODUCT);
    vtputc(' ');
    vtputs(VERSION);
    vtputc(' ');
    if (timeflag && wp->next == nullptr) {
        char now[6];
        getdtime(now);
        if (now[0]) {
            vtputc('[');
            vtputs(now);
            vtputs("] ");
        }
        std::memcpy(lasttime, now, sizeof lasttime);
    }
    if (dispundo && wp == curwp) {
        vtputc('{');
        vtputn(bp->undo_count);
        vtputs("} ");
    }
    if (wp->first_col > 0) {
        vtputs("[<");
        vtputn(wp->first_col);
        vtputc(']');
    }
    if (posflag && wp == curwp) {
        vtputs("L:");
        vtputn(getlinenum(bp, wp->point_line));
        vtputs(" C:");
        vtputn(findcol(wp->point_line, wp->point_offset));
        vtputc(' ');
    }
    vtputc('(');
    bool first = true;
    for (int i = 0; i < NUMMODES; ++i)
        if (bp->modes & (1u << i)) {
            if (!first)
                vtputc(' ');
            vtputs(modename[i]);
            first = false;
        }
    vtputs(") ");

    vtputc(f);
    vtputc(f);
    vtputc(' ');
    vtputtext(reinterpret_cast<const unsigned char *>(bp->name), static_cast<std::int32_t>(std::strlen(bp->name)));
    vtputc(' ');
    vtputc(f);
    vtputc(f);
    if (bp->file_name[0]) {
        vtputc(' ');
        vtputs("File: ");
        vtputtext(reinterpret_cast<const unsigned char *>(bp->file_name),
                  static_cast<std::int32_t>(std::strlen(bp->file_name)));
        vtputc(' ');
    }
    while (vtcol < vtcols())
        vtputc(f);
}

// ---- the message line

static char hint[128] = "";   // the hint on the message line, if one is shown
static char *lastptr = lastmesg;
static int mlhidden = 0;   // columns written past the right edge, not shown
static unsigned char mlseq[4];   // bytes of a UTF-8 character still coming
static int mlseqn = 0;

static void mlshow(int c)
{
    if (ttcol + 1 < term.cols) {
        term.put_char(c);
        ++ttcol;
    } else {
        ++mlhidden;
    }
}

static void mlshows(const char *s)
{
    while (*s)
        mlshow(static_cast<unsigned char>(*s++));
}

// Bytes of a character that starts with lead byte c.
static int seqwant(unsigned c) { return c >= 0xf5 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 1; }

// How the message line shows the character of s (n bytes, n > 0, one
// character): its escaped form in form, or itself when form stays empty.
// Returns its columns.
static int mlform(const unsigned char *s, int n, char *form, std::size_t size)
{
    form[0] = 0;
    std::int32_t cp;
    u8decode(s, n, &cp);
    if (cp == U8_BAD) {
        std::snprintf(form, size, "<%02X>", static_cast<unsigned>(s[0]));
    } else if (cp < 0xa0) {
        std::snprintf(form, size, "^!^%c", static_cast<char>((cp & 0x7f) ^ 0x40));
    } else if (int w = u8width(cp); w > 0) {
        return w > 2 ? 2 : w;
    } else if (u8combining(cp)) {
        return 0;
    } else {
        std::snprintf(form, size, "<U+%04X>", static_cast<unsigned>(cp));
    }
    return static_cast<int>(std::strlen(form));
}

int mlwidth(const unsigned char *s, int n)
{
    if (n <= 0)
        return 0;
    if (n == 1 && s[0] < 0x80) {
        int c = s[0];
        return c == '\r' ? 4 : (c < 0x20 || c == 0x7f) ? 2 : 1;
    }
    int w = 0;
    char form[16];
    for (int i = 0; i < n;) {
        std::int32_t cp;
        int k = u8decode(s + i, n - i, &cp);
        w += s[i] < 0x80 ? mlwidth(s + i, 1) : mlform(s + i, k, form, sizeof form);
        i += k;
    }
    return w;
}

// Shows the bytes gathered for a character: the character itself when it
// is one that shows and fits, else its escaped form.
static void mlflushseq()
{
    int n = mlseqn;
    mlseqn = 0;
    for (int i = 0; i < n;) {
        std::int32_t cp;
        int k = u8decode(mlseq + i, n - i, &cp);
        char form[16];
        int w = mlform(mlseq + i, k, form, sizeof form);
        if (form[0]) {
            mlshows(form);
        } else if (w == 0) {
            if (mlhidden == 0 && ttcol > 0 && ttcol < term.cols)
                for (int j = 0; j < k; ++j)
                    term.put_char(mlseq[i + j]);   // a mark on the character before
        } else if (mlhidden == 0 && ttcol + w < term.cols) {
            for (int j = 0; j < k; ++j)
                term.put_char(mlseq[i + j]);
            ttcol += w;
        } else {
            mlhidden += w;
        }
        i += k;
    }
}

void mlshowpending() { mlflushseq(); }

void mlrubout(int cols, int bytes)
{
    mlflushseq();
    for (int i = 0; i < cols; ++i) {
        if (mlhidden > 0) {
            --mlhidden;
        } else if (ttcol > 0 && ttcol < term.cols) {
            term.put_char('\b');
            term.put_char(' ');
            term.put_char('\b');
            --ttcol;
        }
    }
    for (; bytes > 0 && lastptr > lastmesg; --bytes)
        *--lastptr = 0;
}

// A runaway command may write messages without end; the terminal gets at
// most a screenful of them per key read, and the one in force when the
// next key is awaited.
static int mlsent = 0;       // messages sent since the last key
static bool mlquiet = false; // the current message stays off the terminal
static bool mldirty = false; // the terminal's message line is out of date

static bool mlover()
{
    if (mlsent < term.rows + 1) {
        ++mlsent;
        return false;
    }
    mldirty = true;
    return true;
}

void mlreset()
{
    mlsent = 0;
    mlquiet = mldirty = false;
}

void mlnewkey()
{
    mlsent = 0;
    if (!mldirty)
        return;
    mldirty = false;
    if (mpresf)
        mlforce(lastmesg);
    else
        mlferase();
}

void mlout(int c)
{
    c &= 0xff;
    if (c == '\b') {
        mlflushseq();
        if (mlquiet) {
        } else if (mlhidden > 0) {
            --mlhidden;
        } else if (ttcol > 0 && ttcol < term.cols) {
            term.put_char('\b');
            --ttcol;
        }
        if (lastptr > lastmesg)
            *--lastptr = 0;
        return;
    }
    if (lastptr < lastmesg + sizeof lastmesg - 1) {
        *lastptr++ = static_cast<char>(c);
        *lastptr = 0;
    }
    if (mlquiet)
        return;
    if (utf8 && (c >= 0x80 || mlseqn > 0)) {
        // A character's bytes are gathered and shown together.
        if (c >= 0x80 && c <= 0xbf && mlseqn > 0) {
            mlseq[mlseqn++] = static_cast<unsigned char>(c);
            if (mlseqn == seqwant(mlseq[0]))
                mlflushseq();
            return;
        }
        mlflushseq();
        if (c >= 0x80) {
            mlseq[mlseqn++] = static_cast<unsigned char>(c);
            if (seqwant(static_cast<unsigned>(c)) == 1)
                mlflushseq();
            return;
        }
    }
    if (c == '\n' || c == '\r')
        return;   // a line break would scroll the screen: shown as nothing
    // Other control bytes would reach the terminal as commands, so a
    // message (which may carry a file name) shows them as "^" and a letter;
    // so do the C1 bytes 0x80 to 0x9F, after "^!".
    if (c >= 0x80 && c < 0xa0) {
        mlshow('^');
        mlshow('!');
        c -= 0x80;
    }
    bool ctrl = c < 0x20 || c == 0x7f;
    int shown[2] = {ctrl ? '^' : c, c ^ 0x40};
    for (int i = 0; i < (ctrl ? 2 : 1); ++i)
        mlshow(shown[i]);
}

static bool inlastmesg(const char *s) { return s >= lastmesg && s < lastmesg + sizeof lastmesg; }

void mlputs(const char *s)
{
    char copy[sizeof lastmesg];
    if (inlastmesg(s)) {   // showing the last message again: it is rewritten as it goes
        std::snprintf(copy, sizeof copy, "%s", s);
        s = copy;
    }
    while (*s)
        mlout(static_cast<unsigned char>(*s++));
}

static void mlnum(long v, int radix)
{
    char buf[72];
    int i = sizeof buf - 1;
    buf[i] = 0;
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        buf[--i] = "0123456789ABCDEF"[u % static_cast<unsigned long>(radix)];
        u /= static_cast<unsigned long>(radix);
    } while (u);
    if (v < 0)
        buf[--i] = '-';
    mlputs(buf + i);
}

void mlputi(int i, int radix) { mlnum(i, radix >= 2 && radix <= 16 ? radix : 10); }
void mlputli(long l, int) { mlnum(l, 10); }

void mlputf(int n)
{
    mlnum(n / 100, 10);
    mlout('.');
    mlout('0' + (n % 100) / 10);
    mlout('0' + n % 10);
}

static int vmlwrite(const char *fmt, va_list ap)
{
    if (!discmd)
        return TRUE;
    char copy[sizeof lastmesg];
    if (inlastmesg(fmt)) {
        std::snprintf(copy, sizeof copy, "%s", fmt);
        fmt = copy;
    }
    mlquiet = mlover();
    if (!mlquiet) {
        term.set_foreground(gfcolor);
        term.set_background(gbcolor);
        if (!eolexist) {
            mlerase();
            term.flush();
        }
        movecursor(term.rows, 0);
    }
    lastptr = lastmesg;
    mlhidden = 0;
    mlseqn = 0;
    hint[0] = 0;
    for (; *fmt; ++fmt) {
        if (*fmt != '%') {
            mlout(static_cast<unsigned char>(*fmt));
            continue;
        }
        ++fmt;
        if (*fmt == 0)
            break;
        switch (*fmt) {
        case 'd': mlputi(va_arg(ap, int), 10); break;
        case 'o': mlputi(va_arg(ap, int), 8); break;
        case 'x': mlputi(va_arg(ap, int), 16); break;
        case 'D': mlputli(va_arg(ap, long), 10); break;
        case 's': {
            const char *s = va_arg(ap, const char *);
            mlputs(s ? s : "");
            break;
        }
        case 'f': mlputf(va_arg(ap, int)); break;
        default: mlout(static_cast<unsigned char>(*fmt)); break;
        }
    }
    if (!mlquiet) {
        mlflushseq();
        if (eolexist)
            term.erase_eol();
        term.flush();
    }
    mlquiet = false;
    mpresf = TRUE;
    *lastptr = 0;
    return TRUE;
}

int mlwrite(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int s = vmlwrite(fmt, ap);
    va_end(ap);
    return s;
}

int mlforce(const char *s)
{
    char copy[sizeof lastmesg];   // s may be lastmesg itself, which mlwrite rewrites
    std::snprintf(copy, sizeof copy, "%s", s);
    int saved = discmd;
    discmd = TRUE;
    mlwrite("%s", copy);
    discmd = saved;
    return TRUE;
}

// Error reports are fixed texts in which "%%" stands for "%", as in
// mlwrite; nothing else in them is taken as a directive.
int mlabort(const char *s)
{
    char buf[NSTRING];
    std::size_t n = 0;
    for (; *s && n < sizeof buf - 1; ++s) {
        if (s[0] == '%' && s[1] == '%')
            ++s;
        buf[n++] = *s;
    }
    buf[n] = 0;
    return mlforce(buf);
}

void mlhint(const char *s)
{
    std::snprintf(hint, sizeof hint, "%s", s);
    term.set_foreground(gfcolor);
    term.set_background(gbcolor);
    movecursor(term.rows, 0);
    for (; *s && ttcol + 1 < term.cols; ++s) {
        term.put_char(static_cast<unsigned char>(*s));
        ++ttcol;
    }
    if (eolexist)
        term.erase_eol();
    term.flush();
    mpresf = TRUE;
}

const char *mlhinted() { return hint; }

void mlrestore(const char *washint)
{
    if (washint[0])
        mlhint(washint);
    else
        mlforce(lastmesg);
}

void mlerase()
{
    mlseqn = 0;
    hint[0] = 0;
    if (discmd && mlover()) {
        mpresf = FALSE;
        return;
    }
    movecursor(term.rows, 0);
    if (!discmd)
        return;
    term.set_foreground(gfcolor);
    term.set_background(gbcolor);
    if (eolexist) {
        term.erase_eol();
    } else {
        for (int i = 0; i < term.cols - 1; ++i) {
            term.put_char(' ');
            ++ttcol;
        }
        movecursor(term.rows, 0);
    }
    term.flush();
    mpresf = FALSE;
}

void mlferase()
{
    int saved = discmd;
    discmd = TRUE;
    mlerase();
    discmd = saved;
}
