// The termcap-driven driver for a character terminal on standard input and
// output: the only file that touches termios and the termcap library.
#include "display/term.h"

#include "command/bind.h"
#include "command/main.h"
#include "display/display.h"
#include "display/signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <termcap.h>

static termios oldterm;          // settings found at open
static termios curterm;          // the raw working settings
static bool have_oldterm = false;
static bool timed_mode = false;  // VMIN 0 / VTIME 5 in force
static unsigned char outbuf[256];
static int outpos = 0;
static char tcapbuf[1024];
static char *tcapp = tcapbuf;
static char *resetstr = nullptr;  // copy of "is", written at every close
static bool init_due = false;      // "is" and "ks" wait for the first screen_modes
static char *cap_cl, *cap_cm, *cap_ce, *cap_se, *cap_so, *cap_is, *cap_ks, *cap_ke, *cap_vb;
static char *cap_up;
static char *cap_ti, *cap_te;     // alternate screen in / out
// Scrolling: a region ("cs") with insert/delete line or (reverse) index,
// or insert/delete line alone; the capitalised forms take a count.
static char *cap_cs, *cap_sf, *cap_sr, *cap_SF, *cap_SR;
static char *cap_al, *cap_dl, *cap_AL, *cap_DL;
static bool scroll_memory = false; // "da"/"db": scrolled-off text may come back
static int scr_lines = 0;         // the terminal's lines, for resetting the region
static int cfcolor = -1, cbcolor = -1;

// Mouse reporting of xterm-compatible terminals: buttons with motion while
// pressed (1002), coordinates in the SGR form (1006). Sent straight to the
// terminal so that the order with the reset string at close is kept.
static const char mouse_on_str[] = "\033[?1002h\033[?1006h";
static const char mouse_off_str[] = "\033[?1006l\033[?1002l";
static bool mouse_capable = false;   // the terminal can report the mouse
// Bracketed paste on the same terminals: a paste arrives between
// ESC [ 200 ~ and ESC [ 201 ~, so that it can be told from typing.
static const char paste_on_str[] = "\033[?2004h";
static const char paste_off_str[] = "\033[?2004l";
static bool modes_on = false;        // alternate screen, mouse and paste modes in force
static const char paste_start[] = "\033[200~";

struct FnKey {
    const char *cap;
    int code;
};
static constexpr FnKey keybind[] = {
    {"bt", 0x2169}, {"k1", 0x831},  {"k2", 0x832},  {"k3", 0x833},  {"k4", 0x834},
    {"k5", 0x835},  {"k6", 0x836},  {"k7", 0x837},  {"k8", 0x838},  {"k9", 0x839},
    {"k0", 0x830},  {"k;", 0x830},  {"F1", 0x2831}, {"F2", 0x2832}, {"F3", 0x2833},
    {"F4", 0x2834}, {"F5", 0x2835}, {"F6", 0x2836}, {"F7", 0x2837}, {"F8", 0x2838},
    {"F9", 0x2839}, {"FA", 0x2830}, {"kA", 0x14F},  {"kb", 0x148},  {"kC", 0x14C},
    {"kD", 0x844},  {"kd", 0x84E},  {"kE", 0x14B},  {"kF", 0x156},  {"kH", 0x83E},
    {"@7", 0x83E},  {"kh", 0x83C},  {"kI", 0x843},  {"kL", 0x14B},  {"kl", 0x842},
    {"kN", 0x856},  {"kP", 0x85A},  {"kR", 0x15A},  {"kr", 0x846},  {"ku", 0x850},
    {"K1", 0x83C},  {"K2", 0x856},  {"K3", 0x20},   {"K4", 0x83E},  {"K5", 0x156},
    {"kw", 0x145},
};
static_assert(std::size(keybind) == 46);

