// The line primitives: every change to text goes through here. Each keeps
// the points, marks and top lines of every window on every screen valid,
// marks the buffer changed, sets redraw hints and records undo.
#include "text/text.h"
#include "text/utf8.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define LINE_LEAKCHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LINE_LEAKCHECK 1
#endif
#endif
#ifdef LINE_LEAKCHECK
#include <sanitizer/lsan_interface.h>
#endif

// The leak checker of sanitizer builds looks for whole pointers; lines are
// reached through links of 48 bits, so it is told that they are kept.
static void lkeep(const void *mem)
{
#ifdef LINE_LEAKCHECK
    __lsan_ignore_object(mem);
#else
    (void)mem;
#endif
}

static std::int32_t round16(std::int64_t n)
{
    std::int64_t r = (n + 15) & ~std::int64_t{15};
    return r > MAXLINE ? MAXLINE : static_cast<std::int32_t>(r);
}

// Whether a record at p, size bytes long, lies where a link can reach it.
static bool linkable(const void *p, std::size_t size)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) + size <= link_reach;
}

// A line of its own keeps its capacity just before the record.
static constexpr std::size_t CAPSIZE = sizeof(std::uint32_t);

Line *lalloc(std::int32_t n)
{
    if (n < 0 || n > MAXLINE) {
        treport_abort("%%Out of memory");
        return nullptr;
    }
    std::size_t size = CAPSIZE + sizeof(Line) + static_cast<std::size_t>(n);
    auto *mem = static_cast<unsigned char *>(room(size));
    if (mem != nullptr && !linkable(mem, size)) {
        release(mem);
        mem = nullptr;
    }
    if (mem == nullptr) {
        treport_abort("%%Out of memory");
        return nullptr;
    }
    lkeep(mem);
    auto cap = static_cast<std::uint32_t>(n);
    std::memcpy(mem, &cap, CAPSIZE);
    auto *lp = reinterpret_cast<Line *>(mem + CAPSIZE);
    lp->next = lp->prev = nullptr;
    lp->carved = 0;
    lp->length = static_cast<std::uint32_t>(n);
    return lp;
}

// Storage of a line carved from a shared block goes back with the last
// line of the block.
void ldispose(Line *lp)
{
    LineBlock *blk = lblock(lp);
    if (blk == nullptr) {
        release(reinterpret_cast<unsigned char *>(lp) - CAPSIZE);
        return;
    }
    if (--blk->live == 0)
        release_aligned(blk, LBLOCKSIZE);
}

Line *lcarve_slow(LineBlock **blockp, std::size_t *leftp, const char *text, std::int32_t len)
{
    if (lcarvesize(len) > LBLOCKSIZE / 4) {   // big lines get their own record
        Line *lp = lalloc(len);
        if (lp && len)
            std::memcpy(ltext(lp), text, static_cast<std::size_t>(len));
        return lp;
    }
    auto *blk = static_cast<LineBlock *>(room_aligned(LBLOCKSIZE));
    if (blk != nullptr && !linkable(blk, LBLOCKSIZE)) {
        release_aligned(blk, LBLOCKSIZE);
        blk = nullptr;
    }
    if (blk == nullptr) {
        treport_abort("%%Out of memory");
        return nullptr;
    }
    // A block after the first of one reading will be filled too: its pages
    // are made present at once, which costs less than a fault for each.
    // The first block of a small file stays sparse.
#ifdef MADV_POPULATE_WRITE
    if (*blockp != nullptr)
        (void)madvise(blk, LBLOCKSIZE, MADV_POPULATE_WRITE);
#endif
    // Records follow each other at the alignment a record needs, the
    // block's count of live lines in front of the first.
    blk->live = 0;
    *blockp = blk;
    *leftp = LBLOCKSIZE - LBLOCKHEAD;
    return lcarve(blockp, leftp, text, len);
}

