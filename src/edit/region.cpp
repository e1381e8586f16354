// The region between point and mark 0: computing it, and the commands that
// kill, copy, change case, narrow to, indent and undent it.
#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "text/text.h"
#include "text/utf8.h"

#include <cstring>

int getregion(Region *rp)
{
    Line *ml = curwp->mark_line[0];
    if (ml == nullptr) {
        mlwrite("No mark set in this window");
        return FALSE;
    }
    Line *pl = curwp->point_line;
    std::int32_t po = curwp->point_offset;
    std::int32_t mo = curwp->mark_offset[0];
    if (ml == pl) {
        rp->start_line = pl;
        rp->start_offset = po < mo ? po : mo;
        rp->size = po < mo ? mo - po : po - mo;
        return TRUE;
    }
    Line *hp = curbp->header;
    Line *flp = pl, *blp = pl;
    long fsize = static_cast<long>(pl->length) - po + 1;
    long bsize = po;
    while (flp != hp || blp->prev != hp) {
        if (flp != hp) {
            flp = flp->next;
            if (flp == ml) {
                rp->start_line = pl;
                rp->start_offset = po;
                rp->size = static_cast<std::int32_t>(fsize + mo);
                return TRUE;
            }
            fsize += flp->length + 1;
        }
        if (blp->prev != hp) {
            blp = blp->prev;
            bsize += blp->length + 1;
            if (blp == ml) {
                rp->start_line = blp;
                rp->start_offset = mo;
                rp->size = static_cast<std::int32_t>(bsize - mo);
                return TRUE;
            }
        }
    }
    mlwrite("Bug: lost mark");
    return FALSE;
}

int reglines()
{
    Region r;
    if (getregion(&r) != TRUE)
        return 0;
    long total = static_cast<long>(r.start_offset) + r.size;
    int count = 0;
    Line *lp = r.start_line;
    while (total > 0 && lp != curbp->header) {
        total -= lp->length + 1;
        ++count;
        lp = lp->next;
    }
    curwp->point_line = r.start_line;
    curwp->point_offset = r.start_offset;
    curwp->flags |= WF_MOVE;
    return count;
}

void regtostr(char *buf, const Region *rp)
{
    Line *lp = rp->start_line;
    std::int32_t off = rp->start_offset;
    for (std::int32_t n = rp->size; n > 0; --n) {
        if (off == lp->length) {
            *buf++ = '\r';
            lp = lp->next;
            off = 0;
        } else {
            *buf++ = static_cast<char>(lgetc(lp, off++));
        }
    }
    *buf = 0;
}

char *getreg(char *buf)
{
    Region r;
    if (getregion(&r) != TRUE) {
        std::strcpy(buf, "ERROR");
        return buf;
    }
    if (r.size > NSTRING - 1)
        r.size = NSTRING - 1;
    regtostr(buf, &r);
    return buf;
}

// The region, for a command that puts it in the kill buffer: a kill that
// follows another kill adds to its text, any other starts a new one.
static int killregion(Region *r)
{
    int status = getregion(r);
    if (status != TRUE)
        return status;
    if ((lastflag & CF_KILL) == 0)
        next_kill();
    thisflag |= CF_KILL;
    return TRUE;
}

int kill_region(int, int)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    Region r;
    int status = killregion(&r);
    if (status != TRUE)
        return status;
    undo_insert(UNDO_CPOS, 0, nullptr);
    curwp->point_line = r.start_line;
    curwp->point_offset = r.start_offset;
    curwp->flags |= WF_MOVE;
    return ldelete(r.size, TRUE);
}

int copy_region(int, int)
{
    Region r;
    int status = killregion(&r);
    if (status != TRUE)
        return status;
    Line *lp = r.start_line;
    std::int32_t off = r.start_offset;
    for (std::int32_t n = r.size; n > 0; --n) {
        int c;
        if (off == lp->length) {
            c = '\r';
            lp = lp->next;
            off = 0;
        } else {
            c = lgetc(lp, off++);
        }
        if ((status = kinsert(0, c)) != TRUE)
            return status;
    }
    mlwrite("[region copied]");
    return TRUE;
}

