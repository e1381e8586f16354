// Words and paragraphs: the word-character rule, word motion, case change
// and deletion, the wrap hook used while typing, paragraph filling and
// killing, and the word count of the region.
#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "text/text.h"

#include <cstring>

// ---- small motion helpers on curwp's point

static int fwd1() { return forward_character(FALSE, 1); }
static int back1() { return backward_character(FALSE, 1); }

static bool blankc(int c) { return c == ' ' || c == '\t'; }

static bool atlineend() { return curwp->point_offset >= curwp->point_line->length; }

static void point_to(Line *lp, std::int32_t off)
{
    curwp->point_line = lp;
    curwp->point_offset = off;
    curwp->flags |= WF_MOVE;
}

// After a change that may leave point left of a scrolled window.
static void unscroll()
{
    if (curwp->first_col != 0) {
        curwp->first_col = 0;
        curwp->flags |= WF_HARD | WF_MOVE | WF_MODE;
    }
}

// ---- word characters

int isinword(int c)
{
    c &= 0xff;
    if (wlflag)
        return wordlist[c] != 0;
    return is_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

int inword()
{
    if (atlineend())
        return FALSE;
    return isinword(lgetc(curwp->point_line, curwp->point_offset));
}

// ---- word motion

int previous_word(int f, int n)
{
    if (n < 0)
        return next_word(f, -n);
    if (back1() == FALSE)
        return FALSE;
    while (n--) {
        while (inword() == FALSE)
            if (back1() == FALSE)
                return FALSE;
        while (inword() != FALSE)
            if (back1() == FALSE)
                return FALSE;
    }
    return fwd1();
}

int next_word(int f, int n)
{
    if (n < 0)
        return previous_word(f, -n);
    while (n--) {
        while (inword() != FALSE)
            if (fwd1() == FALSE)
                return FALSE;
        while (inword() == FALSE)
            if (fwd1() == FALSE)
                return FALSE;
    }
    return TRUE;
}

int end_of_word(int f, int n)
{
    if (n < 0)
        return previous_word(f, -n);
    while (n--) {
        while (inword() == FALSE)
            if (fwd1() == FALSE)
                return FALSE;
        while (inword() != FALSE)
            if (fwd1() == FALSE)
                return FALSE;
    }
    return TRUE;
}

// ---- case change

enum class WordCase { upper, lower, capitalize };

// Replaces the byte at point in place, recording the old one for undo.
static void repc(int c)
{
    int old = lgetc(curwp->point_line, curwp->point_offset);
    if (c == old)
        return;
    undo_insert(UNDO_REPC, 1, &old);
    lputc(curwp->point_line, curwp->point_offset, c);
    lchange(WF_HARD);
}

static int caseword(int n, WordCase how)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    while (n--) {
        while (inword() == FALSE)
            if (fwd1() == FALSE)
                return FALSE;
        bool first = true;
        while (inword() != FALSE) {
            int c = lgetc(curwp->point_line, curwp->point_offset);
            if (how == WordCase::upper || (how == WordCase::capitalize && first))
                repc(upperc(c));
            else
                repc(lowerc(c));
            first = false;
            if (fwd1() == FALSE)
                return FALSE;
        }
    }
    return TRUE;
}

int case_word_upper(int, int n) { return caseword(n, WordCase::upper); }
int case_word_lower(int, int n) { return caseword(n, WordCase::lower); }
int case_word_capitalize(int, int n) { return caseword(n, WordCase::capitalize); }

// ---- deleting words

// Starts a new kill-ring entry unless the previous command killed too.
static void killstart()
{
    if ((lastflag & CF_KILL) == 0)
        next_kill();
    thisflag |= CF_KILL;
}

// Moves forward while inword() equals want, counting the moves.
static int fwdwhile(int want, long *count)
{
    while ((inword() != FALSE) == (want != FALSE)) {
        if (fwd1() == FALSE)
            return FALSE;
        ++*count;
    }
    return TRUE;
}

