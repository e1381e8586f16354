// Start-up, the edit loop, command execution and the way out, with the
// small commands and shared refusals every subsystem uses.
#include "command/main.h"

#include "command/bind.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "display/display.h"
#include "display/term.h"
#include "display/signals.h"
#include "edit/edit.h"
#include "files/files.h"
#include "language/language.h"
#include "search/search.h"
#include "text/text.h"
#include "text/utf8.h"
#include "version.h"

#include <climits>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>


int rdonly()
{
    term.beep();
    mlwrite("[Key illegal in VIEW mode]");
    return FALSE;
}

int resterr()
{
    term.beep();
    mlwrite("[That command is RESTRICTED]");
    return FALSE;
}

bool keepsview(const Buffer *bp, std::uint32_t modes)
{
    return restflag && (bp->opened & OPEN_RDONLY) && (bp->modes & MODE_VIEW) && !(modes & MODE_VIEW);
}

int editexit(int status)
{
    eexitflag = TRUE;
    gflags |= 0x04;
    eexitval = status;
    return TRUE;
}

char *bytecopy(char *dst, const char *src, std::size_t maxlen)
{
    // Most copies are short words and numbers: their start goes byte by
    // byte, when that cannot overwrite what is still to be read; the rest
    // of a longer text follows in one move.
    std::size_t done = 0;
    if (dst <= src || dst > src + maxlen) {
        for (; done < maxlen && done < 16; ++done)
            if ((dst[done] = src[done]) == 0)
                return dst;
    }
    std::size_t n = strnlen(src + done, maxlen - done);
    std::memmove(dst + done, src + done, n);
    dst[done + n] = 0;
    return dst;
}

char *copystr(const char *s)
{
    std::size_t len = std::strlen(s);
    auto *p = static_cast<char *>(room(len + 1));
    if (p)
        std::memcpy(p, s, len + 1);
    return p;
}

// The text store's ways to the user: the message line, the VIEW refusal,
// a yes/no prompt, and dropping the bindings of a buffer that goes.
static void textport_install()
{
    textport.report = [](const char *msg) { mlwrite(msg); };
    textport.report_abort = [](const char *msg) { mlabort(msg); };
    textport.refuse_view = [] { rdonly(); };
    textport.confirm = mlyesno;
    textport.buffer_gone = unbind_buf;
}

int edinit(const char *bname)
{
    textport_install();
    kinit();
    initbind();
    Buffer *bp = bfind(bname, TRUE, 0);
    blistp = bfind("[Buffers]", TRUE, BF_INVISIBLE);
    slistp = bfind("[Screens]", TRUE, BF_INVISIBLE);
    ulistp = bfind("[Undos]", TRUE, BF_INVISIBLE);
    Screen *sp = bp && blistp ? init_screen("MAIN", bp) : nullptr;
    if (bp == nullptr || blistp == nullptr || sp == nullptr)
        return FALSE;
    curbp = bp;
    wheadp = curwp = sp->current = sp->windows;
    return TRUE;
}

// Self-insertion of an unbound key.
// Inserts a multi-byte character: one insertion for undo.
static int insseq(const unsigned char *seq, int len)
{
    char buf[5];
    std::memcpy(buf, seq, static_cast<std::size_t>(len));
    buf[len] = 0;
    return linstr(buf);
}

