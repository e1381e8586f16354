// The search commands, the skip tables, the one scanner every search goes
// through, the character-level position routines, and the record of the
// last match ($match, "&" of a replacement).
#include "search/search.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "language/language.h"
#include "text/text.h"

#include <bit>
#include <climits>
#include <cstring>

DeltaTable deltapat = {};
DeltaTable tapatled = {};
PatternElem mcdeltapat[2] = {};
PatternElem tapatledcm[2] = {};
PatternElem mcpat[NMCPAT] = {};
PatternElem tapcm[NMCPAT] = {};

static bool fixed_lists = [] {
    mcdeltapat[0].kind = PE_JUMPTABLE;
    mcdeltapat[0].table = &deltapat;
    tapatledcm[0].kind = PE_JUMPTABLE;
    tapatledcm[0].table = &tapatled;
    return true;
}();

// ---- the abort key during a long scan

// Scanning counts its work and, every SEARCH_POLL_WORK characters, reads the keys
// typed meanwhile. The abort key stops the scan; the other keys are held
// by the keyboard layer and read next, in order.
static int poll_aborted = FALSE;

// The work count runs on across scans, so that many short scans (a long
// replace) still look at the keyboard.
void search_poll_reset() { poll_aborted = FALSE; }

static void poll_keyboard()
{
    search_budget = SEARCH_POLL_WORK;
    // Also while a macro plays: the keys held come after its last play.
    if (abort_poll())
        poll_aborted = TRUE;
}

int search_poll()
{
    if (!poll_aborted)
        poll_keyboard();
    return poll_aborted;
}

// Counts work; TRUE once the abort key has been typed.
static inline int worked(long amount)
{
    if ((search_budget -= amount) <= 0)
        return search_poll();
    return poll_aborted;
}

int search_interrupted() { return poll_aborted; }

// ---- positions

static Line *bheader() { return curwp->buffer->header; }

int boundry(Line *lp, int off, int dir)
{
    Line *hp = bheader();
    if (dir == FORWARD)
        return lp == hp || (lp->next == hp && off == lp->length);
    return lp == hp->next && off == 0;
}

// Moves a position by n characters. Moving forward may reach offset 0 of
// the header line (just past the last line's end) but not leave it.
int movelocalpoint(long n, Line **lpp, int *offp)
{
    Line *lp = *lpp;
    long off = *offp;
    Line *hp = bheader();
    if (worked(n < 0 ? -n : n))
        return FALSE;
    if (n >= 0) {
        while (n > lp->length - off) {
            if (lp == hp)
                return FALSE;
            n -= lp->length - off + 1;
            lp = lp->next;
            off = 0;
        }
        if (lp == hp && n > 0)
            return FALSE;
        off += n;
    } else {
        n = -n;
        while (n > off) {
            if (lp == hp->next)
                return FALSE;
            n -= off + 1;
            lp = lp->prev;
            off = lp->length;
        }
        off -= n;
    }
    *lpp = lp;
    *offp = static_cast<int>(off);
    return TRUE;
}

int eq(int a, int b)
{
    a &= 0xff;
    b &= 0xff;
    if (!(curwp->buffer->modes & MODE_EXACT)) {
        a = upperc(a);
        b = upperc(b);
    }
    return a == b;
}

int cpeq(std::int32_t a, std::int32_t b)
{
    if (curwp->buffer->modes & MODE_EXACT)
        return a == b;
    return a == b || cpfold(a) == cpfold(b);
}

int nextcp_wide(Line **lpp, int *offp, int dir)
{
    if (--search_budget <= 0 && search_poll())
        return -1;
    const Line *lp = *lpp;
    const unsigned char *t = ltext(lp);
    int off = *offp;
    std::int32_t cp;
    if (dir == FORWARD) {
        int n = u8decode(t + off, lp->length - off, &cp);
        *offp = off + n;
        return cp == U8_BAD ? U8_LONE + t[off] : cp;
    }
    int n = u8before(t, off, &cp);
    *offp = off - n;
    return cp == U8_BAD ? U8_LONE + t[off - n] : cp;
}