void lrelink(Line *from, Line *to)
{
    for_each_window([&](Window *wp) {
        if (wp->top_line == from)
            wp->top_line = to;
        if (wp->point_line == from) {
            wp->point_line = to;
            wp->point_offset = 0;
        }
        for (int i = 0; i < NMARKS; ++i)
            if (wp->mark_line[i] == from) {
                wp->mark_line[i] = to;
                wp->mark_offset[i] = 0;
            }
    });
    for (Buffer *bp = bheadp; bp; bp = bp->next) {
        if (bp->window_count != 0)
            continue;
        if (bp->point_line == from) {
            bp->point_line = to;
            bp->point_offset = 0;
        }
        for (int i = 0; i < NMARKS; ++i)
            if (bp->mark_line[i] == from) {
                bp->mark_line[i] = to;
                bp->mark_offset[i] = 0;
            }
    }
}

// A new line went in just before line y of the current buffer: y and the
// lines after it are one further down. Only the header moves when y is the
// header, which keeps any other remembered line right.
static void lnum_before(Line *y)
{
    if (curbp->lnum_line == y)
        ++curbp->lnum;
    else if (y != curbp->header)
        lnum_forget(curbp);
}

void lfree(Line *lp)
{
    if (curbp->lnum_line == lp)
        curbp->lnum_line = lp->next;   // the next line takes lp's number
    else
        lnum_forget(curbp);
    lrelink(lp, lp->next);
    lp->prev->next = lp->next;
    lp->next->prev = lp->prev;
    ldispose(lp);
}

// Applies fix(line, offset) to every remembered position: the point and
// marks of every window on every screen, and the saved ones of buffers
// that no window shows.
template <class F> static void fix_positions(F fix)
{
    for_each_window([&](Window *wp) {
        fix(wp->point_line, wp->point_offset);
        for (int i = 0; i < NMARKS; ++i)
            fix(wp->mark_line[i], wp->mark_offset[i]);
    });
    for (Buffer *bp = bheadp; bp; bp = bp->next) {
        if (bp->window_count)
            continue;
        fix(bp->point_line, bp->point_offset);
        for (int i = 0; i < NMARKS; ++i)
            fix(bp->mark_line[i], bp->mark_offset[i]);
    }
}

void lchange(int flag)
{
    ++curbp->edits;
    ++text_edits;
    if (curbp->window_count != 1)
        flag = WF_HARD;
    if ((curbp->flags & BF_CHANGED) == 0) {
        flag |= WF_MODE;
        curbp->flags |= BF_CHANGED;
    }
    for_each_window([&](Window *wp) {
        if (wp->buffer == curbp)
            wp->flags |= static_cast<unsigned char>(flag);
    });
}

// Replaces line lp in the ring by np (already filled) and frees lp.
void lreplace(Line *lp, Line *np)
{
    if (curbp->lnum_line == lp)
        curbp->lnum_line = np;
    np->next = lp->next;
    np->prev = lp->prev;
    lp->prev->next = np;
    lp->next->prev = np;
    ldispose(lp);
}