// seq holds the character's seqlen bytes (the key itself, or a whole
// UTF-8 character its lead byte brought).
static int selfinsert(int c, int f, int n, const unsigned char *seq, int seqlen)
{
    int ch = c & 0xff;
    if (c == ' ' && (curwp->buffer->modes & MODE_WRAP) && fillcol > 0 && n >= 0 &&
        getccol() > fillcol && !(curwp->buffer->modes & MODE_VIEW))
        execkey(&wraphook, FALSE, 1);
    if (c < 0x20 || c > 0xff) {
        term.beep();
        mlwrite("[Key not bound]");
        lastflag = 0;
        return FALSE;
    }
    (void)f;
    if (n <= 0) {
        lastflag = 0;
        return n < 0 ? FALSE : TRUE;
    }
    // A run of typed keys is one command for undo: it starts its own
    // undo step instead of joining the command before it.
    if (!(lastflag & CF_TYPE))
        undo_insert(UNDO_CMND, 0, nullptr);
    thisflag = CF_TYPE;
    int status = TRUE;
    if ((curbp->modes & (MODE_OVER | MODE_REP)) &&
        curwp->point_offset < curwp->point_line->length) {
        while (n > 0 && curwp->point_offset < curwp->point_line->length) {
            int under = lgetc(curwp->point_line, curwp->point_offset);
            bool remove = true;
            if (under == '\t' && (curbp->modes & MODE_OVER) && !(curbp->modes & MODE_REP))
                remove = tabsize == 0 || getccol() % tabsize == tabsize - 1;
            if (remove) {
                // The whole character under point goes, marks and all.
                Line *lp = curwp->point_line;
                long k = u8next(ltext(lp), lp->length, curwp->point_offset) - curwp->point_offset;
                undo_insert(UNDO_CPOS, 0, nullptr);
                ldelete(k, FALSE);
            }
            status = seqlen > 1 ? insseq(seq, seqlen) : linsert(1, ch);
            if (status != TRUE)
                break;
            --n;
        }
    }
    if (status == TRUE && n > 0) {
        if (ch == '}' && (curbp->modes & MODE_CMODE))
            status = insbrace(n, ch);
        else if (ch == '#' && (curbp->modes & MODE_CMODE))
            status = inspound();
        else if (seqlen > 1)
            for (; n > 0 && status == TRUE; --n)
                status = insseq(seq, seqlen);
        else
            status = linsert(n, ch);
    }
    if ((curbp->modes & MODE_ABBREV) && ab_quick_flag)
        ab_quick();
    if ((ch == '}' || ch == ')' || ch == ']') && (curbp->modes & MODE_CMODE))
        fmatch(ch);
    if (curbp->modes & MODE_ASAVE) {
        if (--gacount == 0) {
            update_screen(FALSE, 1);
            save_file(FALSE, 0);
            gacount = gasave;
        }
    }
    lastflag = thisflag;
    return status;
}

// A bracketed paste goes in as it came: no indentation, wrapping,
// abbreviation or overwrite, and as one undo step of its own.
static int pasteinsert()
{
    ab_forget();
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    undo_insert(UNDO_CMND, 0, nullptr);
    thisflag = 0;
    int status = linsert_text(pastetext, pastelen);
    lastflag = 0;
    return status;
}

int execute(int c, int f, int n)
{
    // A keyboard macro's keys are one command for undo until it has played.
    if (kbdhold && kbdmode != KBD_PLAY) {
        undo_hold = nullptr;
        kbdhold = false;
    }
    if (c == KEY_PASTE)
        return pasteinsert();
    KeyBinding *kp = getbind(c);
    if (kp != nullptr) {
        ab_expand();
        if (kp->kind == BIND_COMMAND && (kp->fn == meta_prefix || kp->fn == ctlx_prefix))
            return kp->fn(f, n);
        thisflag = 0;
        int status = execkey(kp, f, n);
        lastflag = thisflag;
        return status;
    }
    int ch = c & 0xff;
    // A UTF-8 character arrives as bytes: its lead byte brings the rest,
    // and the whole character is or is not part of a word.
    unsigned char seq[4] = {static_cast<unsigned char>(ch), 0, 0, 0};
    int seqlen = 1;
    bool word = c <= 0xff && isinword(ch);
    if (utf8 && c >= 0xc2 && c <= 0xf4) {
        seqlen = getu8key(seq);
        word = u8inword(seq, seqlen, curwp->point_line, curwp->point_offset);
    }
    if (word)
        for (int i = 0; i < seqlen; ++i)
            ab_save(seq[i]);
    else
        ab_expand();
    return selfinsert(c, f, n, seq, seqlen);
}

static bool isdigit_key(int c) { return c >= '0' && c <= '9'; }

// One more digit of a typed count; a count too large for an int stays at
// the largest one instead of overflowing.
static int addigit(int n, int digit)
{
    if (n > (INT_MAX - digit) / 10)
        return INT_MAX;
    return n * 10 + digit;
}

