// Following the terminal: bracketed paste from the recogniser to the text
// (prompts and keyboard macros too), the layout of every screen after a
// size change, and the first-screen hint.
#include "edit_helpers.h"

#include "command/bind.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "display/term.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives the editor through a fake terminal and checks the buffer, the windows and the drawn
// screen. In the paste tests the recogniser turns everything between these two markers into a
// single KEY_PASTE and keeps the text aside, and executing that key inserts it. The resize tests
// change the terminal size and compare where the windows of each screen end. The hint tests run
// the edit loop with a key bound to probe, which records what had been drawn when the first key
// arrived.
const char START[] = "\x1b[200~";
const char END[] = "\x1b[201~";

std::deque<int> bytes_of(const std::string &s)
{
    std::deque<int> d;
    // Going through unsigned char keeps bytes above 127 from turning into negative key values.
    for (unsigned char c : s)
        d.push_back(c);
    return d;
}

// Hands the queued fake bytes out in bursts of `burst`, as a read of a
// terminal does.
int burst = 7;
// Gives at most the smaller of max and burst bytes, and 0 once the queue is empty.
int bulk(unsigned char *buf, int max)
{
    int n = 0;
    while (n < max && n < burst && !fake->bytes.empty()) {
        buf[n++] = static_cast<unsigned char>(fake->bytes.front());
        fake->bytes.pop_front();
    }
    return n;
}

struct PasteTest : EditTest {
    void SetUp() override
    {
        EditTest::SetUp();
        ASSERT_EQ(addkey(START, KEY_PASTE), TRUE);
        // This sequence shares its first two bytes with the paste marker, so the recogniser has to
        // read on before it can tell them apart.
        ASSERT_EQ(addkey("\x1b[A", 0x850), TRUE);
    }
    void TearDown() override
    {
        // The hook is global; clearing it keeps later tests from reading in bursts.
        termport.read_bulk = nullptr;
        EditTest::TearDown();
    }
    // Keys the recogniser makes of these bytes.
    std::vector<int> keys_of(const std::string &s)
    {
        fake->bytes = bytes_of(s);
        std::vector<int> out;
        // Input can wait in three places: the fake queue, the queue behind qempty and the one
        // behind typahead. Stopping before all are empty would lose keys.
        while (!fake->bytes.empty() || !qempty() || typahead())
            out.push_back(ttgetc());
        return out;
    }
    std::string pasted() { return std::string(paste_text(), static_cast<std::size_t>(paste_length())); }
};

TEST_F(PasteTest, RecogniserDeliversOneKeyAndTheTextWithBreaksAsCR)
{
    // Bursts of 1 and 3 split the six-byte markers across reads, while 4096 delivers everything at
    // once.
    for (int b : {0, 1, 3, 7, 4096}) {
        SCOPED_TRACE(b);
        burst = b;
        termport.read_bulk = b ? bulk : nullptr;   // 0: byte by byte
        // The three kinds of line break each become one CR. The body ends with an unfinished end
        // marker directly before the real one, so the recogniser must start matching anew at each
        // escape.
        std::string body = "a\r\nb\nc\rd\te\x01\x1b[A\x1b[201x\x1b\x1b[20";
        EXPECT_EQ(keys_of(std::string(START) + body + END + "q\x1b[Az"),
                  (std::vector<int>{KEY_PASTE, 'q', 0x850, 'z'}));
        // Keys in it stay text; so does a marker that does not finish.
        EXPECT_EQ(pasted(), "a\rb\rc\rd\te\x01\x1b[A\x1b[201x\x1b\x1b[20");
    }
}

TEST_F(PasteTest, PasteWithoutItsEndStopsAtTheSilence)
{
    termport.read_bulk = bulk;
    burst = 3;
    // The input ends inside an end marker. The key is still delivered, and the bytes held back for
    // the marker become text.
    EXPECT_EQ(keys_of(std::string(START) + "half\x1b[20"), std::vector<int>{KEY_PASTE});
    EXPECT_EQ(pasted(), "half\x1b[20");
}

