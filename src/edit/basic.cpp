// Motion by characters, lines, pages and paragraphs, and the marks.
#include "command/commands.h"
#include "command/main.h"
#include "edit/edit.h"
#include "text/text.h"
#include "text/utf8.h"
#include "command/input.h"
#include "display/display.h"

#include <cstdlib>
#include <cstring>

// Moves point n characters ahead, a line end counting as one. When the buffer runs out it returns
// FALSE with point left where it got to, so a caller that needs all or nothing must save point
// first.
int forward_character(int f, int n)
{
    if (n < 0)
        return backward_character(f, -n);
    while (n--) {
        // The header closes the ring of lines and stands for the end of the buffer: point may rest
        // on it, just after the last line end, but can go no further.
        if (curwp->point_line == curbp->header)
            return FALSE;
        if (curwp->point_offset == curwp->point_line->length) {
            curwp->point_line = curwp->point_line->next;
            curwp->point_offset = 0;
            curwp->flags |= WF_MOVE;
        } else {
            Line *lp = curwp->point_line;
            curwp->point_offset = u8next(ltext(lp), lp->length, curwp->point_offset);
        }
    }
    return TRUE;
}

int backward_character(int f, int n)
{
    if (n < 0)
        return forward_character(f, -n);
    while (n--) {
        if (curwp->point_offset == 0) {
            if (!point_back_over_break())
                return FALSE;
        } else {
            Line *lp = curwp->point_line;
            curwp->point_offset = u8prev(ltext(lp), lp->length, curwp->point_offset);
        }
    }
    return TRUE;
}

int beginning_of_line(int, int)
{
    curwp->point_offset = 0;
    return TRUE;
}

int end_of_line(int, int)
{
    curwp->point_offset = curwp->point_line->length;
    return TRUE;
}

int beginning_of_file(int, int)
{
    // In an empty buffer header->next is the header itself, so point lands on the end of the
    // buffer.
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 0;
    curwp->flags |= WF_MOVE;
    return TRUE;
}

int end_of_file(int, int)
{
    curwp->point_line = curbp->header;
    curwp->point_offset = 0;
    curwp->flags |= WF_MOVE;
    return TRUE;
}

// The offset in lp at which the goal column falls. In byte mode bytes of
// 0x80 and up count one column here whatever the display does with them;
// in character mode the columns are those of the display.
static std::int32_t getgoal(Line *lp)
{
    int col = 0;
    std::int32_t off = 0;
    const unsigned char *s = ltext(lp);
    // Stops before the character that would pass the goal. With a goal of 5 and tabs of 8, the
    // line "ab", TAB, "c" gives offset 2, since the TAB would run from column 2 to 8.
    while (off < lp->length) {
        int c = s[off];
        int ncol = col;
        std::int32_t next = off + 1;
        if (utf8)
            next = stepcol(s, lp->length, off, &ncol);
        else if (c == '\t' && tabsize > 0)
            ncol = nextcol(c, col);
        else if (c < 0x20 || c == 0x7f)
            ncol = satcol(static_cast<long long>(col) + 2);
        else
            ncol = satcol(static_cast<long long>(col) + 1);
        if (ncol > curgoal)
            break;
        col = ncol;
        off = next;
    }
    return off;
}

int next_line(int f, int n)
{
    if (n < 0)
        return previous_line(f, -n);
    if (curwp->point_line == curbp->header)
        return FALSE;
    // The goal column is taken only by the first of a run of line motions. Later ones keep it, so
    // passing through a short line does not lose the column.
    if ((lastflag & CF_GOAL) == 0)
        curgoal = getccol();
    thisflag |= CF_GOAL;
    Line *lp = curwp->point_line;
    // Too large a count stops at the header and still returns TRUE; only a start on the header
    // fails.
    while (n-- > 0 && lp != curbp->header)
        lp = lp->next;
    curwp->point_line = lp;
    curwp->point_offset = getgoal(lp);
    curwp->flags |= WF_MOVE;
    return TRUE;
}

int previous_line(int f, int n)
{
    if (n < 0)
        return next_line(f, -n);
    if (curwp->point_line == curbp->header->next)
        return FALSE;
    if ((lastflag & CF_GOAL) == 0)
        curgoal = getccol();
    thisflag |= CF_GOAL;
    Line *lp = curwp->point_line;
    // Looking at lp->prev keeps point off the header: the motion stops on the first line.
    while (n-- > 0 && lp->prev != curbp->header)
        lp = lp->prev;
    curwp->point_line = lp;
    curwp->point_offset = getgoal(lp);
    curwp->flags |= WF_MOVE;
    return TRUE;
}

// Goes to line n, counted from 1, at the goal column (column 0 unless a
// run of line motions keeps its goal).
int gotoline_n(int n)
{
    if (n < 1)
        return FALSE;
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 0;
    curwp->flags |= WF_MOVE;
    return next_line(TRUE, n - 1);
}

int goto_line(int f, int n)
{
    if (!f) {
        char arg[NSTRING];
        int status = mlreply("Line to GOTO: ", arg, NSTRING);
        if (status != TRUE) {
            mlwrite("[Aborted]");
            return status;
        }
        // Text with no leading number makes atoi return 0, which gotoline_n refuses.
        n = std::atoi(arg);
    }
    return gotoline_n(n);
}

static bool leadin(Line *lp, const char *set)
{
    // strchr also finds the NUL that ends set, so the last test is needed to keep a line that
    // starts with a NUL byte from matching.
    return lp->length > 0 && set[0] != 0 && std::strchr(set, lgetc(lp, 0)) != nullptr &&
           lgetc(lp, 0) != 0;
}