// The code of the character at s (the first byte 0x80 or above) and its
// length. The string ends in a NUL, where decoding stops.
static std::int32_t patchar(const unsigned char *s, int *len)
{
    std::int32_t cp;
    *len = u8decode(s, 4, &cp);
    return cp == U8_BAD ? U8_LONE + s[0] : cp;
}

// The same at the start of a string reversed byte by byte (a backward
// pattern), where a sequence's continuation bytes come before its lead.
static std::int32_t revchar(const unsigned char *s, int *len)
{
    int k = 0;
    while (k < 3 && (s[k] & 0xc0) == 0x80)
        ++k;
    if (k > 0 && s[k] >= 0xc2) {
        unsigned char fwd[4];
        for (int i = 0; i <= k; ++i)
            fwd[i] = s[k - i];
        std::int32_t cp;
        if (u8decode(fwd, k + 1, &cp) == k + 1) {
            *len = k + 1;
            return cp;
        }
    }
    *len = 1;
    return U8_LONE + s[0];
}

// liteq by characters in UTF-8 mode. The string of a backward scan is
// stored reversed byte by byte. The result is the number of bytes of text
// matched, which case folding may make differ from the string's length.
int liteq_u8(Line **lpp, int *offp, const char *str, int dir)
{
    auto *s = reinterpret_cast<const unsigned char *>(str);
    bool exact = (curwp->buffer->modes & MODE_EXACT) != 0;
    Line *lp = *lpp;
    int off = *offp;
    int matched = 0;
    for (int i = 0; s[i];) {
        std::int32_t pc = s[i];
        if (pc < 0x80) {
            // An ASCII character equals one byte of text, or a line end;
            // a byte of a longer character never equals it.
            int c = nextch(&lp, &off, dir);
            if (c < 0 || (exact ? c != pc : upperc(c) != upperc(pc)))
                return 0;
            ++i;
            ++matched;
            continue;
        }
        int len;
        pc = dir == FORWARD ? patchar(s + i, &len) : revchar(s + i, &len);
        i += len;
        Line *was = lp;
        int wasoff = off;
        std::int32_t c = nextcp(&lp, &off, dir);
        if (c < 0)
            return 0;
        if (!cpeq(c, pc))
            return 0;
        matched += stepped(was, wasoff, lp, off);
    }
    *lpp = lp;
    *offp = off;
    return matched;
}

// liteq by bytes: the skip-table scan, whose pattern is then ASCII or
// compared exactly, and byte mode.
int liteq_bytes(Line **lpp, int *offp, const char *str, int dir)
{
    Line *lp = *lpp;
    int off = *offp;
    int n = 0;
    for (; str[n]; ++n) {
        int c = nextch(&lp, &off, dir);
        if (c < 0 || !eq(c, static_cast<unsigned char>(str[n])))
            return 0;
    }
    *lpp = lp;
    *offp = off;
    return n;
}

int liteq(Line **lpp, int *offp, const char *str, int dir)
{
    return utf8 ? liteq_u8(lpp, offp, str, dir) : liteq_bytes(lpp, offp, str, dir);
}

// ---- skip tables

void make_delta(const char *str, DeltaTable *tbl)
{
    bytecopy(tbl->pattern, str, NPAT - 1);
    int len = static_cast<int>(std::strlen(tbl->pattern));
    for (int &d : tbl->delta)
        d = len;
    int last = len - 1;
    for (int i = 0; i < last; ++i) {
        int c = static_cast<unsigned char>(tbl->pattern[i]);
        tbl->delta[c] = last - i;
        if (is_letter(c))
            tbl->delta[chcase(c) & 0xff] = last - i;
    }
    tbl->last = last;
    if (len == 0) {
        tbl->jump = 0;
        return;
    }
    int fc = static_cast<unsigned char>(tbl->pattern[last]);
    tbl->jump = last + tbl->delta[fc];
    tbl->delta[fc] = 0;
    if (is_letter(fc))
        tbl->delta[chcase(fc) & 0xff] = 0;
}