// The first-screen hint: the keys bound now to help, save and quit.
static void firsthint()
{
    struct Want {
        CommandFn fn;
        const char *what;
    } wants[] = {{help, "help"}, {save_file, "save"}, {exit_kadre, "quit"}};
    char text[NSTRING] = "";
    for (const Want &w : wants) {
        // A key of the keyboard's main part reads best; a function key
        // only when nothing else runs the command.
        int code = -1;
        for (KeyBinding *kp = keytab; kp->kind != BIND_NONE; ++kp) {
            if (kp->kind != BIND_COMMAND || kp->fn != w.fn || (kp->code & KEY_MOUSE))
                continue;
            if (code < 0 || ((code & KEY_FN) && !(kp->code & KEY_FN)))
                code = kp->code;
        }
        if (code < 0)
            continue;
        char name[NCMDSTR + 1];
        cmdstr(code, name);
        std::size_t len = std::strlen(text);
        std::snprintf(text + len, sizeof text - len, "%s%s %s", len ? "   " : "", name, w.what);
    }
    if (text[0])
        mlhint(text);
}

int editloop()
{
    lastflag = 0;
    for (;;) {
        if (exec_error) {
            // A line break shows as nothing on the message line, so the
            // error report would vanish under the prompt: keep it in front.
            char shown[sizeof lastmesg + 40];
            const char *report = lastmesg[0] == '\n' ? lastmesg + 1 : lastmesg;
            std::snprintf(shown, sizeof shown, "%s%s--- Press any key to Continue ---", report, *report ? "  " : "\n");
            mlforce(shown);
            get_key();              // one whole key, a mouse report too
            sgarbf = TRUE;
            update(FALSE);
            mlferase();
            exec_error = FALSE;
        }
        if (sigexit_seen)
            recover_signal();
        if (eexitflag)
            return eexitval;
        abort_reset();
        nestwarned = FALSE;
        int saveflag = lastflag;
        execkey(&cmdhook, FALSE, 1);
        lastflag = saveflag;
        if (timeflag && !typahead()) {
            char now[6];
            getdtime(now);
            if (std::strcmp(now, lasttime) != 0)
                for_each_window([](Window *wp) { wp->flags |= WF_MODE; });
        }
        if (posflag && !typahead())
            for_each_window([](Window *wp) { wp->flags |= WF_MODE; });
        resize_settle();
        if (term_sighook && sigpending())
            term_sighook();
        disk_report();
        update(FALSE);
        if (hintdue) {
            hintdue = FALSE;
            if (discmd && !mpresf && kbdmode != KBD_PLAY) {
                firsthint();
                update(FALSE);      // the cursor back at point
            }
        }
        discmd = disinp = TRUE;
        recover_tick();

        int c = get_key();
        if (mpresf) {
            mlerase();
            update(FALSE);
        }
        int f = FALSE, n = 1;
        if (prefix) {
            int low = c & 0xff;
            if (is_lower(low))
                c = (c & ~0xff) | upperc(low);
            c |= prefix;
            f = predef;
            n = prenum;
            prefix = 0;
        }
        if ((c & KEY_META) && (isdigit_key(c & 0xff) || (c & 0xff) == '-') && getbind(c) == nullptr) {
            f = TRUE;
            n = 0;
            int mflag = 1;
            c &= ~KEY_META;
            for (;;) {
                if (c == '-') {
                    if (mflag == -1 || n != 0)
                        break;
                    mflag = -1;
                } else {
                    n = addigit(n, c - '0');
                }
                if (n == 0 && mflag == -1)
                    mlwrite("Arg:");
                else
                    mlwrite("Arg: %d", n * mflag);
                c = get_key();
                if (!isdigit_key(c) && c != '-')
                    break;
            }
            n *= mflag;
        }
        if (c == reptc) {
            f = TRUE;
            n = 4;
            bool seen = false;   // digits or "-" seen
            int mflag = 0;       // -1 when negative
            mlwrite("Arg: 4");
            for (;;) {
                c = get_key();
                if (c == reptc) {
                    unsigned int prod = static_cast<unsigned int>(n) * 4u;
                    int was = n;
                    n = static_cast<int>(prod);
                    if (was > 0 && n <= 0)
                        n = 1;
                } else if (c == '-') {
                    if (seen)
                        break;
                    n = 0;
                    mflag = -1;
                    seen = true;
                } else if (isdigit_key(c)) {
                    if (!seen) {
                        n = 0;
                        mflag = 1;
                        seen = true;
                    }
                    n = addigit(n, c - '0');
                } else {
                    break;
                }
                if (mflag == -1)
                    mlwrite("Arg: %d", n == 0 ? -1 : -n);
                else
                    mlwrite("Arg: %d", n);
            }
            if (mflag == -1)
                n = n == 0 ? -1 : -n;
        }
        // The key's status is not kept: $status belongs to command lines.
        cmdbusy = TRUE;
        abort_reset();
        nestwarned = FALSE;
        execute(c, f, n);
        cmdbusy = FALSE;
    }
}