// Runs a KEY_PASTE of text through the edit loop's dispatch.
int paste_key(const std::string &text)
{
    // pastetext only points into this string, so it must outlive the call; hence static.
    static std::string held;
    held = text;
    pastetext = held.c_str();
    pastelen = static_cast<std::int32_t>(held.size());
    return execute(KEY_PASTE, FALSE, 1);
}

TEST_F(PasteTest, InsertsLiterallyInEveryModeAsOneUndoStep)
{
    struct Case {
        // Each mode would spoil a paste handled as typing: C mode would indent, wrap would break
        // lines at column 5, overwrite would replace "cdef" and abbreviation would expand "zz". In
        // the last case "\rlast\r" after "end" gives two lines and no empty third.
        std::uint32_t modes;
        const char *before;
        int line, off;
        const char *paste, *after;
    } cases[] = {
        {MODE_CMODE | MODE_WRAP, "int f()", 0, 7, "\r{\r\tif (x) {\r  y;}\r}", "int f()\n{\n\tif (x) {\n  y;}\n}"},
        {MODE_OVER, "abcdef", 0, 2, "XY", "abXYcdef"},
        {MODE_ABBREV | MODE_WRAP, "one two", 0, 3, " zz zz zz zz zz zz", "one zz zz zz zz zz zz two"},
        {0, "", 0, 0, "\rx\r", "\nx"},
        {0, "end", 0, 3, "\rlast\r", "end\nlast"},
    };
    fillcol = 5;
    ab_insert("zz", "EXPANDED");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.paste);
        load(c.before, c.line, c.off);
        curbp->modes = c.modes;
        // Typing and deleting a letter leaves an undo step right before the paste, which must not
        // be merged with it. In overwrite mode the q would replace a letter of the text, so the
        // step is left out.
        if (!(c.modes & MODE_OVER)) {
            execute('q', FALSE, 1);      // typing just before the paste
            execute(KEY_CTRL | 'H', FALSE, 1);
        }
        ASSERT_EQ(paste_key(c.paste), TRUE);
        EXPECT_EQ(buftext(curbp), c.after);
        check_rings();
        execute(KEY_CTRL | '_', FALSE, 1);
        EXPECT_EQ(buftext(curbp), c.before) << "one undo takes the whole paste back";
        check_rings();
        ASSERT_EQ(redo(FALSE, 1), TRUE);
        EXPECT_EQ(buftext(curbp), c.after) << "redo puts it back whole";
        ASSERT_EQ(undo(FALSE, 1), TRUE);
        EXPECT_EQ(buftext(curbp), c.before);
    }
    // The abbreviations are global and would otherwise expand in later tests.
    ab_clean();
}

TEST_F(PasteTest, AtTheEndAFinalBreakAddsNoEmptyLine)
{
    load("", 0, 0);
    // The header stands for the end of the buffer, behind its last line. Point stays there after
    // each paste, so the next one continues with a new line.
    curwp->point_line = curbp->header;
    ASSERT_EQ(paste_key("a\rb\r"), TRUE);
    EXPECT_EQ(buftext(curbp), "a\nb");
    EXPECT_EQ(curwp->point_line, curbp->header);
    ASSERT_EQ(paste_key("c\r"), TRUE);
    EXPECT_EQ(buftext(curbp), "a\nb\nc");
}

