// Buffer commands and the buffer switch with its hooks: select, next,
// delete, pop, rename and list buffers, and the "[Buffers]" list itself.
#include "text/text.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "files/files.h"
#include "language/language.h"

#include <cstring>

// Makes bp the buffer of the current window. exbhook runs while the old buffer is still current
// and bufhook once the new one is fully set up, so each hook sees the buffer it is meant for.
// Switching to the buffer already shown works too: with one window its count goes from 1 to 0,
// which saves the position, and back to 1, which loads it again.
int swbuffer(Buffer *bp)
{
    execkey(&exbhook, FALSE, 1);
    // When no other window shows the old buffer, its window position would be lost, so it is saved
    // in the buffer.
    if (--curbp->window_count == 0)
        savewindow(curbp, curwp);
    curbp = bp;
    // The counter grows with each switch, so a larger last_access means a more recent visit.
    ++access_time;
    bp->last_access = access_time;
    // A buffer's file is read on the first visit. readin is given a file name but no buffer, so
    // curbp must already be bp here. In an empty buffer header->next is the header itself.
    if (bp->active != TRUE) {
        readin(bp->file_name, TRUE);
        bp->point_line = bp->header->next;
        bp->point_offset = 0;
        bp->active = TRUE;
    }
    curwp->buffer = bp;
    curwp->top_line = bp->header;
    curwp->flags |= WF_FORCE | WF_HARD | WF_MODE;
    // The test uses the count before this window is added. At 0 the position comes from what the
    // buffer saved; otherwise it is copied from a window that already shows the buffer.
    if (bp->window_count++ == 0) {
        loadwindow(curwp, bp);
    } else {
        for (Screen *sp = first_screen; sp; sp = sp->next)
            for (Window *wp = sp->windows; wp; wp = wp->next)
                if (wp != curwp && wp->buffer == bp) {
                    // The current window must be passed over: its buffer is already bp, and it
                    // would be copied onto itself.
                    copywindow(curwp, wp);
                    break;
                }
    }
    execkey(&bufhook, FALSE, 1);
    return TRUE;
}

// ---- the buffer list "[Buffers]"

// A list line under construction; appends never run past its end.
struct listline {
    char text[NBUFN + NFILEN + 96];
    std::size_t len = 0;
    void add(const char *s)
    {
        // Text that doesn't fit is cut; the last byte is kept for the terminator.
        while (*s && len + 1 < sizeof text)
            text[len++] = *s++;
        text[len] = 0;
    }
    void pad(std::size_t col)
    {
        // Adds nothing when the line has already reached col, so a long field pushes the next one
        // to the right.
        while (len < col && len + 1 < sizeof text)
            text[len++] = ' ';
        text[len] = 0;
    }
    // A number right-justified in width columns; wider numbers widen it.
    void num(long v, int width)
    {
        char digits[24];
        flong_asc(digits, 22, v);
        const char *p = digits;
        // Drops leading blanks until the text fits the width. With 1234 blank-filled to 22
        // characters and a width of 7, 15 blanks go and three stay before the digits; a number of
        // nine digits keeps all nine.
        while (*p == ' ' && static_cast<int>(std::strlen(p)) > width)
            ++p;
        add(p);
    }
    void modes(std::uint32_t m)
    {
        char codes[NUMMODES + 1];
        // Bit i is shown by letter i of modecode and a clear bit by a dot, so the field has the
        // same width for any set of modes.
        for (int i = 0; i < NUMMODES; ++i)
            codes[i] = (m & (1u << i)) ? modecode[i] : '.';
        codes[NUMMODES] = 0;
        add(codes);
    }
};

static long bsize(const Buffer *bp)
{
    // Each line counts one more than its length, for its line end: lines of 3 and 0 bytes give 4 +
    // 1 = 5. The lines form a ring through the header, so an empty buffer gives 0.
    long size = 0;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        size += lp->length + 1;
    return size;
}

