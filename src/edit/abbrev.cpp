// Abbreviations: the sorted table of names and expansions, the word being
// typed, its expansion for the command loop, and the commands that define,
// delete, list, insert and load abbreviations.
#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/term.h"
#include "edit/edit.h"
#include "text/text.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

inline constexpr int NABNAME = 32;   // longest abbreviation name

// One abbreviation, allocated as one block with its expansion.
struct Abbrev {
    Abbrev *next;              // next record in ascending name order
    char name[NABNAME + 1];    // compared byte for byte
    char expansion[1];         // NUL-terminated, as long as needed
};

static Abbrev *ab_head = nullptr;     // the table, sorted by name
static char ab_word[NSTRING] = "";    // word characters typed since the last check
static char *ab_pos = ab_word;        // just after the last of them
static char *const ab_end = ab_word + NSTRING - 1;

// ---- the table

static void ab_reset_word()
{
    ab_pos = ab_word;
    *ab_pos = 0;
}

void ab_init()
{
    ab_clean();
    ab_reset_word();
    ab_bell = 0;
    ab_cap = 0;
    ab_quick_flag = 0;
}

static Abbrev *ab_find(const char *name)
{
    for (Abbrev *ap = ab_head; ap; ap = ap->next)
        if (std::strcmp(ap->name, name) == 0)
            return ap;
    return nullptr;
}

const char *ab_lookup(const char *name)
{
    Abbrev *ap = ab_find(name);
    return ap ? ap->expansion : nullptr;
}

int ab_delete(const char *name)
{
    for (Abbrev **pp = &ab_head; *pp; pp = &(*pp)->next) {
        if (std::strcmp((*pp)->name, name) == 0) {
            Abbrev *ap = *pp;
            *pp = ap->next;
            release(ap);
            return TRUE;
        }
    }
    return FALSE;
}

int ab_clean()
{
    while (ab_head) {
        Abbrev *ap = ab_head;
        ab_head = ap->next;
        release(ap);
    }
    return TRUE;
}

int ab_insert(const char *name, const char *expansion)
{
    // The new record is made before the old one goes, so an expansion
    // taken from the old record stays readable and a failure keeps it.
    std::size_t len = std::strlen(expansion);
    auto *np = static_cast<Abbrev *>(room(offsetof(Abbrev, expansion) + len + 1));
    if (np == nullptr)
        return FALSE;
    bytecopy(np->name, name, NABNAME);
    std::memcpy(np->expansion, expansion, len + 1);
    ab_delete(np->name);
    Abbrev **pp = &ab_head;
    while (*pp && std::strcmp((*pp)->name, np->name) < 0)
        pp = &(*pp)->next;
    np->next = *pp;
    *pp = np;
    return TRUE;
}

// ---- typing

int ab_save(int c)
{
    if ((curbp->modes & MODE_ABBREV) == 0)
        return FALSE;
    if (ab_pos >= ab_end) {
        std::memmove(ab_word, ab_word + 1, static_cast<std::size_t>(ab_end - ab_word - 1));
        ab_pos = ab_end - 1;
    }
    *ab_pos++ = static_cast<char>(c);
    *ab_pos = 0;
    return TRUE;
}

// Wrap the line first when a line break or blank would be put past the fill column.
static void ab_wrap()
{
    if ((curwp->buffer->modes & MODE_WRAP) && fillcol > 0 && getccol() > fillcol)
        execkey(&wraphook, FALSE, 1);
}

// Replaces the word just typed, which ends at point, by exp.
static int ab_replace(std::size_t wlen, const char *exp)
{
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    // The text before point must still be the word: commands run by hooks
    // may have moved point since it was typed.
    if (static_cast<std::size_t>(off) < wlen ||
        std::memcmp(ltext(lp) + off - static_cast<std::int32_t>(wlen), ab_word, wlen) != 0)
        return FALSE;
    int status = ldelete(-static_cast<long>(wlen), FALSE);
    for (const char *cp = exp; *cp && status == TRUE; ++cp) {
        if (*cp == ' ' || *cp == '\r')
            ab_wrap();
        status = *cp == '\r' ? lnewline() : linsert(1, static_cast<unsigned char>(*cp));
    }
    if (ab_bell)
        term.beep();
    return status;
}

