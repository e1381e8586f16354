// Redisplay against the fake terminal: what the screen shows after edits,
// the exact bytes of small updates, reframing, horizontal scrolling,
// extended lines, highlighting and the pop-up of list buffers.
#include "fake_term.h"

#include "command/bind.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "language/language.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Every display setting a test may change, put back afterwards.
struct SavedSettings {
    int hs = hscroll, hj = hjump, ss = sscroll, mf = modeflag, hl = hilite, dh = disphigh;
    int pw = popwait, tf = timeflag, pf = posflag, du = dispundo, eol = eolexist;
    int rev = revexist, dc = discmd, gf = gflags, ts = tabsize;
    // The fields copied the settings when the object was made, so deleting it undoes what happened
    // since. A setting that a test changes but that is missing from these lists would carry over
    // into later tests.
    ~SavedSettings()
    {
        hscroll = hs, hjump = hj, sscroll = ss, modeflag = mf, hilite = hl, disphigh = dh;
        popwait = pw, timeflag = tf, posflag = pf, dispundo = du, eolexist = eol;
        revexist = rev, discmd = dc, gflags = gf, tabsize = ts;
    }
};

struct DisplayTest : ::testing::Test {
    // Owned by the fixture. It is made before the editor is set up and deleted after the editor is
    // closed, which is when the settings go back.
    SavedSettings *saved = nullptr;
    void SetUp() override { start(24, 80); }
    void TearDown() override
    {
        editor_teardown();
        delete saved;
    }
    // Opens a fresh editor of the given size and may be called repeatedly within a test. The old
    // snapshot is deleted before a new one is taken; otherwise the new one would record the
    // changed settings as the originals. Settings made before a call are therefore lost and must
    // be made again after it.
    void start(int rows, int cols)
    {
        if (saved) {
            editor_teardown();
            delete saved;
        }
        saved = new SavedSettings;
        editor_setup(rows, cols);
        // Standout and erase to end of line are taken as present unless a test turns them off.
        revexist = TRUE;
        eolexist = TRUE;
    }
    // Fills the current buffer with lines and puts point on the first one.
    void fill(std::initializer_list<const char *> lines)
    {
        for (const char *s : lines)
            addline(curbp, s);
        curwp->top_line = curwp->point_line = curbp->header->next;
        curwp->point_offset = 0;
        // The lines were added straight to the buffer, so the window is asked here for a full
        // repaint and a new mode line.
        curwp->flags |= WF_HARD | WF_MODE;
    }
    Line *line(int n)   // n-th text line, from 1
    {
        Line *lp = curbp->header->next;
        // The number must lie within the buffer: one step past the last line reaches the header,
        // which is not a text line.
        while (--n > 0)
            lp = lp->next;
        return lp;
    }
    void moveto(int lineno, int off)
    {
        curwp->point_line = line(lineno);
        curwp->point_offset = off;
        curwp->flags |= WF_MOVE;
    }
    // Reads what the fake terminal shows, not the editor's own copy of the screen.
    std::string row(int r) { return fake->grid[static_cast<std::size_t>(r)]; }
    // Adjusts to the current terminal width, which also cuts a longer string.
    std::string pad(std::string s, char f = ' ')
    {
        s.resize(static_cast<std::size_t>(fake->cols), f);
        return s;
    }
    // Update, then forget what was sent so far.
    void settle()
    {
        update(TRUE);
        fake->log.clear();
    }
};