void setjtable()
{
    make_delta(pat, &deltapat);
    bytecopy(tap, pat, NPAT - 1);
    strrev(tap);
    make_delta(tap, &tapatled);
}

int hunt_init_pattern(const char *text)
{
    bytecopy(pat, text, NPAT - 1);
    setjtable();
    mcclear();
    return TRUE;
}

// The first of t[p..stop) that is a or b, or stop: sixteen bytes at a
// time while that many are left.
static long find_either(const unsigned char *t, long p, long stop, unsigned char a, unsigned char b)
{
    using Bytes = unsigned char __attribute__((vector_size(16)));
    for (; p + 16 <= stop; p += 16) {
        Bytes v;
        std::memcpy(&v, t + p, sizeof v);
        auto hit = (v == a) | (v == b);
        std::uint64_t half[2];
        std::memcpy(half, &hit, sizeof half);
        for (int h = 0; h < 2; ++h)
            if (half[h] != 0) {
                int bit = std::endian::native == std::endian::little ? std::countr_zero(half[h])
                                                                     : std::countl_zero(half[h]);
                return p + 8 * h + bit / 8;
            }
    }
    while (p < stop && t[p] != a && t[p] != b)
        ++p;
    return p;
}

// Skips with the table until the character under the pattern's last
// position equals the pattern's last character. TRUE when a buffer end
// was reached first.
static int fbound(const DeltaTable *tbl, int skip, Line **lpp, int *offp, int dir)
{
    Line *lp = *lpp;
    int off = *offp;
    long step = dir == FORWARD ? skip : skip + 1;
    while (step != 0) {
        // Steps forward that stay on the line's text, the common case, are
        // taken here; the rest move through lines.
        if (dir == FORWARD && step < lp->length - off) {
            // On through the line to the next byte that can end a match,
            // looked for many bytes at a time; one whose pattern start
            // does not match either is passed too. Every byte passed
            // cannot end a match, so no match the skips would have stopped
            // on is passed over.
            const unsigned char *t = ltext(lp);
            long len = lp->length, p = off + step;
            long stop = p + (search_budget > 0 ? search_budget : 1);
            if (stop > len)
                stop = len;
            int last = tbl->last;
            auto c1 = static_cast<unsigned char>(tbl->pattern[last]);
            auto c2 = static_cast<unsigned char>(is_letter(c1) ? chcase(c1) : c1);
            if (tbl->delta[c1] == 0 && tbl->delta[c2] == 0) {
                for (;;) {
                    p = find_either(t, p, stop, c1, c2);
                    if (p >= stop || p < last || eq(t[p - last], static_cast<unsigned char>(tbl->pattern[0])))
                        break;
                    ++p;
                }
            } else {
                while (p < stop && tbl->delta[t[p]] != 0)
                    ++p;
            }
            if (p >= stop)
                p = stop - 1;         // the last byte looked at
            long done = p - off;
            off = static_cast<int>(p);
            step = tbl->delta[t[p]];
            if (worked(done))
                return TRUE;
            continue;
        }
        if (!movelocalpoint(dir == FORWARD ? step : -step, &lp, &off))
            return TRUE;
        int c = off == lp->length ? '\r' : lgetc(lp, off);
        step = tbl->delta[c];
    }
    *lpp = lp;
    *offp = off;
    return FALSE;
}

// ---- the scanner