// Inserts n bytes at point: n copies of c, or the bytes of src when it is
// not null (then only inside an undo record of the caller's).
static int linsert_run(int n, int c, const unsigned char *src)
{
    if (curbp->modes & MODE_VIEW)
        return trefuse();
    if (n == 0)
        return TRUE;
    if (n < 0)
        return FALSE;
    lchange(WF_EDIT);

    // Each change is recorded only once the memory for it is in hand, so
    // that a failed change leaves no undo record behind.
    Line *lp1 = curwp->point_line;
    std::int32_t doto = curwp->point_offset;
    if (lp1 == curbp->header) {
        if (doto != 0) {
            treport("bug: linsert");
            return FALSE;
        }
        Line *lp2 = lalloc(round16(n));
        if (lp2 == nullptr)
            return FALSE;
        // The new last line brings its line end along: undo takes back
        // both, or an empty line would stay behind.
        undo_insert(UNDO_INSC, n + 1L, &c);
        lp2->length = n;
        if (src)
            std::memcpy(ltext(lp2), src, static_cast<std::size_t>(n));
        else
            std::memset(ltext(lp2), c, static_cast<std::size_t>(n));
        Line *lp3 = lp1->prev;
        lp3->next = lp2;
        lp2->next = lp1;
        lp1->prev = lp2;
        lp2->prev = lp3;
        lnum_before(lp1);
        // A window whose top was the end of the buffer now starts with
        // the new line, or it would go on showing nothing above point
        // once point is back at the end.
        for_each_window([&](Window *wp) {
            if (wp->top_line == lp1)
                wp->top_line = lp2;
        });
        curwp->point_line = lp2;
        curwp->point_offset = n;
        return TRUE;
    }

    std::int64_t want = static_cast<std::int64_t>(lp1->length) + n;
    if (want > MAXLINE) {
        treport("%%Line too long");
        return FALSE;
    }
    Line *lp2 = lp1;
    if (want > lp1->capacity()) {
        lp2 = lalloc(round16(want));
        if (lp2 == nullptr)
            return FALSE;
        undo_insert(UNDO_INSC, n, &c);
        lp2->length = static_cast<std::int32_t>(want);
        std::memcpy(ltext(lp2), ltext(lp1), static_cast<std::size_t>(doto));
        std::memcpy(ltext(lp2) + doto + n, ltext(lp1) + doto,
                    static_cast<std::size_t>(lp1->length - doto));
        lreplace(lp1, lp2);
    } else {
        undo_insert(UNDO_INSC, n, &c);
        std::memmove(ltext(lp1) + doto + n, ltext(lp1) + doto,
                     static_cast<std::size_t>(lp1->length - doto));
        lp1->length += n;
    }
    if (src)
        std::memcpy(ltext(lp2) + doto, src, static_cast<std::size_t>(n));
    else
        std::memset(ltext(lp2) + doto, c, static_cast<std::size_t>(n));

    for_each_window([&](Window *wp) {
        if (wp->top_line == lp1)
            wp->top_line = lp2;
        if (wp->point_line == lp1) {
            wp->point_line = lp2;
            if (wp == curwp || wp->point_offset > doto)
                wp->point_offset += n;
        }
        for (int i = 0; i < NMARKS; ++i)
            if (wp->mark_line[i] == lp1) {
                wp->mark_line[i] = lp2;
                if (wp->mark_offset[i] > doto)
                    wp->mark_offset[i] += n;
            }
    });
    if (lp2 != lp1)
        for (Buffer *bp = bheadp; bp; bp = bp->next) {
            if (bp->window_count)
                continue;
            if (bp->point_line == lp1)
                bp->point_line = lp2;
            for (int i = 0; i < NMARKS; ++i)
                if (bp->mark_line[i] == lp1)
                    bp->mark_line[i] = lp2;
        }
    return TRUE;
}

int linsert(int n, int c) { return linsert_run(n, c, nullptr); }

int linsert_text(const char *text, std::int32_t len)
{
    if (curbp->modes & MODE_VIEW)
        return trefuse();
    if (len <= 0)
        return TRUE;
    UndoRecord *before = curbp->undo_head;
    undo_insert(UNDO_ISTR, len, nullptr);
    UndoRecord *rec = curbp->undo_head != before ? curbp->undo_head : nullptr;
    int saved = undoing;
    undoing = TRUE;
    int status = TRUE;
    std::int32_t done = 0;      // characters in, line ends counted as one
    std::int32_t i = 0;
    while (i < len && status == TRUE) {
        if (text[i] == '\r') {
            // The last line's end is implied: a break that ends the text
            // at the end of that line only moves point past it, or the
            // text would gain an empty line.
            Line *lp = curwp->point_line;
            if (i == len - 1 && lp != curbp->header && lp->next == curbp->header &&
                curwp->point_offset == lp->length) {
                curwp->point_line = curbp->header;
                curwp->point_offset = 0;
                curwp->flags |= WF_MOVE;
                ++i;
                continue;
            }
            status = lnewline();
            done += status == TRUE;
            ++i;
            continue;
        }
        const void *cr = std::memchr(text + i, '\r', static_cast<std::size_t>(len - i));
        std::int32_t run = cr ? static_cast<std::int32_t>(static_cast<const char *>(cr) - (text + i)) : len - i;
        // A run going in at the end of the buffer starts a new last line,
        // whose line end is inserted text as well.
        bool newlast = curwp->point_line == curbp->header;
        status = linsert_run(run, 0, reinterpret_cast<const unsigned char *>(text + i));
        if (status == TRUE)
            done += run + (newlast ? 1 : 0);
        i += run;
    }
    if (rec && curbp->undo_head == rec)
        rec->count = done;
    undoing = saved;
    return status;
}

