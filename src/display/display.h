// Redisplay, the mode line and the message line, windows and screens.
#pragma once

#include "text/records.h"

#include <cstdint>

// The terminal as the layers above the display see it. Only the display
// itself, the key input and the screen commands include the driver's
// record (display/term.h); the rest ask these.
int tbeep();                  // ring the bell (or flash)
int tflush();                 // send what is buffered
int trows();                  // rows for windows; the message line is row trows()
int tcols();                  // columns in use
int torgrow();                // origin of the current screen
int torgcol();
int tpause_get();             // fence-matching pause ($tpause)
void tpause_set(int n);
int tresolution(char *res);   // the driver's set_resolution, FALSE without one
int keyswaiting();            // keys typed ahead, for $pending
int tpalette(char *text);     // a "KEYMAP "/"CLRMAP " palette string for the driver

// display.cpp: redisplay
inline int sgarbf = 1;        // the whole screen must be redrawn
inline int mpresf = 0;        // a message is on the message line
inline int discmd = 1;        // messages are shown
inline int disinp = 1;        // prompt input is echoed
inline int hscroll = 1;       // $hscroll
inline int hjump = 1;         // $hjump
inline int sscroll = 0;       // $sscroll
inline int modeflag = 1;      // $modeflag
inline int hilite = 10;       // $hilight
inline int popflag = 1;       // $popflag
inline int popwait = 1;       // $popwait
inline int gflags = 1;        // $gflags
inline int timeflag = 0;      // $timeflag
inline int posflag = 0;       // $posflag
inline char lastmesg[128] = "";
inline char lasttime[6] = "";
inline int ttrow = 1000, ttcol = 1000;  // the cursor cache
inline int currow = 0, curcol = 0;      // point on the screen
inline int lbound = 0;

// One row image of the virtual or the physical screen.
inline constexpr int VF_NEW = 0x01;       // physical: contents unknown, send every column
inline constexpr int VF_CHANGED = 0x02;   // virtual: recomposed, compare with the terminal
inline constexpr int VF_EXTENDED = 0x04;  // virtual: point's line shown shifted left
inline constexpr int NOSPAN_START = 999;  // hl_start of a row without a span
struct ScreenRow {
    std::uint32_t flags;       // VF_ bits
    std::int32_t fcolor;       // colours the row was last drawn with (virtual rows)
    std::int32_t bcolor;
    std::int32_t req_fcolor;   // colours wanted (virtual rows)
    std::int32_t req_bcolor;
    std::int32_t hl_start;     // first reverse-video column; 999 = no span
    std::int32_t hl_end;       // column after the span; 0 = no span
    unsigned char text[1];     // max_cols bytes follow, no terminator
};
inline ScreenRow **vscreen = nullptr;  // what the rows should show
inline ScreenRow **pscreen = nullptr;  // what the terminal shows
inline int vtrow = 0, vtcol = 0;       // next position in the virtual screen
inline int taboff = 0;                 // text column of virtual column 0 while composing

int vtinit();
void vttidy();
void vtmove(int row, int col);
void vtputc(int c);
void vteeol();
// Composes text (bytes of a line or a name) a character at a time.
void vtputtext(const unsigned char *s, std::int32_t len);
int vtrows();                          // rows of the images taking part in a display
int vtcols();                          // columns of the same
void modeline(Window *wp);             // compose a window's mode line (modeline.cpp)
int update(int force);
void upmode();
void upwind();
void movecursor(int row, int col);
void update_size();
// The whole screen again after the terminal changed under it, with the
// message line as it was (a prompt and its answer, a question, the hint).
void redraw_all();
int pop(Buffer *bp);
int getdtime(char *out);   // "hh:mm" into out (6 bytes); TRUE when shown
char *timeset();

// The message line.
int mlwrite(const char *fmt, ...);
int mlforce(const char *s);
void mlnewkey();              // a key is awaited: bring the message line up to date
void mlreset();               // forget the messages counted since the last key
int mlabort(const char *s);
void mlerase();
void mlferase();
// mlout keeps the cursor cache exact by itself: a character shown advances
// ttcol, a backspace takes it back, a character cut off at the right edge
// leaves it alone. Callers must not adjust ttcol for what they write here.
// Control bytes other than the backspace show as "^" and a letter (a line
// break shows as nothing); lastmesg records the bytes themselves.
void mlout(int c);
// Columns the message line gives the bytes s[0..n) (whole characters).
int mlwidth(const unsigned char *s, int n);
// Erases the cols columns before the cursor and the last bytes of lastmesg.
void mlrubout(int cols, int bytes);
void mlshowpending();   // show a character whose bytes are still being gathered
void mlputs(const char *s);
void mlputi(int i, int radix);
void mlputli(long l, int radix);
void mlputf(int n);
// A hint on the message line that is not a message: $lastmesg keeps its
// value, and the next erasing of the message line takes it away.
void mlhint(const char *s);
const char *mlhinted();               // the hint shown, "" when none
void mlrestore(const char *washint);  // the message line again: washint, or the last message

