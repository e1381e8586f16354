// Words and paragraphs: the word-character rule, word motion, case change
// and deletion, the wrap hook used while typing, paragraph filling and
// killing, and the word count of the region.
#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "text/text.h"
#include "text/utf8.h"

#include <cstring>

// ---- small motion helpers on curwp's point

// One character (in UTF-8 mode a whole sequence with its combining marks).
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

// Bytes from (lp, off) forward to (to, tooff), each line end counting one.
static long distance(Line *lp, std::int32_t off, Line *to, std::int32_t tooff)
{
    long n = 0;
    for (; lp != to; lp = lp->next, off = 0)
        n += lp->length - off + 1;
    return n + tooff - off;
}

// ---- word characters

int isinword(int c)
{
    c &= 0xff;
    if (wlflag)
        return wordlist[c] != 0;
    return is_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

// In UTF-8 mode a decoded character beyond ASCII is a word character when
// it is a letter, or, with a word list in force, when all its bytes are
// in the list; ASCII and lone bytes go by isinword. A combining mark
// belongs to the word of the character it is on.
int inwordat(Line *lp, std::int32_t off)
{
    if (off >= lp->length)
        return FALSE;
    const unsigned char *s = ltext(lp) + off;
    if (!utf8 || s[0] < 0x80)
        return isinword(s[0]);
    return u8inword(s, lp->length - off, lp, off);
}

int u8inword(const unsigned char *s, int n, Line *lp, std::int32_t off)
{
    if (!utf8 || s[0] < 0x80)
        return isinword(s[0]);
    std::int32_t cp;
    n = u8decode(s, n, &cp);
    if (cp == U8_BAD)
        return isinword(s[0]);
    if (u8combining(cp))
        return inwordbefore(lp, off);
    if (wlflag) {
        for (int i = 0; i < n; ++i)
            if (!wordlist[s[i]])
                return FALSE;
        return TRUE;
    }
    return cpletter(cp);
}

int inwordbefore(Line *lp, std::int32_t off)
{
    if (off <= 0)
        return FALSE;
    if (!utf8)
        return isinword(lgetc(lp, off - 1));
    return inwordat(lp, u8prev(ltext(lp), lp->length, off));
}

int inword()
{
    if (atlineend())
        return FALSE;
    return inwordat(curwp->point_line, curwp->point_offset);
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

int casechar(int how, std::int32_t *newlen)
{
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    if (off >= lp->length) {
        *newlen = 0;
        return 0;
    }
    if (!utf8) {
        int c = lgetc(lp, off);
        repc(how == CASE_UPPER ? upperc(c) : lowerc(c));
        *newlen = 1;
        return 1;
    }
    unsigned char form[5];
    int m;
    int len = u8recase(ltext(lp) + off, lp->length - off, how, form, &m);
    *newlen = m;
    if (m == len) {
        for (int i = 0; i < len; ++i) {
            curwp->point_offset = off + i;
            repc(form[i]);
        }
        curwp->point_offset = off;
        return len;
    }
    // Another length: the new form goes in before the old one, which then
    // goes out, both through the line primitives. They record both for
    // undo, and a mark just after the character stays just after it.
    form[m] = 0;
    if (linstr(reinterpret_cast<char *>(form)) != TRUE || ldelete(len, FALSE) != TRUE)
        return -1;
    curwp->point_offset = off;
    return len;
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
            std::int32_t newlen;
            bool up = how == WordCase::upper || (how == WordCase::capitalize && first);
            if (casechar(up ? CASE_UPPER : CASE_LOWER, &newlen) < 0)
                return FALSE;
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

// Moves forward by one character, adding the bytes passed to *count.
static int fwdcount(long *count)
{
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    if (fwd1() == FALSE)
        return FALSE;
    *count += distance(lp, off, curwp->point_line, curwp->point_offset);
    return TRUE;
}

// Moves forward while inword() equals want, counting the bytes passed.
static int fwdwhile(int want, long *count)
{
    while ((inword() != FALSE) == (want != FALSE))
        if (fwdcount(count) == FALSE)
            return FALSE;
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
            if (fwdcount(&size) == FALSE)
                break;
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
    bool atstart = false;   // the buffer's start was reached inside a word
    while (n-- && !atstart) {
        while (inword() == FALSE) {
            if (back1() == FALSE) {
                point_to(dotp, doto);
                return FALSE;
            }
        }
        while (inword() != FALSE) {
            if (back1() == FALSE) {
                atstart = true;
                break;
            }
        }
    }
    // Back onto the first character of the last word; from there to where
    // the command started goes, counted in bytes.
    if (!atstart && fwd1() == FALSE)
        return FALSE;
    long size = distance(curwp->point_line, curwp->point_offset, dotp, doto);
    point_to(dotp, doto);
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

// Moves point back by n bytes, each line end counting one.
static int backbytes(long n)
{
    while (n > curwp->point_offset) {
        Line *lp = curwp->point_line->prev;
        if (lp == curbp->header)
            return FALSE;
        n -= curwp->point_offset + 1;
        point_to(lp, lp->length);
    }
    curwp->point_offset -= static_cast<std::int32_t>(n);
    return TRUE;
}

// Breaks text into lines of at most fillcol columns by marking in brk the
// blanks that become line ends. A word wider than fillcol stays whole.
static void reform(const char *text, std::size_t len, bool *brk)
{
    int col = 0;
    std::size_t wordstart = 0;
    auto *s = reinterpret_cast<const unsigned char *>(text);
    for (std::size_t i = 0; i < len;) {
        int c = s[i];
        std::size_t step = 1;     // bytes of the character at i
        if (utf8) {
            // The rest of the text, a line at most as long as a line can be.
            std::size_t rest = len - i < static_cast<std::size_t>(MAXLINE) ? len - i : MAXLINE;
            step = static_cast<std::size_t>(stepcol(s + i, static_cast<std::int32_t>(rest), 0, &col));
        } else {
            col = nextcol(c, col);
        }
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
        i += step;
    }
}

// Inserts text at point as one string for undo, breaking lines where brk says.
static int insbroken(const char *text, std::size_t len, const bool *brk)
{
    UndoRecord *before = curbp->undo_head;
    undo_insert(UNDO_ISTR, static_cast<long>(len), nullptr);
    UndoRecord *rec = curbp->undo_head != before ? curbp->undo_head : nullptr;
    int saved = undoing;
    undoing = TRUE;
    int status = TRUE;
    std::int32_t done = 0;
    for (std::size_t i = 0; i < len && status == TRUE; ++i) {
        // At the end of the buffer the first character makes a new last
        // line, and its line end is inserted text too.
        bool newlast = !brk[i] && curwp->point_line == curbp->header;
        status = brk[i] ? lnewline() : linsert(1, static_cast<unsigned char>(text[i]));
        if (status == TRUE)
            done += newlast ? 2 : 1;
    }
    if (rec && curbp->undo_head == rec)
        rec->count = done;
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

    // One block: the joined text and the break marks.
    auto *block = static_cast<char *>(room(2 * total + 10 + total * sizeof(bool)));
    if (block == nullptr) {
        point_to(opl, opo);
        mlabort("%%Out of memory");
        return FALSE;
    }
    char *text = block;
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
        pos += static_cast<std::size_t>(lp->length);
        text[pos++] = ' ';
    }
    text[total - 1] = 0;

    // The old lines leave the buffer directly, each recorded as its text
    // and its line end deleted at the paragraph's start, so that undo puts
    // them back line by line.
    point_to(first, 0);
    int cr = '\r';
    for (lp = first; lp != eop;) {
        Line *next = lp->next;
        if (lp->length > 0)
            undo_insert(UNDO_DSTR, lp->length, ltext(lp));
        undo_insert(UNDO_DELC, 1, &cr);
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
        status = utf8 ? backbytes(dist) : backward_character(FALSE, static_cast<int>(dist));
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
    long nchars = 0;       // in UTF-8 mode characters, else bytes
    for (long i = 0; i < size; ++nchars) {
        bool inw;
        if (off >= lp->length) {
            inw = false;
            ++nlines;
            lp = lp->next;
            off = 0;
            ++i;
        } else if (utf8 && lgetc(lp, off) >= 0x80) {
            std::int32_t cp;
            int n = u8decode(ltext(lp) + off, lp->length - off, &cp);
            // A combining mark goes with the character before it.
            inw = u8combining(cp) ? wordflag : cpletter(cp == U8_BAD ? U8_LONE + lgetc(lp, off) : cp);
            off += n;
            i += n;
        } else {
            int c = lgetc(lp, off++);
            inw = is_letter(c) || (c >= '0' && c <= '9');
            ++i;
        }
        if (inw && !wordflag)
            ++nwords;
        wordflag = inw;
    }
    long long avg = nwords ? static_cast<long long>(nchars) * 100 / nwords : 0;
    if (avg > 0x7fffffff)
        avg = 0x7fffffff;
    mlwrite("Words %D Chars %D Lines %d Avg chars/word %f", nwords, nchars, nlines + 1,
            static_cast<int>(avg));
    return TRUE;
}