// Point ends at the end of the buffer, where the window's top was: the
// pasted lines above it must show, in this window and in another one on
// the same empty buffer.
TEST_F(PasteTest, PasteIntoAnEmptyBufferShowsOnTheScreen)
{
    load("", 0, 0);
    curwp->point_line = curbp->header;
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    // Draws both windows while the buffer is empty, so that each has its top at the end of the
    // buffer before the paste puts lines above it.
    update(TRUE);
    ASSERT_EQ(paste_key("one\rtwo\rthree\r"), TRUE);
    EXPECT_EQ(buftext(curbp), "one\ntwo\nthree");
    update(TRUE);
    for (Window *wp = wheadp; wp; wp = wp->next) {
        SCOPED_TRACE(wp == curwp ? "current window" : "other window");
        EXPECT_EQ(fake->grid[wp->top_row].substr(0, 3), "one");
        EXPECT_EQ(fake->grid[wp->top_row + 2].substr(0, 5), "three");
    }
    check_rings();
}

TEST_F(PasteTest, OtherWindowsKeepTheirPlaces)
{
    load("first\nsecond\nthird", 1, 3);
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    // There are two windows, so the other one is either next after the current or the first.
    Window *other = wheadp == curwp ? curwp->next : wheadp;
    other->point_line = line(2);
    other->point_offset = 2;
    other->mark_line[0] = line(1);
    other->mark_offset[0] = 4;
    // The paste splits "second" after "sec". The mark was at offset 4, one character past the
    // split, so it moves to the new line at offset 1 plus 1 for the "B". The point on "third" only
    // moves down a line.
    ASSERT_EQ(paste_key("A\rB"), TRUE);
    EXPECT_EQ(buftext(curbp), "first\nsecA\nBond\nthird");
    EXPECT_EQ(other->point_line, line(3));
    EXPECT_EQ(other->point_offset, 2);
    EXPECT_EQ(other->mark_line[0], line(2));
    EXPECT_EQ(other->mark_offset[0], 2);
    check_rings();
}

TEST_F(PasteTest, RefusedInViewMode)
{
    load("keep", 0, 2);
    curbp->modes |= MODE_VIEW;
    // Counted after loading, so the refused paste must not leave even an empty undo step.
    int undos = curbp->undo_count;
    EXPECT_EQ(paste_key("no"), FALSE);
    EXPECT_STREQ(lastmesg, "[Key illegal in VIEW mode]");
    EXPECT_EQ(buftext(curbp), "keep");
    EXPECT_EQ(curbp->undo_count, undos);
}

TEST_F(PasteTest, PromptTakesTheFirstLine)
{
    fake->bytes = bytes_of(std::string(START) + "name.txt\r\nrest\rmore" + END);
    ASSERT_EQ(ttgetc(), KEY_PASTE);
    // The paste text is already stored, so the prompt gets only key codes. The break in the paste
    // must not end the prompt: the last key has to be consumed as well.
    fake->keys = {'a', KEY_PASTE, KEY_CTRL | 'M'};
    char buf[NSTRING];
    EXPECT_EQ(getstring(buf, NSTRING, KEY_CTRL | 'M'), TRUE);
    EXPECT_STREQ(buf, "aname.txt");
    EXPECT_TRUE(fake->keys.empty());
}

TEST_F(PasteTest, MacroPlaysTheSamePastes)
{
    load("", 0, 0);
    curwp->point_line = curbp->header;
    // In C mode, text replayed as typing would gain extra indentation, which the final comparison
    // would show.
    curbp->modes = MODE_CMODE;
    // Two pastes read by the recogniser while the macro records.
    begin_macro(FALSE, 1);
    for (const char *p : {"{\r\tx;\r}\r", "y\r"}) {
        fake->bytes = bytes_of(std::string(START) + p + END);
        // ttgetc turns the bytes into KEY_PASTE, and passing that code on through the fake keys
        // lets tgetc record it in the macro.
        fake->keys = {ttgetc()};
        int c = tgetc();
        ASSERT_EQ(c, KEY_PASTE);
        execute(c, FALSE, 1);
    }
    fake->keys = {KEY_CTLX | ')'};
    execute(tgetc(), FALSE, 1);
    ASSERT_EQ(kbdmode, KBD_STOP);
    EXPECT_EQ(buftext(curbp), "{\n\tx;\n}\ny");
    // A later paste from the terminal does not change what plays.
    fake->bytes = bytes_of(std::string(START) + "other" + END);
    // This replaces the stored paste text, so the macro can play correctly only from its own
    // copies.
    ttgetc();
    execute_macro(TRUE, 2);
    while (kbdmode == KBD_PLAY) {
        int c = tgetc();
        // tgetc can leave play mode in the very call that returns a key. A paste returned that way
        // is still executed; any other key ends the loop.
        if (kbdmode != KBD_PLAY && c != KEY_PASTE)
            break;
        execute(c, FALSE, 1);
    }
    // One copy from the recording and two from the playback make three.
    EXPECT_EQ(buftext(curbp), "{\n\tx;\n}\ny\n{\n\tx;\n}\ny\n{\n\tx;\n}\ny");
}

