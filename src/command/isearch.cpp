// Incremental search: point follows the string as it is typed. Every key
// of a search is recorded, so that rubout can rebuild the search by
// replaying all the keys before it.
#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "search/search.h"
#include "text/text.h"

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
    if (!discmd)
        return static_cast<int>(std::strlen(tmp));
    movecursor(term.rows, col);
    for (char *p = tmp; *p && ttcol < term.cols - 1; ++p) {
        term.put_char(static_cast<unsigned char>(*p));
        ++ttcol;
    }
    term.flush();
    return static_cast<int>(std::strlen(tmp));
}

static int isechostr(const char *s, int col, int last)
{
    for (; *s; ++s) {
        if (col >= last) {
            isecho('$', col);
            ++col;
            break;
        }
        col += isecho(static_cast<unsigned char>(*s), col);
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

// Extends the match by the character just typed when it can, else scans.
static int checknext(int c, int dir)
{
    Line *lp = curwp->point_line;
    int off = curwp->point_offset;
    if (dir == FORWARD) {
        if (!boundry(lp, off, FORWARD) && eq(nextch(&lp, &off, FORWARD), c)) {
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
                    cmd_offset -= 2;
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
            col += isecho(ch & 0xff, col);
            if (!status) {
                term.beep();
                continue;
            }
            status = checknext(ch & 0xff, dir);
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