// Moves a position to the next one in the scan direction where a pattern
// that starts with a plain character (or "^") can match at all; the
// positions passed over would fail at the first element. FALSE when no
// such position remains before the buffer's end.
static int firstskip(const PatternElem *e, Line **lpp, int *offp, int dir)
{
    Line *hp = bheader();
    Line *lp = *lpp;
    int off = *offp;
    if (e->kind == PE_BOL) {
        if (off != 0) {
            if (lp == hp || lp->next == hp)
                return FALSE;
            lp = lp->next;
            off = 0;
        }
        *lpp = lp;
        *offp = off;
        return !worked(1) && lp != hp;
    }
    int c1 = e->lchar & 0xff;
    int c2 = (curwp->buffer->modes & MODE_EXACT) || !is_letter(c1) ? c1 : chcase(c1) & 0xff;
    for (;;) {
        if (lp == hp && dir == FORWARD)
            return FALSE;
        const unsigned char *t = ltext(lp);
        if (worked(lp->length / 8 + 1))
            return FALSE;
        if (dir == FORWARD) {
            for (; off < lp->length; ++off)
                if (t[off] == c1 || t[off] == c2)
                    goto found;
            if (c1 == '\r')
                goto found;
            if (lp->next == hp)
                return FALSE;
            lp = lp->next;
            off = 0;
        } else {
            for (; off > 0; --off)
                if (t[off - 1] == c1 || t[off - 1] == c2)
                    goto found;
            if (lp == hp->next)
                return FALSE;
            if (c1 == '\r')
                goto found;
            lp = lp->prev;
            off = lp->length;
        }
    }
found:
    *lpp = lp;
    *offp = off;
    return !boundry(lp, off, dir);
}


// Whether a literal pattern must be matched by characters in UTF-8 mode:
// the skip table works on bytes, which is right only for ASCII, or for a
// well-formed pattern compared exactly. A backward pattern is reversed.
static bool bychars(const char *pattern, int dir)
{
    bool high = false;
    for (const char *p = pattern; *p && !high; ++p)
        high = static_cast<unsigned char>(*p) >= 0x80;
    if (!utf8 || !high)
        return false;
    if (!(curwp->buffer->modes & MODE_EXACT))
        return true;
    char fwd[NPAT];
    bytecopy(fwd, pattern, NPAT - 1);
    if (dir == REVERSE)
        strrev(fwd);
    auto *s = reinterpret_cast<const unsigned char *>(fwd);
    std::int32_t n = static_cast<std::int32_t>(std::strlen(fwd));
    for (std::int32_t i = 0; i < n;) {
        std::int32_t cp;
        int len = u8decode(s + i, n - i, &cp);
        if (cp == U8_BAD && s[i] >= 0x80)
            return true;
        i += len;
    }
    return false;
}

static int scan(PatternElem *list, int dir, int beg_or_end, int count)
{
    DeltaTable *tbl = nullptr;
    PatternElem bychar[2] = {};   // the literal without its table
    if (list->kind == PE_JUMPTABLE) {
        tbl = list->table;
        ++list;
        if (tbl->pattern[0] == 0)
            return FALSE;
        // (MAGIC makes no table of such a literal in UTF-8 mode.)
        if (list->kind == PE_END && bychars(tbl->pattern, dir)) {
            bychar[0].kind = PE_LITSTRING | PE_CHARS;
            bychar[0].str = tbl->pattern;
            bychar[1].kind = PE_END;
            list = bychar;
            tbl = nullptr;
        }
    }
    int skipper = !tbl && ((list->kind == PE_LITCHAR && (!utf8 || list->lchar < 0x80)) ||
                           (list->kind == PE_BOL && dir == FORWARD));
    Line *lp = curwp->point_line;
    int off = curwp->point_offset;
    while (!boundry(lp, off, dir)) {
        if (skipper && !firstskip(list, &lp, &off, dir))
            return FALSE;
        matchline = lp;
        matchoff = off;
        matchlen = 0;
        if (tbl) {
            if (fbound(tbl, tbl->last, &lp, &off, dir))
                return FALSE;
            for (;;) {
                long back = dir == FORWARD ? -tbl->last : tbl->last + 1;
                if (!movelocalpoint(back, &lp, &off))
                    return FALSE;
                matchline = lp;
                matchoff = off;
                Line *tl = lp;
                int to = off;
                int n = boundry(lp, off, dir) ? 0 : liteq_bytes(&tl, &to, tbl->pattern, dir);
                if (n) {
                    matchlen = n;
                    lp = tl;
                    off = to;
                    break;
                }
                if (poll_aborted || fbound(tbl, tbl->jump, &lp, &off, dir))
                    return FALSE;
            }
        }
        if (amatch(list, dir, &lp, &off)) {
            Window *wp = curwp;
            wp->mark_line[10] = matchline;
            wp->mark_offset[10] = matchoff;
            wp->mark_line[11] = lp;
            wp->mark_offset[11] = off;
            wp->flags |= WF_MOVE;
            if (dir ^ beg_or_end) {
                wp->point_line = lp;
                wp->point_offset = off;
            } else {
                wp->point_line = matchline;
                wp->point_offset = matchoff;
            }
            if (dir == REVERSE) {
                matchline = lp;
                matchoff = off;
            }
            if (savematch() != TRUE)
                return ABORT;
            if (--count <= 0)
                return TRUE;
        } else {
            lp = matchline;
            off = matchoff;
        }
        if (nextc(&lp, &off, dir) < 0)
            return FALSE;
    }
    return FALSE;
}