int linstr(const char *instr)
{
    if (instr == nullptr || *instr == 0)
        return TRUE;
    // Refuse before the string's undo record is taken.
    if (curbp->modes & MODE_VIEW)
        return trefuse();
    UndoRecord *before = curbp->undo_head;
    undo_insert(UNDO_ISTR, static_cast<long>(std::strlen(instr)), nullptr);
    UndoRecord *rec = curbp->undo_head != before ? curbp->undo_head : nullptr;
    int saved = undoing;
    undoing = TRUE;
    int status = TRUE;
    std::int32_t done = 0;
    for (; *instr; ++instr, ++done) {
        // A character going in at the end of the buffer starts a new last
        // line, whose line end is inserted text as well.
        bool newlast = *instr != '\r' && curwp->point_line == curbp->header;
        if (*instr != '\r' && !newlast) {
            // A run of characters up to the next line break goes in at once
            // when the line has room for it; a line that must grow does so
            // a character at a time, as typing would.
            std::size_t run = std::strcspn(instr, "\r");
            Line *lp = curwp->point_line;
            if (run > 1 && run <= static_cast<std::size_t>(lp->capacity() - lp->length)) {
                status = linsert_run(static_cast<int>(run), 0, reinterpret_cast<const unsigned char *>(instr));
                if (status != TRUE) {
                    treport("%%Can not insert string");
                    break;
                }
                instr += run - 1;
                done += static_cast<std::int32_t>(run - 1);
                continue;
            }
        }
        status = *instr == '\r' ? lnewline() : linsert(1, static_cast<unsigned char>(*instr));
        if (status != TRUE) {
            treport("%%Can not insert string");
            break;
        }
        if (newlast)
            ++done;
    }
    // The record covers only what went in. Trimming under memory pressure
    // may have taken it; nothing else is recorded here, so it is still the
    // newest exactly when it still exists.
    if (rec && curbp->undo_head == rec)
        rec->count = done;
    undoing = saved;
    return status;
}

int lnewline()
{
    if (curbp->modes & MODE_VIEW)
        return trefuse();
    int cr = '\r';
    lchange(WF_HARD);

    Line *lp1 = curwp->point_line;
    std::int32_t doto = curwp->point_offset;
    Line *lp2 = lalloc(doto);
    if (lp2 == nullptr)
        return FALSE;
    undo_insert(UNDO_INSC, 1, &cr);
    std::memcpy(ltext(lp2), ltext(lp1), static_cast<std::size_t>(doto));
    std::memmove(ltext(lp1), ltext(lp1) + doto, static_cast<std::size_t>(lp1->length - doto));
    lp1->length -= doto;
    lp2->prev = lp1->prev;
    lp1->prev->next = lp2;
    lp2->next = lp1;
    lp1->prev = lp2;
    lnum_before(lp1);

    auto fix = [&](Line *&lp, std::int32_t &off) {
        if (lp != lp1)
            return;
        if (off < doto)
            lp = lp2;
        else
            off -= doto;
    };
    for_each_window([&](Window *wp) {
        if (wp->top_line == lp1)
            wp->top_line = lp2;
    });
    fix_positions(fix);
    return TRUE;
}

// Deletes chunk bytes before point on the point line (backward step).
static void ldel_back_fix(Line *lp, std::int32_t doto, std::int32_t chunk)
{
    std::int32_t start = doto - chunk;
    auto fix = [&](Line *l, std::int32_t &off) {
        if (l != lp)
            return;
        if (off >= doto)
            off -= chunk;
        else if (off > start)
            off = start;
    };
    if (curwp->point_line == lp)
        curwp->point_offset = start;   // left alone by the rule below
    fix_positions(fix);
}

static void ldel_fwd_fix(Line *lp, std::int32_t doto, std::int32_t chunk)
{
    auto fix = [&](Line *l, std::int32_t &off) {
        if (l == lp && off >= doto) {
            off -= chunk;
            if (off < doto)
                off = doto;
        }
    };
    fix_positions(fix);
}

// Point at the start of a line goes back over the line break before it.
int point_back_over_break()
{
    Line *lp = curwp->point_line->prev;
    if (lp == curbp->header)
        return FALSE;
    curwp->point_line = lp;
    curwp->point_offset = lp->length;
    curwp->flags |= WF_MOVE;
    return TRUE;
}

