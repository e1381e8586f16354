// Everyday character and line editing: the position report, transposition,
// quoting, tabs and their conversion, opening and breaking lines with the
// CMODE indentation, deletions and line kills, modes and colours, message
// line commands, fence matching, and inserting or overwriting a string.
#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "display/term.h"
#include "edit/edit.h"
#include "language/language.h"
#include "text/text.h"
#include "text/utf8.h"

#include <cstring>

// The character at point: the byte, or CR at a line end.
static int point_char()
{
    Line *lp = curwp->point_line;
    // A line end reads as CR, so the fence scans can compare it like any other character and never
    // take it for a fence.
    if (curwp->point_offset >= lp->length)
        return '\r';
    return lgetc(lp, curwp->point_offset);
}

static bool blank(int c) { return c == ' ' || c == '\t'; }

// True when the text before point on its line is all spaces and TABs.
static bool only_blanks_before()
{
    Line *lp = curwp->point_line;
    for (std::int32_t i = 0; i < curwp->point_offset; ++i)
        if (!blank(lgetc(lp, i)))
            return false;
    return true;
}

// Bytes that n characters after point take, each line end counting one.
// Characters missing at the end of the buffer count one each, so that the
// deletion fails there as it does for bytes.
static long bytes_forward(int n)
{
    if (!utf8)
        return n;
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    long count = 0;
    for (; n > 0; --n) {
        // The characters still missing are added to what was found. Asking for 3 before a last
        // line that holds only a two-byte character gives 2 for it, 1 for the line end and 1 for
        // the missing one: 4, one more than there is to delete.
        if (lp == curbp->header)
            return count + n;
        if (off >= lp->length) {
            lp = lp->next;
            off = 0;
            ++count;
        } else {
            std::int32_t next = u8next(ltext(lp), lp->length, off);
            count += next - off;
            off = next;
        }
    }
    return count;
}

// The same for the n characters before point (all of them are there).
static long bytes_backward(int n)
{
    if (!utf8)
        return n;
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    long count = 0;
    for (; n > 0; --n) {
        if (off == 0) {
            if (lp->prev == curbp->header)
                return count + n;
            lp = lp->prev;
            off = lp->length;
            ++count;
        } else {
            std::int32_t prev = u8prev(ltext(lp), lp->length, off);
            count += off - prev;
            off = prev;
        }
    }
    return count;
}

// Starts a fresh kill-ring slot unless the previous command killed too.
static void kill_start()
{
    if ((lastflag & CF_KILL) == 0)
        next_kill();
    // Marks this command as a kill, so that one following directly adds to the same slot instead
    // of starting another.
    thisflag |= CF_KILL;
}

int lookup_color(const char *name)
{
    // The index doubles as the colour number. The comparison is exact and the names are upper
    // case, so adjustmode_reply converts the reply first.
    for (int i = 0; i < 16; ++i)
        if (std::strcmp(cname[i], name) == 0)
            return i;
    return -1;
}

int buffer_position(int, int)
{
    Line *hp = curbp->header;
    long nlines = 0, nchars = 0, before_lines = 0, before_chars = 0;
    int curchar = '\r';
    bool found = false;
    for (Line *lp = hp->next; lp != hp; lp = lp->next) {
        if (lp == curwp->point_line) {
            before_lines = nlines;
            before_chars = nchars + curwp->point_offset;
            if (curwp->point_offset < lp->length)
                curchar = lcodeat(lp, curwp->point_offset);
            found = true;
        }
        ++nlines;
        nchars += lp->length + 1;
    }
    // The loop does not visit the header, so point at the end of the buffer is not found and
    // everything counts as before it.
    if (!found) {
        before_lines = nlines;
        before_chars = nchars;
    }
    int col = getccol();
    // getccol works from point, so point goes to the line end for a moment to measure the width of
    // the whole line, and has to be put back.
    std::int32_t saved = curwp->point_offset;
    curwp->point_offset = curwp->point_line->length;
    int ecol = getccol();
    curwp->point_offset = saved;
    int ratio = nchars ? static_cast<int>(before_chars * 100 / nchars) : 0;
    mlwrite("Line %D/%D Col %d/%d Char %D/%D (%d%%) char = 0x%x", before_lines + 1, nlines + 1,
            col, ecol, before_chars, nchars, ratio, curchar);
    return TRUE;
}

