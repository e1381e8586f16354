// The buffer list: finding, making, clearing and destroying buffers, and
// handing positions between a buffer and its windows.
#include "text/text.h"

#include <cstring>

// Keeps buffers in one linked list headed by bheadp and sorted by name, each holding its text as a
// ring of lines closed by a header line. bfind makes a buffer as an empty ring, bclear empties the
// ring again, and zotbuf runs bclear before it frees the header and the buffer itself. Point,
// marks and first column exist both in a window and in its buffer; savewindow and loadwindow copy
// them across, and unshow saves them when the last window lets go. The remaining functions rewind
// windows, pick a buffer from the list or format a number.
static int bcmp(const char *a, const char *b)
{
    return std::strcmp(a, b);   // strcmp compares as unsigned char
}

Buffer *bfind(const char *bname, int cflag, int bflag)
{
    for (Buffer *bp = bheadp; bp; bp = bp->next)
        if (std::strcmp(bname, bp->name) == 0)
            return bp;
    if (!cflag)
        return nullptr;
    auto *bp = static_cast<Buffer *>(room(sizeof(Buffer)));
    if (bp == nullptr)
        return nullptr;
    // Both allocations come before the list is touched, so running out of memory leaves it as it
    // was.
    Line *lp = lalloc(0);
    if (lp == nullptr) {
        release(bp);
        return nullptr;
    }
    std::memset(bp, 0, sizeof *bp);
    // The head is replaced only when its name sorts after the new one; otherwise the walk below
    // stops at the last name that does not, which keeps the list sorted.
    if (bheadp == nullptr || bcmp(bheadp->name, bname) > 0) {
        bp->next = bheadp;
        bheadp = bp;
    } else {
        Buffer *sb = bheadp;
        while (sb->next && bcmp(sb->next->name, bname) <= 0)
            sb = sb->next;
        bp->next = sb->next;
        sb->next = bp;
    }
    bp->point_line = lp;
    bp->point_offset = 0;
    bp->header = lp;
    bp->active = TRUE;
    bp->flags = static_cast<unsigned char>(bflag);
    bp->modes = static_cast<std::uint32_t>(gmode);
    bp->param_count = -1;
    bp->last_access = access_time;
    std::strncpy(bp->name, bname, NBUFN - 1);
    bp->name[NBUFN - 1] = 0;
    // A header linked to itself is the empty text: header->next is then the header, so loops over
    // the lines end at once.
    lp->next = lp->prev = lp;
    return bp;
}

// Returns TRUE once the text is gone; any other answer to the prompt is handed back with the text
// untouched.
int bclear(Buffer *bp)
{
    if (bmodified(bp)) {
        int s = tconfirm("Discard changes");
        if (s != TRUE)
            return s;
    }
    if (bdiscard)
        bdiscard(bp);
    bp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    // Every window position in the text ends on the header, as freeing the
    // lines one by one would leave it; done once, so that clearing a large
    // buffer does not visit every window for every line.
    Line *hp = bp->header;
    for_each_window([&](Window *wp) {
        if (wp->buffer != bp)
            return;
        wp->top_line = wp->point_line = hp;
        wp->point_offset = 0;
        // Only marks that are set move to the header; a null mark stays unset.
        for (int i = 0; i < NMARKS; ++i)
            if (wp->mark_line[i]) {
                wp->mark_line[i] = hp;
                wp->mark_offset[i] = 0;
            }
    });
    for (Line *lp = hp->next; lp != hp;) {
        // The successor is read first, since lp is gone after ldispose.
        Line *np = lp->next;
        ldispose(lp);
        lp = np;
    }
    hp->next = hp->prev = hp;
    lnum_forget(bp);
    bp->point_line = bp->header;
    bp->point_offset = 0;
    for (int i = 0; i < NMARKS; ++i) {
        bp->mark_line[i] = nullptr;
        bp->mark_offset[i] = 0;
    }
    bp->first_col = 0;
    undo_zot(bp);
    return TRUE;
}

// Frees the hidden parts of a narrowed buffer: forward chains ending in null.
static void free_chain(Line *lp)
{
    while (lp) {
        Line *np = lp->next;
        ldispose(lp);
        lp = np;
    }
}

