// Undo records per buffer, the redo list of what undo took back, and the
// allocators room/reroom: when memory runs out they discard redo records,
// then the oldest undo records of the least recently used buffer, and try
// again.
#include "text/text.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// ---- the heap, counted

// Every block the editor keeps is counted, so that a runaway command (a
// huge count of open-line) meets "out of memory" while the system still
// has room to spare, instead of the system ending the process and every
// buffer with it.
static std::size_t heap_used = 0;

static std::size_t heap_cap()
{
    if (heap_limit == 0) {
        long pages = sysconf(_SC_PHYS_PAGES), psize = sysconf(_SC_PAGESIZE);
        heap_limit = pages > 0 && psize > 0 ? static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(psize)
                                            : static_cast<std::size_t>(1) << 32;
    }
    return heap_limit;
}

static bool heap_fits(std::size_t more) { return more <= heap_cap() && heap_used <= heap_cap() - more; }

static void heap_count(void *p, bool add)
{
    std::size_t n = malloc_usable_size(p);
    if (add)
        heap_used += n;
    else
        heap_used = heap_used > n ? heap_used - n : 0;
}

static void *heap_take(std::size_t size)
{
    if (!heap_fits(size))
        return nullptr;
    void *p = std::malloc(size ? size : 1);
    if (p)
        heap_count(p, true);
    return p;
}

static void *heap_retake(void *block, std::size_t size)
{
    std::size_t old = malloc_usable_size(block);
    // A block that already fits, with little to give back, stays.
    if (size <= old && old - size < 64)
        return block;
    if (size > old && !heap_fits(size - old))
        return nullptr;
    void *p = std::realloc(block, size ? size : 1);
    if (p) {
        heap_used = heap_used > old ? heap_used - old : 0;
        heap_count(p, true);
    }
    return p;
}

static void heap_give(void *p)
{
    if (p == nullptr)
        return;
    heap_count(p, false);
    std::free(p);
}

std::size_t heap_inuse() { return heap_used; }

// ---- records in slabs

// Most records are a few dozen bytes, and a replace-all makes two for each
// match: small ones are cut from slabs of 64 KB instead of one allocation
// each. A slab counts its live records and goes back with the last one.
static constexpr std::size_t SLAB = 64 * 1024;
static constexpr std::size_t SLOT = 40;         // bytes of a small record
static constexpr std::size_t SLABHEAD = 8;
struct RecSlab {
    std::int32_t live;
};
static_assert(SLOT % alignof(UndoRecord) == 0 && SLABHEAD % alignof(UndoRecord) == 0);
static RecSlab *open_slab = nullptr;   // the slab records are cut from
static std::size_t slab_used = 0;

static UndoRecord *rec_take(std::size_t size)
{
    if (size > SLOT) {
        auto *rp = static_cast<UndoRecord *>(heap_take(size));
        if (rp)
            rp->inslab = 0;
        return rp;
    }
    if (open_slab == nullptr || slab_used + SLOT > SLAB) {
        if (!heap_fits(SLAB))
            return nullptr;
        void *p = std::aligned_alloc(SLAB, SLAB);
        if (p == nullptr)
            return nullptr;
        heap_used += SLAB;
        open_slab = static_cast<RecSlab *>(p);
        open_slab->live = 0;
        slab_used = SLABHEAD;
    }
    auto *rp = reinterpret_cast<UndoRecord *>(reinterpret_cast<char *>(open_slab) + slab_used);
    slab_used += SLOT;
    open_slab->live++;
    rp->inslab = 1;
    return rp;
}

static void rec_give(UndoRecord *rp)
{
    if (rp == nullptr)
        return;
    if (!rp->inslab) {
        heap_give(rp);
        return;
    }
    auto *slab = reinterpret_cast<RecSlab *>(reinterpret_cast<std::uintptr_t>(rp) & ~(SLAB - 1));
    if (--slab->live > 0)
        return;
    if (slab == open_slab)
        open_slab = nullptr;
    heap_used = heap_used > SLAB ? heap_used - SLAB : 0;
    std::free(slab);
}

