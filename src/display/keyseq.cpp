// The input queue of the terminal driver and the recogniser that turns the
// escape sequences of function keys into single key codes. The bytes come
// from termport, so the recogniser works the same on a fake terminal.
#include "display/term.h"

#include "command/bind.h"
#include "command/main.h"
#include "display/display.h"
#include "text/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static int inbuf[NINBUF];
static int inbufh = 0;   // head: next entry to take
static int inbuft = 0;   // tail: next free entry
static KeySeqNode keymap[NKEYNODES];
static int nxtkey = 0;   // next free node of the pool
static unsigned char keyseq[256];
static bool ansiseq = false;   // unknown control sequences are one key
// The longest control sequence taken whole; a longer run of parameter
// bytes is not a key and arrives byte by byte.
static constexpr int MAXSEQ = 32;

// Bytes read while looking for a mouse report that turned out to be
// something else. The recogniser takes them before reading the terminal;
// AHEAD_TIMEOUT stands for a timed read that got nothing.
static constexpr int NAHEAD = 4;
static constexpr int AHEAD_TIMEOUT = -1;
static int ahead[NAHEAD];
static int nahead = 0;

// Bytes that came in the same burst as the end of a paste: keys typed
// after it. The recogniser takes them before the terminal's.
static constexpr int NSPILL = 4096;
static unsigned char spill[NSPILL];
static int spillh = 0, spillt = 0;

// The last paste, line breaks made CRs.
static char *pastebuf = nullptr;
static std::int32_t pastelen = 0, pastecap = 0;
static constexpr std::int32_t MAXPASTE = 0x10000000;  // bytes kept of one paste
static const char paste_end[] = "\033[201~";
static constexpr int PASTE_END_LEN = 6;

void keyseq_reset()
{
    inbufh = inbuft = 0;
    nahead = 0;
    spillh = spillt = 0;
    pastelen = 0;
    nxtkey = 0;
    ansiseq = false;
    std::memset(keymap, 0, sizeof keymap);
    std::memset(keyseq, 0, sizeof keyseq);
}

void qin(int code)
{
    if (inbuft == NINBUF) {
        if (term.beep)
            term.beep();
        return;
    }
    inbuf[inbuft++] = code;
}

void qrep(int code)
{
    inbufh = inbuft = 0;
    qin(code);
}

int qempty() { return inbufh == inbuft; }

int qpop()
{
    int c = inbuf[inbufh++];
    if (inbufh == inbuft)
        inbufh = inbuft = 0;
    return c;
}

// One byte: a byte read ahead first, else the terminal's. A waiting read
// skips the time-outs met ahead; a timed one reports them as 255.
static int readb(int wait)
{
    while (nahead > 0) {
        int b = ahead[0];
        --nahead;
        for (int i = 0; i < nahead; ++i)
            ahead[i] = ahead[i + 1];
        if (b != AHEAD_TIMEOUT)
            return b;
        if (!wait)
            return 255;
    }
    if (spillh < spillt)
        return spill[spillh++];
    return termport.read_byte(wait);
}

// A terminal sends the bytes of one key together, so the byte after an
// ESC that begins a sequence is there at once; when nothing follows within
// ESC_WAIT_MS the ESC was a key of its own, and a search or prompt that it
// ends goes on without waiting the timed read's whole 0.5 seconds. The
// bytes after the second still get the full wait.
static constexpr int ESC_WAIT_MS = 100;

static int readb_after_esc()
{
    if (nahead == 0 && spillh >= spillt && termport.byte_within &&
        !termport.byte_within(ESC_WAIT_MS))
        return 255;
    return readb(0);
}

static void unread(int b)
{
    if (nahead < NAHEAD)
        ahead[nahead++] = b;
}