// On 24 rows the text takes rows 0 to 21, the mode line row 22 and messages row 23. The tab after
// second runs from column 6 to 8.
TEST_F(DisplayTest, EditsShowOnTheScreenWithTheModeLine)
{
    update(FALSE);
    EXPECT_EQ(row(0), pad(""));
    EXPECT_EQ(row(22), pad("==== Kadrel 4.00 () == main ==", '='));
    ASSERT_EQ(linstr("first line"), TRUE);
    ASSERT_EQ(lnewline(), TRUE);
    ASSERT_EQ(linstr("second\tTab"), TRUE);
    ASSERT_EQ(lnewline(), TRUE);
    ASSERT_EQ(linsert(1, 0x01), TRUE);
    ASSERT_EQ(linsert(1, 0x7f), TRUE);
    update(FALSE);
    EXPECT_EQ(row(0), pad("first line"));
    EXPECT_EQ(row(1), pad("second  Tab"));
    EXPECT_EQ(row(2), pad("^A^?"));
    EXPECT_EQ(row(3), pad(""));
    EXPECT_EQ(row(22), pad("=*== Kadrel 4.00 () == main ==", '='));
    EXPECT_EQ(fake->row, 2);
    EXPECT_EQ(fake->col, 4);

    // Joining the lines again.
    curwp->point_line = line(1);
    curwp->point_offset = line(1)->length;
    ASSERT_EQ(ldelete(1, FALSE), TRUE);
    update(FALSE);
    // The joined text is 16 columns wide, so the tab now runs to column 24 and shows as eight
    // blanks.
    EXPECT_EQ(row(0), pad("first linesecond" + std::string(8, ' ') + "Tab"));
    EXPECT_EQ(row(1), pad("^A^?"));
    EXPECT_EQ(row(2), pad(""));
    check_rings();
}

// In the log <0,3> is a cursor move to row 0, column 3, and <ce> an erase to the end of the line;
// other characters are sent as they stand.
struct BytesCase {
    const char *name;
    const char *text;      // the line before
    int point;             // point's offset before the edit
    int del;               // characters deleted forward (0: insert 'X')
    const char *log;       // exactly what reaches the terminal
};