// Swaps two characters of different lengths: the text of both goes and
// comes back in the other order. Point stays between them, or at the end.
static int transpose_seq(Line *lp, std::int32_t bstart, std::int32_t astart, std::int32_t aend)
{
    std::int32_t start = curwp->point_offset;
    unsigned char a[NSTRING], b[NSTRING];
    std::int32_t la = aend - astart, lb = astart - bstart;
    // A character with a long run of combining marks may not fit the buffers. It is refused here,
    // before any text has changed.
    if (la > NSTRING || lb > NSTRING)
        return FALSE;
    std::memcpy(a, ltext(lp) + astart, static_cast<std::size_t>(la));
    std::memcpy(b, ltext(lp) + bstart, static_cast<std::size_t>(lb));
    // Both characters are deleted forward from the start of the first, then put back a byte at a
    // time, the second one first.
    curwp->point_offset = bstart;
    if (ldelete(la + lb, FALSE) != TRUE)
        return FALSE;
    for (std::int32_t i = 0; i < la; ++i)
        if (linsert(1, a[i]) != TRUE)
            return FALSE;
    for (std::int32_t i = 0; i < lb; ++i)
        if (linsert(1, b[i]) != TRUE)
            return FALSE;
    // For "a" followed by a two-byte character, point between them moves from offset 1 to 2,
    // because the longer one now comes first. Point at offset 3, the end of the pair, stays there.
    curwp->point_offset = start == aend ? aend : bstart + la;
    return TRUE;
}

int transpose_characters(int, int)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    Line *lp = curwp->point_line;
    std::int32_t start = curwp->point_offset;
    std::int32_t o = start;
    if (utf8) {
        // Two single bytes are swapped in place below, as in byte mode.
        const unsigned char *t = ltext(lp);
        // At a line end the last two characters are swapped, elsewhere the one at point and the
        // one before it.
        std::int32_t at = o == lp->length ? u8prev(t, lp->length, o) : o;
        // A swap needs a character before the one at at, which an empty line or the first
        // character of a line cannot give.
        if (at == lp->length || at == 0)
            return FALSE;
        std::int32_t aend = u8next(t, lp->length, at);
        std::int32_t bstart = u8prev(t, lp->length, at);
        if (aend - at != 1 || at - bstart != 1)
            return transpose_seq(lp, bstart, at, aend);
    }
    // The same choice for single bytes. On an empty line the offset becomes -1, which the next
    // test refuses.
    if (o == lp->length)
        --o;
    if (o < 0)
        return FALSE;
    int a = lgetc(lp, o);
    --o;
    if (o < 0)
        return FALSE;
    int b = lgetc(lp, o);
    // Each undo record holds the byte that stood at the offset before the change, and point is on
    // that offset while the record is made. Point returns to where it was once both are done.
    curwp->point_offset = o;
    lputc(lp, o, a);
    undo_insert(UNDO_REPC, 1, &b);
    curwp->point_offset = o + 1;
    lputc(lp, o + 1, b);
    undo_insert(UNDO_REPC, 1, &a);
    curwp->point_offset = start;
    lchange(WF_EDIT);
    return TRUE;
}

int quote_character(int, int n)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    // The key is read before the count is looked at, so with a zero or negative count it is still
    // used up here and does not run as a command.
    int c = get_key();
    if (n < 0)
        return FALSE;
    if (n == 0)
        return TRUE;
    // A function key or mouse event has no byte to insert, so the name cmdstr gives it goes in as
    // text.
    if (c & (KEY_FN | KEY_MOUSE)) {
        char name[NCMDSTR];
        cmdstr(c, name);
        int status = TRUE;
        while (n-- > 0 && (status = linstr(name)) == TRUE)
            if (interrupted())
                return stopped();
        return status;
    }
    unsigned char seq[4] = {static_cast<unsigned char>(ectoc(c) & 0xff), 0, 0, 0};
    int len = 1;
    // Bytes C2 to F4 can begin a UTF-8 sequence, so getu8key completes the character and gives its
    // length. Flagged keys are kept out by the mask test.
    if (utf8 && !(c & ~0xff) && c >= 0xc2 && c <= 0xf4)
        len = getu8key(seq);
    if (len == 1)
        return linsert(n, seq[0]);
    // A whole character, n times over.
    int status = TRUE;
    // The bytes must go in as a group each time. Giving linsert the count for each byte would turn
    // C3 A9 twice into C3 C3 A9 A9, which is no character at all.
    while (n-- > 0 && status == TRUE)
        for (int i = 0; i < len && status == TRUE; ++i)
            status = linsert(1, seq[i]);
    return status;
}

