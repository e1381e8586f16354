// The editor's shared records: lines, buffers, windows, screens, and the
// globals that tie them together. Every subsystem reads and changes these
// directly; the operations that make and destroy them live in line.cpp,
// buffer.cpp, window.cpp and screen.cpp.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

inline constexpr int FALSE = 0;
inline constexpr int TRUE = 1;
inline constexpr int ABORT = 2;

inline constexpr int NBUFN = 128;   // buffer name field, NUL included
inline constexpr int NFILEN = 256;  // file name field, NUL included
inline constexpr int NSTRING = 128; // most language texts and replies
inline constexpr int NMARKS = 16;   // marks per window

struct LineBlock;
struct Line;

// A link of a line ring: a line's address in 48 bits, enough for every
// user-space address of the systems this runs on (lalloc and the block
// allocator refuse a record beyond LINKREACH). It reads and writes like
// the pointer it holds: lp->next, lp->next->prev = x, lp->prev == hp.
inline constexpr std::uint64_t LINKREACH = std::uint64_t{1} << 48;
struct LineLink {
    std::uint16_t part[3];      // the address, lowest 16 bits first
    LineLink() = default;
    constexpr LineLink(std::nullptr_t) : part{0, 0, 0} {}   // c ? lp->prev : nullptr
    operator Line *() const
    {
        std::uint64_t a;
        if constexpr (std::endian::native == std::endian::little) {
            std::uint32_t low;            // two loads instead of three
            std::memcpy(&low, part, sizeof low);
            a = low | std::uint64_t{part[2]} << 32;
        } else {
            a = part[0] | std::uint64_t{part[1]} << 16 | std::uint64_t{part[2]} << 32;
        }
        return reinterpret_cast<Line *>(static_cast<std::uintptr_t>(a));
    }
    Line *operator->() const { return *this; }
    LineLink &operator=(Line *lp)
    {
        auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(lp));
        part[0] = static_cast<std::uint16_t>(a);
        part[1] = static_cast<std::uint16_t>(a >> 16);
        part[2] = static_cast<std::uint16_t>(a >> 32);
        return *this;
    }
};

// One line of text. The text lives inline after the fields; a line never
// holds its own line end, that is implied by the ring. A line carved from
// a shared block (file reading) can hold exactly its length; a line of its
// own keeps its capacity in the four bytes just before the record.
struct Line {
    LineLink next;              // next line of the buffer's ring
    LineLink prev;              // previous line of the ring
    std::uint32_t length : 31;  // bytes in use, 0..capacity (reads as int)
    std::uint32_t carved : 1;   // carved from a shared block (see lblock)
    // The capacity bytes of text follow the record in the same block.

    // Bytes of text the record can hold.
    std::int32_t capacity() const
    {
        if (carved)
            return static_cast<std::int32_t>(length);
        std::uint32_t cap;
        std::memcpy(&cap, reinterpret_cast<const unsigned char *>(this) - sizeof cap, sizeof cap);
        return static_cast<std::int32_t>(cap);
    }
};
static_assert(sizeof(Line) == 16 && alignof(Line) == 4);
static_assert(std::is_trivially_copyable_v<Line>);

inline unsigned char *ltext(Line *lp) { return reinterpret_cast<unsigned char *>(lp + 1); }
inline const unsigned char *ltext(const Line *lp)
{
    return reinterpret_cast<const unsigned char *>(lp + 1);
}
inline int lgetc(const Line *lp, std::int32_t off) { return ltext(lp)[off]; }
inline void lputc(Line *lp, std::int32_t off, int c) { ltext(lp)[off] = static_cast<unsigned char>(c); }

struct ParamName {
    ParamName *next;
    char name[20];
};

struct UndoRecord;

inline constexpr int BF_INVISIBLE = 0x01;
inline constexpr int BF_CHANGED = 0x02;
inline constexpr int BF_TRUNCATED = 0x04;
inline constexpr int BF_NARROWED = 0x08;

// How a buffer's file came to it (Buffer::opened); restricted mode lets a
// buffer be saved only when its file was named on the command line, and
// keeps VIEW on a buffer that was opened read-only.
inline constexpr int OPEN_ARG = 0x01;      // named on the command line
inline constexpr int OPEN_RDONLY = 0x02;   // opened read-only (-v, help, unwritable file)

inline constexpr int MODE_WRAP = 0x001;
inline constexpr int MODE_CMODE = 0x002;
inline constexpr int MODE_SPELL = 0x004;
inline constexpr int MODE_EXACT = 0x008;
inline constexpr int MODE_VIEW = 0x010;
inline constexpr int MODE_OVER = 0x020;
inline constexpr int MODE_MAGIC = 0x040;
inline constexpr int MODE_CRYPT = 0x080;
inline constexpr int MODE_ASAVE = 0x100;
inline constexpr int MODE_REP = 0x200;
inline constexpr int MODE_ABBREV = 0x400;
inline constexpr int NUMMODES = 11;

inline constexpr const char *modename[NUMMODES] = {
    "WRAP", "CMODE", "SPELL", "EXACT", "VIEW", "OVER",
    "MAGIC", "CRYPT", "ASAVE", "REP", "ABBREV"};
inline constexpr char modecode[] = "WCSEVOMYARB";

