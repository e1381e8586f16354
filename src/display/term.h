// The terminal driver's dispatch record `term` and the key-sequence map.
// Everything above the driver reaches the terminal only through `term`.
#pragma once

#include <cstdint>

struct TermDriver {
    std::int16_t max_rows;    // rows the screen images hold
    std::int16_t rows;        // rows for windows; the message line is row `rows`
    std::int16_t max_cols;    // maximum columns
    std::int16_t cols;        // current columns
    std::int16_t row_origin;  // row origin of the current screen (not applied)
    std::int16_t col_origin;  // column origin of the current screen (not applied)
    std::int16_t margin;      // margin of a shifted (extended) line
    std::int16_t scroll_step; // columns between shift positions of an extended line
    std::int32_t pause;       // fence-matching pause count ($tpause)
    int (*open)();
    int (*close)();
    int (*kbd_open)();
    int (*kbd_close)();
    int (*get_char)();
    int (*put_char)(int c);
    int (*flush)();
    int (*move)(int row, int col);
    int (*erase_eol)();
    int (*erase_eop)();
    int (*clear_desktop)();
    int (*beep)();
    int (*reverse)(int on);
    int (*set_resolution)(char *res);
    int (*set_foreground)(int color);
    int (*set_background)(int color);
    // Scrolls terminal rows top to bot (inclusive) by n lines, n > 0 moving
    // the text up and n < 0 down, the rows coming in blank; the rows
    // outside the band keep what they show. Returns the bytes it takes
    // (sent only when send is TRUE) or -1 when the terminal cannot. The
    // cursor is left anywhere. Null where the terminal cannot scroll.
    int (*scroll)(int top, int bot, int n, int send);
};

inline TermDriver term = {120, 0, 132, 0, 0, 0, 8, 64, 10,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr};

// The byte source under the input queue and the raw-mode switch. The real
// terminal fills these in; the unit tests put a fake in their place.
struct TermPort {
    int (*read_byte)(int wait);   // one byte; wait=0: at most 0.5 s, 255 on time-out
    int (*bytes_waiting)();       // bytes the system holds for us (FIONREAD), 0 on error
    int (*raw_on)();              // raw mode on: 0 or -1
    int (*raw_off)();             // the settings found at open back: 0 or -1
    int (*modes)(int on);         // alternate screen, mouse reports, bracketed paste
    int (*winsize)(int *lines, int *cols); // the terminal's size now; FALSE when unknown
    int (*read_bulk)(unsigned char *buf, int max); // bytes there (timed wait); 0 on time-out
    int (*byte_within)(int ms);   // TRUE when a byte comes within ms (null: always TRUE)
};
inline TermPort termport = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Window rows and their first rows are bytes: the editor uses at most this
// many terminal lines.
inline constexpr int MAXLINES = 256;

inline int revexist = 0;     // the terminal has reverse video
inline int eolexist = 1;     // the terminal has "ce"
inline int gfcolor = 7;      // desktop colours
inline int gbcolor = 0;

// keyseq.cpp: the input queue and the function-key sequence recogniser.
inline constexpr int NINBUF = 64;
inline constexpr int NKEYNODES = 300;
struct KeySeqNode {
    KeySeqNode *alt;      // next alternative at this byte position
    KeySeqNode *next;     // first node of the following byte, null at the end
    unsigned char ch;     // byte matched
    int code;             // key code of the sequence
};
void qin(int code);
void qrep(int code);
int qempty();
int qpop();
void cook();
int addkey(const char *seq, int code);
int typahead();
int ttopen();               // raw mode, then the screen modes
int ttclose();              // the screen modes off, then the settings found at open
int ttraw(int on);          // raw mode alone, the screen left as it is
// The last bracketed paste read: its bytes, each line break a CR.
const char *paste_text();
std::int32_t paste_length();
int ttgetc();
int spal(char *text);
void keyseq_reset();        // empty the map and the queue (tests)
// On a terminal that speaks ANSI control sequences, a complete CSI or SS3
// sequence that matches no registered one becomes the one key KEY_UNKNOWN
// instead of its bytes. Off after keyseq_reset.
void keyseq_ansi(int on);
// Colour strings c0..c7 then d0..d7; the driver reads and CLRMAP replaces them.
inline char *colorstr[16] = {};