int handle_tab(int f, int n)
{
    if (n < 0)
        return FALSE;
    // An argument other than 1 sets the soft tab width instead of inserting. Zero switches soft
    // tabs off, and the key then inserts a real TAB.
    if (f && n != 1) {
        stabsize = n;
        return TRUE;
    }
    if (stabsize <= 0)
        return linsert(1, '\t');
    // Fills up to the next soft tab stop: with a width of 4, column 6 gets 2 spaces and column 8
    // gets 4.
    return linsert(stabsize - getccol() % stabsize, ' ');
}

// Walks the lines of a region-line command: n lines from point's line with
// an argument (upward for a negative n), else the lines of the region.
static int each_line(int f, int n, int (*perline)())
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    int dir = 1;
    long count;
    if (f) {
        dir = n < 0 ? -1 : 1;
        count = n < 0 ? -static_cast<long>(n) : n;
    } else {
        // reglines also moves point to the start of the region, so the walk below begins there and
        // goes down.
        count = reglines();
    }
    while (count-- > 0) {
        if (curwp->point_line == curbp->header)
            break;
        int status = perline();
        if (status != TRUE)
            return status;
        // A negative dir makes next_line go up. Running out of lines ends the walk but is no
        // error, so a count that is too large still succeeds.
        if (next_line(TRUE, dir) != TRUE)
            break;
    }
    lchange(WF_EDIT);
    // next_line has marked this command as a line motion. The mark is cleared so that a line
    // motion after it takes its goal from point and not from this walk.
    thisflag &= ~CF_GOAL;
    return TRUE;
}

static int detab_line()
{
    curwp->point_offset = 0;
    while (curwp->point_offset < curwp->point_line->length) {
        std::int32_t o = curwp->point_offset;
        if (lgetc(curwp->point_line, o) != '\t') {
            curwp->point_offset++;
            continue;
        }
        if (ldelete(1, FALSE) != TRUE)
            return FALSE;
        // The TABs to the left are spaces by now, and the offset serves as the column, one for
        // each byte. With tabs of 8, a TAB after "ab" is at offset 2 and becomes 6 spaces.
        if (linsert(tabsize - o % tabsize, ' ') != TRUE)
            return FALSE;
    }
    curwp->point_offset = 0;
    return TRUE;
}

static int entab_line()
{
    // c is the column, counted one for each byte; s is the column where the current run of blanks
    // began, or -1 outside a run, and so is the offset of that beginning.
    int c = 0, s = -1;
    std::int32_t so = 0, off = 0;
    while (off < curwp->point_line->length) {
        // The run has reached the tab stop after s, so it becomes one TAB; a single space is left
        // alone. With tabs of 8, "ab" and 6 spaces before "x" give s = 2 and c = 8: six spaces go,
        // and off becomes 3 while the column stays 8.
        if (s >= 0 && (s / tabsize + 1) * tabsize <= c) {
            if (c - s > 1) {
                curwp->point_offset = so;
                if (ldelete(c - s, FALSE) != TRUE || linsert(1, '\t') != TRUE)
                    return FALSE;
                off = so + 1;
            }
            s = -1;
        }
        int ch = lgetc(curwp->point_line, off);
        // A TAB already there is first opened into spaces, the first of which is handled as this
        // step's character. Mixed spaces and TABs thus form one run and are packed again together.
        if (ch == '\t') {
            curwp->point_offset = off;
            if (ldelete(1, FALSE) != TRUE || linsert(tabsize - c % tabsize, ' ') != TRUE)
                return FALSE;
            ch = ' ';
        }
        if (ch == ' ') {
            if (s < 0) {
                s = c;
                so = off;
            }
        } else {
            s = -1;
        }
        ++c;
        ++off;
    }
    curwp->point_offset = 0;
    return TRUE;
}