static constexpr FnKey ansikeys[] = {
    {"\033[A", 0x850},  {"\033[B", 0x84E},  {"\033[C", 0x846},  {"\033[D", 0x842},
    {"\033OA", 0x850},  {"\033OB", 0x84E},  {"\033OC", 0x846},  {"\033OD", 0x842},
    {"\033[H", 0x83C},  {"\033[F", 0x83E},  {"\033OH", 0x83C},  {"\033OF", 0x83E},
    {"\033[1~", 0x83C}, {"\033[4~", 0x83E}, {"\033[2~", 0x843}, {"\033[3~", 0x844},
    {"\033[5~", 0x85A}, {"\033[6~", 0x856},
    // Control with the arrows, as xterm-like terminals report it: by word
    // sideways, by paragraph up and down.
    {"\033[1;5C", 0x946}, {"\033[1;5D", 0x942}, {"\033[1;5A", 0x95A}, {"\033[1;5B", 0x956},
    // Control with Home and End: the whole buffer, as Home and End are here.
    {"\033[1;5H", 0x83C}, {"\033[1;5F", 0x83E},
    // Shift with the arrows, Home and End: as without it.
    {"\033[1;2A", 0x850}, {"\033[1;2B", 0x84E}, {"\033[1;2C", 0x846}, {"\033[1;2D", 0x842},
    {"\033[1;2H", 0x83C}, {"\033[1;2F", 0x83E},
};

static void fatal(const char *msg)
{
    std::printf("%s\n", msg);
    std::fflush(stdout);
    std::exit(1);
}

static int ttputc(int c)
{
    if (outpos == static_cast<int>(sizeof outbuf))
        term.flush();
    outbuf[outpos++] = static_cast<unsigned char>(c);
    return 0;
}

static int ttflush()
{
    int off = 0;
    while (off < outpos) {
        ssize_t w = ::write(1, outbuf + off, static_cast<std::size_t>(outpos - off));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        off += static_cast<int>(w);
    }
    outpos = 0;
    return 0;
}

static int putpad_out(int c) { return ttputc(c); }

static void putpad(const char *s)
{
    if (s)
        tputs(s, 1, putpad_out);
}

static char *getcap(const char *id)
{
    char *area = tcapp;
    char *s = tgetstr(const_cast<char *>(id), &area);
    if (s && area <= tcapbuf + sizeof tcapbuf)
        tcapp = area;
    return s;
}

static void rawwrite(const char *s, std::size_t len)
{
    while (len > 0) {
        ssize_t w = ::write(1, s, len);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;     // nothing useful to do: the terminal may be gone
        s += w;
        len -= static_cast<std::size_t>(w);
    }
}

// Turns reporting on or off; on only where the terminal can and $mouse
// wants it. Pending output goes first so that the strings keep their place.
static void mouse_report(bool on)
{
    on = on && modes_on && mouse_capable && mouseflag;
    if (on == (mouseactive != 0))
        return;
    ttflush();
    if (on)
        rawwrite(mouse_on_str, sizeof mouse_on_str - 1);
    else
        rawwrite(mouse_off_str, sizeof mouse_off_str - 1);
    mouseactive = on;
}

// The terminal types whose entries may lack "Km" (or give the older
// form) but which report the mouse as xterm does, -256color forms too.
static bool xterm_like(const char *tv)
{
    static const char *const families[] = {
        "xterm", "rxvt", "screen", "tmux", "alacritty", "kitty", "foot",
        "st-", "vte", "gnome", "konsole", "putty", "wezterm", "iterm", "mlterm",
    };
    for (const char *f : families)
        if (std::strncmp(tv, f, std::strlen(f)) == 0)
            return true;
    return false;
}

// "Km" counts when it announces the SGR form ("ESC [ <"): the older form
// of the Linux console's entry goes with a terminal that knows neither
// these reports nor bracketed paste.
static bool sgr_km(const char *km)
{
    return km != nullptr && std::strncmp(km, "\033[<", 3) == 0;
}

