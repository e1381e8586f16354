// Operations of the text store: line primitives, the kill ring, buffers,
// undo with the allocators room/reroom, and the character tables.
#pragma once

#include "text/port.h"
#include "text/records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Lines are limited only by the 32-bit length field.
inline constexpr std::int32_t MAXLINE = 0x7fffff00;

inline int tabsize = 8;     // $hardtab: columns between tab stops

// linenum.cpp
long getlinenum(Buffer *bp, Line *sline);
Line *getlineat(Buffer *bp, long n);      // line n (1-based) of bp, the header past the end
void lnum_forget(Buffer *bp);             // drop bp's remembered line number after relinking

// line.cpp
Line *lalloc(std::int32_t n);
void lfree(Line *lp);
void ldispose(Line *lp);          // free the storage of an unlinked line
void lreplace(Line *lp, Line *np); // put np (filled) in lp's place in the ring, free lp
void lchange(int flag);
inline std::uint32_t text_edits = 0;   // changes of any buffer's text, counting up
int linsert(int n, int c);
int linstr(const char *instr);
// Inserts len bytes at point in bulk, each CR a line break, as one undo
// record; NULs and other control bytes go in as they are.
int linsert_text(const char *text, std::int32_t len);
int lnewline();
int ldelete(long n, int kflag);
int point_back_over_break();     // from a line's start to the end of the line before; FALSE at the top
int ldelnewline();
int lowrite(int c);
int lover(const char *ostr);
void getctext(char *rline);
int addline(Buffer *bp, const char *text);
int addline_n(Buffer *bp, const char *text, std::int32_t len);
// subst.cpp
// One change inside a line: dlen bytes at pos (in the line as the changes
// before it left it) give way to the tlen bytes of text.
struct LineEdit {
    std::int32_t pos, dlen, tlen;
    const unsigned char *text;
};
// Makes the n changes to lp in order, in one move, with the undo records,
// the text and the marks and points of every window as deleting forward
// and then inserting would leave them for each change (the current
// window's point is treated as any other; the caller puts it where it
// wants it). Returns the line that now holds the text (lp or
// its replacement), or null with nothing changed when the line cannot be
// made.
Line *lsubst(Line *lp, const LineEdit *ed, int n);
// Moves every reference to (from, any offset) onto (to, 0); used when a
// line leaves the ring.
void lrelink(Line *from, Line *to);

// Large blocks that many lines share (file reading carves lines from them).
// A block is aligned to its size, so a carved line finds its block by
// rounding its own address down; lines keep no pointer to it.
inline constexpr std::size_t LBLOCKSIZE = 256 * 1024;
struct LineBlock {
    std::int32_t live;  // lines of the block still in use
};
inline LineBlock *lblock(const Line *lp)
{
    if (!lp->carved)
        return nullptr;
    return reinterpret_cast<LineBlock *>(reinterpret_cast<std::uintptr_t>(lp) & ~(LBLOCKSIZE - 1));
}
// Carves a line holding len bytes of text from *blockp, which has *leftp
// bytes left; a fresh block is taken when it has too few, and a line too
// big to share a block gets a record of its own. Null when out of memory.
Line *lcarve_slow(LineBlock **blockp, std::size_t *leftp, const char *text, std::int32_t len);
inline constexpr std::size_t LBLOCKHEAD = (sizeof(LineBlock) + alignof(Line) - 1) & ~(alignof(Line) - 1);
inline std::size_t lcarvesize(std::int32_t len)
{
    return (sizeof(Line) + static_cast<std::size_t>(len) + alignof(Line) - 1) & ~(alignof(Line) - 1);
}
inline Line *lcarve(LineBlock **blockp, std::size_t *leftp, const char *text, std::int32_t len)
{
    std::size_t need = lcarvesize(len);
    if (*blockp == nullptr || *leftp < need || need > LBLOCKSIZE / 4)
        return lcarve_slow(blockp, leftp, text, len);
    LineBlock *blk = *blockp;
    auto *lp = reinterpret_cast<Line *>(reinterpret_cast<char *>(blk) + LBLOCKSIZE - *leftp);
    *leftp -= need;
    blk->live++;
    lp->next = lp->prev = nullptr;
    lp->length = static_cast<std::uint32_t>(len);
    lp->carved = 1;
    if (len)
        std::memcpy(ltext(lp), text, static_cast<std::size_t>(len));
    return lp;
}
// Records must end below this for a link to hold their address; a line
// that would not is refused as out of memory. Tests lower it.
inline std::uint64_t link_reach = LINKREACH;

// kill.cpp
inline constexpr int KBLOCK = 250;
struct KillChunk {
    KillChunk *next;
    char text[KBLOCK];
};
inline KillChunk *kbufh[16] = {};
inline KillChunk *kbufp[16] = {};
inline int kused[16] = {KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK,
                        KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK};
inline int kskip[16] = {};
inline int kill_index = 0;
inline int last_size = 0;
void kdelete();
void next_kill();
int kinsert(int back, int c);
void kinit();

// undo.cpp
inline constexpr int UNDO_CMND = 1;
inline constexpr int UNDO_DELC = 2;
inline constexpr int UNDO_INSC = 3;
inline constexpr int UNDO_DSTR = 4;
inline constexpr int UNDO_ISTR = 5;
inline constexpr int UNDO_REPC = 6;
inline constexpr int UNDO_CPOS = 7;
// Only on the redo list: the start of a step undo took back, holding
// point as it was before that undo; count 1 when the undo emptied the
// undo list.
inline constexpr int UNDO_STEP = 8;