// A record made to hold size bytes; null (the record as it was) when
// there is no memory.
static UndoRecord *rec_retake(UndoRecord *rp, std::size_t size)
{
    if (!rp->inslab)
        return static_cast<UndoRecord *>(heap_retake(rp, size));
    if (size <= SLOT)
        return rp;
    auto *np = rec_take(size);
    if (np == nullptr)
        return nullptr;
    std::memcpy(np, rp, SLOT);
    np->inslab = 0;
    rec_give(rp);
    return np;
}

// A copy of the first n bytes of a record in a new one of size bytes.
static UndoRecord *rec_copy(const UndoRecord *rp, std::size_t n, std::size_t size)
{
    auto *cp = rec_take(size);
    if (cp == nullptr)
        return nullptr;
    unsigned char inslab = cp->inslab;
    std::memcpy(cp, rp, n);
    cp->inslab = inslab;
    return cp;
}

// The newest INSC record while insertions may still merge into it.
static UndoRecord *ins_rec = nullptr;
// The step mark of the undo step being taken back, until it is done.
static UndoRecord *open_mark = nullptr;

// Kinds that change text; boundaries and positions do not.
static bool changes_text(int kind) { return kind >= UNDO_DELC && kind <= UNDO_REPC; }

// Bytes of a record's own data, before any kept bytes.
static std::size_t datasize(const UndoRecord *rp)
{
    return rp->type == UNDO_DSTR ? static_cast<std::size_t>(rp->count) + 1 : 1;
}

static std::size_t recsize(const UndoRecord *rp, std::size_t kept)
{
    std::size_t n = offsetof(UndoRecord, data) + datasize(rp) + kept;
    return n < sizeof(UndoRecord) ? sizeof(UndoRecord) : n;
}

static std::int32_t changes_in(const UndoRecord *rp)
{
    std::int32_t n = 0;
    for (; rp; rp = rp->next)
        if (changes_text(rp->type))
            ++n;
    return n;
}

// Frees a chain of records; returns how many there were.
static std::int32_t free_chain(UndoRecord *rp)
{
    std::int32_t n = 0;
    while (rp) {
        UndoRecord *np = rp->next;
        if (rp == open_mark)
            open_mark = nullptr;
        rec_give(rp);
        rp = np;
        ++n;
    }
    return n;
}

void redo_zot(Buffer *bp)
{
    free_chain(bp->redo_head);
    bp->redo_head = nullptr;
    bp->redo_count = 0;
    // A text past this point that was the file's can no longer be reached.
    if (bp->saved_level > bp->undo_level)
        bp->saved_level = -1;
}

void undo_savepoint(Buffer *bp, bool matches)
{
    bp->saved_level = matches ? bp->undo_level : -1;
    // Typing on from here starts a record of its own: one merged into
    // the record before would change the text without changing the level.
    if (matches)
        ins_rec = nullptr;
}

void undo_unrecorded(Buffer *bp)
{
    redo_zot(bp);
    bp->saved_level = -1;
}

static bool budget_allows()
{
    if (alloc_budget < 0)
        return true;
    if (alloc_budget == 0)
        return false;
    --alloc_budget;
    return true;
}

// Drops the furthest step of a redo list: the least recently used
// buffer's first, the current buffer's last. False when no buffer has one.
static bool trim_redo()
{
    Buffer *bp = nullptr;
    for (Buffer *b = bheadp; b; b = b->next) {
        if (b->redo_head == nullptr)
            continue;
        if (bp == nullptr || (bp == curbp && b != curbp) ||
            (b != curbp && b->last_access < bp->last_access))
            bp = b;
    }
    if (bp == nullptr)
        return false;
    // Steps end in their marks; the furthest one begins after the mark
    // before the last (or is the whole list).
    UndoRecord **cut = &bp->redo_head;
    for (UndoRecord **lp = &bp->redo_head; *lp; lp = &(*lp)->next)
        if ((*lp)->type == UNDO_STEP && (*lp)->next)
            cut = &(*lp)->next;
    bp->redo_count -= free_chain(*cut);
    *cut = nullptr;
    if (bp->saved_level > bp->undo_level + changes_in(bp->redo_head))
        bp->saved_level = -1;
    if (alloc_budget == 0)
        alloc_budget = 1;
    return true;
}

