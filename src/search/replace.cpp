// replace-string and query-replace-string: the compiled replacement
// pattern ("&" and "\1".."\9" in MAGIC mode), replacing one match, and the
// loop that finds, asks and replaces.
#include "search/search.h"

#include "command/commands.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "text/text.h"
#include "text/utf8.h"

#include <cstdio>
#include <cstring>

// ---- the compiled replacement

void rmcclear()
{
    for (PatternElem *rmp = rmcpat; rmp->kind != PE_END; ++rmp)
        if (rmp->kind == PE_LITSTRING)
            release(rmp->str);
    rmcpat[0].kind = PE_END;
    rmagical = FALSE;
    release(oldpatmatch);
    oldpatmatch = nullptr;
}

int rmcstr()
{
    rmcclear();
    PatternElem *rmp = rmcpat;
    char run[NPAT];
    int n = 0;
    auto close = [&]() {
        if (n == 0)
            return TRUE;
        char *s = static_cast<char *>(room(static_cast<std::size_t>(n) + 1));
        if (!s) {
            mlabort("%%Out of memory");
            return FALSE;
        }
        std::memcpy(s, run, static_cast<std::size_t>(n));
        s[n] = 0;
        rmp->kind = PE_LITSTRING;
        rmp->str = s;
        ++rmp;
        rmp->kind = PE_END;
        n = 0;
        return TRUE;
    };
    for (const char *p = rpat; *p && n < NPAT - 1; ++p) {
        if (*p == '&') {
            rmagical = TRUE;
            if (!close())
                return FALSE;
            rmp->kind = PE_DITTO;
            (++rmp)->kind = PE_END;
        } else if (*p == '\\') {
            rmagical = TRUE;
            if (p[1] >= '1' && p[1] <= '9') {
                if (!close())
                    return FALSE;
                rmp->kind = PE_GROUP;
                rmp->group = *++p - '0';
                (++rmp)->kind = PE_END;
            } else if (p[1]) {
                run[n++] = *++p;
            } else {
                run[n++] = '\\';
            }
        } else {
            run[n++] = *p;
        }
    }
    if (rmagical && !close())
        return FALSE;
    if (!rmagical)
        rmcpat[0].kind = PE_END;
    return TRUE;
}

// The text a compiled piece stands for.
static const char *piecetext(const PatternElem *rmp)
{
    switch (rmp->kind) {
    case PE_LITSTRING: return rmp->str;
    case PE_DITTO: return patmatch ? patmatch : "";
    case PE_GROUP:
        return rmp->group <= group_count && grpmatch[rmp->group] ? grpmatch[rmp->group] : "";
    default: return "";
    }
}

// ---- replacing one match

int delins(int dlength, const char *instr, int use_rmc)
{
    replen = 0;
    // A match may take the end of a non-empty last line as its last
    // character; that line end is not text that can be deleted.
    Line *lp = curwp->point_line;
    int off = curwp->point_offset;
    if (dlength > 0 && movelocalpoint(dlength, &lp, &off) && lp == curbp->header &&
        lp->prev->length > 0)
        --dlength;
    int s = ldelete(dlength, FALSE);
    if (s != TRUE) {
        mlwrite("%%ERROR while deleting");
        return s;
    }
    if (use_rmc && (curwp->buffer->modes & MODE_MAGIC)) {
        for (PatternElem *rmp = rmcpat; rmp->kind != PE_END; ++rmp) {
            const char *t = piecetext(rmp);
            if ((s = linstr(t)) != TRUE)
                return s;
            replen += static_cast<int>(std::strlen(t));
        }
        return TRUE;
    }
    s = linstr(instr);
    replen = static_cast<int>(std::strlen(instr));
    return s;
}

// ---- the question

// Columns the shown text in out already takes: it holds only escaped forms
// and whole characters.
static int shownwidth(const char *out, std::size_t n)
{
    auto *u = reinterpret_cast<const unsigned char *>(out);
    auto len = static_cast<std::int32_t>(n);
    int col = 0;
    for (std::int32_t off = 0; off < len;)
        off = stepcol(u, len, off, &col);
    return col;
}

// Appends text in its visible form until the line reaches column last.
static void showtext(char *out, std::size_t cap, const char *text, std::size_t last)
{
    std::size_t n = std::strlen(out);
    if (utf8) {
        // By characters: the text is cut between two of them, by columns,
        // and a byte outside any sequence shows as <XX>.
        auto *u = reinterpret_cast<const unsigned char *>(text);
        auto len = static_cast<std::int32_t>(std::strlen(text));
        int col = shownwidth(out, n);
        for (std::int32_t off = 0; off < len;) {
            char tmp[32];
            CharShape sh;
            charshape(u, len, off, &sh);
            int w;
            if (sh.kind == SH_BYTE || sh.kind == SH_BAD) {
                if (sh.kind == SH_BYTE)
                    echoform(u[off], tmp);
                else
                    std::snprintf(tmp, sizeof tmp, "<%02X>", u[off]);
                w = static_cast<int>(std::strlen(tmp));
            } else {
                std::memcpy(tmp, u + off, static_cast<std::size_t>(sh.base));
                tmp[sh.base] = 0;
                w = 0;
                stepcol(u, len, off, &w);
            }
            // Its combining marks go with it.
            std::size_t tn = std::strlen(tmp);
            std::size_t marks = static_cast<std::size_t>(sh.len - sh.base);
            if (tn + marks < sizeof tmp) {
                std::memcpy(tmp + tn, u + off + sh.base, marks);
                tn += marks;
            }
            if (n + tn + 2 > cap)
                break;
            if (static_cast<std::size_t>(col + w) >= last) {
                out[n++] = '$';
                break;
            }
            std::memcpy(out + n, tmp, tn);
            n += tn;
            col += w;
            off += sh.len;
        }
        out[n] = 0;
        return;
    }
    while (*text && n + 5 < cap) {
        char tmp[5];
        int took = echoform_at(text, tmp);
        if (n + std::strlen(tmp) >= last) {
            out[n++] = '$';
            break;
        }
        std::strcpy(out + n, tmp);
        n += std::strlen(tmp);
        text += took;
    }
    out[n] = 0;
}

