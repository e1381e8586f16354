// Editing: column arithmetic, motion and marks, editing commands, regions,
// words and paragraphs, abbreviations.
#pragma once

#include "text/records.h"

#include <cstdint>

inline int stabsize = 0;    // $softtab
inline int disphigh = 0;    // $disphigh
inline int fillcol = 72;    // $fillcol

// Columns are ints that stop at COLMAX: a column past it (a tab of a huge
// $hardtab, say) counts as COLMAX, so no column computation overflows.
inline constexpr int COLMAX = 0x7fffffff;
inline int satcol(long long col) { return col > COLMAX ? COLMAX : static_cast<int>(col); }

// Display width of byte c at column col: the one rule every column
// computation and the display use, for a byte on its own (byte mode).
// Bytes 0x80 to 0x9F always show as "^!" and a control letter.
int chwidth(int c, int col);
int nextcol(int c, int col);   // column after showing c at col

// The rule for characters. In byte mode a character is one byte; with
// `utf8` on it is a UTF-8 sequence (or a lone byte) with the combining marks
// that follow it. How the display draws the character's base:
inline constexpr int SH_BYTE = 0;   // an ASCII byte, by the byte rule
inline constexpr int SH_GLYPH = 1;  // the character itself, `width` columns
inline constexpr int SH_BAD = 2;    // a lone byte as "<E9>"
inline constexpr int SH_C1 = 3;     // a C1 control as "^!" and a letter
inline constexpr int SH_CODE = 4;   // any other character as "<U+200B>"
struct CharShape {
    std::int32_t len;    // bytes of the character, its marks included
    std::int32_t base;   // bytes of its base
    std::int32_t cp;     // code point of the base (a lone byte: the byte)
    int kind;            // SH_ form of the base
    int width;           // columns of the base (SH_BYTE: by the byte rule)
};
// Shape of the character at offset off of s (len bytes, off < len).
void charshape(const unsigned char *s, std::int32_t len, std::int32_t off, CharShape *sh);
// Steps over the character at off (off < len) shown at *col: returns the
// offset after it and leaves the column after it in *col.
std::int32_t stepcol(const unsigned char *s, std::int32_t len, std::int32_t off, int *col);
// Offset of the character of lp whose display covers column col (the
// first whose right edge passes it), the line's length past its end.
std::int32_t offsetcol(Line *lp, long long col);
int getccol();
int findcol(Line *lp, std::int32_t off);
int setccol(int pos);

// abbrev.cpp
inline int ab_quick_flag = 0;    // $abquick
int ab_save(int c);              // add a typed word character to the pending word
int ab_expand();                 // expand the pending word if it is an abbreviation
int ab_quick();                  // expand at once when $abquick is on
void ab_forget();                // drop the pending word unexpanded
void ab_init();                  // empty table and word, settings off
int ab_insert(const char *name, const char *expansion); // define or redefine
int ab_delete(const char *name); // FALSE when there is no such abbreviation
int ab_clean();                  // remove every abbreviation
const char *ab_lookup(const char *name); // the expansion, or null

// random.cpp: program-text aids
int insbrace(int n, int c);      // CMODE closing brace
int inspound();                  // CMODE "#"
int fmatch(int ch);              // show the matching open fence

// word.cpp
int inword();
int isinword(int c);
int inwordat(Line *lp, std::int32_t off);     // the character at off is a word character
int inwordbefore(Line *lp, std::int32_t off); // the one that ends at off is
// The character of n bytes at s is a word character, a combining mark
// going by the character that ends at off of lp (where s is put or is).
int u8inword(const unsigned char *s, int n, Line *lp, std::int32_t off);
// Changes the case of the character at point (CASE_UPPER or CASE_LOWER)
// through the line primitives; point stays at its start. Returns the bytes
// it took (0 at a line end, -1 when the change failed); *newlen gets the
// bytes it takes now.
int casechar(int how, std::int32_t *newlen);

// Settings of the editing commands, read and set by the command language.
inline int curgoal = 0;              // goal column of vertical motion ($target)
inline int overlap = 2;              // lines kept when paging ($overlap)
inline char paralead[NSTRING] = " \t"; // characters that begin a paragraph
inline char fmtlead[NSTRING] = "";   // characters that begin formatting lines
inline int yankflag = 0;             // $yankflag: point left at the start of a yank
inline int ab_bell = 0;              // $abbell
inline int ab_cap = 0;               // $abcap
inline int wlflag = 0;               // word characters come from wordlist
inline unsigned char wordlist[256] = {}; // $wchars as a table

// basic.cpp
int gotoline_n(int n);           // goto-line with a count

// region.cpp
struct Region {
    Line *start_line;            // line in which the region begins
    std::int32_t start_offset;   // offset of its first character
    std::int32_t size;           // characters, each line end counting one
};
int getregion(Region *rp);
int reglines();                  // lines the region touches; point to its start
void regtostr(char *buf, const Region *rp);
char *getreg(char *buf);         // $region: at most 127 characters, or "ERROR"

// random.cpp
inline constexpr const char *cname[16] = {
    "BLACK", "RED", "GREEN", "YELLOW", "BLUE", "MAGENTA", "CYAN", "GREY",
    "GRAY", "LRED", "LGREEN", "LYELLOW", "LBLUE", "LMAGENTA", "LCYAN", "WHITE"};
int lookup_color(const char *name);
int cinsert();                   // the CMODE newline
// The mode and colour change behind add-mode and its kin: kind TRUE adds,
// FALSE deletes; global selects gmode and the global colours.
int adjustmode_reply(int kind, int global, const char *reply);