// Drops redo records, or else the oldest undo record of the least recently
// used buffer; false when there is nothing left to drop.
static bool trim_undo()
{
    if (trim_redo())
        return true;
    for (;;) {
        Buffer *bp = getoldb();
        if (bp == nullptr) {
            // A buffer never selected through a buffer switch (the first
            // buffer, or one reached by changing windows) keeps a zero
            // stamp yet may hold history; that history goes last, the
            // current buffer's after every other.
            for (Buffer *b = bheadp; b && bp == nullptr; b = b->next)
                if (b != curbp && b->undo_head)
                    bp = b;
            if (bp == nullptr && curbp && curbp->undo_head)
                bp = curbp;
            if (bp == nullptr)
                return false;
        }
        if (bp->undo_head == nullptr) {
            bp->last_access = 0;
            continue;
        }
        // The oldest record goes; a change record takes the rest of its
        // step along, since undoing half a step would leave text that
        // never was. run: the link to the newest record of the oldest
        // run of change records.
        UndoRecord **last = &bp->undo_head, **run = nullptr;
        for (UndoRecord **lp = &bp->undo_head; *lp; lp = &(*lp)->next) {
            if ((*lp)->type == UNDO_CMND)
                run = nullptr;
            else if (run == nullptr)
                run = lp;
            last = lp;
        }
        UndoRecord **cut = (*last)->type == UNDO_CMND ? last : run;
        bp->undo_count -= free_chain(*cut);
        *cut = nullptr;
        ins_rec = nullptr;
        // Undo can no longer go back past what is left.
        if (bp->saved_level >= 0 && bp->saved_level < bp->undo_level - changes_in(bp->undo_head))
            bp->saved_level = -1;
        if (alloc_budget == 0)
            alloc_budget = 1;   // the freed record makes room for one more
        return true;
    }
}

void *room(std::size_t size)
{
    for (;;) {
        void *p = budget_allows() ? heap_take(size) : nullptr;
        if (p)
            return p;
        if (!trim_undo())
            return nullptr;
    }
}

// Aligned blocks are cut from a reserve that the system maps many blocks
// at a time, trimmed to their alignment: a block costs its own pages once
// they are used, and nothing beside them. A block goes back to the system
// on its own.
static std::uintptr_t spare_at = 0, spare_end = 0;   // the reserve not yet handed out
static std::size_t spare_size = 0;                  // the size of its blocks

