// Incremental search: point follows the string as it is typed. Every key
// of a search is recorded, so that rubout can rebuild the search by
// replaying all the keys before it.
#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "display/term.h"
#include "edit/edit.h"
#include "search/search.h"
#include "text/text.h"
#include "text/utf8.h"

#include <cstdio>
#include <cstring>

static constexpr int NCMDBUFF = 256;
static int cmd_buff[NCMDBUFF];       // keys of this search, 0-ended
static int cmd_offset = 0;           // keys recorded
static int cmd_reexecute = -1;       // next key to replay, -1: from the keyboard
static int last_raw = 1;             // keys the last key was made of
static int last_played = 1;          // macro entries it was played from

static int isprefix(int c, int *bits)
{
    KeyBinding *kp = getbind(c);
    if (!kp || kp->kind != BIND_COMMAND)
        return FALSE;
    if (kp->fn == meta_prefix)
        *bits = KEY_META;
    else if (kp->fn == ctlx_prefix)
        *bits = KEY_CTLX;
    else
        return FALSE;
    return TRUE;
}

static int get_char()
{
    if (cmd_reexecute >= 0) {
        int c = cmd_buff[cmd_reexecute++];
        if (c != 0)
            return c;
        cmd_reexecute = -1;
    }
    update(FALSE);
    if (posflag)
        upmode();
    if (cmd_offset >= NCMDBUFF - 1) {
        mlwrite("? command too long");
        return isterm;
    }
    int played = kbdptr;
    int c = get_key();
    last_raw = 1;
    if (c == KEY_PASTE) {
        // A paste searches for its first line: its bytes are taken as if
        // typed, and played back from here like the keys of a replay.
        int start = cmd_offset;
        for (std::int32_t i = 0; i < pastelen && pastetext[i] != '\r' && cmd_offset < NCMDBUFF - 1; ++i)
            if (pastetext[i] != 0)
                cmd_buff[cmd_offset++] = static_cast<unsigned char>(pastetext[i]);
        cmd_buff[cmd_offset] = 0;
        if (cmd_offset == start)
            return get_char();
        cmd_reexecute = start + 1;
        return cmd_buff[start];
    }
    if (c == isterm)
        return c;
    int bits;
    if (isprefix(c, &bits)) {
        int k = get_key();
        c = ((k & ~0xff) | upperc(k & 0xff)) | bits;
        last_raw = 2;
    }
    // An extended key (a mouse click) is played from several entries.
    last_played = kbdptr > played ? kbdptr - played : last_raw;
    cmd_buff[cmd_offset++] = c;
    cmd_buff[cmd_offset] = 0;
    return c;
}

// Pushes a key back so that the edit loop reads it next. A key taken from
// a macro being played or recorded is given back to the macro instead of
// being played or recorded twice.
static void reeat(int c)
{
    if (kbdmode == KBD_PLAY) {
        kbdptr = kbdptr >= last_played ? kbdptr - last_played : 0;
        return;
    }
    if (kbdmode == KBD_RECORD) {
        kbdptr = kbdptr >= last_raw ? kbdptr - last_raw : 0;
        kbdend = kbdptr;
    }
    cpending = TRUE;
    charpending = c;
}

static int isecho(int c, int col)
{
    char tmp[5];
    echoform(c, tmp);
    if (c >= 0x80 && c < 0xa0)      // a C1 byte, as the message line shows it
        std::snprintf(tmp, sizeof tmp, "^!^%c", (c - 0x80) ^ 0x40);
    if (!discmd)
        return static_cast<int>(std::strlen(tmp));
    // Through the message line's own output, so that the echo is part of
    // the message a redraw (after a resize) shows again.
    movecursor(term.rows, col);
    for (char *p = tmp; *p; ++p)
        mlout(static_cast<unsigned char>(*p));
    term.flush();
    return static_cast<int>(std::strlen(tmp));
}