// ---- the layout after a size change

std::vector<int> mode_rows(Screen *sp)
{
    // The first row below a window's text is its top row plus its height, and that is where its
    // mode line goes.
    std::vector<int> rows;
    for (Window *wp = sp->windows; wp; wp = wp->next)
        rows.push_back(wp->top_row + wp->rows);
    return rows;
}

struct ResizeTest : EditTest {
    void TearDown() override
    {
        cmdbusy = FALSE;
        EditTest::TearDown();
    }
};

TEST_F(ResizeTest, EveryScreenFollows)
{
    load("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\ns\nt\nu\nv\nw\nx\ny\nz");
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    Screen *mainsp = first_screen;
    ASSERT_EQ(find_named_screen("two"), TRUE);
    Screen *two = first_screen;
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    // The lower window is made current so that the 12-line step has to take the current window
    // away.
    next_window(FALSE, 1);        // the lower window is current on "two"
    ASSERT_EQ(mode_rows(two), (std::vector<int>{10, 22}));

    // The last mode line is always two rows above the height, so 40 lines give 38. At 12 lines it
    // would be row 10, where the upper window already ends, so the lower window goes. Growing to
    // 30 lines does not bring it back.
    struct Step {
        int lines, cols;
        std::vector<int> rows;
    } steps[] = {{40, 120, {10, 38}}, {15, 60, {10, 13}}, {12, 60, {10}}, {30, 100, {28}}};
    for (const Step &st : steps) {
        SCOPED_TRACE(st.lines);
        term_resize(st.lines, st.cols);
        EXPECT_EQ(mode_rows(two), st.rows);
        EXPECT_EQ(mode_rows(mainsp), st.rows);
        // The bottom line is kept for messages and is not counted in term.rows.
        EXPECT_EQ(term.rows, st.lines - 1);
        EXPECT_EQ(term.cols, st.cols);
        for (Screen *sp = first_screen; sp; sp = sp->next) {
            EXPECT_EQ(sp->nrow, st.lines - 1);
            EXPECT_EQ(sp->ncol, st.cols);
        }
        check_rings();
    }
    // The current window went with the lower window: the first one took over.
    EXPECT_EQ(curwp, wheadp);
    EXPECT_EQ(curbp, curwp->buffer);
    // The screen that was not shown during the changes must come up with the last size, 30 lines
    // less one.
    ASSERT_EQ(select_screen(mainsp, FALSE), TRUE);
    EXPECT_EQ(term.rows, 29);
    term_resize(24, 80);
    update(TRUE);
    EXPECT_NE(fake->grid[22].find("Kadrel"), std::string::npos);
}

TEST_F(ResizeTest, SizesOutsideTheLimitsAreClamped)
{
    term_resize(2, 5);
    EXPECT_EQ(term.rows, 3);
    EXPECT_EQ(term.cols, 10);
    term_resize(1000, 80);
    // The height is limited to MAXLINES before the message line is taken off; the mode line takes
    // one more from the window.
    EXPECT_EQ(term.rows, MAXLINES - 1);
    EXPECT_EQ(wheadp->rows, MAXLINES - 2);
}