// Rebuilds the list from nothing at each call, in a buffer that is found or created once and then
// kept in blistp. A nonzero iflag includes the invisible buffers.
int makelist(int iflag)
{
    if (blistp == nullptr)
        blistp = bfind("[Buffers]", TRUE, BF_INVISIBLE);
    if (blistp == nullptr)
        return FALSE;
    // Done before bclear, so that edits made to the old list don't count as changes when it is
    // emptied.
    blistp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    int s = bclear(blistp);
    if (s != TRUE)
        return s;
    blistp->file_name[0] = 0;
    if (addline(blistp, "ACTN   Modes        Size Buffer          File") != TRUE ||
        addline(blistp, "---- ----------- ------- --------------- ----") != TRUE)
        return FALSE;
    listline gl;
    // Five blanks stand for the four flag columns and the space after them.
    gl.add("     ");
    gl.modes(static_cast<std::uint32_t>(gmode));
    gl.add("         Global Modes");
    if (addline(blistp, gl.text) != TRUE)
        return FALSE;
    for (Buffer *bp = bheadp; bp; bp = bp->next) {
        // The list is itself created invisible, so it has a row only with iflag, and its size
        // there covers the lines added so far.
        if ((bp->flags & BF_INVISIBLE) && !iflag)
            continue;
        listline ll;
        // One column for each flag: "@" for a buffer already read in, "*" changed, "#" truncated,
        // "<" narrowed.
        ll.add(bp->active == TRUE ? "@" : " ");
        ll.add(bp->flags & BF_CHANGED ? "*" : " ");
        ll.add(bp->flags & BF_TRUNCATED ? "#" : " ");
        ll.add(bp->flags & BF_NARROWED ? "<" : " ");
        ll.add(" ");
        ll.modes(bp->modes);
        ll.add(" ");
        ll.num(bsize(bp), 7);
        ll.add(" ");
        ll.add(bp->name);
        ll.add(" ");
        if (bp->file_name[0]) {
            // Column 41 is where the File heading starts: 4 flags, 11 modes, 7 for the size and 15
            // for the name, with a space after each.
            ll.pad(41);
            ll.add(bp->file_name);
        }
        if (dispundo) {
            ll.pad(50);
            ll.num(bp->last_access, 5);
            ll.num(bp->undo_count, 7);
        }
        if (addline(blistp, ll.text) != TRUE)
            return FALSE;
    }
    return TRUE;
}

// ---- buffer commands

static const char *defname()
{
    // The buffer offered when the user just presses Enter; mainbuf stands in when getdefb finds
    // none.
    Buffer *bp = getdefb();
    return bp ? bp->name : mainbuf;
}

int select_buffer(int f, int)
{
    Buffer *bp = getcbuf("Use buffer", defname(), TRUE);
    if (bp == nullptr)
        return ABORT;
    // An argument hides the buffer from the normal list; the flag stays set after the switch.
    if (f)
        bp->flags |= BF_INVISIBLE;
    return swbuffer(bp);
}

int next_buffer(int f, int n)
{
    if (!f)
        n = 1;
    if (n <= 0)
        return FALSE;
    while (n-- > 0) {
        if (interrupted())
            return stopped();
        // Asked again on each round, because the switch just made has changed the current buffer.
        Buffer *bp = getdefb();
        if (bp == nullptr)
            return FALSE;
        int s = swbuffer(bp);
        if (s != TRUE)
            return s;
    }
    return TRUE;
}

int delete_buffer(int, int)
{
    Buffer *bp = getcbuf("Kill buffer", defname(), TRUE);
    if (bp == nullptr)
        return ABORT;
    return zotbuf(bp);
}

int pop_buffer(int f, int)
{
    Buffer *bp = getcbuf("Pop buffer", defname(), TRUE);
    if (bp == nullptr)
        return ABORT;
    if (f)
        bp->flags |= BF_INVISIBLE;
    return pop(bp);
}

int name_buffer(int, int)
{
    char name[NBUFN];
    // Asks again while the name belongs to another buffer. The current buffer's own name is
    // accepted and changes nothing.
    for (;;) {
        if (mlreply("Change buffer name to: ", name, NBUFN) != TRUE)
            return FALSE;
        Buffer *bp = bfind(name, FALSE, 0);
        if (bp == nullptr || bp == curbp)
            break;
    }
    // The name is changed in place, so pointers to the buffer, such as those in key bindings, stay
    // valid.
    bytecopy(curbp->name, name, NBUFN - 1);
    for_each_window([](Window *wp) { wp->flags |= WF_MODE; });
    mlerase();
    return TRUE;
}

int list_buffers(int f, int)
{
    // The argument is handed on as iflag, so with one the invisible buffers are listed too.
    int s = makelist(f);
    if (s != TRUE)
        return s;
    return wpopup(blistp);
}

int unmark_buffer(int, int)
{
    curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    undo_savepoint(curbp, true);
    // Other windows may show the same buffer, so the mode lines of all windows are redrawn.
    for_each_window([](Window *wp) { wp->flags |= WF_MODE; });
    return TRUE;
}