static bool map_reserve(std::size_t size, std::size_t count)
{
    std::size_t span = size * count;
    void *m = mmap(nullptr, span + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return false;
    auto start = reinterpret_cast<std::uintptr_t>(m);
    std::uintptr_t at = (start + size - 1) & ~(static_cast<std::uintptr_t>(size) - 1);
    if (at > start)
        munmap(m, at - start);
    if (start + span + size > at + span)
        munmap(reinterpret_cast<void *>(at + span), start + span + size - (at + span));
    if (spare_at != spare_end)      // a reserve of another size goes back
        munmap(reinterpret_cast<void *>(spare_at), spare_end - spare_at);
    spare_at = at;
    spare_end = at + span;
    spare_size = size;
    return true;
}

static void *map_aligned(std::size_t size)
{
    if (!heap_fits(size))
        return nullptr;
    if ((spare_size != size || spare_at == spare_end) && !map_reserve(size, 32) && !map_reserve(size, 1))
        return nullptr;
    void *p = reinterpret_cast<void *>(spare_at);
    spare_at += size;
    heap_used += size;
    return p;
}

void *room_aligned(std::size_t size)
{
    for (;;) {
        void *p = budget_allows() ? map_aligned(size) : nullptr;
        if (p)
            return p;
        if (!trim_undo())
            return nullptr;
    }
}

void release_aligned(void *block, std::size_t size)
{
    if (block == nullptr)
        return;
    munmap(block, size);
    heap_used = heap_used > size ? heap_used - size : 0;
}

void *reroom(void *block, std::size_t size)
{
    if (block == nullptr)
        return room(size);
    for (;;) {
        void *p = budget_allows() ? heap_retake(block, size) : nullptr;
        if (p)
            return p;
        if (!trim_undo())
            return nullptr;
    }
}

void release(void *block) { heap_give(block); }

// Where point will be after the insertion just recorded: the next
// insertion there continues the same record. The position is kept by the
// line before point's line, which stays put when point's line is
// reallocated as it grows or made new at the end of the buffer.
static Line *ins_prev = nullptr;
static std::int32_t ins_off = 0;
static bool ins_break = false;   // the insertion was a line break

static void ins_expect(long count, const void *data)
{
    int c = *static_cast<const int *>(data);
    ins_prev = curwp->point_line->prev;
    ins_break = c == '\r';
    ins_off = ins_break ? 0 : curwp->point_offset + static_cast<std::int32_t>(count);
    if (!ins_break && curwp->point_line == curbp->header)
        --ins_off;   // the count includes the new last line's end
}

static bool ins_continues()
{
    Line *lp = curwp->point_line;
    if (curwp->point_offset != ins_off)
        return false;
    return ins_break ? lp->prev->prev == ins_prev : lp->prev == ins_prev;
}

void undo_insert(int kind, long count, const void *data)
{
    if (!undoflag || undoing)
        return;
    if (kind == UNDO_CMND && undo_hold != nullptr && undo_hold == curbp)
        return;
    UndoRecord *top = curbp->undo_head;
    if (top && top->type == UNDO_CMND && kind == UNDO_CMND)
        return;
    // Any change but undo's and redo's own leaves what was undone behind.
    if (kind != UNDO_CMND)
        redo_zot(curbp);
    // Insertions merge only while each one continues where the previous
    // one left point; an insertion elsewhere (indent-region's TABs on the
    // next line, say) needs its own record to be undone at its place.
    if (top && top->type == UNDO_INSC && kind == UNDO_INSC && top == ins_rec &&
        ins_continues()) {
        top->count += static_cast<std::int32_t>(count);
        ins_expect(count, data);
        return;
    }
    std::size_t size = sizeof(UndoRecord);
    if (kind == UNDO_DSTR)
        size += static_cast<std::size_t>(count) + 1;
    // Undo records are the expendable memory itself: take them straight
    // from the system so that recording never trims other history.
    auto *rp = budget_allows() ? rec_take(size) : nullptr;
    if (rp == nullptr) {
        // The history no longer holds the whole text's story.
        if (changes_text(kind))
            curbp->saved_level = -1;
        return;
    }
    curwp->buffer->undo_count++;
    rp->type = kind;
    rp->line = static_cast<std::int32_t>(getlinenum(curbp, curwp->point_line));
    rp->offset = curwp->point_offset;
    rp->count = static_cast<std::int32_t>(count);
    rp->kept = 0;
    rp->data[0] = 0;
    if (kind == UNDO_DELC || kind == UNDO_INSC || kind == UNDO_REPC)
        rp->data[0] = static_cast<unsigned char>(*static_cast<const int *>(data));
    else if (kind == UNDO_DSTR) {
        std::memcpy(rp->data, data, static_cast<std::size_t>(count));
        rp->data[count] = 0;
    }
    rp->next = curbp->undo_head;
    curbp->undo_head = rp;
    if (changes_text(kind))
        curbp->undo_level++;
    ins_rec = nullptr;
    if (kind == UNDO_INSC) {
        ins_rec = rp;
        ins_expect(count, data);
    }
}

void undo_zot(Buffer *bp)
{
    bp->undo_count = 0;
    free_chain(bp->undo_head);
    bp->undo_head = nullptr;
    bp->redo_count = 0;
    free_chain(bp->redo_head);
    bp->redo_head = nullptr;
    ins_rec = nullptr;
    // The history starts again here: at the file's text when unchanged.
    bp->undo_level = 0;
    bp->saved_level = bp->flags & BF_CHANGED ? -1 : 0;
}

void undo_dump()
{
    for (Buffer *bp = bheadp; bp; bp = bp->next)
        undo_zot(bp);
}

// Puts point at (line number, offset) as recorded; a line past the end is
// the end of the buffer, an offset past the line's end its end.
static void undo_goto(std::int32_t line, std::int32_t offset)
{
    Line *lp = getlineat(curbp, line);
    curwp->point_line = lp;
    curwp->point_offset = offset < 0 ? 0 : (offset > lp->length ? lp->length : offset);
    curwp->flags |= WF_MOVE;
}

// Inserts n bytes at point literally, CRs and NULs included, as one run.
static int put_bytes(const unsigned char *p, std::int32_t n)
{
    if (n <= 0)
        return TRUE;
    int status = linsert(n, 0);
    if (status == TRUE)
        std::memcpy(ltext(curwp->point_line) + curwp->point_offset - n, p, static_cast<std::size_t>(n));
    return status;
}

// The n characters from point on, as deleting them forward takes them,
// written for put_kept: a line break as CR LF, a CR byte as CR CR. Returns
// the length; out may be null to measure.
static std::size_t keep_text(unsigned char *out, long n)
{
    const Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    std::size_t len = 0;
    auto put = [&](int c) {
        if (out)
            out[len] = static_cast<unsigned char>(c);
        ++len;
    };
    for (; n > 0 && lp != curbp->header; --n) {
        if (off >= lp->length) {
            put('\r');
            put('\n');
            lp = lp->next;
            off = 0;
            continue;
        }
        int c = lgetc(lp, off++);
        if (c == '\r')
            put('\r');
        put(c);
    }
    return len;
}

static bool isbreak(const unsigned char *p, std::size_t i, std::size_t len)
{
    return p[i] == '\r' && i + 1 < len && p[i + 1] == '\n';
}

// Puts back at point what keep_text took.
static int put_kept(const unsigned char *p, std::size_t len)
{
    // A line made at the end of the buffer brings its line end along: the
    // text's last break is that one.
    bool atend = curwp->point_line == curbp->header;
    std::size_t i = 0;
    while (i < len) {
        if (isbreak(p, i, len)) {
            i += 2;
            if (atend && i == len && curwp->point_line != curbp->header)
                break;
            int status = lnewline();
            if (status != TRUE)
                return status;
            continue;
        }
        // A run of bytes up to the next break goes in at once.
        std::size_t j = i;
        std::int32_t n = 0;
        for (; j < len && !isbreak(p, j, len); ++n)
            j += p[j] == '\r' ? 2 : 1;
        int status = linsert(n, 0);
        if (status != TRUE)
            return status;
        unsigned char *dst = ltext(curwp->point_line) + curwp->point_offset - n;
        for (; i < j; i += p[i] == '\r' ? 2 : 1)
            *dst++ = p[i];
    }
    return TRUE;
}

// The record as redo needs it: the bytes its reversal is about to delete
// kept after its data (a larger copy), or the record itself when it needs
// nothing; null when there is no memory for the copy.
static UndoRecord *keep_for_redo(UndoRecord *rp)
{
    rp->kept = 0;
    long n = rp->type == UNDO_INSC || rp->type == UNDO_ISTR ? rp->count
             : rp->type == UNDO_REPC                          ? 1
                                                              : 0;
    if (n <= 0)
        return rp;
    std::size_t len = keep_text(nullptr, n);
    if (len > static_cast<std::size_t>(INT32_MAX) || !budget_allows())
        return nullptr;
    UndoRecord *cp = rec_copy(rp, offsetof(UndoRecord, data) + datasize(rp), recsize(rp, len));
    if (cp == nullptr)
        return nullptr;
    cp->kept = static_cast<std::int32_t>(len);
    keep_text(cp->data + datasize(rp), n);
    return cp;
}

int undo_op()
{
    if (!undoflag)
        return FALSE;
    Buffer *bp = curwp->buffer;
    UndoRecord *rp = bp->undo_head;
    if (rp == nullptr)
        return TRUE;
    // Off the list first: the reversal may need memory, and trimming must
    // not free the record in use.
    bp->undo_head = rp->next;
    bp->undo_count--;
    if (changes_text(rp->type))
        bp->undo_level--;
    ins_rec = nullptr;
    undoing = TRUE;
    undo_goto(rp->line, rp->offset);
    UndoRecord *kept = keep_for_redo(rp);
    int status = TRUE;
    switch (rp->type) {
    case UNDO_DELC:
        if (rp->data[0] == '\r') {
            for (std::int32_t i = 0; i < rp->count && status == TRUE; ++i)
                status = lnewline();
        } else {
            status = linsert(rp->count, rp->data[0]);
        }
        break;
    case UNDO_INSC:
    case UNDO_ISTR:
        status = ldelete(rp->count, FALSE);
        break;
    case UNDO_DSTR:
        // The bytes came from within one line: put them back literally,
        // carriage returns and NULs included.
        status = put_bytes(rp->data, rp->count);
        if (status == TRUE)
            undo_goto(rp->line, rp->offset);
        break;
    case UNDO_REPC:
        status = ldelete(1, FALSE);
        if (status == TRUE)
            status = linsert(rp->count, rp->data[0]);
        if (status == TRUE)
            undo_goto(rp->line, rp->offset);
        break;
    default:
        break;
    }
    undoing = FALSE;
    if (kept != rp)
        rec_give(rp);
    if (status == TRUE && kept) {
        kept->next = bp->redo_head;
        bp->redo_head = kept;
        bp->redo_count++;
    } else {
        rec_give(kept);
        if (status == TRUE)
            redo_zot(bp);         // the rest could not be redone without it
        else
            undo_unrecorded(bp);  // the text is neither before nor after
    }
    return status;
}

// Takes back, in one move, the run of string records on top of the list
// that all lie inside one line (a replace-all leaves two for each match):
// the same text, redo records, counts and positions as taking them back
// one by one with undo_op, with the line rebuilt once. Returns -1, with
// nothing done, when the top records are no such run.
static int undo_lines(Buffer *bp)
{
    constexpr int MOST = 256;
    UndoRecord *rp = bp->undo_head;
    if (!undoflag || rp == nullptr)
        return -1;
    std::int32_t lnum = rp->line;
    Line *lp = getlineat(curbp, lnum);
    if (lp == curbp->header)
        return -1;
    // How far the run goes, following the line's length through it.
    int n = 0;
    std::int64_t len = lp->length;
    for (UndoRecord *r = rp; r && n < MOST && r->line == lnum && r->count > 0; r = r->next, ++n) {
        if (r->type == UNDO_ISTR && r->offset + std::int64_t{r->count} <= len)
            len -= r->count;
        else if (r->type == UNDO_DSTR && r->offset <= len)
            len += r->count;
        else
            break;
    }
    if (n < 2)
        return -1;

    // The records come off the list first, as in undo_op, so that memory
    // found by trimming cannot be theirs.
    UndoRecord *recs[MOST], *kept[MOST];
    LineEdit edits[MOST];
    for (int i = 0; i < n; ++i) {
        recs[i] = bp->undo_head;
        bp->undo_head = recs[i]->next;
        bp->undo_count--;
        bp->undo_level--;
    }
    // The line as each reversal leaves it, for the text each deletion
    // takes, which redo puts back (a CR byte kept doubled, as keep_text
    // writes it).
    static std::string text;
    text.assign(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length));
    for (int i = 0; i < n; ++i) {
        UndoRecord *r = recs[i];
        auto off = static_cast<std::size_t>(r->offset);
        r->kept = 0;
        kept[i] = r;
        if (r->type == UNDO_DSTR) {
            edits[i] = {r->offset, 0, r->count, r->data};
            text.insert(off, reinterpret_cast<const char *>(r->data), static_cast<std::size_t>(r->count));
            continue;
        }
        edits[i] = {r->offset, r->count, 0, nullptr};
        auto cnt = static_cast<std::size_t>(r->count);
        std::size_t klen = cnt;
        for (std::size_t j = 0; j < cnt; ++j)
            klen += text[off + j] == '\r';
        UndoRecord *cp =
            budget_allows() ? rec_copy(r, offsetof(UndoRecord, data) + datasize(r), recsize(r, klen)) : nullptr;
        if (cp) {
            cp->kept = static_cast<std::int32_t>(klen);
            unsigned char *out = cp->data + datasize(r);
            for (std::size_t j = 0; j < cnt; ++j) {
                if (text[off + j] == '\r')
                    *out++ = '\r';
                *out++ = static_cast<unsigned char>(text[off + j]);
            }
        }
        kept[i] = cp;
        text.erase(off, cnt);
    }

    ins_rec = nullptr;
    undoing = TRUE;
    curwp->point_line = lp;
    curwp->point_offset = recs[n - 1]->offset;
    Line *np = lsubst(lp, edits, n);
    undoing = FALSE;
    if (np == nullptr) {
        // Back as they were, for undo_op to take one by one.
        for (int i = n; i-- > 0;) {
            if (kept[i] != recs[i])
                rec_give(kept[i]);
            recs[i]->next = bp->undo_head;
            bp->undo_head = recs[i];
            bp->undo_count++;
            bp->undo_level++;
        }
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        if (kept[i] != recs[i])
            rec_give(recs[i]);
        if (kept[i]) {
            kept[i]->next = bp->redo_head;
            bp->redo_head = kept[i];
            bp->redo_count++;
        } else {
            redo_zot(bp);         // the rest could not be redone without it
        }
    }
    curwp->point_line = np;
    curwp->point_offset = edits[n - 1].pos;
    curwp->flags |= WF_MOVE;
    return TRUE;
}