// Output starts at the first cell that differs. For hello with X put in at 2, the cells Xllo are
// sent and the cursor goes back to column 3. Six trailing blanks are replaced by one erase, while
// three are cheaper to send as blanks.
TEST_F(DisplayTest, SmallEditsSendOnlyTheDifference)
{
    const BytesCase cases[] = {
        {"insert at the end", "hello", 5, 0, "X"},
        {"insert in the middle", "hello", 2, 0, "Xllo<0,3>"},
        {"delete at the end", "hello", 4, 1, " <0,4>"},
        {"blank tail erased", "hello,world", 5, 6, "<ce>"},
        {"short blank tail sent", "hello wor", 6, 3, "   <0,6>"},
        {"delete in the middle", "abcdef", 1, 1, "cdef <0,1>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(24, 80);
        fill({c.text});
        // Marked as changed beforehand, so the edit does not alter the mode line and add its bytes
        // to the log.
        curbp->flags |= BF_CHANGED;
        settle();
        moveto(1, c.point);
        // Updates once more so that the cursor is already at the edit; its move would otherwise be
        // logged too.
        settle();
        ASSERT_EQ(c.del ? ldelete(c.del, FALSE) : linsert(1, 'X'), TRUE);
        update(FALSE);
        EXPECT_EQ(fake->log, c.log);
    }
}

// The same edit that was one <ce> above now costs six blanks and a cursor move back to column 5.
TEST_F(DisplayTest, WithoutEraseTheBlankTailIsSent)
{
    eolexist = FALSE;
    fill({"hello,world"});
    curbp->flags |= BF_CHANGED;
    settle();
    moveto(1, 5);
    settle();
    ASSERT_EQ(ldelete(6, FALSE), TRUE);
    update(FALSE);
    EXPECT_EQ(fake->log, "      <0,5>");
    EXPECT_EQ(row(0), pad("hello"));
}

TEST_F(DisplayTest, MovingPointSendsOnlyTheCursor)
{
    fill({"abc", "def"});
    settle();
    moveto(2, 1);
    update(FALSE);
    EXPECT_EQ(fake->log, "<1,1>");
}

// A queued key or a playing macro holds back update(FALSE), and the change stays pending until a
// later update. update(TRUE) paints even though a key waits.
TEST_F(DisplayTest, NothingIsSentWhileKeysWaitOrAMacroPlays)
{
    fill({"abc"});
    qin('x');
    update(FALSE);
    EXPECT_EQ(fake->log, "");
    update(TRUE);
    EXPECT_EQ(row(0), pad("abc"));
    qpop();
    fake->log.clear();
    linsert(1, 'z');
    kbdmode = KBD_PLAY;
    update(FALSE);
    EXPECT_EQ(fake->log, "");
    kbdmode = KBD_STOP;
    update(FALSE);
    EXPECT_EQ(row(0), pad("zabc"));
}

// The rows already painted stay, and the others keep VF_CHANGED so that the next update can finish
// them. Row 0 is sent before the key shows up; rows 1 and 2 follow later.
TEST_F(DisplayTest, KeysArrivingMidUpdateStopTheRest)
{
    fill({"one", "two", "three"});
    settle();
    for (int n = 1; n <= 3; ++n) {
        curwp->point_line = line(n);
        curwp->point_offset = 0;
        linsert(1, '+');
    }
    curwp->flags |= WF_HARD;
    // The terminal's own check is saved and put back before the second update, which must run to
    // its end.
    auto saved_port = termport.bytes_waiting;
    termport.bytes_waiting = waiting_late;
    waiting_after = 2;   // the check at the start and the one before row 0
    update(FALSE);
    termport.bytes_waiting = saved_port;
    EXPECT_EQ(row(0), pad("+one"));
    EXPECT_EQ(row(1), pad("two"));
    EXPECT_TRUE(vscreen[1]->flags & VF_CHANGED);
    update(FALSE);
    EXPECT_EQ(row(1), pad("+two"));
    EXPECT_EQ(row(2), pad("+three"));
}

// A set sgarbf asks for a complete redraw and is cleared by it. With bit 0x02 of gflags the redraw
// is still done, but the clear is left out.
TEST_F(DisplayTest, FullRedrawClearsUnlessSuppressed)
{
    update(FALSE);
    EXPECT_NE(fake->log.find("<cl>"), std::string::npos);
    EXPECT_EQ(sgarbf, FALSE);
    fake->log.clear();
    sgarbf = TRUE;
    gflags |= 0x02;
    update(FALSE);
    EXPECT_EQ(fake->log.find("<cl>"), std::string::npos);
    EXPECT_EQ(sgarbf, FALSE);
}

// The last of the 80 columns is kept for the $ that marks hidden text, so 79 characters show.
// Point at column 79 no longer fits, and the window shifts by one, which the mode line reports as
// [<1].
TEST_F(DisplayTest, LongLineShowsDollarAndScrollsSideways)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += static_cast<char>('0' + i % 10);
    fill({text.c_str()});
    update(FALSE);
    EXPECT_EQ(row(0), text.substr(0, 79) + "$");

    moveto(1, 79);
    update(FALSE);
    EXPECT_EQ(curwp->first_col, 1);
    EXPECT_EQ(row(0), text.substr(1, 79) + "$");
    EXPECT_EQ(row(22), pad("==== Kadrel 4.00 [<1]() == main ==", '='));
    EXPECT_EQ(fake->col, 78);

    moveto(1, 0);
    update(FALSE);
    EXPECT_EQ(curwp->first_col, 0);
    EXPECT_EQ(row(0), text.substr(0, 79) + "$");
    EXPECT_EQ(row(22), pad("==== Kadrel 4.00 () == main ==", '='));

    // The shift now grows in steps of 10. For column 100 a shift of 20 would leave the cursor at
    // 80, beyond the edge, so it becomes 30 and the cursor stands at 70.
    hjump = 10;
    moveto(1, 100);
    update(FALSE);
    EXPECT_EQ(curwp->first_col, 30);
    EXPECT_EQ(fake->col, 70);
    EXPECT_EQ(row(0), pad(text.substr(30)));
}