int delete_next_word(int, int n)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    killstart();
    Line *dotp = curwp->point_line;
    std::int32_t doto = curwp->point_offset;
    long size = 0;
    bool ok = fwdwhile(FALSE, &size) == TRUE;
    if (ok && n == 0) {
        ok = fwdwhile(TRUE, &size) == TRUE;
    } else {
        while (ok && n--) {
            ok = fwdwhile(TRUE, &size) == TRUE;
            if (ok && n != 0)
                ok = fwdwhile(FALSE, &size) == TRUE;
        }
        // The blanks and line ends after the last word go too, short of
        // the buffer's end (the last line's end is not a deletable break).
        while (ok && curwp->point_line != curbp->header) {
            if (atlineend() ? curwp->point_line->next == curbp->header
                            : !blankc(lgetc(curwp->point_line, curwp->point_offset)))
                break;
            if (fwd1() == FALSE)
                break;
            ++size;
        }
    }
    point_to(dotp, doto);
    if (!ok)
        return FALSE;
    return ldelete(size, TRUE);
}

int delete_previous_word(int, int n)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (n <= 0)
        return FALSE;
    killstart();
    undo_insert(UNDO_CPOS, 0, nullptr);
    Line *dotp = curwp->point_line;
    std::int32_t doto = curwp->point_offset;
    if (back1() == FALSE)
        return FALSE;
    long size = 0;
    bool atstart = false;   // the buffer's start was reached inside a word
    while (n-- && !atstart) {
        while (inword() == FALSE) {
            if (back1() == FALSE) {
                point_to(dotp, doto);
                return FALSE;
            }
            ++size;
        }
        while (inword() != FALSE) {
            ++size;
            if (back1() == FALSE) {
                atstart = true;
                break;
            }
        }
    }
    // Back onto the first character of the last word, then to the start.
    if (!atstart && fwd1() == FALSE)
        return FALSE;
    if (forward_character(FALSE, static_cast<int>(size)) == FALSE)
        return FALSE;
    return ldelete(-size, TRUE);
}

// ---- wrapping while typing

int wrap_word(int, int)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    // Point is just after the last character typed; nothing was typed on
    // this line when it is at the line's start.
    if (curwp->point_offset == 0 || back1() == FALSE)
        return FALSE;
    int cnt = 0;
    if (!blankc(lgetc(curwp->point_line, curwp->point_offset))) {
        for (;;) {
            ++cnt;
            if (curwp->point_offset > 0 && back1() == FALSE)
                return FALSE;
            if (curwp->point_offset == 0) {
                // One long word: end the line after it instead.
                curwp->point_offset = curwp->point_line->length;
                return lnewline();
            }
            if (blankc(lgetc(curwp->point_line, curwp->point_offset)))
                break;
        }
    }
    if (ldelete(1L, FALSE) != TRUE)
        return FALSE;
    if (lnewline() != TRUE)
        return FALSE;
    if (forward_character(FALSE, cnt) == FALSE)
        return FALSE;
    unscroll();
    return TRUE;
}

// ---- paragraphs

// Breaks text into lines of at most fillcol columns by marking in brk the
// blanks that become line ends. A word wider than fillcol stays whole.
static void reform(const char *text, std::size_t len, bool *brk)
{
    int col = 0;
    std::size_t wordstart = 0;
    for (std::size_t i = 0; i < len;) {
        int c = static_cast<unsigned char>(text[i]);
        col = nextcol(c, col);
        if (blankc(c)) {
            if (col > fillcol) {
                brk[i] = true;
                col = 0;
            }
            wordstart = i + 1;
        } else if (col > fillcol && wordstart > 0 && !brk[wordstart - 1]) {
            brk[wordstart - 1] = true;
            col = 0;
            i = wordstart;      // count the word again on its new line
            continue;
        }
        ++i;
    }
}

// Inserts text at point as one string for undo, breaking lines where brk says.
static int insbroken(const char *text, std::size_t len, const bool *brk)
{
    undo_insert(UNDO_ISTR, static_cast<long>(len), nullptr);
    int saved = undoing;
    undoing = TRUE;
    int status = TRUE;
    for (std::size_t i = 0; i < len && status == TRUE; ++i)
        status = brk[i] ? lnewline() : linsert(1, static_cast<unsigned char>(text[i]));
    undoing = saved;
    if (status != TRUE)
        mlwrite("%%Can not insert string");
    return status;
}