// The trailing blanks go through the deletion primitive so that undo can
// bring them back; they do not enter the kill ring.
static int trim_line()
{
    Line *lp = curwp->point_line;
    std::int32_t end = lp->length;
    // The scan does not go left of point, so the saved offset still lies within the line when it
    // is restored below.
    while (end > curwp->point_offset && blank(lgetc(lp, end - 1)))
        --end;
    if (end == lp->length)
        return TRUE;
    std::int32_t saved = curwp->point_offset;
    curwp->point_offset = end;
    int status = ldelete(lp->length - end, FALSE);
    curwp->point_offset = saved;
    return status;
}

int detab_region(int f, int n)
{
    // The line function divides by tabsize, so a width of zero must not get that far.
    if (tabsize <= 0)
        return FALSE;
    return each_line(f, n, detab_line);
}

int entab_region(int f, int n)
{
    if (tabsize <= 0)
        return FALSE;
    return each_line(f, n, entab_line);
}

int trim_region(int f, int n) { return each_line(f, n, trim_line); }

int open_line(int, int n)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    if (n == 0)
        return TRUE;
    for (int i = 0; i < n; ++i) {
        if (interrupted())
            return stopped();
        int status = lnewline();
        if (status != TRUE)
            return status;
    }
    // Each line break counts as one character, so going back n characters puts point where it was,
    // in front of the opened lines.
    return backward_character(FALSE, n);
}

int cinsert()
{
    // Blanks before point go first, so the line being left does not end in them. The FALSE
    // argument keeps them out of the kill ring.
    while (curwp->point_offset > 0 &&
           blank(lgetc(curwp->point_line, curwp->point_offset - 1)))
        if (delete_previous_character(FALSE, 1) != TRUE)
            break;
    // This has to be read before the line is broken, as point is on the new line afterwards.
    bool brace = curwp->point_offset > 0 &&
                 lgetc(curwp->point_line, curwp->point_offset - 1) == '{';
    if (lnewline() != TRUE)
        return FALSE;
    // Text that followed point has moved down with it; such a line gets no indentation.
    if (curwp->point_line->length > 0)
        return TRUE;
    // The indentation is copied from the nearest line above that is not empty, so blank lines in
    // between do not reset it.
    Line *lp = curwp->point_line->prev;
    while (lp != curbp->header && lp->length == 0)
        lp = lp->prev;
    if (lp != curbp->header) {
        char ind[NSTRING];
        int k = 0;
        while (k < lp->length && k < NSTRING - 1 && blank(lgetc(lp, k))) {
            ind[k] = static_cast<char>(lgetc(lp, k));
            ++k;
        }
        for (int i = 0; i < k; ++i)
            if (linsert(1, ind[i]) != TRUE)
                return FALSE;
    }
    // After an opening brace one tab step is added, soft or real as handle_tab decides. With soft
    // tabs of 4, a brace line indented by 4 spaces gives a new line indented by 8.
    if (brace)
        return handle_tab(FALSE, 1);
    return TRUE;
}

int newline(int, int n)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    // Only a single newline gets the CMODE indentation; larger counts insert plain line breaks.
    if (n == 1 && (curbp->modes & MODE_CMODE) && curwp->point_line != curbp->header)
        return cinsert();
    // The wrap hook runs before the break goes in, while the line that is too long is still
    // point's line.
    if ((curbp->modes & MODE_WRAP) && fillcol > 0 && getccol() > fillcol)
        execkey(&wraphook, FALSE, 1);
    while (n-- > 0) {
        if (interrupted())
            return stopped();
        int status = lnewline();
        if (status != TRUE)
            return status;
    }
    return TRUE;
}

int newline_and_indent(int, int n)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    while (n-- > 0) {
        if (interrupted())
            return stopped();
        Line *lp = curwp->point_line;
        // The indentation is measured in columns, not copied, so that it can be rebuilt below with
        // as few characters as possible: with tabs of 8, 12 columns become one TAB and 4 spaces.
        // With tabsize off, a TAB ends the count and only spaces are inserted.
        int ind = 0;
        for (std::int32_t i = 0; i < lp->length; ++i) {
            int c = lgetc(lp, i);
            if (c == ' ')
                ++ind;
            else if (c == '\t' && tabsize > 0)
                ind = (ind / tabsize + 1) * tabsize;
            else
                break;
        }
        if (lnewline() != TRUE)
            return FALSE;
        if (tabsize <= 0) {
            if (ind && linsert(ind, ' ') != TRUE)
                return FALSE;
        } else {
            if (ind / tabsize && linsert(ind / tabsize, '\t') != TRUE)
                return FALSE;
            if (ind % tabsize && linsert(ind % tabsize, ' ') != TRUE)
                return FALSE;
        }
    }
    return TRUE;
}

