// Redisplay, the mode line and the message line, windows and screens.
#pragma once

#include "display/term.h"
#include "text/records.h"

#include <cstdint>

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

int vtinit();
void vttidy();
int update(int force);
void upmode();
void upwind();
void movecursor(int row, int col);
void update_size();
int pop(Buffer *bp);
int getdtime(char *out);   // "hh:mm" into out (6 bytes); TRUE when shown
char *timeset();

// The message line.
int mlwrite(const char *fmt, ...);
int mlforce(const char *s);
int mlabort(const char *s);
void mlerase();
void mlferase();
void mlout(int c);
void mlputs(const char *s);

// window.cpp / screen.cpp
Screen *init_screen(const char *name, Buffer *bp);
Screen *lookup_screen(const char *name);
int select_screen(Screen *sp, int announce);
void free_screen(Screen *sp);
int wpopup(Buffer *bp);

// Settings read and set by the command language.
inline int diagflag = 0;             // $diagflag: diagonal mouse dragging
inline int mmove = 0;                // $mmove
inline int mouseflag = 1;            // $mouse: mouse reporting wanted
inline char palstr[49] = "";         // $palette as last set
inline int newscreen = 0;            // $newscreen: find-file opens a new screen
inline int flickcode = 0;            // $flicker
inline int hscrlbar = 0, vscrlbar = 0, msflag = 0;

// window.cpp: queries for the command language, and the saved window.
extern Window *swindow;
int getwpos();    // point's row in the current window, 1-based
int getcwnum();   // the current window's number, 1 = top
int gettwnum();   // windows on the current screen