int ldelete(long n, int kflag)
{
    if (curbp->modes & MODE_VIEW)
        return trefuse();
    while (n > 0) {
        Line *lp = curwp->point_line;
        std::int32_t doto = curwp->point_offset;
        if (lp == curbp->header)
            return FALSE;
        long avail = lp->length - doto;
        std::int32_t chunk = static_cast<std::int32_t>(n < avail ? n : avail);
        if (chunk == 0) {
            // The end of a non-empty last line: there is no line break to
            // delete, so report the end of the buffer instead of feeding
            // the kill ring breaks that were never there.
            if (lp->next == curbp->header && lp->length > 0)
                return FALSE;
            lchange(WF_HARD);
            if (ldelnewline() == FALSE)
                return FALSE;
            if (kflag && kinsert(0, '\r') == FALSE)
                return FALSE;
            --n;
            continue;
        }
        lchange(WF_EDIT);
        unsigned char *cp = ltext(lp) + doto;
        if (kflag)
            for (std::int32_t i = 0; i < chunk; ++i)
                if (kinsert(0, cp[i]) == FALSE)
                    return FALSE;
        if (undoflag && !undoing)
            undo_insert(UNDO_DSTR, chunk, cp);
        std::memmove(cp, cp + chunk, static_cast<std::size_t>(lp->length - doto - chunk));
        lp->length -= chunk;
        ldel_fwd_fix(lp, doto, chunk);
        n -= chunk;
    }
    while (n < 0) {
        Line *lp = curwp->point_line;
        std::int32_t doto = curwp->point_offset;
        if (lp == curbp->header->next && doto == 0)
            return FALSE;
        std::int32_t chunk = static_cast<std::int32_t>(-n < doto ? -n : doto);
        if (chunk == 0) {
            // From the end of the buffer over the break of a non-empty last
            // line: the break cannot go, so point only moves back over it.
            if (lp == curbp->header && lp->prev->length > 0) {
                if (point_back_over_break() != TRUE)
                    return FALSE;
                ++n;
                continue;
            }
            lchange(WF_HARD);
            if (point_back_over_break() != TRUE)
                return FALSE;
            if (ldelnewline() == FALSE)
                return FALSE;
            if (kflag && kinsert(1, '\r') == FALSE)
                return FALSE;
            ++n;
            continue;
        }
        lchange(WF_EDIT);
        std::int32_t start = doto - chunk;
        unsigned char *cp = ltext(lp) + start;
        if (kflag)
            for (std::int32_t i = chunk - 1; i >= 0; --i)
                if (kinsert(1, cp[i]) == FALSE)
                    return FALSE;
        if (undoflag && !undoing) {
            // The record's position is the start of the deleted text.
            curwp->point_offset = start;
            undo_insert(UNDO_DSTR, chunk, cp);
            curwp->point_offset = doto;
        }
        std::memmove(cp, cp + chunk, static_cast<std::size_t>(lp->length - doto));
        lp->length -= chunk;
        ldel_back_fix(lp, doto, chunk);
        n += chunk;
    }
    return TRUE;
}

int ldelnewline()
{
    if (curbp->modes & MODE_VIEW)
        return trefuse();
    int cr = '\r';
    Line *lp1 = curwp->point_line;
    Line *lp2 = lp1->next;
    if (lp2 == curbp->header) {
        // Only an empty last line goes; the end of any other is no break.
        if (lp1->length == 0) {
            undo_insert(UNDO_DELC, 1, &cr);
            lfree(lp1);
        }
        return TRUE;
    }
    std::int64_t total = static_cast<std::int64_t>(lp1->length) + lp2->length;
    if (total > MAXLINE) {
        treport("%%Line too long");
        return FALSE;
    }
    std::int32_t oldlen = lp1->length;
    Line *lp3 = lp1;
    if (lp2->length <= lp1->capacity() - lp1->length) {
        undo_insert(UNDO_DELC, 1, &cr);
        std::memcpy(ltext(lp1) + lp1->length, ltext(lp2), static_cast<std::size_t>(lp2->length));
        lp1->length += lp2->length;
    } else {
        lp3 = lalloc(static_cast<std::int32_t>(total));
        if (lp3 == nullptr)
            return FALSE;
        undo_insert(UNDO_DELC, 1, &cr);
        std::memcpy(ltext(lp3), ltext(lp1), static_cast<std::size_t>(lp1->length));
        std::memcpy(ltext(lp3) + lp1->length, ltext(lp2), static_cast<std::size_t>(lp2->length));
    }
    auto fix = [&](Line *&lp, std::int32_t &off) {
        if (lp == lp1)
            lp = lp3;
        else if (lp == lp2) {
            lp = lp3;
            off += oldlen;
        }
    };
    for_each_window([&](Window *wp) {
        if (wp->top_line == lp1 || wp->top_line == lp2)
            wp->top_line = lp3;
    });
    fix_positions(fix);
    if (curbp->lnum_line == lp1)
        curbp->lnum_line = lp3;
    else if (curbp->lnum_line == lp2) {
        curbp->lnum_line = lp3;
        --curbp->lnum;
    } else
        lnum_forget(curbp);
    if (lp3 != lp1) {
        lp3->prev = lp1->prev;
        lp3->next = lp2->next;
        lp1->prev->next = lp3;
        lp2->next->prev = lp3;
        ldispose(lp1);
    } else {
        lp1->next = lp2->next;
        lp2->next->prev = lp1;
    }
    ldispose(lp2);
    return TRUE;
}