int ab_expand()
{
    if ((curbp->modes & MODE_ABBREV) == 0 || (curbp->modes & MODE_VIEW))
        return FALSE;
    int status = FALSE;
    if (ab_pos > ab_word)
        if (const char *exp = ab_lookup(ab_word))
            status = ab_replace(static_cast<std::size_t>(ab_pos - ab_word), exp);
    ab_reset_word();
    return status;
}

void ab_forget() { ab_reset_word(); }

int ab_quick()
{
    if (!ab_quick_flag || (curbp->modes & MODE_ABBREV) == 0 || ab_pos == ab_word)
        return FALSE;
    if (ab_lookup(ab_word) == nullptr)
        return FALSE;
    return ab_expand();
}

// ---- commands

int add_abbrev(int f, int n)
{
    char name[NABNAME + 1];
    int status = mlreply("Abbreviation to set: ", name, NABNAME + 1);
    if (status != TRUE)
        return status;
    char value[NSTRING];
    if (f) {
        std::snprintf(value, sizeof value, "%d", n);
    } else {
        status = mlreply("Value: ", value, NSTRING);
        if (status == ABORT)
            return ABORT;
        if (status != TRUE)
            value[0] = 0;
    }
    return ab_insert(name, value);
}

int delete_abbrev(int, int)
{
    char name[NABNAME + 1];
    int status = mlreply("Abbreviation to delete: ", name, NABNAME + 1);
    if (status != TRUE)
        return status;
    return ab_delete(name);
}

int kill_abbrevs(int, int) { return ab_clean(); }

int describe_abbrevs(int, int)
{
    Buffer *bp = bfind("Abbreviation list", TRUE, BF_INVISIBLE);
    if (bp == nullptr || bclear(bp) != TRUE) {
        mlwrite("Can not display abbreviation list");
        return FALSE;
    }
    mlwrite("[Building Abbreviation list]");
    for (Abbrev *ap = ab_head; ap; ap = ap->next) {
        char line[NSTRING];
        int len = std::snprintf(line, sizeof line, "%-20s%.108s", ap->name, ap->expansion);
        if (len < 0)
            return FALSE;
        if (addline(bp, line) != TRUE)
            return FALSE;
    }
    wpopup(bp);
    mlerase();
    return TRUE;
}

int insert_abbrevs(int, int)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    Line *last = curbp->header->prev;   // the new lines follow it
    int status = TRUE;
    for (Abbrev *ap = ab_head; ap && status == TRUE; ap = ap->next)
        if (addline(curbp, ap->name) != TRUE || addline(curbp, ap->expansion) != TRUE)
            status = FALSE;
    undo_unrecorded(curbp);
    // The lines belong to the user's text: show them and let them be saved.
    // A window that showed only the end of the buffer starts at them.
    Line *added = last->next;
    for_each_window([&](Window *wp) {
        if (wp->buffer == curbp && wp->top_line == curbp->header)
            wp->top_line = added;
    });
    lchange(WF_HARD);
    return status;
}

int define_abbrevs(int, int)
{
    Buffer *dp = getdefb();
    Buffer *bp = getcbuf("Define Abbreviations in buffer", dp ? dp->name : mainbuf, TRUE);
    if (bp == nullptr)
        return ABORT;
    Line *lp = bp->header->next;
    if (lp == bp->header)
        return ABORT;
    // Pairs of lines: a name (cut to its limit) and its whole expansion.
    int status = TRUE;
    for (; lp != bp->header && lp->next != bp->header; lp = lp->next->next) {
        char name[NABNAME + 1];
        std::int32_t nlen = lp->length < NABNAME ? lp->length : NABNAME;
        std::memcpy(name, ltext(lp), static_cast<std::size_t>(nlen));
        name[nlen] = 0;
        Line *xp = lp->next;
        auto *exp = static_cast<char *>(room(static_cast<std::size_t>(xp->length) + 1));
        if (exp == nullptr) {
            mlabort("%%Out of memory");
            return FALSE;
        }
        std::memcpy(exp, ltext(xp), static_cast<std::size_t>(xp->length));
        exp[xp->length] = 0;
        status = ab_insert(name, exp);
        release(exp);
    }
    return status;
}
