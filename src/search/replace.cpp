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
#include <string>
#include <vector>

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

// ---- replacing a line's matches at once

// Replacements found on one line and not yet made. In an unasked replace
// with a literal pattern the text after a match is the same before and
// after the match is replaced, so the scan goes on in the old text and the
// line is rebuilt once when the scan leaves it.
struct Pending {
    Line *lp = nullptr;
    std::vector<LineEdit> edits;
    std::vector<std::size_t> at;   // where each edit's text starts in texts
    std::string texts;
    std::int32_t shift = 0;        // the edits' change of the line's length
    std::int32_t lastpos = 0;      // where the last match's replacement starts
};

// The text replacing the current match, when it is one the line-at-once
// path can take: a match inside one line, replaced by text without a line
// break. A compiled replacement goes in piece by piece, as delins puts
// them in; pieces gets each piece's length.
static bool linetext(std::string *out, std::vector<std::int32_t> *pieces)
{
    if (matchlen <= 0 || matchline == curbp->header || matchline != curwp->point_line ||
        matchoff != curwp->point_offset || matchoff + std::int64_t{matchlen} > matchline->length)
        return false;
    out->clear();
    pieces->clear();
    if (rmagical && (curwp->buffer->modes & MODE_MAGIC)) {
        for (PatternElem *rmp = rmcpat; rmp->kind != PE_END; ++rmp) {
            const char *t = piecetext(rmp);
            out->append(t);
            pieces->push_back(static_cast<std::int32_t>(std::strlen(t)));
        }
    } else {
        out->append(rpat);
        pieces->push_back(static_cast<std::int32_t>(out->size()));
    }
    return out->find('\r') == std::string::npos;
}

static void pend(Pending &pd, const std::string &text, const std::vector<std::int32_t> &pieces)
{
    if (pd.lp == nullptr) {
        pd.lp = matchline;
        pd.shift = 0;
    }
    std::int32_t pos = matchoff + pd.shift;
    pd.lastpos = pos;
    std::size_t from = pd.texts.size();
    pd.texts += text;
    // The match goes with the first piece; each later piece is an
    // insertion of its own after the one before (an empty one is none).
    for (std::size_t i = 0; i < pieces.size() || i == 0; ++i) {
        std::int32_t tlen = i < pieces.size() ? pieces[i] : 0;
        if (i == 0 || tlen > 0) {
            pd.at.push_back(from);
            pd.edits.push_back({pos, i == 0 ? matchlen : 0, tlen, nullptr});
        }
        pos += tlen;
        from += static_cast<std::size_t>(tlen);
    }
    auto tlen = static_cast<std::int32_t>(text.size());
    pd.shift += tlen - matchlen;
    replen = tlen;
    // The scan goes on after the match, in the old text.
    curwp->point_offset = matchoff + matchlen;
}

// Makes the pending replacements. Point, and the match marks when they
// belong to a later match, lie after the last one in the old text and
// keep their place after it; when the last match is still the one they
// show (lastmatch), they show where its replacement went in as replacing
// it alone would.
static int flush(Pending &pd, bool lastmatch, Line **origline, int *origoff)
{
    if (pd.lp == nullptr)
        return TRUE;
    Line *lp = pd.lp;
    pd.lp = nullptr;
    for (std::size_t i = 0; i < pd.edits.size(); ++i)
        pd.edits[i].text = reinterpret_cast<const unsigned char *>(pd.texts.data() + pd.at[i]);
    Window *wp = curwp;
    std::int32_t pointoff = wp->point_line == lp ? wp->point_offset : -1;
    std::int32_t m10 = wp->mark_line[10] == lp ? wp->mark_offset[10] : -1;
    std::int32_t m11 = wp->mark_line[11] == lp ? wp->mark_offset[11] : -1;
    std::int32_t lastpos = pd.lastpos;
    Line *np = lsubst(lp, pd.edits.data(), static_cast<int>(pd.edits.size()));
    std::int32_t shift = pd.shift;
    pd.edits.clear();
    pd.at.clear();
    pd.texts.clear();
    if (np == nullptr)
        return FALSE;   // reported by lsubst
    if (pointoff >= 0)
        wp->point_offset = pointoff + shift;
    if (m10 >= 0)
        wp->mark_offset[10] = lastmatch ? lastpos : m10 + shift;
    if (m11 >= 0)
        wp->mark_offset[11] = lastmatch ? lastpos : m11 + shift;
    if (*origline == lp) {
        *origline = np;
        *origoff = 0;
    }
    return TRUE;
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
    Pending pd;
    std::string text;
    std::vector<std::int32_t> pieces;
    // A literal pattern holding no line break matches inside lines only.
    bool bylines = !replace_plain && !std::strchr(pat, '\r');

    while ((!f || nummatch < n) && !(nlflag && nlrepl)) {
        if (kind)
            undo_insert(UNDO_CMND, 0, nullptr);
        int magicscan = (curwp->buffer->modes & MODE_MAGIC) && magical;
        s = mcscanner(magicscan ? mcpat : mcdeltapat, FORWARD, 0, 1);
        if (s == ABORT) {
            flush(pd, true, &origline, &origoff);
            return ABORT;
        }
        if (s != TRUE)
            break;
        ++nummatch;
        nlrepl = matchline->next == curbp->header;

        if (!kind && bylines && !magicscan && linetext(&text, &pieces)) {
            if (pd.lp && pd.lp != matchline && (s = flush(pd, false, &origline, &origoff)) != TRUE)
                return s;
            pend(pd, text, pieces);
            ++numsub;
            continue;
        }
        if ((s = flush(pd, false, &origline, &origoff)) != TRUE)
            return s;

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
    if ((s = flush(pd, true, &origline, &origoff)) != TRUE)
        return s;
    mlwrite("%D substitutions", numsub);
    return TRUE;
}

int replace_string(int f, int n) { return replaces(FALSE, f, n); }

int query_replace_string(int f, int n) { return replaces(TRUE, f, n); }