static int set_read_mode(bool timed)
{
    if (timed == timed_mode)
        return 0;
    curterm.c_cc[VMIN] = timed ? 0 : 1;
    curterm.c_cc[VTIME] = timed ? 5 : 0;
    timed_mode = timed;
    return tcsetattr(0, TCSANOW, &curterm);
}

// Bytes read from the terminal and not yet taken. Whatever the terminal
// holds comes in with one read, so that type-ahead and pastes cost one
// system call for many keys instead of one each.
static unsigned char inbuf[4096];
static int inhead = 0, intail = 0;

static int read_byte(int wait)
{
    if (wait)
        mouse_report(true);     // follow changes of $mouse
    if (inhead < intail) {
        if (term_sighook && sigpending())
            term_sighook();
        return inbuf[inhead++];
    }
    set_read_mode(!wait);
    for (;;) {
        if (term_sighook && sigpending())
            term_sighook();
        if (wait && term_idlehook && term_idle_ms > 0) {
            pollfd pfd = {0, POLLIN, 0};
            int p = ::poll(&pfd, 1, term_idle_ms);
            if (p == 0) {
                term_idlehook();
                continue;
            }
            if (p < 0 && errno == EINTR)
                continue;
        }
        ssize_t r = ::read(0, inbuf, sizeof inbuf);
        if (r > 0) {
            inhead = 1;
            intail = static_cast<int>(r);
            return inbuf[0];
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (!wait && r == 0)
            return 255;
        // The terminal is gone (end of file or an error): as a hang-up,
        // which keeps the work in recovery files.
        if (term_sighook) {
            if (sigexit_seen == 0)
                sigexit_seen = SIGHUP;
            term_sighook();
        }
        term.close();
        fatal("** Horrible read error occured **");
    }
}

static int bytes_waiting()
{
    if (inhead < intail)
        return intail - inhead;
    int n = 0;
    if (ioctl(0, FIONREAD, &n) < 0)
        return 0;
    return n;
}

// TRUE when a byte comes within ms milliseconds (or is already read).
static int byte_within(int ms)
{
    if (inhead < intail)
        return TRUE;
    pollfd pfd = {0, POLLIN, 0};
    for (;;) {
        int p = ::poll(&pfd, 1, ms);
        if (p >= 0)
            return p > 0;
        if (errno != EINTR)
            return TRUE;        // let the timed read decide
    }
}

static int raw_on()
{
    if (tcgetattr(0, &oldterm) < 0) {
        std::printf("Cannot tcgetattr: %s\n", std::strerror(errno));
        return -1;
    }
    have_oldterm = true;
    curterm = oldterm;
    curterm.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    curterm.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG | ICANON | IEXTEN);
    curterm.c_cc[VMIN] = 1;
    curterm.c_cc[VTIME] = 0;
    timed_mode = false;
    if (tcsetattr(0, TCSANOW, &curterm) < 0) {
        std::printf("Cannot tcsetattr: %s\n", std::strerror(errno));
        tcsetattr(0, TCSANOW, &oldterm);   // never leave the terminal half-set
        return -1;
    }
    return 0;
}

static int raw_off()
{
    // With an alternate screen the reset goes out on it, before "te"
    // (screen_modes): some terminals clear the screen they get it on, and
    // the shell's screen must come back as it was.
    if (resetstr && !cap_te) {
        std::size_t len = std::strlen(resetstr);
        if (::write(1, resetstr, len) < 0) {
            // Nothing useful to do: the terminal may be gone.
        }
    }
    if (!have_oldterm)
        return 0;
    if (tcsetattr(0, TCSADRAIN, &oldterm) < 0) {
        std::printf("Cannot tcsetattr: %s\n", std::strerror(errno));
        return -1;
    }
    return 0;
}