TEST_F(ResizeTest, TheWindowOfARunningCommandWaitsForItsEnd)
{
    load("a\nb\nc");
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    next_window(FALSE, 1);
    Window *lower = curwp;
    // Stands for a command that is still running, such as one waiting at a prompt, and may hold a
    // pointer to its window.
    cmdbusy = TRUE;
    term_resize(8, 80);
    EXPECT_EQ(curwp, lower) << "a prompt's command lost its window";
    // The terminal size changes at once; only the removal of the window is put off.
    EXPECT_EQ(term.rows, 7);
    update(TRUE);                 // drawing the old layout clipped is harmless
    resize_settle();
    EXPECT_EQ(curwp, lower);
    cmdbusy = FALSE;
    // With the command over, the same call now removes the lower window. Eight lines leave one
    // mode line, at row 6.
    resize_settle();
    EXPECT_EQ(curwp, wheadp);
    EXPECT_EQ(mode_rows(first_screen), std::vector<int>{6});
    check_rings();
}

// ---- the first screen's hint

std::string seen_log;
// As large as lastmesg, so the copy is never cut.
char seen_mesg[sizeof lastmesg];
// Copies the output and the message at the moment the key is executed, because both can change
// before the edit loop returns.
int probe(int, int)
{
    seen_log = fake->log;
    std::snprintf(seen_mesg, sizeof seen_mesg, "%s", lastmesg);
    return TRUE;
}

TEST_F(ResizeTest, FirstKeyWaitShowsTheHintFromTheKeyTable)
{
    struct Case {
        // A null function means that the key is unbound. When the usual key is gone, the hint must
        // name another one bound to the same command, as FN1 does for help in the third case.
        std::vector<std::pair<const char *, CommandFn>> rebind;
        const char *hint;
    } cases[] = {
        {{}, "M-? help   ^X^S save   ^X^C quit"},
        {{{"M-?", nullptr}, {"^XH", help}, {"^X^C", nullptr}, {"M-Q", exit_kadre}},
         "^XH help   ^X^S save   M-Q quit"},
        {{{"M-?", nullptr}}, "FN1 help   ^X^S save   ^X^C quit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hint);
        // Each case starts from the stock key table; otherwise the bindings of the previous case
        // would carry over.
        editor_teardown();
        editor_setup();
        for (auto &[key, fn] : c.rebind) {
            char k[16];
            std::snprintf(k, sizeof k, "%s", key);
            if (fn)
                addbind(stock(k), BIND_COMMAND, fn, nullptr);
            else
                unbindchar(stock(k));
        }
        addbind(KEY_CTLX | 'Q', BIND_COMMAND, probe, nullptr);
        fake->keys = {KEY_CTLX | 'Q'};
        seen_log.clear();
        // The request is good for one showing, and the loop has to clear it.
        hintdue = TRUE;
        editloop();
        EXPECT_NE(seen_log.find(c.hint), std::string::npos) << seen_log;
        EXPECT_STREQ(seen_mesg, "") << "the hint became a message";
        // Row 23 is the message line of the 24-line screen.
        EXPECT_EQ(fake->grid[23].find("help"), std::string::npos) << "the first key did not erase it";
        EXPECT_FALSE(hintdue);
    }
}

TEST_F(ResizeTest, NoHintOverAMessage)
{
    update(TRUE);
    mlwrite("[New file]");
    addbind(KEY_CTLX | 'Q', BIND_COMMAND, probe, nullptr);
    fake->keys = {KEY_CTLX | 'Q'};
    // Drops the output of the drawing and the message above, so the log holds only what the edit
    // loop writes.
    fake->log.clear();
    hintdue = TRUE;
    editloop();
    EXPECT_EQ(seen_log.find("help"), std::string::npos);
}

} // namespace