// The region's case change character by character in UTF-8 mode. A letter
// whose other form takes another number of bytes is replaced through the
// line primitives, which keep the marks right; point is kept here.
static int case_region_u8(const Region &r, bool upper)
{
    Line *pl = curwp->point_line;
    std::int32_t po = curwp->point_offset;
    Line *lp = r.start_line;
    std::int32_t off = r.start_offset;
    int status = TRUE;
    for (long n = r.size; n > 0;) {
        if (off >= lp->length) {
            lp = lp->next;
            off = 0;
            --n;
            continue;
        }
        curwp->point_line = lp;
        curwp->point_offset = off;
        bool onpoint = lp == pl;
        std::int32_t newlen;
        int len = casechar(upper ? CASE_UPPER : CASE_LOWER, &newlen);
        if (len < 0) {
            status = FALSE;
            break;
        }
        lp = curwp->point_line;    // the line may have been reallocated
        if (onpoint) {
            pl = lp;
            if (po >= off + len)
                po += newlen - len;
            else if (po > off)
                po = off;
        }
        off += newlen;
        n -= len;
    }
    curwp->point_line = pl;
    curwp->point_offset = po;
    return status;
}

// Changes the case of every letter of the region; upper selects the
// direction. Each change is recorded at its own position.
static int case_region(bool upper)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    Region r;
    int status = getregion(&r);
    if (status != TRUE)
        return status;
    lchange(WF_HARD);
    if (utf8)
        return case_region_u8(r, upper);
    Line *pl = curwp->point_line;
    std::int32_t po = curwp->point_offset;
    Line *lp = r.start_line;
    std::int32_t off = r.start_offset;
    for (std::int32_t n = r.size; n > 0; --n) {
        if (off == lp->length) {
            lp = lp->next;
            off = 0;
            continue;
        }
        int c = lgetc(lp, off);
        if (upper ? is_lower(c) : is_upper(c)) {
            curwp->point_line = lp;
            curwp->point_offset = off;
            undo_insert(UNDO_REPC, 1, &c);
            lputc(lp, off, upper ? upperc(c) : lowerc(c));
        }
        ++off;
    }
    curwp->point_line = pl;
    curwp->point_offset = po;
    return TRUE;
}

int case_region_lower(int, int) { return case_region(false); }
int case_region_upper(int, int) { return case_region(true); }

int narrow_to_region(int, int)
{
    if (curbp->flags & BF_NARROWED) {
        mlwrite("%%This buffer is already narrowed");
        return FALSE;
    }
    Region r;
    int status = getregion(&r);
    if (status != TRUE)
        return status;
    long end = static_cast<long>(r.start_offset) + r.size;
    if (end <= r.start_line->length) {
        mlwrite("%%Must narrow at least 1 full line");
        return FALSE;
    }
    Buffer *bp = curbp;
    Line *hp = bp->header;
    curwp->point_line = r.start_line;
    curwp->point_offset = 0;
    if (r.start_line != hp->next) {
        bp->narrow_top = hp->next;
        r.start_line->prev->next = nullptr;
        hp->next = r.start_line;
        r.start_line->prev = hp;
    }
    forward_character(FALSE, static_cast<int>(end));
    curwp->point_offset = 0;
    Line *pl = curwp->point_line;
    if (pl != hp) {
        bp->narrow_bottom = pl;
        Line *last = hp->prev;
        pl->prev->next = hp;
        last->next = nullptr;
        hp->prev = pl->prev;
    }
    for_each_window([&](Window *wp) {
        if (wp->buffer != bp)
            return;
        wp->top_line = wp->point_line = r.start_line;
        wp->point_offset = 0;
        for (int i = 0; i < NMARKS; ++i) {
            wp->mark_line[i] = r.start_line;
            wp->mark_offset[i] = 0;
        }
        wp->flags |= WF_HARD | WF_MODE;
    });
    lnum_forget(bp);
    // Undo records hold line numbers counted from the first line shown:
    // older ones may lie outside the narrowed text.
    undo_zot(bp);
    bp->flags |= BF_NARROWED;
    mlwrite("[Buffer is narrowed]");
    return TRUE;
}

