// Shared fixture for the editing tests: load a text, run commands the way
// the command loop does (flags, undo boundary), read the kill ring.
#pragma once

#include "fake_term.h"

#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

struct EditTest : ::testing::Test {
    void SetUp() override
    {
        // Comes first, because it gives many of the same globals their start-up values and builds
        // the buffer and window that load() needs.
        editor_setup();
        yankflag = 0;
        stabsize = 0;
        popflag = 1;
        modeflag = 1;
        curgoal = 0;
        overlap = 2;
        std::strcpy(paralead, " \t");
        fmtlead[0] = 0;
        lastmesg[0] = 0;
    }
    void TearDown() override { editor_teardown(); }

    // Replaces the buffer's text; "\n" separates lines. Point goes to the
    // start of line `line` (0-based) at `off`.
    void load(const std::string &text, int line = 0, int off = 0)
    {
        // Loading is not an edit to be undone: recording is off while the lines are replaced, and
        // undo_zot then drops the records of the old text.
        undoflag = FALSE;
        while (curbp->header->next != curbp->header)
            lfree(curbp->header->next);
        std::size_t start = 0;
        // An empty text adds no line, so point lands on the header. "a\n" adds two lines, "a" and
        // an empty one.
        if (!text.empty())
            for (;;) {
                std::size_t nl = text.find('\n', start);
                std::string part = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
                ASSERT_EQ(addline_n(curbp, part.data(), static_cast<std::int32_t>(part.size())), TRUE);
                if (nl == std::string::npos)
                    break;
                start = nl + 1;
            }
        undoflag = TRUE;
        undo_zot(curbp);
        curwp->top_line = curbp->header->next;
        at(line, off);
        for (int i = 0; i < NMARKS; ++i)
            curwp->mark_line[i] = nullptr;
        lastflag = thisflag = 0;
    }
    Line *line(int n)
    {
        // With n equal to the number of lines this gives the header, the end of the text; a larger
        // n goes round the ring to the first line again.
        Line *lp = curbp->header->next;
        while (n-- > 0)
            lp = lp->next;
        return lp;
    }
    void at(int ln, int off)
    {
        curwp->point_line = line(ln);
        curwp->point_offset = off;
    }
    void mark(int ln, int off, int i = 0)
    {
        curwp->mark_line[i] = line(ln);
        curwp->mark_offset[i] = off;
    }
    int lineno() const
    {
        // Counts from 0, as line() does. Point on the header gives the number of lines. Point must
        // be in curbp, or the walk never meets it.
        int n = 0;
        for (Line *lp = curbp->header->next; lp != curwp->point_line; lp = lp->next)
            ++n;
        return n;
    }
    // One command as the loop runs a bound key.
    int run(CommandFn fn, int f = FALSE, int n = 1)
    {
        // Flags a command sets in thisflag reach the next one through lastflag, so two run() calls
        // in a row act like two keys in a row.
        thisflag = 0;
        undo_insert(UNDO_CMND, 0, nullptr);
        int s = fn(f, n);
        lastflag = thisflag;
        return s;
    }
    // Typing a printable key (self-insertion).
    int key(int c, int f = FALSE, int n = 1) { return execute(c, f, n); }
    void typed(const std::string &s)
    {
        // The cast keeps bytes from 0x80 up from turning negative; a two-byte UTF-8 character
        // arrives as two keys.
        for (char c : s)
            key(static_cast<unsigned char>(c));
    }
    // The default is read at each call, so slot() follows kill_index as it moves.
    static std::string slot(int k = kill_index)
    {
        std::string s;
        for (KillChunk *kp = kbufh[k]; kp; kp = kp->next) {
            int from = kp == kbufh[k] ? kskip[k] : 0;
            int to = kp == kbufp[k] ? kused[k] : KBLOCK;
            s.append(kp->text + from, static_cast<std::size_t>(to - from));
        }
        return s;
    }
    static std::string text() { return buftext(curbp); }
    static std::string msg() { return lastmesg; }
};