// Only a scan with the compiled MAGIC pattern sets the groups; after any
// other scan their records may point at lines that are gone.
static int scan_groups = FALSE;

int mcscanner(PatternElem *list, int dir, int beg_or_end, int count)
{
    search_poll_reset();
    scan_groups = list == mcpat || list == tapcm;
    int s = scan(list, dir, beg_or_end, count);
    if (poll_aborted) {
        poll_aborted = FALSE;
        kbdabort = FALSE;             // reported here: the next scan starts afresh
        if (kbdmode == KBD_PLAY)
            kbdmode = KBD_STOP;       // the abort key stops the macro too
        tbeep();
        mlwrite("[Aborted]");
        return ABORT;
    }
    return s;
}

// Copies len characters from a position into a heap string, line ends as
// CR. The old string is resized in place.
static char *copytext(char *old, Line *lp, int off, long len)
{
    if (len < 0)
        len = 0;
    char *s = static_cast<char *>(reroom(old, static_cast<std::size_t>(len) + 1));
    if (!s)
        return nullptr;
    Line *hp = bheader();
    long i = 0;
    while (i < len && lp != hp) {
        if (off == lp->length) {
            s[i++] = '\r';
            lp = lp->next;
            off = 0;
            continue;
        }
        long n = lp->length - off;
        if (n > len - i)
            n = len - i;
        std::memcpy(s + i, ltext(lp) + off, static_cast<std::size_t>(n));
        i += n;
        off += static_cast<int>(n);
    }
    s[i] = 0;
    return s;
}

int savematch()
{
    char *s = copytext(patmatch, matchline, matchoff, matchlen);
    if (!s) {
        patmatch = grpmatch[0] = nullptr;
        mlabort("%%Out of memory");
        return ABORT;
    }
    patmatch = grpmatch[0] = s;
    for (int i = 1; scan_groups && i <= group_count; ++i) {
        GroupReg &g = group_reg[i];
        long size = g.size + group_len[i];
        char *t = g.line ? copytext(grpmatch[i], g.line, g.off, size) : nullptr;
        if (!t && g.line) {
            release(grpmatch[i]);
            grpmatch[i] = nullptr;
            mlabort("%%Out of memory");
            return ABORT;
        }
        grpmatch[i] = t;
    }
    return TRUE;
}

// ---- reading a pattern

// Name of the terminator key as the pattern prompt shows it.
static const char *termname(int key, char *out)
{
    if (key == ctoec('\r'))
        return "NL";
    if (key == (KEY_CTRL | '['))
        return "META";
    return cmdstr(key, out);
}

// Appends the visible form of the character at p ("^" and a letter,
// "<NL>", a whole UTF-8 sequence) to out; returns the bytes of p it took.
static int visible(char *out, std::size_t cap, const char *p)
{
    std::size_t n = std::strlen(out);
    char tmp[5];
    int took = echoform_at(p, tmp);
    if (n + std::strlen(tmp) < cap)
        std::strcat(out, tmp);
    return took;
}

