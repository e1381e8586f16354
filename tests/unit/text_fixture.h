// Buffer fixtures written as text with a "|" for point: every line ends in
// "\n", and a "|" after the last line end is the end of the buffer.
#pragma once

#include "fake_term.h"

#include "command/main.h"
#include "language/language.h"
#include "text/text.h"

#include <string>

// Replaces the current buffer's text and point with the fixture.
inline void load(const std::string &fixture)
{
    Line *hp = curbp->header;
    while (hp->next != hp)
        lfree(hp->next);
    Line *pl = hp;
    std::int32_t po = 0;
    std::string cur;
    bool mark_here = false;
    for (char c : fixture) {
        if (c == '|') {
            mark_here = true;
            po = static_cast<std::int32_t>(cur.size());
            continue;
        }
        if (c != '\n') {
            cur += c;
            continue;
        }
        addline_n(curbp, cur.data(), static_cast<std::int32_t>(cur.size()));
        if (mark_here)
            pl = hp->prev;
        mark_here = false;
        cur.clear();
    }
    curwp->point_line = pl;
    curwp->point_offset = pl == hp ? 0 : po;
    curwp->top_line = hp->next;
    for (int i = 0; i < NMARKS; ++i)
        curwp->mark_line[i] = nullptr;
    curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    undo_zot(curbp);
}

// The current buffer as a fixture string.
inline std::string show()
{
    std::string s;
    Line *hp = curbp->header;
    for (Line *lp = hp->next; lp != hp; lp = lp->next) {
        std::string t(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length));
        if (lp == curwp->point_line)
            t.insert(static_cast<std::size_t>(curwp->point_offset), "|");
        s += t + "\n";
    }
    if (curwp->point_line == hp)
        s += "|";
    return s;
}

// The text of the current kill-ring slot.
inline std::string killtext()
{
    std::string s;
    KillChunk *head = kbufh[kill_index], *tail = kbufp[kill_index];
    for (KillChunk *kp = head; kp; kp = kp->next) {
        int from = kp == head ? kskip[kill_index] : 0;
        int to = kp == tail ? kused[kill_index] : KBLOCK;
        s.append(kp->text + from, static_cast<std::size_t>(to - from));
    }
    return s;
}

// Sets mark 0 at the line n (0-based) and offset.
inline void setmark(int n, std::int32_t off)
{
    Line *lp = curbp->header->next;
    while (n-- > 0)
        lp = lp->next;
    curwp->mark_line[0] = lp;
    curwp->mark_offset[0] = off;
}

// Types text through the command loop's dispatch, one key per character.
inline void typein(const std::string &text)
{
    for (char c : text)
        execute(static_cast<unsigned char>(c), FALSE, 1);
}

// Evaluates one expression of the command language; "<none>" when it fails.
inline std::string eval(const char *expr)
{
    execstr = expr;
    char out[NSTRING];
    return macarg(out, NSTRING) == TRUE ? std::string(out) : std::string("<none>");
}

// Queues the bytes of s as keys, one key a byte.
inline void keys(const std::string &s)
{
    for (char c : s)
        fake->keys.push_back(static_cast<unsigned char>(c));
}