// The screen modes of a full-screen session: the alternate screen ("ti"),
// then mouse reports and bracketed paste where the terminal has them. Off
// in the reverse order, "te" last, so that the shell's screen comes back
// with its own modes.
static int screen_modes(int on)
{
    if ((on != 0) == modes_on)
        return 0;
    if (on) {
        putpad(cap_ti);
        if (init_due) {          // the first open: "is" and "ks" on that screen
            putpad(cap_is);
            putpad(cap_ks);
            init_due = false;
        }
        ttflush();
        modes_on = true;
        mouse_report(true);
        if (mouse_capable)
            rawwrite(paste_on_str, sizeof paste_on_str - 1);
        return 0;
    }
    ttflush();
    if (mouse_capable)
        rawwrite(paste_off_str, sizeof paste_off_str - 1);
    mouse_report(false);
    modes_on = false;
    if (resetstr && cap_te)
        rawwrite(resetstr, std::strlen(resetstr));
    putpad(cap_te);
    ttflush();
    return 0;
}

// The terminal's size now: the window's, else the entry's. FALSE when
// neither is known.
static int term_size(int *lines, int *cols)
{
    struct winsize ws {};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        *lines = scr_lines = ws.ws_row;
        *cols = ws.ws_col;
        return TRUE;
    }
    int li = tgetnum(const_cast<char *>("li"));
    int co = tgetnum(const_cast<char *>("co"));
    if (li <= 0 || co <= 0)
        return FALSE;
    *lines = scr_lines = li;
    *cols = co;
    return TRUE;
}

// As many bytes as are there, up to max, waiting at most the timed read's
// 0.5 seconds for the first; 0 when none came. Used for a paste, whose
// bytes come in one burst.
static int read_bulk(unsigned char *buf, int max)
{
    if (inhead < intail) {
        int n = std::min(max, intail - inhead);
        std::memcpy(buf, inbuf + inhead, static_cast<std::size_t>(n));
        inhead += n;
        return n;
    }
    set_read_mode(true);
    for (;;) {
        ssize_t r = ::read(0, buf, static_cast<std::size_t>(max));
        if (r >= 0)
            return static_cast<int>(r);
        if (errno != EINTR)
            return 0;
    }
}

static int scopen()
{
    const char *tv = std::getenv("TERM");
    if (tv == nullptr || *tv == 0)
        fatal("Environment variable TERM not defined!");
    static char tcbuf[1024];
    int r = tgetent(tcbuf, tv);
    if (r < 0)
        fatal("Cannot open termcap file");
    if (r == 0) {
        std::printf("Unknown terminal type %s!\n", tv);
        std::fflush(stdout);
        std::exit(1);
    }
    // The size is taken once here; afterwards (a resume, a resize) the
    // editor reads it through termport.winsize and refits its windows, and
    // waits instead of ending when the terminal is too small.
    static bool opened = false;
    if (!opened) {
        int li = 0, co = 0;
        term_size(&li, &co);
        if (li - 1 <= 2 || co <= 2)
            fatal("Screen size is too small!");
        li = std::min(li, MAXLINES);
        co = std::min(co, 0x7fff);
        term.max_rows = term.rows = static_cast<std::int16_t>(li - 1);
        term.max_cols = term.cols = static_cast<std::int16_t>(co);
    }

    tcapp = tcapbuf;
    resetstr = getcap("is");
    getcap("pc");
    cap_up = getcap("up");
    cap_cl = getcap("cl");
    cap_cm = getcap("cm");
    cap_ce = getcap("ce");
    cap_se = getcap("se");
    cap_so = getcap("so");
    cap_is = resetstr;
    cap_ks = getcap("ks");
    cap_ke = getcap("ke");
    cap_vb = getcap("vb");
    cap_ti = getcap("ti");
    cap_te = getcap("te");
    cap_cs = getcap("cs");
    cap_sf = getcap("sf");
    cap_sr = getcap("sr");
    cap_SF = getcap("SF");
    cap_SR = getcap("SR");
    cap_al = getcap("al");
    cap_dl = getcap("dl");
    cap_AL = getcap("AL");
    cap_DL = getcap("DL");
    scroll_memory = tgetflag(const_cast<char *>("da")) > 0 || tgetflag(const_cast<char *>("db")) > 0;
    static char *owncolor[16];
    char cname[3] = "c0";
    for (int i = 0; i < 16; ++i) {
        cname[0] = i < 8 ? 'c' : 'd';
        cname[1] = static_cast<char>('0' + (i & 7));
        char *s = getcap(cname);
        if (!opened || colorstr[i] == owncolor[i])
            colorstr[i] = owncolor[i] = s;
    }
    mouse_capable = sgr_km(getcap("Km")) || xterm_like(tv);
    if (!opened && !mouse_capable)
        mouseflag = FALSE;       // $mouse reads TRUE only where it can work
    if (cap_cl == nullptr && (cap_cm == nullptr || cap_up == nullptr))
        fatal("This terminal doesn't have enough power to run Kadrel!");
    revexist = cap_so && cap_se;
    eolexist = cap_ce != nullptr;

    for (const FnKey &k : keybind) {
        char *s = getcap(k.cap);
        if (s)
            addkey(s, k.code);
    }
    // Many terminals (and multiplexers passing keys through) send the ANSI
    // cursor forms whatever keypad mode the entry describes. Sequences the
    // entry already gave keep their first meaning. Other control sequences
    // of such terminals (keys with modifiers) are then one unknown key.
    if (cap_cm) {
        keyseq_ansi(TRUE);
        for (const FnKey &k : ansikeys)
            addkey(k.cap, k.code);
        addkey(paste_start, KEY_PASTE);
    }
    if (raw_on() != 0)
        fatal("Cannot open terminal");
    opened = true;
    init_due = true;
    screen_modes(TRUE);
    return 0;
}