int widen_from_region(int, int)
{
    Buffer *bp = curbp;
    if ((bp->flags & BF_NARROWED) == 0) {
        mlwrite("%%This buffer is not narrowed");
        return FALSE;
    }
    Line *hp = bp->header;
    if (bp->narrow_top) {
        Line *last = bp->narrow_top;
        std::int32_t above = 1;
        while (last->next) {
            last = last->next;
            ++above;
        }
        // What was undoable in the narrowed text stays so, below the lines
        // that come back above it.
        for (UndoRecord *rp = bp->undo_head; rp; rp = rp->next)
            rp->line += above;
        last->next = hp->next;
        hp->next->prev = last;
        hp->next = bp->narrow_top;
        bp->narrow_top->prev = hp;
        bp->narrow_top = nullptr;
    }
    if (bp->narrow_bottom) {
        Line *nb = bp->narrow_bottom;
        if (curwp->point_line == hp) {
            curwp->point_line = nb;
            curwp->point_offset = 0;
        }
        for (int i = 0; i < NMARKS; ++i)
            if (curwp->mark_line[i] == hp) {
                curwp->mark_line[i] = nb;
                curwp->mark_offset[i] = 0;
            }
        Line *last = nb;
        while (last->next)
            last = last->next;
        last->next = hp;
        hp->prev->next = nb;
        nb->prev = hp->prev;
        hp->prev = last;
        bp->narrow_bottom = nullptr;
    }
    for_each_window([&](Window *wp) {
        if (wp->buffer == bp)
            wp->flags |= WF_HARD | WF_MODE;
    });
    lnum_forget(bp);
    // Undo records move down with the lines above; what undo took back is
    // not kept across the widening.
    redo_zot(bp);
    bp->flags &= static_cast<unsigned char>(~BF_NARROWED);
    mlwrite("[Buffer is widened]");
    return TRUE;
}

// Runs op on each line of the region in turn, with point at the start of
// the line and n the count (1 without an argument); a FALSE from op ends
// the walk. Point is left at the start of the line after the region.
static int each_region_line(int f, int n, int (*op)(int n))
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (!f)
        n = 1;
    int count = reglines();
    while (count-- > 0) {
        curwp->point_offset = 0;
        if (op(n) != TRUE)
            return FALSE;
        curwp->point_offset = 0;
        if (next_line(TRUE, 1) != TRUE)
            break;
    }
    curwp->point_offset = 0;
    thisflag &= ~CF_GOAL;
    lchange(WF_EDIT);
    return TRUE;
}

// n tabs at the start of the line; C preprocessor lines stay at the left.
static int indent_line(int n)
{
    Line *lp = curwp->point_line;
    bool pound = (curbp->modes & MODE_CMODE) && lp->length > 0 && lgetc(lp, 0) == '#';
    if (!pound && n > 0 && linsert(n, '\t') != TRUE)
        return FALSE;
    return TRUE;
}

// Up to n tabs off the start of the line.
static int undent_line(int n)
{
    for (int i = 0; i < n; ++i) {
        Line *lp = curwp->point_line;
        if (lp->length == 0 || lgetc(lp, 0) != '\t')
            break;
        if (ldelete(1, FALSE) != TRUE)
            return FALSE;
    }
    return TRUE;
}

int indent_region(int f, int n) { return each_region_line(f, n, indent_line); }

int undent_region(int f, int n) { return each_region_line(f, n, undent_line); }