int lowrite(int c)
{
    Line *lp = curwp->point_line;
    if (curwp->point_offset < lp->length &&
        (lgetc(lp, curwp->point_offset) != '\t' || tabsize == 0 ||
         curwp->point_offset % tabsize == tabsize - 1))
        if (ldelete(1L, FALSE) != TRUE)
            return FALSE;
    return linsert(1, c);
}

// Overwrites with a character of several bytes: the whole character under
// point goes, marks and all (a tab only at its last column, as above).
static int lowrite_seq(const unsigned char *seq, std::int32_t len)
{
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    if (off < lp->length &&
        (lgetc(lp, off) != '\t' || tabsize == 0 || off % tabsize == tabsize - 1))
        if (ldelete(u8next(ltext(lp), lp->length, off) - off, FALSE) != TRUE)
            return FALSE;
    for (std::int32_t i = 0; i < len; ++i)
        if (linsert(1, seq[i]) != TRUE)
            return FALSE;
    return TRUE;
}

int lover(const char *ostr)
{
    if (ostr == nullptr || *ostr == 0)
        return TRUE;
    if (curbp->modes & MODE_VIEW)
        return trefuse();
    int status = TRUE;
    if (utf8) {
        auto *s = reinterpret_cast<const unsigned char *>(ostr);
        auto len = static_cast<std::int32_t>(std::strlen(ostr));
        for (std::int32_t i = 0; i < len && status == TRUE;) {
            std::int32_t next = u8next(s, len, i);
            status = s[i] == '\r' ? lnewline() : lowrite_seq(s + i, next - i);
            i = s[i] == '\r' ? i + 1 : next;
        }
        if (status != TRUE)
            treport("%%Out of memory while overwriting");
        return status;
    }
    for (; *ostr; ++ostr) {
        status = *ostr == '\r' ? lnewline() : lowrite(static_cast<unsigned char>(*ostr));
        if (status != TRUE) {
            treport("%%Out of memory while overwriting");
            break;
        }
    }
    return status;
}

void getctext(char *rline)
{
    Line *lp = curwp->point_line;
    std::int32_t size = lp->length < NSTRING - 1 ? lp->length : NSTRING - 1;
    std::memcpy(rline, ltext(lp), static_cast<std::size_t>(size));
    rline[size] = 0;
}

int addline_n(Buffer *bp, const char *text, std::int32_t len)
{
    Line *lp = lalloc(len);
    if (lp == nullptr)
        return FALSE;
    if (len)
        std::memcpy(ltext(lp), text, static_cast<std::size_t>(len));
    Line *hp = bp->header;
    hp->prev->next = lp;
    lp->prev = hp->prev;
    hp->prev = lp;
    lp->next = hp;
    if (bp->lnum_line == hp)
        ++bp->lnum;   // only the header moved
    if (bp->point_line == hp)
        bp->point_line = lp;
    return TRUE;
}

int addline(Buffer *bp, const char *text)
{
    return addline_n(bp, text, static_cast<std::int32_t>(std::strlen(text)));
}