// After an ESC: a mouse report "[ < ..." is parsed whole and queued as one
// extended key (0, upper bits, column, row, letter). TRUE when the bytes
// were a report, even one that is dropped; FALSE leaves the bytes read for
// the sequence walk. A report cut short or broken never waits longer than
// the timed read per byte, and the byte that broke it is read again.
static int cook_mouse()
{
    int c1 = readb_after_esc();
    if (c1 == 0x1b) {
        // ESC ESC: the first is a key of its own; the second may begin a
        // report or a sequence and is recognised afresh.
        unread(c1);
        qin(0x1b);
        return TRUE;
    }
    if (c1 != '[') {
        unread(c1 == 255 ? AHEAD_TIMEOUT : c1);
        return FALSE;
    }
    int c2 = readb(0);
    if (c2 != '<') {
        unread('[');
        unread(c2 == 255 ? AHEAD_TIMEOUT : c2);
        return FALSE;
    }
    unsigned char rep[SGR_MAXLEN];
    int n = 0;
    MouseEvent ev{};
    for (;;) {
        int c = readb(0);
        if (c == 255)
            return TRUE;              // cut short: nothing to deliver
        rep[n++] = static_cast<unsigned char>(c);
        int r = sgr_parse(rep, n, &ev);
        if (r < 0) {
            for (int i = -r - 1; i < n; ++i)
                unread(rep[i]);
            return TRUE;
        }
        if (r > 0)
            break;
        if (n == SGR_MAXLEN)
            return TRUE;
    }
    if (ev.kind == MEV_NONE)
        return TRUE;
    int code = ev.code;
    if (ev.kind == MEV_WHEEL) {
        // The wheel scrolls at once. A motion key follows so that the edit
        // loop redraws; mouse-move ignores it unless a right drag is on.
        // While a command runs (a question, a prompt, a long scan) the turn
        // is dropped: scrolling may move point under the command's feet.
        if (cmdbusy)
            return TRUE;
        mouse_wheel(ev.col, ev.row, ev.lines);
        code = KEY_MOUSE | 'm';
    }
    qin(0);
    qin(code >> 8);
    qin(ev.col);
    qin(ev.row);
    qin(code & 0xff);
    return TRUE;
}

// ---- bracketed paste

static void paste_add(const void *s, std::int32_t n)
{
    if (n <= 0 || pastelen + n > MAXPASTE)
        return;
    if (pastelen + n > pastecap) {
        std::int64_t want = std::max<std::int64_t>(4096, 2 * static_cast<std::int64_t>(pastecap));
        while (want < pastelen + n)
            want *= 2;
        auto *p = static_cast<char *>(reroom(pastebuf, static_cast<std::size_t>(want)));
        if (p == nullptr)
            return;                 // the rest of the paste is lost
        pastebuf = p;
        pastecap = static_cast<std::int32_t>(want);
    }
    std::memcpy(pastebuf + pastelen, s, static_cast<std::size_t>(n));
    pastelen += n;
}

// Takes paste bytes from s[0..n) up to the end marker; returns how many
// were used and sets *done when the marker was among them. *matched counts
// the bytes of a marker begun and not yet complete.
static int paste_take(const unsigned char *s, int n, int *matched, bool *done)
{
    int i = 0;
    while (i < n) {
        if (*matched == 0) {
            const void *esc = std::memchr(s + i, 0x1b, static_cast<std::size_t>(n - i));
            int run = esc ? static_cast<int>(static_cast<const unsigned char *>(esc) - (s + i)) : n - i;
            paste_add(s + i, run);
            i += run;
            if (i == n)
                break;
        }
        unsigned char b = s[i++];
        if (b == static_cast<unsigned char>(paste_end[*matched])) {
            if (++*matched == PASTE_END_LEN) {
                *matched = 0;
                *done = true;
                return i;
            }
            continue;
        }
        paste_add(paste_end, *matched);   // not the marker after all: text
        *matched = b == 0x1b ? 1 : 0;
        if (*matched == 0)
            paste_add(&b, 1);
    }
    return i;
}