static int scclose()
{
    putpad(cap_ke);
    term.flush();
    return ttclose();
}

static int sckopen()
{
    putpad(cap_ks);
    term.flush();
    return 0;
}

static int sckclose()
{
    putpad(cap_ke);
    term.flush();
    return 0;
}

static int scmove(int row, int col)
{
    if (cap_cm)
        putpad(tgoto(cap_cm, col, row));
    return 0;
}

static int sceeol()
{
    putpad(cap_ce);
    return 0;
}

static int scfcol(int color)
{
    if (color != cfcolor && colorstr[0]) {
        putpad(colorstr[color & 7]);
        cfcolor = color;
    }
    return 0;
}

static int scbcol(int color)
{
    if (color != cbcolor && colorstr[0]) {
        putpad(colorstr[8 + (color & 7)]);
        cbcolor = color;
    }
    return 0;
}

static int sceeop()
{
    scfcol(gfcolor);
    scbcol(gbcolor);
    putpad(cap_cl);
    return 0;
}

static int scbeep()
{
    ttputc(7);
    return 0;
}

static int screv(int state)
{
    if (state) {
        putpad(cap_so);
        return 0;
    }
    putpad(cap_se);
    int f = cfcolor, b = cbcolor;
    cfcolor = cbcolor = -1;
    if (f >= 0)
        scfcol(f);
    if (b >= 0)
        scbcol(b);
    return 0;
}

static int scnothing(char *) { return 0; }

// ---- scrolling a band of rows

using Sink = int (*)(int);
static int counted = 0;
static int count_out(int c)
{
    counted += c == '\n' ? 2 : 1;   // the line discipline sends a newline as CR LF
    return 0;
}

static void emit(const char *s, Sink out)
{
    if (s)
        tputs(s, 1, out);
}

static int costed = 0;
static int cost_out(int c)
{
    costed += c == '\n' ? 2 : 1;
    return 0;
}

static int emitcost(const char *s)
{
    costed = 0;
    emit(s, cost_out);
    return costed;
}

// k times the one-line string, or once the counted form, whichever is shorter.
static void emitn(const char *one, const char *many, int k, Sink out)
{
    if (many) {
        int mcost = emitcost(tgoto(many, 0, k));
        if (one == nullptr || mcost < k * emitcost(one)) {
            emit(tgoto(many, 0, k), out);
            return;
        }
    }
    for (int i = 0; i < k; ++i)
        emit(one, out);
}