// In UTF-8 mode: the character of len bytes at s, shown as the window
// shows it (charshape): sent whole and counted by its width, or in its
// escaped form (<E9>, ^!^E, <U+200B>). A combining mark goes out as
// itself, onto the character echoed before it.
static int isecho_u8(const char *s, int len, int col)
{
    auto *u = reinterpret_cast<const unsigned char *>(s);
    if (u[0] < 0x80)
        return isecho(u[0], col);
    std::int32_t cp;
    u8decode(u, len, &cp);
    int w = 0;
    if (cp == U8_BAD || !u8combining(cp)) {
        CharShape sh;
        charshape(u, len, 0, &sh);
        char form[16] = "";
        if (sh.kind == SH_BAD)
            std::snprintf(form, sizeof form, "<%02X>", u[0]);
        else if (sh.kind == SH_C1)
            std::snprintf(form, sizeof form, "^!^%c", static_cast<char>((sh.cp - 0x80) ^ 0x40));
        else if (sh.kind == SH_CODE)
            std::snprintf(form, sizeof form, "<U+%04X>", static_cast<unsigned>(sh.cp));
        if (form[0]) {
            int shown = 0;
            for (const char *h = form; *h; ++h)
                shown += isecho(static_cast<unsigned char>(*h), col + shown);
            return shown;
        }
        w = sh.width;
    }
    if (!discmd)
        return w;
    movecursor(term.rows, col);
    for (int i = 0; i < len; ++i)
        mlout(u[i]);
    mlshowpending();
    term.flush();
    return w;
}

// Bytes of the character at s (n bytes left): a whole sequence in UTF-8 mode.
static int charbytes(const char *s, int n)
{
    if (!utf8 || static_cast<unsigned char>(s[0]) < 0x80)
        return 1;
    std::int32_t cp;
    return u8decode(reinterpret_cast<const unsigned char *>(s), n, &cp);
}

// Echoes the characters of s[0..n).
static int isechon(const char *s, int n, int col)
{
    for (int i = 0; i < n;) {
        int len = charbytes(s + i, n - i);
        col += utf8 ? isecho_u8(s + i, len, col) : isecho(static_cast<unsigned char>(s[i]), col);
        i += len;
    }
    return col;
}

// True in UTF-8 mode when the last bytes of s[0..n) begin a sequence that
// the bytes still to come may complete.
static bool unfinished(const char *s, int n)
{
    auto *u = reinterpret_cast<const unsigned char *>(s);
    for (int back = 1; back <= 3 && back <= n; ++back) {
        unsigned char b = u[n - back];
        if ((b & 0xc0) == 0x80)
            continue;
        int need = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
        if (b < 0xc2 || b > 0xf4 || back >= need)
            return false;
        // Complete it with continuation bytes that any lead accepts.
        unsigned char tmp[4];
        for (int i = 0; i < need; ++i)
            tmp[i] = i < back ? u[n - back + i] : 0x80;
        if (back == 1)
            tmp[1] = b == 0xe0 ? 0xa0 : b == 0xf0 ? 0x90 : 0x80;
        std::int32_t cp;
        return u8decode(tmp, need, &cp) == need;
    }
    return false;
}

// Keys of the last character typed, before the rubout just recorded: in
// UTF-8 mode the bytes of a whole sequence, so that rubout takes it whole.
static int lastcharkeys()
{
    int end = cmd_offset - 1;
    for (int k = 4; k >= 2 && utf8; --k) {
        if (end - k < 0)
            continue;
        unsigned char b[4];
        int i = 0;
        for (; i < k; ++i) {
            int c = cmd_buff[end - k + i];
            if (c < 0x80 || c > 0xff)
                break;
            b[i] = static_cast<unsigned char>(c);
        }
        std::int32_t cp;
        if (i == k && u8decode(b, k, &cp) == k && cp != U8_BAD)
            return k;
    }
    return 1;
}

static int isechostr(const char *s, int col, int last)
{
    for (int n = static_cast<int>(std::strlen(s)); *s;) {
        if (col >= last) {
            isecho('$', col);
            ++col;
            break;
        }
        int len = charbytes(s, n);
        col = isechon(s, len, col);
        s += len;
        n -= len;
    }
    if (discmd)
        movecursor(term.rows, col);
    return col;
}

static int scanmore(int dir)
{
    setjtable();
    int s = dir == FORWARD ? mcscanner(mcdeltapat, FORWARD, 1, 1)
                           : mcscanner(tapatledcm, REVERSE, 0, 1);
    if (s != TRUE)
        term.beep();
    return s == TRUE;
}