int delete_blank_lines(int, int)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    Line *hp = curbp->header;
    Line *lp = curwp->point_line;
    if (lp == hp)
        lp = hp->prev;
    if (lp == hp)
        return TRUE;
    // On an empty line lp climbs to the text line above the run, so the whole run goes. When the
    // run opens the buffer there is no such line, and its first empty line stays.
    if (lp->length == 0) {
        while (lp->prev != hp && lp->prev->length == 0)
            lp = lp->prev;
        if (lp->prev != hp)
            lp = lp->prev;
    }
    long count = 0;
    // An empty line holds nothing but its line end, so the number of lines is also the number of
    // characters to delete.
    for (Line *l = lp->next; l != hp && l->length == 0; l = l->next)
        ++count;
    if (count == 0)
        return TRUE;
    curwp->point_line = lp->next;
    curwp->point_offset = 0;
    curwp->flags |= WF_MOVE;
    return ldelete(count, FALSE);
}

int delete_next_character(int f, int n)
{
    if (n < 0)
        return delete_previous_character(f, -n);
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (f)
        kill_start();
    // The count is turned from characters into bytes, which is what ldelete works in. An argument,
    // even 1, sends the text to the kill ring.
    return ldelete(bytes_forward(n), f);
}

int delete_previous_character(int f, int n)
{
    if (n < 0)
        return delete_next_character(f, -n);
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (f)
        kill_start();
    undo_insert(UNDO_CPOS, 0, nullptr);
    // Nothing goes unless all n characters are there to delete.
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    int status = backward_character(FALSE, n);
    // backward_character served only as a test and may have stopped part way, so point is restored
    // whether it succeeded or not.
    curwp->point_line = lp;
    curwp->point_offset = off;
    if (status != TRUE)
        return status;
    // Deleting backwards keeps a run of backward kills in reading order.
    return ldelete(-bytes_backward(n), f);
}

int kill_to_end_of_line(int f, int n)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    kill_start();
    undo_insert(UNDO_CPOS, 0, nullptr);
    Line *lp = curwp->point_line;
    Line *hp = curbp->header;
    long chunk;
    // Without an argument the rest of the line goes, or just the line end when point is already
    // there.
    if (!f) {
        chunk = lp->length - curwp->point_offset;
        if (chunk == 0)
            chunk = 1;
    } else if (n == 0) {
        chunk = -static_cast<long>(curwp->point_offset);
    } else if (n > 0) {
        if (lp == hp)
            return FALSE;
        // Takes the rest of this line and its end, then n - 1 whole lines. At offset 2 of "hello"
        // with "abc" below, n = 2 gives 4 + 4 = 8. If the lines run out it fails before deleting
        // anything.
        chunk = lp->length - curwp->point_offset + 1;
        Line *l = lp->next;
        for (int i = 1; i < n; ++i) {
            if (l == hp)
                return FALSE;
            chunk += l->length + 1;
            l = l->next;
        }
    } else {
        // The mirror case takes the text before point and the whole lines above. At offset 2 below
        // "abc", n = -1 gives 2 + 4 = 6, and the minus sign makes ldelete go backwards.
        chunk = curwp->point_offset;
        Line *l = lp;
        for (long i = 0; i < -static_cast<long>(n); ++i) {
            l = l->prev;
            if (l == hp)
                return FALSE;
            chunk += l->length + 1;
        }
        chunk = -chunk;
    }
    return ldelete(chunk, TRUE);
}

