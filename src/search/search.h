// Search and replace: the patterns, the skip tables, the one scanner every
// search goes through, and the record of the last match.
#pragma once

#include "text/records.h"
#include "text/text.h"
#include "text/utf8.h"

inline constexpr int NPAT = 128;     // pattern buffers, NUL included
inline char pat[NPAT] = "";          // the search pattern ($search)
inline char tap[NPAT] = "";          // pat reversed
inline char rpat[NPAT] = "";         // the replacement pattern ($replace)
inline int searchpnt = 0;            // $searchpnt: where a search leaves point, 0..2
inline char *patmatch = nullptr;     // heap copy of the last match ($match), or null
inline int matchlen = 0;             // length of the last match
inline Line *matchline = nullptr;    // where the last match starts
inline int matchoff = 0;

int hunt_init_pattern(const char *text);  // make text the pattern and build its tables

#include <cstdint>

// ---- skip tables and compiled patterns

// Boyer-Moore skip table of one literal.
struct DeltaTable {
    int jump;           // window move after a mismatch once the last character aligned
    int last;           // index of the pattern's last character (length - 1)
    int delta[256];     // skip for the byte under the pattern's last position
    char pattern[NPAT]; // the literal itself
};

inline constexpr int PE_END = 0;
inline constexpr int PE_JUMPTABLE = 1;
inline constexpr int PE_LITSTRING = 2;
inline constexpr int PE_LITCHAR = 3;
inline constexpr int PE_ANY = 4;
inline constexpr int PE_CCL = 5;
inline constexpr int PE_NCCL = 6;
inline constexpr int PE_BOL = 7;
inline constexpr int PE_EOL = 8;
inline constexpr int PE_BOW = 9;
inline constexpr int PE_EOW = 10;
inline constexpr int PE_GRPBEG = 11;
inline constexpr int PE_GRPEND = 12;
inline constexpr int PE_GROUP = 13;
inline constexpr int PE_DITTO = 14;
inline constexpr int PE_MASK = 0x00ff;       // the kind without closure flags
inline constexpr int PE_CLOSURE = 0x100;     // zero or more
inline constexpr int PE_CLOSURE1 = 0x200;    // one or more
inline constexpr int PE_ZEROONE = 0x400;     // zero or one
inline constexpr int PE_CLOSURES = PE_CLOSURE | PE_CLOSURE1 | PE_ZEROONE;
// On a PE_LITSTRING made in UTF-8 mode: it holds bytes beyond ASCII and is
// matched by characters (an ASCII literal is matched by bytes all the same).
inline constexpr int PE_CHARS = 0x800;

// One element of a compiled pattern; the value's meaning depends on kind.
struct PatternElem {
    std::int16_t kind;          // PE_ kind plus closure flags
    union {
        int lchar;              // PE_LITCHAR
        int group;              // PE_GRPBEG, PE_GRPEND, PE_GROUP: 1..9
        char *str;              // PE_LITSTRING: owned heap copy
        DeltaTable *table;      // PE_JUMPTABLE: owned table
        unsigned char *cclmap;  // PE_CCL, PE_NCCL: owned 32-byte bit map
    };
};

inline constexpr int NMCPAT = 128;   // elements of a compiled pattern, PE_END included
inline constexpr int NGROUPS = 10;   // group 0 is the whole match

inline constexpr int FORWARD = 0;    // scan directions
inline constexpr int REVERSE = 1;

extern DeltaTable deltapat;          // table of pat
extern DeltaTable tapatled;          // table of tap
extern PatternElem mcdeltapat[2];    // literal search forward: the table of pat
extern PatternElem tapatledcm[2];    // literal search backward: the table of tap
extern PatternElem mcpat[NMCPAT];    // compiled MAGIC pattern (empty: first is PE_END)
extern PatternElem tapcm[NMCPAT];    // its mirror for backward scans

inline int magical = 0;              // the compiled pattern uses pattern features
inline bool mcutf8 = false;          // utf8 as it was when the pattern was compiled
inline int group_count = 0;          // groups of the compiled pattern, 0..9
inline char *grpmatch[NGROUPS] = {}; // texts of the last match's groups; [0] is patmatch

// A group's start, and after a match its size (start record + end record).
struct GroupReg {
    Line *line;
    int off;
    long size;
};
inline GroupReg group_reg[NGROUPS] = {};
inline long group_len[NGROUPS] = {};