// The changed flag after undo or redo: clear exactly at the point of the
// history that matches the file.
static void matchfile(Buffer *bp)
{
    bool same = bp->saved_level >= 0 && bp->undo_level == bp->saved_level;
    unsigned char flags = static_cast<unsigned char>(same ? bp->flags & ~BF_CHANGED : bp->flags | BF_CHANGED);
    if (flags == bp->flags)
        return;
    bp->flags = flags;
    for_each_window([bp](Window *wp) {
        if (wp->buffer == bp)
            wp->flags |= WF_MODE;
    });
}

// Starts a step on the redo list with the mark that puts point back.
static void open_step(Buffer *bp)
{
    auto *mp = budget_allows() ? rec_take(sizeof(UndoRecord)) : nullptr;
    if (mp == nullptr) {
        // Without its mark the step would run into the one below it: what
        // is there goes, and this step becomes the only one.
        redo_zot(bp);
        return;
    }
    mp->type = UNDO_STEP;
    mp->line = static_cast<std::int32_t>(getlinenum(bp, curwp->point_line));
    mp->offset = curwp->point_offset;
    mp->count = 0;
    mp->kept = 0;
    mp->data[0] = 0;
    mp->next = bp->redo_head;
    bp->redo_head = mp;
    bp->redo_count++;
    open_mark = mp;
}