static void emitmove(int row, Sink out) { emit(tgoto(cap_cm, 0, row), out); }

// The three ways to scroll rows top..bot by n: 0, a region with lines
// deleted or inserted at its top; 1, a region indexed at its bottom or
// reverse-indexed at its top; 2, lines deleted and as many inserted, which
// moves the rows below the band away and back. FALSE when the terminal
// lacks what the way needs.
static bool scroll_plan(int how, int top, int bot, int n, Sink out)
{
    int k = n < 0 ? -n : n;
    bool ins = cap_al || cap_AL, del = cap_dl || cap_DL;
    if (cap_cm == nullptr)
        return false;
    switch (how) {
    case 0:
        if (cap_cs == nullptr || !(n > 0 ? del : ins))
            return false;
        emit(tgoto(cap_cs, bot, top), out);
        emitmove(top, out);
        if (n > 0)
            emitn(cap_dl, cap_DL, k, out);
        else
            emitn(cap_al, cap_AL, k, out);
        break;
    case 1:
        if (cap_cs == nullptr || !(n > 0 ? cap_sf || cap_SF : cap_sr || cap_SR))
            return false;
        emit(tgoto(cap_cs, bot, top), out);
        if (n > 0) {
            emitmove(bot, out);
            emitn(cap_sf, cap_SF, k, out);
        } else {
            emitmove(top, out);
            emitn(cap_sr, cap_SR, k, out);
        }
        break;
    default:
        if (!ins || !del)
            return false;
        emitmove(n > 0 ? top : bot - k + 1, out);
        emitn(cap_dl, cap_DL, k, out);
        emitmove(n > 0 ? bot - k + 1 : top, out);
        emitn(cap_al, cap_AL, k, out);
        return true;
    }
    // The region never outlives the scroll: whatever writes next finds
    // the whole screen scrolling as usual.
    emit(tgoto(cap_cs, scr_lines - 1, 0), out);
    return true;
}

static int scscroll(int top, int bot, int n, int send)
{
    int k = n < 0 ? -n : n;
    if (scroll_memory || k == 0 || top < 0 || k > bot - top)
        return -1;
    if (send) {
        // A size change not yet followed: leave the rows to the row update.
        int known = scr_lines, lines = 0, cols = 0;
        if (term_size(&lines, &cols) != TRUE || lines != known)
            return -1;
    }
    if (bot >= scr_lines)
        return -1;
    int best = -1, cost = 0;
    for (int how = 0; how < 3; ++how) {
        counted = 0;
        if (!scroll_plan(how, top, bot, n, count_out))
            continue;
        int c = counted;
        if (best < 0 || c < cost) {
            best = how;
            cost = c;
        }
    }
    if (best < 0)
        return -1;
    if (send)
        scroll_plan(best, top, bot, n, putpad_out);
    return cost;
}

void term_install_unix()
{
    term.open = scopen;
    term.close = scclose;
    term.kbd_open = sckopen;
    term.kbd_close = sckclose;
    term.get_char = ttgetc;
    term.put_char = ttputc;
    term.flush = ttflush;
    term.move = scmove;
    term.erase_eol = sceeol;
    term.erase_eop = sceeop;
    term.clear_desktop = sceeop;
    term.beep = scbeep;
    term.reverse = screv;
    term.set_resolution = scnothing;
    term.set_foreground = scfcol;
    term.set_background = scbcol;
    term.scroll = scscroll;
    termport.read_byte = read_byte;
    termport.bytes_waiting = bytes_waiting;
    termport.byte_within = byte_within;
    termport.raw_on = raw_on;
    termport.raw_off = raw_off;
    termport.modes = screen_modes;
    termport.winsize = term_size;
    termport.read_bulk = read_bulk;
}