// search.cpp
void make_delta(const char *str, DeltaTable *tbl);
void setjtable();                    // rebuild both tables after pat changed
int eq(int a, int b);                // search equality, folding case outside EXACT
int cpeq(std::int32_t a, std::int32_t b); // the same for characters in UTF-8 mode
int boundry(Line *lp, int off, int dir);     // no attempt may start here
int movelocalpoint(long n, Line **lpp, int *offp);
int liteq(Line **lpp, int *offp, const char *str, int dir);
int liteq_bytes(Line **lpp, int *offp, const char *str, int dir); // liteq in byte mode
int liteq_u8(Line **lpp, int *offp, const char *str, int dir);    // and by characters
int mcscanner(PatternElem *list, int dir, int beg_or_end, int count);
int savematch();
int readpattern(const char *prompt, char *apat, int srch);
int search_interrupted();            // the abort key was typed during this scan
void search_poll_reset();            // forget an earlier abort before a new scan

// magic.cpp
int mcstr();                         // compile pat into mcpat and tapcm
void mcclear();                      // drop the compiled pattern
int amatch(PatternElem *mcptr, int dir, Line **lpp, int *offp);
int mceq(int c, const PatternElem *mt);
int biteq(int c, const unsigned char *cclmap);
void setbit(int c, unsigned char *cclmap);

// replace.cpp
inline PatternElem rmcpat[NMCPAT] = {};  // compiled replacement
inline int rmagical = 0;             // the replacement uses "&" or a backslash
inline int replen = 0;               // length inserted by the last replacement
inline char *oldpatmatch = nullptr;  // text replaced by the last replacement
// Test switch: every replacement deletes the match and inserts its text
// on its own, as the line-at-once path must behave.
inline bool replace_plain = false;
int rmcstr();
void rmcclear();
int delins(int dlength, const char *instr, int use_rmc);
int replaces(int kind, int f, int n);

// isearch.cpp
int isearch(int dir);
int searchprompt(const char *prompt, const char *dflt, int tkey); // shows it; the echo column

// Scans count their work in search_budget; when it runs out, search_poll
// looks for the abort key (TRUE once it was typed) and refills it.
inline constexpr long SEARCH_POLL_WORK = 1L << 16;
inline long search_budget = SEARCH_POLL_WORK;
int search_poll();

// Reads one character in the scan direction and moves over it; a line end
// reads as CR. -1 when nothing can be read there (or the scan was aborted).
inline int nextch(Line **lpp, int *offp, int dir)
{
    Line *lp = *lpp;
    int off = *offp;
    Line *hp = curwp->buffer->header;
    if (--search_budget <= 0 && search_poll())
        return -1;
    if (dir == FORWARD) {
        if (lp == hp)
            return -1;
        if (off == lp->length) {
            *lpp = lp->next;
            *offp = 0;
            return '\r';
        }
        *offp = off + 1;
        return lgetc(lp, off);
    }
    if (off == 0) {
        if (lp == hp->next)
            return -1;
        *lpp = lp->prev;
        *offp = lp->prev->length;
        return '\r';
    }
    *offp = off - 1;
    return lgetc(lp, off - 1);
}

// In UTF-8 mode scans read characters: nextcp reads one code point in the
// scan direction (a lone byte as U8_LONE + its value, a line end as CR)
// and moves over it; -1 as for nextch. ASCII goes the way of nextch.
int nextcp_wide(Line **lpp, int *offp, int dir);   // a character beyond ASCII
inline int nextcp(Line **lpp, int *offp, int dir)
{
    const Line *lp = *lpp;
    int off = *offp;
    if (dir == FORWARD ? off < lp->length && lgetc(lp, off) >= 0x80
                       : off > 0 && lgetc(lp, off - 1) >= 0x80)
        return nextcp_wide(lpp, offp, dir);
    return nextch(lpp, offp, dir);
}

// One character of a scan: a byte, or in UTF-8 mode a code point.
inline int nextc(Line **lpp, int *offp, int dir)
{
    return utf8 ? nextcp(lpp, offp, dir) : nextch(lpp, offp, dir);
}

// Bytes a step from (a, aoff) to (b, boff) passed over: a line end is one.
inline int stepped(const Line *a, int aoff, const Line *b, int boff)
{
    return a != b ? 1 : aoff < boff ? boff - aoff : aoff - boff;
}