static void close_step(Buffer *bp)
{
    if (open_mark && bp->undo_head == nullptr)
        open_mark->count = 1;
    open_mark = nullptr;
}

// A boundary with no change after it was just taken back: it is no step
// of its own for redo but the first record of the step below it. It is
// dropped when there is nothing to redo, or when an undo before had
// emptied the list: then it only marks that a command began since.
static void join_step(Buffer *bp)
{
    UndoRecord *rp = bp->redo_head;
    if (rp == nullptr || rp->type != UNDO_CMND)
        return;
    UndoRecord *mp = rp->next;
    while (mp && mp->type != UNDO_STEP)
        mp = mp->next;
    if (rp->next == nullptr || (mp && mp->count == 1)) {
        bp->redo_head = rp->next;
        bp->redo_count--;
        rec_give(rp);
        return;
    }
    if (mp && bp->undo_head == nullptr)
        mp->count = 1;
}

int undo(int f, int n)
{
    if (!f)
        n = 1;
    if (n <= 0)
        return FALSE;
    Buffer *bp = curwp->buffer;
    // The primitives would refuse, after the record was gone: the change
    // would stay while older records no longer matched the text.
    if ((bp->modes & MODE_VIEW) && bp->undo_head)
        return trefuse();
    int status = TRUE;
    bool any = bp->undo_head != nullptr;
    while (n > 0 && bp->undo_head) {
        UndoRecord *top = bp->undo_head;
        bool bare = top->type == UNDO_CMND && (top->next == nullptr || top->next->type == UNDO_CMND);
        if (!bare)
            open_step(bp);
        status = undo_op();
        while (status == TRUE && bp->undo_head && bp->undo_head->type != UNDO_CMND) {
            int lines = undo_plain ? -1 : undo_lines(bp);
            status = lines >= 0 ? lines : undo_op();
        }
        if (bare)
            join_step(bp);
        else
            close_step(bp);
        --n;
        if (status != TRUE)
            break;
    }
    if (any)
        matchfile(bp);
    return status;
}