// The head of a search-style prompt: "Search [old]<META>: ".
static void prompthead(char *head, std::size_t cap, const char *prompt, const char *dflt, int tkey)
{
    char kname[NCMDSTR];
    bytecopy(head, prompt, cap / 2);
    if (dflt[0]) {
        std::strcat(head, "[");
        for (const char *p = dflt; *p;) {
            if (std::strlen(head) >= 63) {
                std::strcat(head, "$");
                break;
            }
            p += visible(head, cap - 16, p);
        }
        std::strcat(head, "]");
    }
    std::strcat(head, "<");
    std::strcat(head, termname(tkey, kname));
    std::strcat(head, ">: ");
}

int searchprompt(const char *prompt, const char *dflt, int tkey)
{
    if (!discmd)
        return 0;
    char head[512];
    prompthead(head, sizeof head, prompt, dflt, tkey);
    mlwrite("%s", head);
    movecursor(trows(), ttcol);
    tflush();
    return ttcol;
}

int readpattern(const char *prompt, char *apat, int srch)
{
    char tpat[NPAT];
    int s;
    if (clexec) {
        s = nextarg(prompt, tpat, NPAT, sterm);
    } else {
        mlprompt(prompt, apat, sterm);
        s = getstring(tpat, NPAT, sterm);
    }
    if (s == TRUE) {
        lastflag &= ~CF_SEARCH;
        bytecopy(apat, tpat, NPAT - 1);
        if (srch)
            setjtable();
    } else if (s == FALSE && apat[0]) {
        s = TRUE;
    }
    if (s == TRUE) {
        if (curwp->buffer->modes & MODE_MAGIC)
            s = srch ? mcstr() : rmcstr();
        else {
            mcclear();
            rmcclear();
        }
    }
    return s;
}

// ---- the commands

static int magicmode() { return (curwp->buffer->modes & MODE_MAGIC) != 0; }

// The count of a repeated search that leaves point at the near end of the
// match, raised so that the match at point is not found again.
static int nearcount(int n)
{
    if (n <= 2)
        return 2;
    return n < INT_MAX ? n + 1 : n;
}

int hunt_forward(int f, int n)
{
    if (n < 0)
        return hunt_backward(f, -n);
    if (!pat[0]) {
        mlwrite("No pattern set");
        return FALSE;
    }
    if (magicmode() && (mcpat[0].kind == PE_END || mcutf8 != utf8) && !mcstr())
        return FALSE;
    int end = searchpnt == 1 ? 0 : 1;
    if (searchpnt == 1 && (lastflag & CF_SEARCH))
        n = nearcount(n);
    PatternElem *list = magicmode() && magical ? mcpat : mcdeltapat;
    int s = mcscanner(list, FORWARD, end, n);
    if (s == FALSE)
        mlwrite("Not found ");
    thisflag |= CF_SEARCH;
    return s;
}

int hunt_backward(int f, int n)
{
    if (n < 0)
        return hunt_forward(f, -n);
    if (!tap[0]) {
        mlwrite("No pattern set");
        return FALSE;
    }
    if (magicmode() && (tapcm[0].kind == PE_END || mcutf8 != utf8) && !mcstr())
        return FALSE;
    int end = searchpnt == 2 ? 1 : 0;
    if (searchpnt == 2 && (lastflag & CF_SEARCH))
        n = nearcount(n);
    PatternElem *list = magicmode() && magical ? tapcm : tapatledcm;
    int s = mcscanner(list, REVERSE, end, n);
    if (s == FALSE)
        mlwrite("Not found ");
    thisflag |= CF_SEARCH;
    return s;
}

int search_forward(int f, int n)
{
    if (n < 0)
        return search_reverse(f, -n);
    int s = readpattern("Search ", pat, TRUE);
    return s == TRUE ? hunt_forward(f, n) : s;
}

int search_reverse(int f, int n)
{
    if (n < 0)
        return search_forward(f, -n);
    int s = readpattern("Reverse search ", pat, TRUE);
    return s == TRUE ? hunt_backward(f, n) : s;
}
