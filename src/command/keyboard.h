// The three input layers (tgetc, get_key, getcmd) and the keyboard macro.
#pragma once

#include <cstdint>

inline constexpr int NKBDM = 4096;
inline std::int16_t kbdm[NKBDM] = {};
inline int kbdptr = 0;       // next entry to record or play
inline int kbdend = 0;       // entry after the last recorded one
inline int kbdmode = 0;      // 0 stopped, 1 playing, 2 recording
inline int kbdrep = 0;       // plays still to go
inline bool kbdhold = false; // undo_hold is the playing macro's
inline constexpr int KBD_STOP = 0;
inline constexpr int KBD_PLAY = 1;
inline constexpr int KBD_RECORD = 2;
inline int cpending = 0;     // a key is pushed back
inline int charpending = 0;  // the pushed-back key
inline int lastkey = 0;      // last key returned by tgetc
inline int xpos = 0, ypos = 0; // position of the last mouse event
// The text of the last KEY_PASTE that tgetc returned (from the terminal or
// from the macro being played); each line break a CR.
inline const char *pastetext = "";
inline std::int32_t pastelen = 0;
inline constexpr int NKBDPASTE = 64;   // pastes one keyboard macro holds

inline int kbdabort = 0;     // the abort key was typed while this command ran
inline long abort_after = -1; // checks left until the abort key counts as typed; -1 = off (fuzzing)

int tgetc();
// The abort key while a command runs. interrupted() is cheap enough for
// every line or repetition: it looks at the keyboard only after the
// command has run a while and then every few hundredths of a second;
// other keys typed meanwhile are held and read next, in order.
int interrupted();
int abort_poll();            // look now; TRUE once the abort key was typed
void abort_reset();          // a new command begins
void held_clear();           // drop the held keys (a fresh editor)
int stopped();               // an interrupted command's end: bell, "[Aborted]", ABORT
int get_key();
int getcmd();
int ectoc(int c);
// The terminal sends a UTF-8 character as its bytes, one key each. Given the
// lead byte just read, gathers the continuation bytes that are already
// waiting (typed or pasted together, or in the macro being played) into
// out (4 bytes, out[0] the lead byte); returns the character's length. A
// byte that cannot continue it stays pending for the next read.
int getu8key(unsigned char *out);
int ctoec(int c);