int fill_paragraph(int, int)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (fillcol <= 0) {
        mlwrite("No fill column set");
        return FALSE;
    }
    Line *opl = curwp->point_line;
    std::int32_t opo = curwp->point_offset;
    next_paragraph(FALSE, 1);
    Line *eop = curwp->point_line->next;
    previous_paragraph(FALSE, 1);
    Line *first = curwp->point_line;

    // The paragraph's characters, each line end counted as one.
    std::size_t total = 0;
    Line *lp = first;
    for (; lp != eop && lp != curbp->header; lp = lp->next)
        total += static_cast<std::size_t>(lp->length) + 1;
    if (total == 0 || lp != eop) {
        point_to(opl, opo);
        return TRUE;
    }

    // One block: the joined text, the old text for undo, the break marks.
    auto *block = static_cast<char *>(room(2 * total + 10 + total * sizeof(bool)));
    if (block == nullptr) {
        point_to(opl, opo);
        mlabort("%%Out of memory");
        return FALSE;
    }
    char *text = block;
    char *old = block + total + 5;
    bool *brk = reinterpret_cast<bool *>(block + 2 * total + 10);
    std::memset(brk, 0, total * sizeof(bool));

    // Copy the lines, joined by single spaces, and count the distance from
    // the old point to the paragraph's end.
    std::size_t pos = 0;
    long dist = 0;
    bool seen = false;
    for (lp = first; lp != eop; lp = lp->next) {
        if (lp == opl) {
            seen = true;
            dist += lp->length - (opo < lp->length ? opo : lp->length) + 1;
        } else if (seen) {
            dist += lp->length + 1;
        }
        std::memcpy(text + pos, ltext(lp), static_cast<std::size_t>(lp->length));
        std::memcpy(old + pos, ltext(lp), static_cast<std::size_t>(lp->length));
        pos += static_cast<std::size_t>(lp->length);
        text[pos] = ' ';
        old[pos++] = '\r';
    }
    text[total - 1] = 0;

    // The old lines leave the buffer directly; one deleted-string record
    // lets undo bring them back. At the buffer's end the last line end is
    // implied by the header, so it is not part of the record.
    point_to(first, 0);
    undo_insert(UNDO_DSTR, static_cast<long>(eop == curbp->header ? total - 1 : total), old);
    for (lp = first; lp != eop;) {
        Line *next = lp->next;
        lfree(lp);
        lp = next;
    }
    lchange(WF_HARD);

    reform(text, total - 1, brk);
    point_to(eop, 0);
    int status = insbroken(text, total - 1, brk);
    if (status == TRUE)
        status = eop == curbp->header ? fwd1() : lnewline();
    if (status == TRUE)
        status = backward_character(FALSE, static_cast<int>(dist));
    unscroll();
    release(block);
    return status;
}

// A negative count is refused: there is no paragraph before the first to stop at.
int kill_paragraph(int, int n)
{
    if (n < 0)
        return FALSE;
    while (n--) {
        next_paragraph(FALSE, 1);
        curwp->mark_line[0] = curwp->point_line;
        curwp->mark_offset[0] = curwp->point_offset;
        previous_paragraph(FALSE, 1);
        curwp->point_offset = 0;
        int status = kill_region(FALSE, 1);
        if (status != TRUE)
            return status;
        ldelete(2L, TRUE);
    }
    return TRUE;
}

// ---- counting words

int count_words(int, int)
{
    Region r;
    int status = getregion(&r);
    if (status != TRUE)
        return status;
    Line *lp = r.start_line;
    std::int32_t off = r.start_offset;
    long size = r.size;
    long nwords = 0;
    int nlines = 0;
    bool wordflag = false;
    for (long i = 0; i < size; ++i) {
        int c;
        if (off >= lp->length) {
            c = '\r';
            ++nlines;
            lp = lp->next;
            off = 0;
        } else {
            c = lgetc(lp, off++);
        }
        bool inw = is_letter(c) || (c >= '0' && c <= '9');
        if (inw && !wordflag)
            ++nwords;
        wordflag = inw;
    }
    long long avg = nwords ? static_cast<long long>(size) * 100 / nwords : 0;
    if (avg > 0x7fffffff)
        avg = 0x7fffffff;
    mlwrite("Words %D Chars %D Lines %d Avg chars/word %f", nwords, size, nlines + 1,
            static_cast<int>(avg));
    return TRUE;
}