// What was on disk when a buffer's file was last read or saved.
inline constexpr int DISK_UNKNOWN = 0;   // nothing known: no check
inline constexpr int DISK_ABSENT = 1;    // there was no file
inline constexpr int DISK_PRESENT = 2;   // the fields below describe it
struct DiskStamp {
    std::int64_t size;                // bytes
    std::int64_t mtime_ns;            // modification time, ns since the epoch
    std::uint64_t ino, dev;           // identity: a file put in its place differs
    unsigned char state;              // DISK_ kind
};

struct Buffer {
    Buffer *next;                     // next buffer of the list
    Line *point_line;                 // saved point (valid while window_count is 0)
    std::int32_t point_offset;        // saved point offset
    Line *mark_line[NMARKS];          // saved marks; null = not set
    std::int32_t mark_offset[NMARKS]; // saved mark offsets
    std::int32_t first_col;           // saved horizontal scroll
    Line *header;                     // header line of the ring; never holds text
    Line *narrow_top;                 // hidden text above a narrowed region, or null
    Line *narrow_bottom;              // hidden text below a narrowed region, or null
    unsigned char active;             // TRUE when the text is in memory
    unsigned char window_count;       // windows (all screens) showing this buffer
    unsigned char exec_count;         // executions of this buffer in progress
    unsigned char flags;              // BF_ bits
    unsigned char opened;             // OPEN_ bits
    std::uint32_t modes;              // MODE_ bits
    char file_name[NFILEN];           // associated file; empty = none
    char name[NBUFN];                 // unique buffer name
    char crypt_key[NSTRING];          // key, kept enciphered; empty = none
    std::int32_t param_count;         // declared procedure parameters, -1 = none
    ParamName *params;                // declared parameter names, in order
    UndoRecord *undo_head;            // newest undo record, or null
    std::int32_t undo_count;          // undo records held
    std::int32_t last_access;         // selection stamp; 0 = skip when trimming undo
    Line *lnum_line;                  // a line of the ring whose number is known, or null
    std::int32_t lnum;                // its 1-based number (the header's is lines + 1)
    UndoRecord *redo_head;            // record redo re-applies next, or null
    std::int32_t redo_count;          // redo records held, step marks included
    std::int32_t undo_level;          // changes in force: change records applied, trimmed ones too
    std::int32_t saved_level;         // undo_level at which the text matched its file; -1 = unknown
    std::uint32_t edits;              // changes of the text so far, counting up
    std::uint32_t rec_edits;          // edits when the recovery file was last written
    std::int64_t rec_due;             // monotonic ms before which it is not written again
    char *rec_name;                   // our recovery file (malloc), or null
    char *rec_file;                   // the file name it was made for (malloc), or null
    char *rec_found;                  // another session's recovery file found (malloc), or null
    unsigned char rec_flags;          // REC_ bits (files/recover.cpp)
    DiskStamp disk;                   // the file when last read or saved
};

inline constexpr int WF_FORCE = 0x01;
inline constexpr int WF_MOVE = 0x02;
inline constexpr int WF_EDIT = 0x04;
inline constexpr int WF_HARD = 0x08;
inline constexpr int WF_MODE = 0x10;
inline constexpr int WF_COLOR = 0x20;

struct Window {
    Window *next;                     // next window of the screen, top to bottom
    Buffer *buffer;                   // buffer shown
    Line *top_line;                   // line on the first row
    Line *point_line;                 // point's line
    std::int32_t point_offset;        // point's byte offset, 0..length
    Line *mark_line[NMARKS];          // marks; null = not set
    std::int32_t mark_offset[NMARKS]; // mark offsets
    unsigned char top_row;            // terminal row of the first text row
    unsigned char rows;               // text rows; the mode line is just below
    signed char force_row;            // wanted point row at a WF_FORCE reframe
    unsigned char flags;              // WF_ redraw hints
    unsigned char fcolor;             // foreground colour 0..15
    unsigned char bcolor;             // background colour 0..15
    std::int32_t first_col;           // first displayed column
};

struct Screen {
    Screen *next;         // next screen; the head is the one on display
    Window *windows;      // top window of the screen
    Window *current;      // window current when the screen was left
    char *name;           // heap copy of the name
    std::int16_t row_org; // terminal row origin
    std::int16_t col_org; // terminal column origin
    std::int16_t nrow;    // driver rows value (index of the message line)
    std::int16_t ncol;    // driver column count
};

inline Buffer *bheadp = nullptr;       // head of the buffer list
inline Buffer *curbp = nullptr;        // current buffer
inline Window *curwp = nullptr;        // current window
inline Window *wheadp = nullptr;       // first window of the screen on display
inline Screen *first_screen = nullptr; // head of the screen list, on display
inline Buffer *blistp = nullptr;       // "[Buffers]"
inline Buffer *slistp = nullptr;       // "[Screens]"
inline Buffer *ulistp = nullptr;       // "[Undos]"
inline constexpr const char *mainbuf = "main";
inline int gmode = 0;                  // modes given to each new buffer
inline std::int32_t access_time = 0;   // counter of buffer selections

// Walks every window of every screen.
template <class F> void for_each_window(F f)
{
    for (Screen *sp = first_screen; sp; sp = sp->next)
        for (Window *wp = sp->windows; wp; wp = wp->next)
            f(wp);
}

// A buffer counts as modified when changed and not invisible.
inline bool bmodified(const Buffer *bp)
{
    return (bp->flags & (BF_CHANGED | BF_INVISIBLE)) == BF_CHANGED;
}