// True when point is on a word character (never at a line end).
static bool on_word()
{
    Line *lp = curwp->point_line;
    if (lp == curbp->header || curwp->point_offset >= lp->length)
        return false;
    return inwordat(lp, curwp->point_offset) != 0;
}

int previous_paragraph(int f, int n)
{
    if (n < 0)
        return next_paragraph(f, -n);
    while (n-- > 0) {
        int ok;
        // Backing up at least one character, to a word character, takes point out of blanks
        // between paragraphs, or into the paragraph before when it was already at the start of
        // one.
        do
            ok = backward_character(FALSE, 1);
        while (ok == TRUE && !on_word());
        curwp->point_offset = 0;
        // Climbs to the line that begins the paragraph: an empty one, one with a paralead
        // character, or the one just below a formatting line. The loop after it goes forward to
        // the first word character.
        while (curwp->point_line->prev != curbp->header) {
            Line *lp = curwp->point_line;
            if (lp == curbp->header || lp->length == 0 || leadin(lp, paralead))
                break;
            if (lp->prev->length != 0 && leadin(lp->prev, fmtlead))
                break;
            curwp->point_line = lp->prev;
        }
        while (!on_word() && forward_character(FALSE, 1) == TRUE)
            ;
    }
    curwp->flags |= WF_MOVE;
    return TRUE;
}

int next_paragraph(int f, int n)
{
    if (n < 0)
        return previous_paragraph(f, -n);
    while (n-- > 0) {
        int ok;
        do
            ok = forward_character(FALSE, 1);
        while (ok == TRUE && !on_word());
        curwp->point_offset = 0;
        // The line of the word found is stepped over before the scan, since its own indentation
        // would otherwise count as the start of a new paragraph and end the scan at once.
        if (ok == TRUE && curwp->point_line != curbp->header)
            curwp->point_line = curwp->point_line->next;
        while (curwp->point_line != curbp->header) {
            Line *lp = curwp->point_line;
            if (lp->length == 0 || leadin(lp, paralead) || leadin(lp, fmtlead))
                break;
            curwp->point_line = lp->next;
        }
        // The scan ended past the paragraph; going back to its last word character finds the line
        // whose end point takes.
        while (backward_character(FALSE, 1) == TRUE && !on_word())
            ;
        curwp->point_offset = curwp->point_line == curbp->header ? 0 : curwp->point_line->length;
    }
    curwp->flags |= WF_MOVE;
    return TRUE;
}

static int page_size()
{
    // With 24 rows and an overlap of 2 a page is 22 lines when modeflag is on and 23 when it is
    // off. The floor of 1 keeps paging moving when the overlap exceeds the rows.
    int n = curwp->rows - overlap + (modeflag ? 0 : 1);
    return n <= 0 ? 1 : n;
}

int next_page(int f, int n)
{
    if (!f)
        n = page_size();
    else if (n < 0)
        return previous_page(TRUE, -n);
    // An argument counts lines, not pages. The count runs from the top of the window, not from
    // point, and point goes to the new top line.
    Line *lp = curwp->top_line;
    while (n-- > 0 && lp != curbp->header)
        lp = lp->next;
    curwp->top_line = lp;
    curwp->point_line = lp;
    curwp->point_offset = 0;
    curwp->flags |= WF_HARD;
    return TRUE;
}

int previous_page(int f, int n)
{
    if (!f)
        n = page_size();
    else if (n < 0)
        return next_page(TRUE, -n);
    Line *lp = curwp->top_line;
    while (n-- > 0 && lp->prev != curbp->header)
        lp = lp->prev;
    curwp->top_line = lp;
    curwp->point_line = lp;
    curwp->point_offset = 0;
    curwp->flags |= WF_HARD;
    return TRUE;
}

// The mark named by a command's argument: 0 without one, else the count
// modulo 16; -1 for a negative count, which names no mark.
static int markno(int f, int n)
{
    if (!f)
        return 0;
    if (n < 0)
        return -1;
    return n % NMARKS;
}

int set_mark(int f, int n)
{
    int i = markno(f, n);
    if (i < 0)
        return FALSE;
    curwp->mark_line[i] = curwp->point_line;
    curwp->mark_offset[i] = curwp->point_offset;
    mlwrite("[Mark %d set]", i);
    return TRUE;
}

int remove_mark(int f, int n)
{
    int i = markno(f, n);
    if (i < 0)
        return FALSE;
    // The null line is what setmarkno takes as an unset mark.
    curwp->mark_line[i] = nullptr;
    curwp->mark_offset[i] = 0;
    mlwrite("[Mark %d removed]", i);
    return TRUE;
}

// The mark a command names, when it is set in this window; -1 otherwise.
static int setmarkno(int f, int n)
{
    int i = markno(f, n);
    if (i >= 0 && curwp->mark_line[i] == nullptr) {
        mlwrite("No mark %d in this window", i);
        return -1;
    }
    return i;
}

int exchange_point_and_mark(int f, int n)
{
    int i = setmarkno(f, n);
    if (i < 0)
        return FALSE;
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    curwp->point_line = curwp->mark_line[i];
    curwp->point_offset = curwp->mark_offset[i];
    curwp->mark_line[i] = lp;
    curwp->mark_offset[i] = off;
    curwp->flags |= WF_MOVE;
    return TRUE;
}

int goto_mark(int f, int n)
{
    int i = setmarkno(f, n);
    if (i < 0)
        return FALSE;
    curwp->point_line = curwp->mark_line[i];
    curwp->point_offset = curwp->mark_offset[i];
    curwp->flags |= WF_MOVE;
    return TRUE;
}