// The key wait's signal hook: each part of the editor acts on its own
// notes in turn.
static void sighook()
{
    if (sigexit_seen)
        recover_signal();   // hang-up or kill: recovery files, then out
    if (sigtstp_seen || sigcont_seen)
        shell_ran = TRUE;   // while stopped, files may have changed on disk
    term_signals();      // size changes, stops and continues
}

static void usage()
{
    std::printf(
        "usage: kadre [options] [@startfile] [+line] [file ...]\n"
        "  @file      run file as the start-up file instead of .kadrerc\n"
        "  +n, -gn    go to line n of the first file\n"
        "  -pn        go to character n of that line\n"
        "  -sstring   search for string in the first file\n"
        "  -v / -c    files named after it are opened read-only / writable\n"
        "  -kkey      files named after it are enciphered with key\n"
        "  -i var val set variable var to val before start-up\n"
        "  -e         run error.cmd at start-up\n"
        "  -r         restricted mode: only the files named, no shell commands\n"
        "  --help     show this text;  --version  show the version\n"
        "\n"
        "keys (^X is Control-X; M-X is Meta-X, or Esc then X):\n"
        "  M-? or F1  help                ^X^C  quit\n"
        "  ^X^F       find file           ^X^S  save\n"
        "  ^_         undo                ^G    abort\n"
        "  ^S         search              M-X   command by name\n"
        "  ^X2        split window        ^XO   other window\n");
}