struct UndoRecord {
    UndoRecord *next;     // next older record (on the redo list: next to redo after it)
    std::int32_t type;    // UNDO_ kind
    std::int32_t line;    // 1-based line of point
    std::int32_t offset;  // point offset in that line
    std::int32_t count;   // characters concerned
    std::int32_t kept;    // on the redo list: bytes after the data that redo puts back; else 0
    unsigned char inslab; // cut from a slab of records (see undo.cpp)
    unsigned char data[1]; // a character, or the deleted bytes and a NUL; then the kept bytes
};

inline int undoflag = TRUE;
// Test switch: undo takes back every record on its own, as the
// line-at-once path must behave.
inline bool undo_plain = false;
inline int undoing = FALSE;
// While set, no command boundary is recorded in this buffer: the commands
// run meanwhile (a keyboard macro's) make one undo step there.
inline Buffer *undo_hold = nullptr;
void undo_insert(int kind, long count, const void *data);
int undo_op();
void undo_zot(Buffer *bp);        // drops the undo and redo lists
// The undo commands: take back or re-apply n steps, forget the history.
int undo(int f, int n);
int redo(int f, int n);
int delete_undos(int f, int n);
void undo_dump();
void redo_zot(Buffer *bp);        // drops the redo list only
// The text of bp matches its file (read or saved): undo and redo that
// come back to this point clear the changed flag. With FALSE the match is
// forgotten.
void undo_savepoint(Buffer *bp, bool matches);
// A change went into bp that its history does not hold: nothing can be
// redone, and its file's text can no longer be recognised.
void undo_unrecorded(Buffer *bp);
void *room(std::size_t size);
void *reroom(void *block, std::size_t size);
void *room_aligned(std::size_t size);   // aligned to its size, a power of two of pages
void release(void *block);
void release_aligned(void *block, std::size_t size);   // a block of room_aligned
// Test switch: when >= 0, the number of allocations room/reroom may still
// hand out before they report failure (and trim undo records) as if memory
// had run out. -1 = no limit.
inline long alloc_budget = -1;
// Bytes room/reroom and the undo records may hold in all; 0 until first
// used, then half the machine's memory. Tests lower it.
inline std::size_t heap_limit = 0;
std::size_t heap_inuse();          // bytes held now

// buffer.cpp
Buffer *bfind(const char *bname, int cflag, int bflag);
int bclear(Buffer *bp);
int zotbuf(Buffer *bp);
Buffer *getdefb();
int anycb();
Buffer *getoldb();
char *flong_asc(char *buf, int width, long num);
void savewindow(Buffer *bp, const Window *wp);  // window's point, marks, scroll into bp
void loadwindow(Window *wp, const Buffer *bp);  // and back
void copywindow(Window *wp, const Window *from); // the same from window to window
void unshow(Window *wp);        // wp lets go of its buffer; the last one saves its position
void wrewind(Buffer *bp);       // windows of this screen on bp go to its start, marks cleared

// char.cpp
inline unsigned char lowcase[256] = {};
inline unsigned char upcase[256] = {};
void initchars();
inline int is_lower(int c) { return lowcase[c & 0xff] != 0; }
inline int is_upper(int c) { return upcase[c & 0xff] != 0; }
inline int is_letter(int c) { return is_lower(c) || is_upper(c); }
inline int upperc(int c) { return is_lower(c) ? lowcase[c & 0xff] : c; }
inline int lowerc(int c) { return is_upper(c) ? upcase[c & 0xff] : c; }
int chcase(int c);
int uppercase(unsigned char *cp);
int lowercase(unsigned char *cp);
int setlower(const char *ch, const char *val);
int setupper(const char *ch, const char *val);
char *strrev(char *st);

// Characters in UTF-8 mode: code points as u8decode gives them; a lone
// byte b, where a code is needed, is U8_LONE + b, unequal to any decoded
// character. ASCII follows the tables above, the rest the C library.
inline constexpr std::int32_t U8_LONE = 0x110000;
inline constexpr int CASE_UPPER = 1;
inline constexpr int CASE_LOWER = 0;
int cpletter(std::int32_t cp);          // a letter (iswalpha beyond ASCII)
std::int32_t cpupper(std::int32_t cp);  // upper-case form, or cp
std::int32_t cplower(std::int32_t cp);  // lower-case form, or cp
std::int32_t cpfold(std::int32_t cp);   // the form case-folded search compares
// Byte position (from 1) of the first character of source where pattern
// matches by folded characters, 0 when it does not.
int u8foldindex(const char *source, const char *pattern);
// Bytes of the code point that ends at off in s (0 at off 0); *cp gets it,
// or U8_BAD for a lone byte. Agrees with u8decode read from the front.
int u8before(const unsigned char *s, std::int32_t off, std::int32_t *cp);
// The character at offset off of lp: its code point in character mode, else
// (and for a lone byte) the byte's value.
int lcodeat(const Line *lp, std::int32_t off);
// Case change (CASE_UPPER or CASE_LOWER) of the character at s, n bytes
// being available: returns its length; out (4 bytes) gets the new form,
// *outlen its length, which may differ.
int u8recase(const unsigned char *s, std::int32_t n, int how, unsigned char *out, int *outlen);
// The same over a whole string into out (cap bytes, NUL included), cut
// before a character that would not fit; returns the length.
std::size_t u8strcase(const char *in, char *out, std::size_t cap, int how);