// Re-applies the redo record on top and puts it back on the undo list as
// it was.
static int redo_op(Buffer *bp)
{
    UndoRecord *rp = bp->redo_head;
    bp->redo_head = rp->next;
    bp->redo_count--;
    ins_rec = nullptr;
    undoing = TRUE;
    undo_goto(rp->line, rp->offset);
    int status = TRUE;
    if (rp->type == UNDO_DELC || rp->type == UNDO_DSTR || rp->type == UNDO_REPC)
        status = ldelete(rp->count, FALSE);
    if (status == TRUE && rp->kept > 0)
        status = put_kept(rp->data + datasize(rp), static_cast<std::size_t>(rp->kept));
    undoing = FALSE;
    if (status != TRUE) {
        rec_give(rp);
        undo_unrecorded(bp);
        return status;
    }
    if (rp->kept > 0) {
        rp->kept = 0;
        if (auto *sp = rec_retake(rp, recsize(rp, 0)))
            rp = sp;
    }
    rp->next = bp->undo_head;
    bp->undo_head = rp;
    bp->undo_count++;
    if (changes_text(rp->type))
        bp->undo_level++;
    return TRUE;
}

// Drops the oldest undo record, a boundary recorded after the undo that
// emptied the list (by the redo command itself, or a motion since).
static void drop_stray_boundary(Buffer *bp)
{
    UndoRecord **lp = &bp->undo_head;
    while (*lp && (*lp)->next)
        lp = &(*lp)->next;
    if (*lp == nullptr || (*lp)->type != UNDO_CMND)
        return;
    rec_give(*lp);
    *lp = nullptr;
    bp->undo_count--;
}