// With hscroll off, just the line holding point is shifted and first_col stays 0. The $ in column
// 0 stands for the hidden left part: text from 74 starts in column 1, so point at 100 appears at
// 100 - 73 = 27.
TEST_F(DisplayTest, ExtendedLineWhenNotScrollingTheWindow)
{
    hscroll = FALSE;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += static_cast<char>('a' + i % 26);
    fill({text.c_str(), "short"});
    moveto(1, 100);
    update(FALSE);
    EXPECT_EQ(curwp->first_col, 0);
    EXPECT_EQ(row(0), "$" + text.substr(74, 78) + "$");
    EXPECT_EQ(fake->row, 0);
    EXPECT_EQ(fake->col, 27);
    EXPECT_EQ(row(1), pad("short"));

    // Further right the line is shifted by 137 instead of 73, so point appears at 144 - 137 = 7.
    // The rest of the text now fits and no $ follows it.
    moveto(1, 144);
    update(FALSE);
    EXPECT_EQ(row(0), pad("$" + text.substr(138)));
    EXPECT_EQ(fake->col, 7);

    // Once point leaves the line, it is painted from its start again.
    moveto(2, 0);
    update(FALSE);
    EXPECT_EQ(row(0), text.substr(0, 79) + "$");
    EXPECT_EQ(fake->row, 1);
}

// With disphigh set, a high byte shows as ^! and the character 0x80 below it: 0xe9 becomes ^!i,
// and 0x81 becomes ^!^A because its remainder is a control character.
TEST_F(DisplayTest, HighBytesAndTabs)
{
    disphigh = TRUE;
    fill({"\x81x\x89y\xe9"});
    update(FALSE);
    EXPECT_EQ(row(0), pad("^!^Ax^!^Iy^!i"));
    disphigh = FALSE;
    tabsize = 0;
    start(24, 80);
    // The call to start put the old tab size back, so it has to be set again here.
    tabsize = 0;
    fill({"a\tb"});
    update(FALSE);
    EXPECT_EQ(row(0), pad("a^Ib"));
}

// A positive force_row counts from the top and a negative one from the bottom of the 22 rows: 3
// gives row 2, -2 gives row 20. Zero centres on row 11, and values beyond the window stop at its
// edge. The request is used up by the update, so force_row returns to 0.
TEST_F(DisplayTest, ReframePutsPointOnTheForcedRow)
{
    for (int i = 1; i <= 100; ++i)
        addline(curbp, std::to_string(i).c_str());
    curwp->top_line = curwp->point_line = line(1);
    update(FALSE);
    struct {
        int force, toprow;   // toprow: the row point lands on
    } cases[] = {{1, 0}, {3, 2}, {-1, 21}, {-2, 20}, {0, 11}, {50, 21}, {-50, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.force);
        moveto(50, 0);
        curwp->force_row = static_cast<signed char>(c.force);
        curwp->flags |= WF_FORCE;
        update(FALSE);
        EXPECT_EQ(fake->row, c.toprow);
        EXPECT_EQ(row(c.toprow), pad("50"));
        EXPECT_EQ(curwp->force_row, 0);
    }
}

TEST_F(DisplayTest, ReframeCentresOrScrollsSmoothly)
{
    for (int i = 1; i <= 100; ++i)
        addline(curbp, std::to_string(i).c_str());
    curwp->top_line = curwp->point_line = line(1);
    update(FALSE);
    moveto(23, 0);           // one line below the 22-row window
    update(FALSE);
    EXPECT_EQ(row(11), pad("23"));

    // Back to the first page, so the same move starts from the same place.
    curwp->top_line = line(1);
    curwp->flags |= WF_HARD;
    sscroll = TRUE;
    moveto(23, 0);
    update(FALSE);
    EXPECT_EQ(row(0), pad("2"));
    EXPECT_EQ(row(21), pad("23"));
    EXPECT_EQ(fake->row, 21);
    moveto(1, 0);            // above the window: it lands on the top row
    update(FALSE);
    EXPECT_EQ(row(0), pad("1"));
    EXPECT_EQ(fake->row, 0);

    // Point moved away without any hint: the window still follows it.
    sscroll = FALSE;
    curwp->point_line = line(80);
    update(FALSE);
    EXPECT_EQ(row(11), pad("80"));
    EXPECT_EQ(fake->row, 11);
}