// resize.cpp: following the terminal's size, stops and continues.
inline int term_lent = 0;      // another program has the terminal: only note changes
void term_signals();           // act on the size, stop and continue notes
int term_follow();             // follow the terminal's size now; TRUE when redrawn
void term_resize(int lines, int cols); // lay every screen out for this size
void term_stop();              // hand the terminal back, stop, set it up again
void resize_settle();          // between commands: a layout put off for one

// window.cpp / screen.cpp
Screen *init_screen(const char *name, Buffer *bp);
Screen *lookup_screen(const char *name);
int select_screen(Screen *sp, int announce);
void free_screen(Screen *sp);
int wpopup(Buffer *bp);
// Fits the windows of screen sp to n terminal lines (the message line
// included): windows that start too low to keep minrows text rows go (the
// first one always stays), and the last window reaches the new bottom.
void fit_windows(Screen *sp, int n, int minrows);

// Settings read and set by the command language.
inline int diagflag = 0;             // $diagflag: diagonal mouse dragging
inline int mmove = 0;                // $mmove
inline int mouseflag = 1;            // $mouse: mouse reporting wanted
inline char palstr[49] = "";         // $palette as last set
inline int newscreen = 0;            // $newscreen: find-file opens a new screen
inline int flickcode = 0;            // $flicker
inline int hscrlbar = 0, vscrlbar = 0, msflag = 0;

// screen.cpp: the rest of the screen operations
int refresh_screen(Screen *sp);
void unlist_screen(Screen *sp);
int find_named_screen(const char *name);    // find-screen without the prompt
int delete_named_screen(const char *name);  // delete-screen without the prompt
int rename_current_screen(const char *name); // rename-screen without the prompt
int make_slist();                           // fill "[Screens]"; TRUE or FALSE
int newscreen_for(Buffer *bp);              // find-file's own screen for bp

// mouse.cpp: the state carried from one mouse event to the next, and the
// position routines of the mouse commands.
inline int lastxpos = 1000, lastypos = 1000; // screen-relative previous position
inline int lastmcmd = 0;      // 1 move-down, 2 region-down, 3 region-up
inline int nclicks = 0;       // presses and releases at one position
inline int mscreen_count = 0; // suffix of the next "SCREEN" name
Window *mousewindow(int row);
Line *mouseline(Window *wp, int row);
std::int32_t mouseoffset(Window *wp, Line *lp, int col);
int ismodeline(Window *wp, int row);
int mouse_wheel(int col, int row, int lines); // scroll the window under a cell

// sgrmouse.cpp: the mouse reports of xterm-compatible terminals
// ("ESC [ < b ; x ; y M" for a press or motion, "m" for a release).
inline int mouseactive = 0;   // the terminal is sending mouse reports
inline constexpr int MEV_NONE = 0;   // a report that means nothing here
inline constexpr int MEV_KEY = 1;    // a mouse key: code, col, row
inline constexpr int MEV_WHEEL = 2;  // a wheel turn: lines (+ later text), col, row
inline constexpr int SGR_MAXLEN = 24; // longest report accepted after "ESC [ <"
struct MouseEvent {
    int kind;     // MEV_ kind
    int code;     // KEY_MOUSE key code (MEV_KEY)
    int lines;    // wheel: lines to scroll, positive shows later text
    int col, row; // terminal cell, from 0
};
// Parses the bytes that follow "ESC [ <". Returns the length of a complete
// report (filling ev), 0 when the bytes are a proper prefix of one, or
// -(k + 1) when byte k cannot continue a report (bytes 0..k-1 could).
int sgr_parse(const unsigned char *s, int len, MouseEvent *ev);
// window.cpp: queries for the command language, and the saved window.
extern Window *swindow;
int getwpos();    // point's row in the current window, 1-based
int getcwnum();   // the current window's number, 1 = top
int gettwnum();   // windows on the current screen
