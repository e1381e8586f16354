// Tags: the "tags" file of a buffer's directory, its index by first
// character, the lookup of a word's definition, the next one, and the way
// back. Each tags file is opened once and stays open.
#include "files/files.h"

#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "text/text.h"
#include "text/utf8.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

static constexpr int TAGLINE = 1024;   // longer lines are read in part

int tagslot(int c)
{
    if (c == '_')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 1;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 27;
    return -1;
}

// Reads one whole line into buf (at most size-1 bytes kept, the rest of a
// longer line skipped), without its line end. FALSE at the end of the file.
static bool tagline(std::FILE *fp, char *buf, int size)
{
    int n = 0, c;
    bool any = false;
    while ((c = std::getc(fp)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (n < size - 1)
            buf[n++] = static_cast<char>(c);
    }
    if (n > 0 && buf[n - 1] == '\r')
        --n;
    buf[n] = 0;
    return any;
}

int tagindex(TagFile *tp)
{
    for (long &off : tp->index)
        off = -1;
    std::rewind(tp->file);
    char buf[TAGLINE];
    int prev = -1;
    long off = std::ftell(tp->file);
    while (tagline(tp->file, buf, sizeof buf)) {
        int slot = tagslot(static_cast<unsigned char>(buf[0]));
        if (slot >= 0 && slot != prev)
            tp->index[slot] = off;
        prev = slot;
        off = std::ftell(tp->file);
    }
    std::clearerr(tp->file);
    tp->indexed = TRUE;
    return TRUE;
}

static void cutcopy(char *dst, int size, const char *src, std::size_t len)
{
    std::size_t n = len < static_cast<std::size_t>(size - 1) ? len : static_cast<std::size_t>(size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

int tagsplit(const char *line, TagEntry *te)
{
    te->name[0] = te->file[0] = te->addr[0] = 0;
    const char *tab = std::strchr(line, '\t');
    if (tab == nullptr || tab == line)
        return FALSE;
    cutcopy(te->name, sizeof te->name, line, static_cast<std::size_t>(tab - line));

    // The file name ends at the next tab; a line without one uses blanks.
    const char *fp = tab + 1;
    const char *end = std::strchr(fp, '\t');
    if (end == nullptr)
        end = fp + std::strcspn(fp, " ");
    if (end == fp)
        return FALSE;
    cutcopy(te->file, sizeof te->file, fp, static_cast<std::size_t>(end - fp));

    const char *ap = end + std::strspn(end, " \t");
    std::size_t alen;
    if (*ap >= '0' && *ap <= '9') {
        alen = std::strspn(ap, "0123456789");
    } else if (*ap) {
        // Up to the closing delimiter; ';"' and extension fields follow it.
        const char *cp = ap + 1;
        while (*cp && *cp != *ap)
            cp += cp[0] == '\\' && cp[1] ? 2 : 1;
        alen = static_cast<std::size_t>(cp - ap) + (*cp ? 1 : 0);
    } else {
        return FALSE;
    }
    cutcopy(te->addr, sizeof te->addr, ap, alen);
    return TRUE;
}

int tagaddr(const char *addr, TagAddr *ta)
{
    ta->lineno = 0;
    ta->text[0] = 0;
    ta->bol = ta->eol = FALSE;
    if (*addr >= '0' && *addr <= '9') {
        ta->lineno = std::strtol(addr, nullptr, 10);
        return ta->lineno > 0 ? TRUE : FALSE;
    }
    if (*addr == 0)
        return FALSE;
    char delim = *addr++;
    if (*addr == '^') {
        ta->bol = TRUE;
        ++addr;
    }
    int n = 0;
    bool cut = false;
    while (*addr && *addr != delim) {
        if (*addr == '$' && (addr[1] == delim || addr[1] == 0)) {
            ta->eol = TRUE;
            break;
        }
        if (*addr == '\\' && addr[1])
            ++addr;               // a backslash quotes the next character
        if (n < NPATTEXT)
            ta->text[n++] = *addr;
        else
            cut = true;
        ++addr;
    }
    ta->text[n] = 0;
    if (cut)
        ta->eol = FALSE;          // the end of the line was cut off
    return TRUE;
}

// The directory part of the current buffer's file name, with its "/".
static void tagdir(char *dir)
{
    const char *fn = curbp->file_name;
    const char *slash = std::strrchr(fn, '/');
    if (slash == nullptr)
        std::strcpy(dir, "./");
    else
        cutcopy(dir, NFILEN, fn, static_cast<std::size_t>(slash - fn + 1));
}

static bool oom_shown = false;

// The identity of an open tags file: a new file written over it (ctags run
// again) differs in one of these.
static void tagstamp(TagFile *tp)
{
    struct stat st;
    if (fstat(fileno(tp->file), &st) == 0) {
        tp->ino = static_cast<long long>(st.st_ino);
        tp->mtime = static_cast<long long>(st.st_mtime);
        tp->size = static_cast<long long>(st.st_size);
    }
}

// Reopens tp's file when it was replaced or changed since it was indexed.
static void tagfresh(TagFile *tp)
{
    char fname[NFILEN + 8];
    std::snprintf(fname, sizeof fname, "%stags", tp->dir);
    struct stat st;
    if (stat(fname, &st) != 0)
        return;                      // gone: keep reading the open one
    if (static_cast<long long>(st.st_ino) == tp->ino &&
        static_cast<long long>(st.st_mtime) == tp->mtime &&
        static_cast<long long>(st.st_size) == tp->size)
        return;
    std::FILE *fp = std::fopen(fname, "r");
    if (fp == nullptr)
        return;
    std::fclose(tp->file);
    tp->file = fp;
    tp->indexed = FALSE;
    tagstamp(tp);
}

TagFile *tagfind()
{
    oom_shown = false;
    char dir[NFILEN];
    tagdir(dir);
    for (TagFile *tp = curtp; tp; tp = tp->next)
        if (std::strcmp(tp->dir, dir) == 0) {
            tagfresh(tp);
            return curtp = tp;
        }

    auto *tp = static_cast<TagFile *>(room(sizeof(TagFile)));
    if (tp == nullptr) {
        mlwrite("[OUT OF MEMORY]");
        oom_shown = true;
        return nullptr;
    }
    char fname[NFILEN + 8];
    std::snprintf(fname, sizeof fname, "%stags", dir);
    tp->file = std::fopen(fname, "r");
    if (tp->file == nullptr) {
        release(tp);
        return nullptr;
    }
    tp->ino = tp->mtime = tp->size = -1;
    tagstamp(tp);
    bytecopy(tp->dir, dir, NFILEN);
    bytecopy(tp->back_file, curbp->file_name, NFILEN);
    tp->word[0] = 0;
    tp->indexed = FALSE;
    for (long &off : tp->index)
        off = -1;
    tp->next = theadp;
    theadp = curtp = tp;
    return tp;
}

void tags_reset()
{
    while (theadp) {
        TagFile *tp = theadp;
        theadp = tp->next;
        std::fclose(tp->file);
        release(tp);
    }
    curtp = nullptr;
    thisfile = tagvalid = FALSE;
}

static void setpoint(Line *lp, std::int32_t off)
{
    curwp->point_line = lp;
    curwp->point_offset = off;
    curwp->flags |= WF_MOVE;
}

static void swapmark0()
{
    if (curwp->mark_line[0] == nullptr)
        return;
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    setpoint(curwp->mark_line[0], curwp->mark_offset[0]);
    curwp->mark_line[0] = lp;
    curwp->mark_offset[0] = off;
}

// Does text occur in lp at off, byte for byte?
static bool matchat(const Line *lp, std::int32_t off, const char *text, std::int32_t len)
{
    return off + len <= lp->length && std::memcmp(ltext(lp) + off, text, static_cast<std::size_t>(len)) == 0;
}

// Finds the defining line from the top of the buffer and puts point on it.
static bool tagfindline(const TagAddr &ta)
{
    Line *hp = curbp->header;
    Line *lp = hp->next;
    if (ta.lineno > 0) {
        for (long n = 1; n < ta.lineno && lp != hp; ++n)
            lp = lp->next;
        if (lp == hp)
            return false;
        setpoint(lp, 0);
        return true;
    }
    auto len = static_cast<std::int32_t>(std::strlen(ta.text));
    for (; lp != hp; lp = lp->next) {
        std::int32_t last = lp->length - len;
        for (std::int32_t off = 0; off <= last; ++off) {
            if (ta.eol && off != last)
                continue;
            if (matchat(lp, off, ta.text, len)) {
                setpoint(lp, off);
                return true;
            }
            if (ta.bol)
                break;
        }
    }
    return false;
}

static void tagmissing(const TagFile *tp, int again)
{
    if (again)
        mlwrite("[No additional tag entry for '%s' found]", tp->word);
    else
        mlwrite("[No tag entry for '%s' found]", tp->word);
}

// Reads the tags file on from where it stands for a line of the word and
// goes to the definition it names; again: the next one of the same word.
static int tagsearch(TagFile *tp, int again)
{
    mlwrite("[Tagging '%s'...]", tp->word);
    auto n = std::strlen(tp->word);
    char buf[TAGLINE];
    bool found = false;
    while (tagline(tp->file, buf, sizeof buf)) {
        int c = std::strncmp(buf, tp->word, n);
        if (c < 0)
            continue;
        found = c == 0 && buf[n] == '\t';
        break;
    }
    TagEntry te;
    TagAddr ta;
    if (!found || !tagsplit(buf, &te) || !tagaddr(te.addr, &ta)) {
        tagmissing(tp, again);
        return FALSE;
    }

    char fname[NFILEN];
    // Relative names, "lib/x.c" as well as "x.c", are relative to the
    // directory of the tags file.
    if (std::strcmp(tp->dir, "./") == 0 || te.file[0] == '/')
        bytecopy(fname, te.file, NFILEN);
    else if (std::snprintf(fname, sizeof fname, "%s%s", tp->dir, te.file) >= NFILEN) {
        tagmissing(tp, again);
        return FALSE;
    }

    thisfile = std::strcmp(fname, curbp->file_name) == 0;
    if (!thisfile) {
        int s = getfile(fname, TRUE);
        if (s != TRUE)
            return s;
    }
    if (thisfile && !again) {
        curwp->mark_line[0] = curwp->point_line;
        curwp->mark_offset[0] = curwp->point_offset;
    }

    if (!tagfindline(ta)) {
        if (thisfile && !again)
            swapmark0();
        else
            getfile(tp->back_file, TRUE);
        mlwrite("[Failed to tag '%s']", tp->word);
        return FALSE;
    }
    // Point on the word itself when the defining line holds it.
    Line *lp = curwp->point_line;
    auto wlen = static_cast<std::int32_t>(n);
    for (std::int32_t off = curwp->point_offset; off + wlen <= lp->length; ++off)
        if (matchat(lp, off, tp->word, wlen)) {
            setpoint(lp, off);
            break;
        }
    return TRUE;
}

// The word at point, from its start, or one typed after a prompt.
static int tagword(char *word)
{
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    if (inwordat(lp, off)) {
        const unsigned char *t = ltext(lp);
        while (inwordbefore(lp, off))
            off = u8prev(t, lp->length, off);
        int n = 0;
        // Whole characters only: a word too long is cut before one.
        while (inwordat(lp, off)) {
            std::int32_t next = u8next(t, lp->length, off);
            if (n + (next - off) > NTAGWORD - 1)
                break;
            while (off < next)
                word[n++] = static_cast<char>(t[off++]);
        }
        word[n] = 0;
        return TRUE;
    }
    word[0] = 0;
    return mlreply("Word to tag: ", word, NTAGWORD);
}

int tag_word(int, int)
{
    if (restflag)
        return resterr();
    tagvalid = FALSE;
    TagFile *tp = tagfind();
    if (tp == nullptr) {
        if (!oom_shown)
            mlwrite("[Sorry, can't find any 'tags']");
        return FALSE;
    }
    char word[NTAGWORD];
    if (tagword(word) != TRUE)
        return FALSE;
    bytecopy(tp->word, word, NTAGWORD);
    if (!tp->indexed) {
        mlwrite("[Indexing 'tags' file, please wait...]");
        tagindex(tp);
    }
    int slot = tagslot(static_cast<unsigned char>(tp->word[0]));
    if (slot < 0 || tp->index[slot] < 0 || std::fseek(tp->file, tp->index[slot], SEEK_SET) != 0) {
        mlwrite("[No tag entry for '%s' found]", tp->word);
        return FALSE;
    }
    bytecopy(tp->back_file, curbp->file_name, NFILEN);
    tagvalid = tagsearch(tp, FALSE);
    return tagvalid;
}

int re_tag_word(int, int)
{
    if (restflag)
        return resterr();
    if (curtp == nullptr || curtp->back_file[0] == 0 || tagvalid != TRUE)
        return FALSE;
    return tagsearch(curtp, TRUE);
}

int back_from_tag_word(int, int)
{
    if (restflag)
        return resterr();
    if (curtp == nullptr || curtp->back_file[0] == 0)
        return TRUE;
    if (thisfile)
        swapmark0();
    else
        getfile(curtp->back_file, TRUE);
    curtp->back_file[0] = 0;
    return TRUE;
}