int zotbuf(Buffer *bp)
{
    if (bp->window_count != 0) {
        treport("Buffer is being displayed");
        return FALSE;
    }
    if (bp->exec_count != 0) {
        treport("%%Can not kill an executing buffer");
        return FALSE;
    }
    for (ParamName *pp = bp->params; pp;) {
        ParamName *np = pp->next;
        release(pp);
        pp = np;
    }
    bp->params = nullptr;
    if (textport.buffer_gone)
        textport.buffer_gone(bp);
    undo_zot(bp);
    // Dropped so that undo_hold does not point at a freed buffer.
    if (undo_hold == bp)
        undo_hold = nullptr;
    int s = bclear(bp);
    if (s != TRUE)
        return s;
    free_chain(bp->narrow_top);
    free_chain(bp->narrow_bottom);
    // bclear leaves the header in place, so it is freed separately here.
    ldispose(bp->header);
    if (bheadp == bp) {
        bheadp = bp->next;
    } else {
        Buffer *pb = bheadp;
        // Relies on bp being in the list; the walk has no test for its end.
        while (pb->next != bp)
            pb = pb->next;
        pb->next = bp->next;
    }
    if (blistp == bp)
        blistp = nullptr;
    if (slistp == bp)
        slistp = nullptr;
    if (ulistp == bp)
        ulistp = nullptr;
    release(bp);
    return TRUE;
}

void savewindow(Buffer *bp, const Window *wp)
{
    bp->point_line = wp->point_line;
    bp->point_offset = wp->point_offset;
    for (int i = 0; i < NMARKS; ++i) {
        bp->mark_line[i] = wp->mark_line[i];
        bp->mark_offset[i] = wp->mark_offset[i];
    }
    bp->first_col = wp->first_col;
}

void loadwindow(Window *wp, const Buffer *bp)
{
    wp->point_line = bp->point_line;
    wp->point_offset = bp->point_offset;
    for (int i = 0; i < NMARKS; ++i) {
        wp->mark_line[i] = bp->mark_line[i];
        wp->mark_offset[i] = bp->mark_offset[i];
    }
    wp->first_col = bp->first_col;
}

void unshow(Window *wp)
{
    Buffer *bp = wp->buffer;
    // While other windows still show the buffer nothing is saved, so the buffer receives the
    // position of the last window to leave it.
    if (--bp->window_count == 0)
        savewindow(bp, wp);
}

void wrewind(Buffer *bp)
{
    for (Window *wp = wheadp; wp; wp = wp->next) {
        if (wp->buffer != bp)
            continue;
        // In an empty buffer header->next is the header itself, so this is valid there too.
        wp->top_line = wp->point_line = bp->header->next;
        wp->point_offset = 0;
        for (int i = 0; i < NMARKS; ++i) {
            wp->mark_line[i] = nullptr;
            wp->mark_offset[i] = 0;
        }
        wp->flags |= WF_HARD | WF_MODE;
    }
}

void copywindow(Window *wp, const Window *from)
{
    wp->point_line = from->point_line;
    wp->point_offset = from->point_offset;
    for (int i = 0; i < NMARKS; ++i) {
        wp->mark_line[i] = from->mark_line[i];
        wp->mark_offset[i] = from->mark_offset[i];
    }
    wp->first_col = from->first_col;
}

// Searches circularly from the buffer after curbp, wrapping at the list's end, and gives null when
// it comes back to curbp. With A, B, C listed, B current and C invisible, it passes C, wraps and
// returns A.
Buffer *getdefb()
{
    Buffer *bp = curbp->next;
    for (;;) {
        if (bp == nullptr)
            bp = bheadp;
        if (bp == curbp)
            return nullptr;
        if ((bp->flags & BF_INVISIBLE) == 0)
            return bp;
        bp = bp->next;
    }
}

int anycb()
{
    for (Buffer *bp = bheadp; bp; bp = bp->next)
        if (bmodified(bp))
            return TRUE;
    return FALSE;
}

Buffer *getoldb()
{
    Buffer *best = nullptr;
    // Buffers with last_access 0 are passed over; on a tie the strict comparison keeps the one
    // earlier in the list.
    for (Buffer *bp = bheadp; bp; bp = bp->next)
        if (bp->last_access > 0 && (best == nullptr || bp->last_access < best->last_access))
            best = bp;
    return best;
}

// Right-aligns num in width characters, filling from the right; buf needs width + 1 bytes and
// width must be at least 1. Width 5 and -42 give two spaces and "-42"; width 2 and 12345 keep only
// "45".
char *flong_asc(char *buf, int width, long num)
{
    buf[width] = 0;
    int i = width - 1;
    bool neg = num < 0;
    // Negating in unsigned arithmetic also handles the most negative long, whose positive value
    // does not fit in a long.
    unsigned long v = neg ? 0UL - static_cast<unsigned long>(num) : static_cast<unsigned long>(num);
    do {
        buf[i--] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && i >= 0);
    if (neg && i >= 0)
        buf[i--] = '-';
    while (i >= 0)
        buf[i--] = ' ';
    return buf;
}