// Redoes one step: its records in the order they were first made, then
// point as it was before the undo.
static int redo_step(Buffer *bp)
{
    std::int32_t pushed = 0;
    while (bp->redo_head && bp->redo_head->type != UNDO_STEP) {
        int status = redo_op(bp);
        if (status != TRUE)
            return status;
        ++pushed;
    }
    UndoRecord *mp = bp->redo_head;
    if (mp == nullptr)
        return TRUE;
    bp->redo_head = mp->next;
    bp->redo_count--;
    if (mp->count == 1 && bp->undo_count == pushed + 1)
        drop_stray_boundary(bp);
    undo_goto(mp->line, mp->offset);
    rec_give(mp);
    return TRUE;
}

int redo(int f, int n)
{
    if (!f)
        n = 1;
    if (n <= 0)
        return FALSE;
    Buffer *bp = curwp->buffer;
    if (bp->redo_head == nullptr) {
        treport("[Nothing to redo]");
        return FALSE;
    }
    if (bp->modes & MODE_VIEW)
        return trefuse();
    int status = TRUE;
    while (n-- > 0 && bp->redo_head && status == TRUE)
        status = redo_step(bp);
    matchfile(bp);
    return status;
}

int delete_undos(int, int)
{
    undo_zot(curwp->buffer);
    return TRUE;
}