static void ask()
{
    char line[512] = "Replace '";
    showtext(line, sizeof line, patmatch ? patmatch : "", 64);
    std::strcat(line, "' with '");
    if (rmagical && (curwp->buffer->modes & MODE_MAGIC)) {
        for (PatternElem *rmp = rmcpat; rmp->kind != PE_END; ++rmp)
            showtext(line, sizeof line, piecetext(rmp), 120);
    } else {
        showtext(line, sizeof line, rpat, 120);
    }
    std::strcat(line, "'? ");
    mlwrite("%s", line);
}

static int answer()
{
    if (posflag)
        upmode();
    update(TRUE);
    // One whole key: a mouse report's positions are not answers.
    int c = ectoc(get_key()) & 0xff;
    mlerase();
    return c;
}

// ---- the command

static void setpoint(Line *lp, int off)
{
    curwp->point_line = lp;
    curwp->point_offset = off;
    curwp->flags |= WF_MOVE;
}

int replaces(int kind, int f, int n)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (f && n < 0)
        return FALSE;
    int s = readpattern(kind ? "Query replace " : "Replace ", pat, TRUE);
    if (s != TRUE)
        return s;
    s = readpattern("with ", rpat, FALSE);
    if (s == ABORT)
        return s;

    std::size_t plen = std::strlen(pat);
    int nlflag = plen && pat[plen - 1] == '\r';
    int nlrepl = FALSE;               // the last match began on the last line
    Line *origline = curwp->point_line;
    int origoff = curwp->point_offset;
    long nummatch = 0, numsub = 0;
    Line *lastline = nullptr;         // end of the last replacement, for "u"
    int lastoff = 0;
    int lastlen = 0;                  // length of the text it replaced
    int lastone = FALSE;

    while ((!f || nummatch < n) && !(nlflag && nlrepl)) {
        if (kind)
            undo_insert(UNDO_CMND, 0, nullptr);
        int magicscan = (curwp->buffer->modes & MODE_MAGIC) && magical;
        s = mcscanner(magicscan ? mcpat : mcdeltapat, FORWARD, 0, 1);
        if (s == ABORT)
            return ABORT;
        if (s != TRUE)
            break;
        ++nummatch;
        nlrepl = matchline->next == curbp->header;

        if (kind) {
            ask();
            int c;
            for (;;) {
                c = answer();
                if (c == 'u' || c == 'U') {
                    if (!lastline) {
                        tbeep();
                        ask();
                        continue;
                    }
                    setpoint(lastline, lastoff);
                    lastline = nullptr;
                    Line *lp = curwp->point_line;
                    int off = curwp->point_offset;
                    movelocalpoint(-replen, &lp, &off);
                    setpoint(lp, off);
                    if ((s = delins(replen, oldpatmatch, FALSE)) != TRUE)
                        return s;
                    --numsub;
                    lp = curwp->point_line;
                    off = curwp->point_offset;
                    movelocalpoint(-lastlen, &lp, &off);
                    setpoint(lp, off);
                    matchline = lp;
                    matchoff = off;
                    matchlen = lastlen;
                    --nummatch;           // found and counted again next
                    break;
                }
                if (c == 7) {
                    mlwrite("Aborted!");
                    return FALSE;
                }
                if (c == '.') {
                    setpoint(origline, origoff);
                    mlwrite("Aborted!");
                    return FALSE;
                }
                if (std::strchr("yY lL!nN", c) && c)
                    break;
                if (c != '?')
                    tbeep();
                mlwrite("(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help: ");
            }
            if (c == 'u' || c == 'U')
                continue;
            if (c == 'n' || c == 'N') {
                forward_character(FALSE, 1);
                continue;
            }
            if (c == 'l' || c == 'L')
                lastone = TRUE;
            if (c == '!')
                kind = FALSE;
        }

        // The origin line may be replaced by the edit; find it again from
        // the line before it.
        Line *before = curwp->point_line == origline ? origline->prev : nullptr;
        int mlen = matchlen;
        s = delins(matchlen, rpat, rmagical);
        if (before) {
            origline = before->next;
            origoff = 0;
        }
        if (s != TRUE)
            return s;
        ++numsub;

        if (kind) {
            if (lastone)
                break;
            lastline = curwp->point_line;
            lastoff = curwp->point_offset;
            lastlen = mlen;
            char *copy = static_cast<char *>(reroom(oldpatmatch, std::strlen(patmatch ? patmatch : "") + 1));
            if (!copy) {
                release(oldpatmatch);
                oldpatmatch = nullptr;
                mlabort("%%Out of memory");
                return ABORT;
            }
            std::strcpy(copy, patmatch ? patmatch : "");
            oldpatmatch = copy;
            // An empty match would be found again at once at this place.
            if (mlen == 0 && forward_character(FALSE, 1) != TRUE)
                break;
        } else if (mlen == 0) {
            mlwrite("Empty string replaced, stopping.");
            return FALSE;
        }
    }
    mlwrite("%D substitutions", numsub);
    return TRUE;
}

int replace_string(int f, int n) { return replaces(FALSE, f, n); }

int query_replace_string(int f, int n) { return replaces(TRUE, f, n); }