// CR LF, CR and LF each become one CR, the editor's line break in texts.
static void paste_breaks()
{
    std::int32_t out = 0;
    for (std::int32_t i = 0; i < pastelen; ++i) {
        char c = pastebuf[i];
        if (c == '\r' && i + 1 < pastelen && pastebuf[i + 1] == '\n')
            ++i;
        pastebuf[out++] = c == '\n' ? '\r' : c;
    }
    pastelen = out;
}

// Reads a paste after its start marker, in bursts rather than byte by
// byte, up to the end marker. A terminal that never sends the end marker
// ends the paste after the timed read's silence.
static void read_paste()
{
    pastelen = 0;
    int matched = 0;
    bool done = false;
    unsigned char chunk[NSPILL];
    while (!done) {
        if (nahead > 0) {
            int b = readb(0);
            if (b == 255)
                break;
            unsigned char c = static_cast<unsigned char>(b);
            paste_take(&c, 1, &matched, &done);
        } else if (spillh < spillt) {
            spillh += paste_take(spill + spillh, spillt - spillh, &matched, &done);
        } else if (termport.read_bulk) {
            int n = termport.read_bulk(chunk, NSPILL);
            if (n <= 0)
                break;
            int used = paste_take(chunk, n, &matched, &done);
            std::memcpy(spill, chunk + used, static_cast<std::size_t>(n - used));
            spillh = 0;
            spillt = n - used;
        } else {
            int b = termport.read_byte(0);
            if (b == 255)
                break;
            unsigned char c = static_cast<unsigned char>(b);
            paste_take(&c, 1, &matched, &done);
        }
    }
    if (!done)
        paste_add(paste_end, matched);
    paste_breaks();
}

const char *paste_text() { return pastebuf ? pastebuf : ""; }
std::int32_t paste_length() { return pastelen; }

void keyseq_ansi(int on) { ansiseq = on != 0; }

// How far q[0..n) goes as a control sequence: 1 complete, 0 a proper
// beginning, -1 not one. CSI is ESC [, parameter bytes 0x30-0x3F,
// intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E; SS3 is ESC O,
// parameter bytes (the modifier some terminals put there), a final byte.
static int seqform(const int *q, int n)
{
    if (n < 2 || q[0] != 0x1b || (q[1] != '[' && q[1] != 'O'))
        return -1;
    bool csi = q[1] == '[';
    bool inter = false;
    for (int i = 2; i < n; ++i) {
        int c = q[i];
        if (c >= 0x40 && c <= 0x7e)
            return i == n - 1 ? 1 : -1;
        if (c >= 0x30 && c <= 0x3f && !inter)
            continue;
        if (c >= 0x20 && c <= 0x2f && csi) {
            inter = true;
            continue;
        }
        return -1;
    }
    return 0;
}

// The walk met a byte no registered sequence has there. When the bytes
// queued so far begin a control sequence, the rest of it is read and the
// whole becomes KEY_UNKNOWN. A time-out, or a byte that cannot be part of
// one, leaves every byte read in the queue, each its own key.
static void unknown_seq()
{
    for (;;) {
        int form = seqform(inbuf + inbufh, inbuft - inbufh);
        if (form < 0)
            return;
        if (form > 0) {
            qrep(KEY_UNKNOWN);
            return;
        }
        if (inbuft - inbufh >= MAXSEQ)
            return;
        int b = readb(0);
        if (b == 255)
            return;
        qin(b);
    }
}

void cook()
{
    int b = readb(1);
    if (b == 0x1b && (keyseq[0x1b] || mouseactive) && cook_mouse())
        return;
    qin(b);
    if (!keyseq[b & 0xff]) {
        if (b == 0) {
            qin(1);
            qin(32);
        }
        return;
    }
    KeySeqNode *np = nxtkey ? &keymap[0] : nullptr;
    while (np) {
        if (np->ch == b) {
            if (np->next == nullptr) {
                if (np->code == KEY_PASTE)
                    read_paste();
                qrep(np->code);
                return;
            }
            b = readb(0);
            if (b == 255)
                return;
            qin(b);
            np = np->next;
        } else {
            np = np->alt;
        }
    }
    if (ansiseq)
        unknown_seq();
}