int adjustmode_reply(int kind, int global, const char *reply)
{
    // The case of the first letter picks what is coloured, "Red" the foreground and "red" the
    // background, so it must be read before the reply is upper-cased.
    bool cap = reply[0] >= 'A' && reply[0] <= 'Z';
    char up[NSTRING];
    std::size_t i = 0;
    for (; reply[i] && i < NSTRING - 1; ++i)
        up[i] = static_cast<char>(upperc(static_cast<unsigned char>(reply[i])));
    up[i] = 0;
    int col = lookup_color(up);
    if (col >= 0) {
        if (global) {
            if (cap)
                gfcolor = col;
            else
                gbcolor = col;
        } else if (cap) {
            curwp->fcolor = static_cast<unsigned char>(col);
        } else {
            curwp->bcolor = static_cast<unsigned char>(col);
        }
        curwp->flags |= WF_COLOR;
        mlerase();
        return TRUE;
    }
    for (int m = 0; m < NUMMODES; ++m) {
        if (std::strcmp(up, modename[m]) != 0)
            continue;
        // The place of a name in modename is the number of its bit in the mode word, so the order
        // of that table must match the MODE_ constants.
        std::uint32_t bit = 1u << m;
        std::uint32_t modes = global ? static_cast<std::uint32_t>(gmode) : curbp->modes;
        if (kind) {
            modes |= bit;
            // MODE_OVER and MODE_REP exclude each other: adding one takes the other away.
            if (bit == MODE_OVER)
                modes &= ~static_cast<std::uint32_t>(MODE_REP);
            else if (bit == MODE_REP)
                modes &= ~static_cast<std::uint32_t>(MODE_OVER);
        } else {
            modes &= ~bit;
        }
        if (global) {
            gmode = static_cast<int>(modes);
        } else {
            // This test comes before the assignment, so a refused change leaves the buffer's modes
            // as they were.
            if (keepsview(curbp, modes))
                return resterr();
            curbp->modes = modes;
            upmode();
        }
        mlerase();
        return TRUE;
    }
    mlwrite("No such mode!");
    return FALSE;
}

static int adjustmode(int kind, int global)
{
    // The longest prompt, "Global mode to delete: ", takes 24 bytes with its NUL; a longer wording
    // must still fit in 40.
    char prompt[40];
    std::strcpy(prompt, global ? "Global mode to " : "Mode to ");
    std::strcat(prompt, kind ? "add: " : "delete: ");
    char reply[NSTRING];
    int status = mlreply(prompt, reply, NSTRING);
    if (status != TRUE)
        return status;
    return adjustmode_reply(kind, global, reply);
}

int add_mode(int, int) { return adjustmode(TRUE, FALSE); }
int delete_mode(int, int) { return adjustmode(FALSE, FALSE); }
int add_global_mode(int, int) { return adjustmode(TRUE, TRUE); }
int delete_global_mode(int, int) { return adjustmode(FALSE, TRUE); }

int clear_message_line(int, int)
{
    mlforce("");
    return TRUE;
}

int writemsg(int, int)
{
    char buf[NSTRING];
    int status = mlreply("Message to write: ", buf, NSTRING);
    if (status != TRUE)
        return status;
    mlforce(buf);
    return TRUE;
}

int goto_matching_fence(int, int)
{
    int ch = point_char();
    int match, dir;
    switch (ch) {
    case '(': match = ')'; dir = 1; break;
    case '{': match = '}'; dir = 1; break;
    case '[': match = ']'; dir = 1; break;
    case ')': match = '('; dir = -1; break;
    case '}': match = '{'; dir = -1; break;
    case ']': match = '['; dir = -1; break;
    default:
        term.beep();
        return FALSE;
    }
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    // depth counts open fences of this one kind; other kinds are ignored. From the first fence of
    // "(a(b)c)" it goes 1, 2, 1, 0 and so passes over the inner pair.
    int depth = 1;
    for (;;) {
        int ok = dir > 0 ? forward_character(FALSE, 1) : backward_character(FALSE, 1);
        if (ok != TRUE || curwp->point_line == curbp->header)
            break;
        int c = point_char();
        if (c == ch)
            ++depth;
        else if (c == match)
            --depth;
        if (depth <= 0)
            break;
        // The last position of the buffer has been looked at by now, so the scan ends here, as it
        // does at the first position when going backwards.
        if (dir > 0 && curwp->point_line->next == curbp->header &&
            curwp->point_offset == curwp->point_line->length)
            break;
        if (dir < 0 && curwp->point_line == curbp->header->next && curwp->point_offset == 0)
            break;
    }
    if (depth == 0) {
        curwp->flags |= WF_MOVE;
        return TRUE;
    }
    // Without a match point goes back to the fence it started from.
    curwp->point_line = lp;
    curwp->point_offset = off;
    term.beep();
    return FALSE;
}