// Two lines fill rows 0 and 1; below them the text area up to row 21 must be blank.
TEST_F(DisplayTest, RowsPastTheEndStayBlank)
{
    fill({"one", "two"});
    update(FALSE);
    EXPECT_EQ(row(1), pad("two"));
    for (int r = 2; r < 22; ++r)
        EXPECT_EQ(row(r), pad("")) << r;
}

TEST_F(DisplayTest, RegionBetweenMarksIsHighlighted)
{
    fill({"abcdef", "ghijkl", "mnop", "qrs"});
    hilite = 0;
    curwp->mark_line[0] = line(3);
    curwp->mark_offset[0] = 1;
    curwp->mark_line[1] = line(1);
    curwp->mark_offset[1] = 2;
    update(FALSE);
    // Reads pscreen, which holds the rows as they were last sent.
    auto span = [](int r) { return std::make_pair(pscreen[r]->hl_start, pscreen[r]->hl_end); };
    EXPECT_EQ(span(0), std::make_pair(2, 6));
    EXPECT_EQ(span(1), std::make_pair(0, 6));
    EXPECT_EQ(span(2), std::make_pair(0, 1));
    EXPECT_EQ(span(3), std::make_pair(NOSPAN_START, 0));
    EXPECT_NE(fake->log.find("<so>cdef"), std::string::npos);
    EXPECT_FALSE(fake->reverse);   // reverse video is off after every row
    // The flag stays on while a region is shown, so the next update works the rows out again and
    // notices a changed mark.
    EXPECT_TRUE(curwp->flags & WF_HARD);

    // Removing a mark removes the highlight at the next update.
    curwp->mark_line[1] = nullptr;
    update(FALSE);
    update(FALSE);
    EXPECT_EQ(span(0), std::make_pair(NOSPAN_START, 0));
    EXPECT_EQ(span(1), std::make_pair(NOSPAN_START, 0));

    // Highlighting switched off.
    hilite = 255;
    update(FALSE);
    EXPECT_EQ(span(2), std::make_pair(NOSPAN_START, 0));
}