// Extends the match by the characters just typed, pat from index from on,
// when it can, else scans.
static int checknext(int from, int dir)
{
    Line *lp = curwp->point_line;
    int off = curwp->point_offset;
    if (dir == FORWARD) {
        bool ext = false;
        if (boundry(lp, off, FORWARD))
            ext = false;
        else if (utf8)
            ext = liteq(&lp, &off, pat + from, FORWARD) != 0;
        else
            ext = eq(nextch(&lp, &off, FORWARD), static_cast<unsigned char>(pat[from]));
        if (ext) {
            curwp->point_line = lp;
            curwp->point_offset = off;
            curwp->flags |= WF_MOVE;
            return TRUE;
        }
    } else if (liteq(&lp, &off, pat, FORWARD)) {
        return TRUE;
    }
    return scanmore(dir);
}

static int isfn(CommandFn fn, CommandFn a, CommandFn b, CommandFn c)
{
    return fn && (fn == a || fn == b || fn == c);
}

int isearch(int dir)
{
    char pat_save[NPAT];
    bytecopy(pat_save, pat, NPAT - 1);
    Line *start_line = curwp->point_line;
    int start_off = curwp->point_offset;
    int init_dir = dir;
    cmd_offset = 0;
    cmd_buff[0] = 0;
    cmd_reexecute = -1;
    mcclear();

    auto restart = [&]() {
        curwp->point_line = start_line;
        curwp->point_offset = start_off;
        curwp->flags |= WF_MOVE;
        dir = init_dir;
        bytecopy(pat, pat_save, NPAT - 1);
        setjtable();
    };

    for (;;) {                        // once per replay
        int col = clexec ? 0 : searchprompt("ISearch: ", pat, isterm);
        int cpos = 0;
        int pend = -1;                // start of an unfinished character in pat
        int status = TRUE;
        bool replay = false;
        while (!replay) {
            int c = get_char();
            int ch;
            if (c == isterm) {
                setjtable();
                return TRUE;
            }
            if (c == abortc) {
                curwp->point_line = start_line;
                curwp->point_offset = start_off;
                curwp->flags |= WF_MOVE;
                update(FALSE);
                setjtable();
                return FALSE;
            }
            if (c == quotec) {
                ch = ectoc(get_char());
            } else if ((c >= 1 && c <= 255) || c == (KEY_CTRL | 'I') || c == (KEY_CTRL | 'M')) {
                ch = ectoc(c);
            } else {
                KeyBinding *kp = getbind(c);
                CommandFn fn = kp && kp->kind == BIND_COMMAND ? kp->fn : nullptr;
                int fwd = isfn(fn, search_forward, hunt_forward, incremental_search);
                int rev = isfn(fn, search_reverse, hunt_backward, reverse_incremental_search);
                if (fwd || rev) {
                    dir = fwd ? FORWARD : REVERSE;
                    if (cpos == 0) {
                        cpos = static_cast<int>(std::strlen(pat));
                        col = isechostr(pat, col, 64);
                    }
                    status = scanmore(dir);
                    continue;
                }
                if (fn == delete_previous_character) {
                    if (cmd_offset <= 1)
                        return TRUE;
                    cmd_offset -= 1 + lastcharkeys();
                    if (cmd_offset > 0 && cmd_buff[cmd_offset - 1] == quotec)
                        --cmd_offset;
                    cmd_buff[cmd_offset] = 0;
                    restart();
                    cmd_reexecute = 0;
                    replay = true;
                    continue;
                }
                reeat(c);
                setjtable();
                return TRUE;
            }

            // Add the character to the string.
            if (cpos >= NPAT - 1) {
                mlwrite("? Search string too long");
                bytecopy(pat, pat_save, NPAT - 1);
                setjtable();
                return FALSE;
            }
            pat[cpos++] = static_cast<char>(ch);
            pat[cpos] = 0;
            // The bytes of a character are echoed and looked for together.
            if (utf8 && unfinished(pat, cpos)) {
                if (pend < 0)
                    pend = cpos - 1;
                continue;
            }
            int from = pend >= 0 ? pend : cpos - 1;
            pend = -1;
            col = isechon(pat + from, cpos - from, col);
            if (!status) {
                term.beep();
                continue;
            }
            status = checknext(from, dir);
        }
    }
}

static int isearch_command(int dir)
{
    int s = isearch(dir);
    if (s == TRUE)
        mlerase();
    else
        mlwrite("[search failed]");
    return s;
}

int incremental_search(int, int) { return isearch_command(FORWARD); }

int reverse_incremental_search(int, int)
{
    backward_character(FALSE, 1);
    return isearch_command(REVERSE);
}