static int string_command(int n, const char *prompt, int (*put)(const char *))
{
    // The string ends with the search terminator, so that a line break
    // (^M) can be part of it.
    char buf[NSTRING + 1];
    int status = nextarg(prompt, buf, NSTRING, sterm);
    if (status != TRUE)
        return status;
    // A negative count works like a positive one; with zero the string is still asked for but not
    // used.
    if (n < 0)
        n = -n;
    status = TRUE;
    while (n-- > 0) {
        if (interrupted())
            return stopped();
        if ((status = put(buf)) != TRUE)
            break;
    }
    return status;
}

int insert_string(int, int n) { return string_command(n, "String to insert: ", linstr); }
int overwrite_string(int, int n) { return string_command(n, "String to overwrite: ", lover); }

int insbrace(int n, int c)
{
    if (!only_blanks_before())
        return linsert(n, c);
    int open;
    switch (c) {
    case '}': open = '{'; break;
    case ')': open = '('; break;
    case ']': open = '['; break;
    default: return FALSE;
    }
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    int depth = 0;
    if (backward_character(FALSE, 1) == TRUE) {
        // The closing fence about to be typed counts as one already open, so the scan back stops
        // at the fence that matches it.
        depth = 1;
        for (;;) {
            int ch = point_char();
            if (ch == c)
                ++depth;
            else if (ch == open)
                --depth;
            if (depth == 0)
                break;
            if (backward_character(FALSE, 1) != TRUE)
                break;
        }
    }
    if (depth != 0) {
        curwp->point_line = lp;
        curwp->point_offset = off;
        return linsert(n, c);
    }
    // The column of the first nonblank on the matching line is where the closing fence goes. Point
    // must return to its own line before the blanks there are adjusted.
    Line *ml = curwp->point_line;
    std::int32_t k = 0;
    while (k < ml->length && blank(lgetc(ml, k)))
        ++k;
    int target = findcol(ml, k);
    curwp->point_line = lp;
    curwp->point_offset = off;
    // Only blanks stand before point, as tested at the top, so no text is lost. Deleting a TAB may
    // go below the target, and the next loop makes up for it: with tabs of 8 and a target of 4,
    // the column drops from 8 to 0 and 4 spaces follow.
    while (getccol() > target)
        if (delete_previous_character(FALSE, 1) != TRUE)
            break;
    while (getccol() < target) {
        int gap = target - getccol();
        // A TAB moves at most tabsize columns, so it cannot pass the target when the gap is at
        // least that wide.
        int status = tabsize > 0 && gap >= tabsize ? linsert(1, '\t') : linsert(1, ' ');
        if (status != TRUE)
            return status;
    }
    return linsert(n, c);
}

int inspound()
{
    if (curwp->point_offset > 0 && !only_blanks_before())
        return linsert(1, '#');
    // With only blanks before point they are all removed, so the "#" lands in column 0.
    while (getccol() > 0)
        if (delete_previous_character(FALSE, 1) != TRUE)
            break;
    return linsert(1, '#');
}

int fmatch(int ch)
{
    // The screen is brought up to date first, which shows the new fence and settles which line is
    // at the top of the window.
    update(FALSE);
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    int open = ch == ')' ? '(' : ch == '}' ? '{' : '[';
    // The search ends at the line above the window, as a match that is off the screen could not be
    // shown.
    Line *stop = curwp->top_line->prev;
    int depth = 1;
    // This first step goes onto the fence just typed, which depth already counts; the loop moves
    // on before it looks at a character.
    backward_character(FALSE, 1);
    while (curwp->point_line != stop) {
        if (backward_character(FALSE, 1) != TRUE)
            break;
        int c = point_char();
        if (c == ch)
            ++depth;
        else if (c == open)
            --depth;
        if (depth <= 0)
            break;
        if (curwp->point_line == curbp->header->next && curwp->point_offset == 0)
            break;
    }
    // The repeated updates keep the cursor on the matching fence for a while, term.pause setting
    // how long. Point then returns to its place, match or no match.
    if (depth == 0)
        for (int i = 0; i < term.pause; ++i)
            update(FALSE);
    curwp->point_line = lp;
    curwp->point_offset = off;
    return TRUE;
}

int insert_space(int f, int n)
{
    int status = linsert(n, ' ');
    // Point goes back over the new spaces, so they end up after it.
    if (status == TRUE)
        return backward_character(f, n);
    return status;
}