// A full mode line through update first, then single fields by calling modeline directly. The gaps
// are filled with = for the current window, with - for others, and with blanks for others when
// standout exists.
TEST_F(DisplayTest, ModeLineFields)
{
    ASSERT_EQ(linstr("text"), TRUE);
    curbp->modes |= MODE_WRAP;
    std::strcpy(curbp->name, "notes");
    std::strcpy(curbp->file_name, "notes.txt");
    update(FALSE);
    EXPECT_EQ(row(22), "=*== Kadrel 4.00 (WRAP) == notes == File: notes.txt ============================");

    struct Case {
        const char *name;
        bool current;
        // Values for revexist, the buffer's flags and modes, first_col, posflag and dispundo, in
        // this order.
        int rev, flags, modes, fcol, pos, undo;
        const char *text;   // before the fill
        char fill;
    } cases[] = {
        {"other, standout", false, TRUE, 0, 0, 0, 0, 0, "     Kadrel 4.00 ()    main    ", ' '},
        {"other, no standout", false, FALSE, 0, 0, 0, 0, 0, "---- Kadrel 4.00 () -- main --", '-'},
        {"flags", true, TRUE, BF_TRUNCATED | BF_CHANGED | BF_NARROWED, 0, 0, 0, 0,
         "#*<> Kadrel 4.00 () == main ==", '='},
        {"modes", true, TRUE, 0, MODE_WRAP | MODE_EXACT | MODE_ABBREV, 0, 0, 0,
         "==== Kadrel 4.00 (WRAP EXACT ABBREV) == main ==", '='},
        {"scrolled", true, TRUE, 0, 0, 8, 0, 0, "==== Kadrel 4.00 [<8]() == main ==", '='},
        {"position", true, TRUE, 0, 0, 0, TRUE, 0, "==== Kadrel 4.00 L:1 C:4 () == main ==", '='},
        {"position elsewhere", false, TRUE, 0, 0, 0, TRUE, 0, "     Kadrel 4.00 ()    main    ", ' '},
        {"undo count", true, TRUE, 0, 0, 0, 0, TRUE, "==== Kadrel 4.00 {1} () == main ==", '='},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(curbp->name, "main");
        curbp->file_name[0] = 0;
        // Assigned rather than combined, so a case takes over nothing from the one before.
        curbp->flags = static_cast<unsigned char>(c.flags);
        curbp->modes = static_cast<std::uint32_t>(c.modes);
        revexist = c.rev;
        posflag = c.pos;
        dispundo = c.undo;
        // A copy at another address is not curwp, so modeline draws it as some other window. It
        // still has the same buffer and the same row.
        Window other = *curwp;
        other.first_col = c.fcol;
        if (c.current) {
            curwp->first_col = c.fcol;
            modeline(curwp);
        } else {
            modeline(&other);
        }
        curwp->first_col = 0;
        // The row has no terminator, so its 80 cells are copied by count.
        std::string got(reinterpret_cast<char *>(vscreen[22]->text), 80);
        EXPECT_EQ(got, pad(c.text, c.fill));
        EXPECT_EQ(vscreen[22]->hl_start, 0);
        EXPECT_EQ(vscreen[22]->hl_end, 80);
    }
}

TEST_F(DisplayTest, ModeLineTimeAndOverflow)
{
    timeflag = TRUE;
    update(FALSE);
    char now[6];
    getdtime(now);
    // Eighteen characters up to the bracket, five for the time, then the closing bracket and a
    // blank make 25.
    EXPECT_EQ(row(22).substr(0, 25), std::string("==== Kadrel 4.00 [") + now + "] ");
    EXPECT_STREQ(lasttime, now);
    timeflag = FALSE;

    std::string longname(200, 'f');
    std::strcpy(curbp->file_name, longname.c_str());
    curwp->flags |= WF_MODE;
    update(FALSE);
    // A mode line too long for the screen ends in the same $ as a long text line.
    EXPECT_EQ(row(22).back(), '$');
}

TEST_F(DisplayTest, NoModeLinesGiveTheRowToText)
{
    modeflag = FALSE;
    for (int i = 1; i <= 30; ++i)
        addline(curbp, std::to_string(i).c_str());
    curwp->top_line = curwp->point_line = line(1);
    curwp->flags |= WF_HARD;
    update(FALSE);
    EXPECT_EQ(row(22), pad("23"));
}

// The first page holds 22 of the 30 items and the prompt waits on the message row. A key other
// than a blank ends the list and is kept in charpending, with cpending set, so that tgetc returns
// it as the next command key. The window is then marked for repainting, since the list has covered
// it.
TEST_F(DisplayTest, PopUpStopsAtMoreAndKeepsTheKey)
{
    Buffer *bp = bfind("[List]", TRUE, BF_INVISIBLE);
    ASSERT_NE(bp, nullptr);
    for (int i = 1; i <= 30; ++i)
        addline(bp, ("item " + std::to_string(i)).c_str());
    update(FALSE);
    fake->keys = {'x'};
    EXPECT_EQ(pop(bp), TRUE);
    EXPECT_EQ(row(0), pad("item 1"));
    EXPECT_EQ(row(21), pad("item 22"));
    EXPECT_EQ(row(23), pad("--- more ---"));
    EXPECT_TRUE(cpending);
    EXPECT_EQ(charpending, 'x');
    EXPECT_TRUE(fake->keys.empty());
    EXPECT_EQ(tgetc(), 'x');
    EXPECT_FALSE(cpending);
    EXPECT_TRUE((curwp->flags & (WF_HARD | WF_MODE)) == (WF_HARD | WF_MODE));
    update(FALSE);
    EXPECT_EQ(row(0), pad(""));
    EXPECT_EQ(row(22), pad("==== Kadrel 4.00 () == main ==", '='));
}