int ttgetc()
{
    if (term.flush)
        term.flush();
    while (qempty())
        cook();
    return qpop();
}

int addkey(const char *seq, int code)
{
    if (seq == nullptr || std::strlen(seq) < 2)
        return FALSE;
    const auto *s = reinterpret_cast<const unsigned char *>(seq);
    KeySeqNode *cur = nullptr;      // the last alternative where the walk stopped
    bool top_match = false;
    if (nxtkey > 0) {
        KeySeqNode *np = &keymap[0];
        bool top = true;
        for (;;) {
            if (np->ch == *s) {
                if (top)
                    top_match = true;
                ++s;
                if (*s == 0)
                    return TRUE;        // already registered, or a prefix of one
                if (np->next == nullptr) {
                    // A registered sequence is a prefix of this one: refuse,
                    // the shorter one would always win.
                    return FALSE;
                }
                np = np->next;
                top = false;
            } else if (np->alt) {
                np = np->alt;
            } else {
                cur = np;
                break;
            }
        }
    }
    int need = static_cast<int>(std::strlen(reinterpret_cast<const char *>(s)));
    if (need > NKEYNODES - nxtkey) {
        mlwrite("No more room for key entries.");
        return FALSE;
    }
    if (!top_match)
        keyseq[s[0]] = 1;
    KeySeqNode *prev = cur;
    bool first = true;
    for (; *s; ++s) {
        KeySeqNode *nn = &keymap[nxtkey++];
        nn->alt = nn->next = nullptr;
        nn->ch = *s;
        nn->code = code;
        if (first) {
            if (prev)
                prev->alt = nn;
            first = false;
        } else {
            prev->next = nn;
        }
        prev = nn;
    }
    return TRUE;
}

int typahead()
{
    if (!qempty())
        return 1;
    for (int i = 0; i < nahead; ++i)
        if (ahead[i] != AHEAD_TIMEOUT)
            return 1;
    if (spillh < spillt)
        return 1;
    return termport.bytes_waiting ? termport.bytes_waiting() : 0;
}

int ttraw(int on)
{
    if (on)
        return termport.raw_on ? termport.raw_on() : 0;
    return termport.raw_off ? termport.raw_off() : 0;
}

int ttopen()
{
    std::strcpy(os_name, "UNIX");
    int s = ttraw(TRUE);
    if (s == 0 && termport.modes)
        termport.modes(TRUE);
    return s;
}

int ttclose()
{
    if (termport.modes)
        termport.modes(FALSE);
    return ttraw(FALSE);
}

int spal(char *text)
{
    bool keymapw = std::strncmp(text, "KEYMAP ", 7) == 0;
    bool clrmap = std::strncmp(text, "CLRMAP ", 7) == 0;
    if (!keymapw && !clrmap)
        return FALSE;
    char *word = text + 7;
    char *blank = std::strchr(word, ' ');
    if (blank == nullptr)
        return FALSE;
    *blank = 0;
    char *second = blank + 1;
    if (*second == 0)
        return FALSE;
    if (keymapw) {
        char key[NSTRING];
        bytecopy(key, word, NSTRING - 1);
        return addkey(second, stock(key));
    }
    long n = std::strtol(word, nullptr, 10);
    if (n < 0 || n > 15)
        return FALSE;
    std::size_t len = std::strlen(second);
    auto *copy = static_cast<char *>(room(len + 1));
    if (copy == nullptr)
        return FALSE;
    std::memcpy(copy, second, len + 1);
    static bool owned[16];          // the termcap strings are not ours to free
    if (owned[n])
        release(colorstr[n]);
    colorstr[n] = copy;
    owned[n] = true;
    return TRUE;
}