int kadre_main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            usage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kadre (%s) %s\n", PRODUCT, VERSION);   // program (product) version
            return 0;
        }
    }

    bheadp = nullptr;
    eexitflag = FALSE;
    u8init();
    vtinit();
    term_sighook = sighook;
    for (int signo : {SIGWINCH, SIGTSTP, SIGCONT})
        sigcatch(signo);
    recover_init();
    recover_catch();
    if (!eexitflag) {
        initchars();
        if (edinit(mainbuf) != TRUE) {
            term.close();
            std::printf("Cannot make the first buffer\n");
            return 1;
        }
        varinit();

        bool viewflag = false, keyflag = false, errflag = false;
        bool startflag = false, gotoflag = false;
        long gline = 0, gchar = 1;
        char ekey[NSTRING] = "";
        char spat[NSTRING] = "";
        Buffer *firstbp = nullptr;
        for (int i = 1; i < argc; ++i) {
            char *arg = argv[i];
            if (arg[0] == '-') {
                switch (arg[1] | 0x20) {
                case 'c': viewflag = false; break;
                case 'e': errflag = true; break;
                case 'g':
                    gotoflag = true;
                    gline = std::atol(arg + 2);
                    break;
                case 'i':
                    if (i + 1 < argc) {
                        char vname[17];
                        bytecopy(vname, arg + 2, 16);
                        if (setvar_by_name(vname, argv[i + 1]) == TRUE)
                            ++i;
                        else
                            mlwrite("%%No such variable as '%s'", vname);
                    }
                    break;
                case 'k':
                    keyflag = true;
                    bytecopy(ekey, arg + 2, NSTRING - 1);
                    // Keep the key out of the process listing.
                    std::memset(arg + 2, 0, std::strlen(arg + 2));
                    ecrypt(nullptr, 0);
                    ecrypt(ekey, static_cast<unsigned>(std::strlen(ekey)));
                    break;
                case 'p':
                    gotoflag = true;
                    gchar = std::atol(arg + 2);
                    break;
                case 'r': restflag = TRUE; break;
                case 's': bytecopy(spat, arg + 2, NSTRING - 1); break;
                case 'v': viewflag = true; break;
                default: break;
                }
            } else if (arg[0] == '+') {
                gotoflag = true;
                gline = std::atol(arg + 1);
            } else if (arg[0] == '@') {
                if (startup(arg + 1) == TRUE)
                    startflag = true;
            } else {
                char bname[NBUFN];
                char fname[NFILEN];
                bytecopy(fname, arg, NFILEN - 1);
                makename(bname, fname);
                unqname(bname);
                Buffer *bp = bfind(bname, TRUE, 0);
                if (bp == nullptr)
                    continue;
                bytecopy(bp->file_name, fname, NFILEN - 1);
                bp->active = FALSE;
                bp->opened = OPEN_ARG;
                if (viewflag) {
                    bp->modes |= MODE_VIEW;
                    bp->opened |= OPEN_RDONLY;
                }
                if (keyflag) {
                    bp->modes |= MODE_CRYPT;
                    bytecopy(bp->crypt_key, ekey, NSTRING - 1);
                }
                if (firstbp == nullptr)
                    firstbp = bp;
            }
        }
        std::memset(ekey, 0, sizeof ekey);

        if (errflag && startup("error.cmd") == TRUE)
            startflag = true;
        if (!startflag)
            startup("");
        if (firstbp && (gflags & 0x01)) {
            // A failed start-up file's report outlives the file's read message.
            char report[sizeof lastmesg] = "";
            if (exec_error)
                bytecopy(report, lastmesg, sizeof report - 1);
            swbuffer(firstbp);
            curbp->modes |= static_cast<std::uint32_t>(gmode);
            update(TRUE);
            mlforce(exec_error ? report : lastmesg);
            if (Buffer *mb = bfind(mainbuf, FALSE, 0))
                zotbuf(mb);
        } else if (Buffer *mb = bfind(mainbuf, FALSE, 0)) {
            mb->modes |= static_cast<std::uint32_t>(gmode);
        }
        if (gotoflag && spat[0]) {
            update(FALSE);
            mlwrite("[Can not search and goto at the same time!]");
        } else if (gotoflag) {
            if (goto_line(TRUE, static_cast<int>(gline)) == FALSE ||
                forward_character(FALSE, static_cast<int>(gchar - 1)) == FALSE) {
                update(FALSE);
                mlwrite("[Bogus goto argument]");
            }
        } else if (spat[0]) {
            hunt_init_pattern(spat);
            if (hunt_forward(FALSE, 1) == FALSE)
                update(FALSE);
        }
        startdone = TRUE;
        hintdue = TRUE;
        editloop();
    }
    for (;;) {
        eexitflag = FALSE;
        execkey(&exithook, FALSE, 1);
        if (gflags & 0x04)
            break;
        editloop();
    }
    eexitflag = TRUE;
    recover_cleanup();
    vttidy();
    return eexitval;
}

int exit_kadre(int f, int n)
{
    if (!f && anycb()) {
        int s = mlyesno("Modified buffers exist. Leave anyway");
        if (s != TRUE) {
            mlerase();
            return s;
        }
    }
    editexit(f ? n : 0);
    mlerase();
    return TRUE;
}

int quick_exit(int f, int n)
{
    Buffer *oldcb = curbp;
    for (Buffer *bp = bheadp; bp; bp = bp->next) {
        if (!bmodified(bp))
            continue;
        curbp = bp;
        mlwrite("[Saving %s]", bp->file_name);
        mlwrite("\n");
        int status = save_file(f, n);
        if (status != TRUE) {
            curbp = oldcb;
            return status;
        }
    }
    // The current buffer goes back to the window's, so that an exit hook
    // that cancels the exit leaves the editor consistent.
    curbp = oldcb;
    exit_kadre(f, n);
    return TRUE;
}

int abort_command(int, int)
{
    term.beep();
    kbdmode = KBD_STOP;
    mlwrite("[Aborted]");
    return ABORT;
}

int nop(int, int) { return TRUE; }
int universal_argument(int, int) { return TRUE; }

int meta_prefix(int f, int n)
{
    prefix |= KEY_META;
    predef = f;
    prenum = n;
    return TRUE;
}

int ctlx_prefix(int f, int n)
{
    prefix |= KEY_CTLX;
    predef = f;
    prenum = n;
    return TRUE;
}