// The first blank turns to the page with items 23 to 30, and the second answers the closing line
// of 42 dashes. Both are used up, so no key is left pending and q stays in the queue.
TEST_F(DisplayTest, PopUpPagesWithSpaces)
{
    Buffer *bp = bfind("[List]", TRUE, BF_INVISIBLE);
    for (int i = 1; i <= 30; ++i)
        addline(bp, ("item " + std::to_string(i)).c_str());
    fake->keys = {' ', ' ', 'q'};
    EXPECT_EQ(pop(bp), TRUE);
    EXPECT_EQ(row(0), pad("item 23"));
    EXPECT_EQ(row(7), pad("item 30"));
    EXPECT_EQ(row(8), pad(std::string(42, '-')));
    EXPECT_FALSE(cpending);
    EXPECT_EQ(fake->keys.size(), 1u);   // the last wait took one space

    // A list that fills its page exactly waits once, with "--- more ---".
    start(24, 80);
    bp = bfind("[List]", TRUE, BF_INVISIBLE);
    for (int i = 1; i <= 21; ++i)
        addline(bp, ("item " + std::to_string(i)).c_str());
    fake->keys = {' ', 'q'};
    pop(bp);
    EXPECT_EQ(fake->keys.size(), 1u);
    EXPECT_EQ(row(23), pad("--- more ---"));

    // Without waiting no key is read.
    start(24, 80);
    // Set after start, which would have put it back.
    popwait = FALSE;
    bp = bfind("[List]", TRUE, BF_INVISIBLE);
    addline(bp, "only");
    fake->keys = {'q'};
    pop(bp);
    EXPECT_EQ(fake->keys.size(), 1u);
    EXPECT_EQ(row(0), pad("only"));
}

// Sizes from 4 by 3 up to 100 by 300, each with both ways of scrolling sideways. The cursor must
// stay inside the screen even where the line is far wider than the window.
TEST_F(DisplayTest, SmallestAndLargeTerminals)
{
    for (auto [rows, cols] : {std::pair{4, 3}, std::pair{5, 10}, std::pair{100, 300}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        for (int hs : {TRUE, FALSE}) {
            start(rows, cols);
            hscroll = hs;
            update(FALSE);
            ASSERT_EQ(linstr("a fairly long line of text for a narrow screen"), TRUE);
            update(FALSE);
            EXPECT_GE(fake->col, 0);
            EXPECT_LT(fake->col, cols);
            curwp->point_offset = 3;
            curwp->flags |= WF_MOVE;
            update(FALSE);
            EXPECT_LT(fake->col, cols);
            mlwrite("a message wider than the screen %d", 12345);
            // The message is cut before the last column of the bottom row, which stays blank.
            EXPECT_EQ(row(rows - 1).back(), ' ');
            // The mode line sits directly below the window's text rows.
            int mrow = curwp->top_row + curwp->rows;
            EXPECT_EQ(row(mrow)[0], '=');
            check_rings();
        }
    }
    // The loop ended on the terminal with 100 rows, so its mode line is in row 98, above the
    // message row.
    EXPECT_EQ(row(98), pad("=*== Kadrel 4.00 () == main ==", '='));
}

} // namespace
