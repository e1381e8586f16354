// The message line, keyboard macros as the edit loop plays them, and the
// character tables.
#include "fake_term.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

namespace {

// Filled in by probe while the edit loop is running, because the screen and mpresf may have
// changed by the time run() returns to the test.
int probe_calls;
std::string probe_msgrow;
int probe_mpresf;
// Bound to FN1. It takes its snapshot at the moment a command executes, then calls editexit so
// that editloop can return.
int probe(int, int)
{
    ++probe_calls;
    probe_msgrow = fake->grid[23];
    probe_mpresf = mpresf;
    editexit(0);
    return TRUE;
}
// Bound to FN2. Placed inside a key list, it drops the output of the keys before it, so a test can
// look at what the later keys send.
int clearlog(int, int)
{
    fake->log.clear();
    return TRUE;
}

constexpr int FN1 = KEY_FN | '1';
constexpr int FN2 = KEY_FN | '2';

// The member initializers save eolexist and discmd at construction, before SetUp overwrites them,
// and TearDown puts them back so one test's settings do not reach the next.
struct MessageTest : ::testing::Test {
    int saved_eol = eolexist, saved_discmd = discmd;
    void SetUp() override
    {
        editor_setup();
        eolexist = TRUE;
        discmd = TRUE;
        probe_calls = 0;
        addbind(FN1, BIND_COMMAND, probe, nullptr);
        addbind(FN2, BIND_COMMAND, clearlog, nullptr);
        // Draw the first screen before clearing the log, so the log starts with the test's own
        // output.
        update(FALSE);
        fake->log.clear();
    }
    void TearDown() override
    {
        editor_teardown();
        eolexist = saved_eol;
        discmd = saved_discmd;
    }
    std::string msgrow() { return fake->grid[23]; }
    // Fills out to the full 80 columns, so comparing a whole row also catches remains of an
    // earlier, longer message.
    std::string pad(std::string s)
    {
        s.resize(80, ' ');
        return s;
    }
    // Replaces whatever keys are still queued and clears the exit flag before entering the loop.
    // Each list passed in ends with FN1, whose probe makes the loop finish.
    void run(std::initializer_list<int> ks)
    {
        fake->keys.assign(ks);
        eexitflag = FALSE;
        editloop();
    }
};

TEST_F(MessageTest, FormatsAndRecording)
{
    // Numbers print as sign and magnitude, so -26 in hex is -1A. %f takes hundredths: 250 gives
    // 2.50 and 5 gives 0.05. An unknown letter after % prints as itself, a % at the very end is
    // dropped, and mlforce does no formatting at all.
    struct Case {
        const char *shown;
        std::function<void()> write;
    } cases[] = {
        {"50%", [] { mlwrite("%d%%", 50); }},
        {"-5", [] { mlwrite("%d", -5); }},
        {"o=17 x=FF x=-1A", [] { mlwrite("o=%o x=%x x=%x", 15, 255, -26); }},
        {"big -1234567890123", [] { mlwrite("big %D", -1234567890123L); }},
        {"[Reading notes.txt]", [] { mlwrite("[Reading %s]", "notes.txt"); }},
        {"2.50 0.05", [] { mlwrite("%f %f", 250, 5); }},
        {"odd q and end", [] { mlwrite("odd %q and end%"); }},
        {"%Out of memory", [] { mlabort("%%Out of memory"); }},
        {"%d stays", [] { mlforce("%d stays"); }},
        {"esc ^[[2J shown", [] { mlwrite("esc \x1b[2J shown"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        c.write();
        EXPECT_EQ(msgrow(), pad(c.shown));
        // ttcol is the editor's own idea of the cursor column; it must agree with where the
        // terminal really is, or later cursor moves would be wrong.
        EXPECT_EQ(ttcol, static_cast<int>(std::strlen(c.shown)));
        EXPECT_EQ(fake->col, ttcol);
        EXPECT_TRUE(mpresf);
    }
    // The record keeps the raw escape byte, although the row showed it as the two characters ^[.
    EXPECT_STREQ(lastmesg, "esc \x1b[2J shown");
}

TEST_F(MessageTest, LongMessagesAreCutAndRecordedUpTo127)
{
    std::string text(200, 'm');
    mlwrite("%s", text.c_str());
    EXPECT_EQ(msgrow(), std::string(79, 'm') + " ");
    EXPECT_EQ(ttcol, 79);
    EXPECT_EQ(std::strlen(lastmesg), 127u);
    // Backspaces first undo what was not shown, then what was.
    for (int i = 0; i < 121; ++i)
        mlout('\b');
    // Of 200 characters 79 were shown, so the first 200 - 79 = 121 backspaces leave the cursor
    // alone and the next one moves it. Each of the 122 also shortens the record: 127 - 122 = 5.
    EXPECT_EQ(ttcol, 79);
    mlout('\b');
    EXPECT_EQ(ttcol, 78);
    EXPECT_EQ(std::strlen(lastmesg), 5u);
}

TEST_F(MessageTest, BackspaceEchoKeepsTheCursorCacheExact)
{
    mlwrite("Find: ");
    mlputs("abc");
    EXPECT_EQ(ttcol, 9);
    // Back, blank, back: the column goes 9, 8, 9, 8, and the record loses its "c".
    mlputs("\b \b");
    EXPECT_EQ(ttcol, 8);
    // The fake terminal does not move back on a backspace; the log shows it went out.
    EXPECT_NE(fake->log.find("abc\b \b"), std::string::npos);
    EXPECT_STREQ(lastmesg, "Find: ab");
    mlputi(-42, 10);
    mlputli(77L, 10);
    mlputf(1234);
    // 8 columns, plus 3 for -42, 2 for 77 and 5 for 12.34.
    EXPECT_EQ(ttcol, 18);
    EXPECT_NE(fake->log.find("\b-427712.34"), std::string::npos);
}

TEST_F(MessageTest, TheLastMessageCanBeShownAgain)
{
    mlwrite("[Reading %s]", "notes.txt");
    // The argument is the very buffer that the call records into, so the text must survive being
    // read and rewritten at once.
    mlforce(lastmesg);
    EXPECT_EQ(msgrow(), pad("[Reading notes.txt]"));
    EXPECT_STREQ(lastmesg, "[Reading notes.txt]");
    mlwrite(lastmesg);
    EXPECT_STREQ(lastmesg, "[Reading notes.txt]");
}

// With discmd off, mlwrite and mlerase touch neither the screen nor the record, while mlforce and
// mlferase still work. Erasing leaves lastmesg as it was.
TEST_F(MessageTest, SuppressedAndForcedMessages)
{
    mlwrite("kept");
    discmd = FALSE;
    fake->log.clear();
    mlwrite("hidden %d", 1);
    EXPECT_EQ(fake->log, "");
    EXPECT_STREQ(lastmesg, "kept");
    mlerase();
    EXPECT_EQ(msgrow(), pad("kept"));
    mlforce("forced");
    EXPECT_EQ(msgrow(), pad("forced"));
    EXPECT_STREQ(lastmesg, "forced");
    EXPECT_EQ(discmd, FALSE);
    mlferase();
    EXPECT_EQ(msgrow(), pad(""));
    EXPECT_FALSE(mpresf);
    EXPECT_STREQ(lastmesg, "forced");
}

TEST_F(MessageTest, WithoutEraseMessagesStillReplaceEachOther)
{
    eolexist = FALSE;
    mlwrite("a rather long first message");
    // The first message covers 27 columns, so 22 of them must be blanked without <ce> and the
    // cursor brought back to column 5.
    mlwrite("short");
    EXPECT_EQ(msgrow(), pad("short"));
    EXPECT_EQ(fake->col, 5);
    EXPECT_EQ(ttcol, 5);
    EXPECT_EQ(fake->log.find("<ce>"), std::string::npos);
    mlerase();
    EXPECT_EQ(msgrow(), pad(""));
    EXPECT_EQ(fake->col, 0);
}

TEST_F(MessageTest, TheNextKeyErasesAMessage)
{
    run({0x07, FN1});   // ^G shows "[Aborted]"
    EXPECT_EQ(probe_calls, 1);
    EXPECT_EQ(probe_msgrow, pad(""));
    EXPECT_FALSE(probe_mpresf);
    EXPECT_STREQ(lastmesg, "[Aborted]");
}

TEST_F(MessageTest, MacroPlaysThreeTimesWithOneUpdate)
{
    // Records "ab" while typing it, then ^U 3 ^X e plays it three times: 2 + 3 * 2 = 8 characters.
    run({0x18, '(', 'a', 'b', 0x18, ')', FN2, 0x15, '3', 0x18, 'e', FN1});
    EXPECT_EQ(probe_calls, 1);
    EXPECT_EQ(buftext(curbp), "abababab");
    EXPECT_EQ(kbdmode, KBD_STOP);
    // One update after the plays sent the six new characters together.
    std::size_t at = fake->log.find("ababab");
    ASSERT_NE(at, std::string::npos) << fake->log;
    EXPECT_EQ(fake->log.find("ab", at + 6), std::string::npos) << fake->log;
    EXPECT_EQ(fake->grid[0].substr(0, 9), "abababab ");
    EXPECT_EQ(fake->col, 8);
}

TEST_F(MessageTest, KeyThatEndsAPopUpIsTheNextCommand)
{
    Buffer *bp = bfind("[List]", TRUE, BF_INVISIBLE);
    ASSERT_NE(bp, nullptr);
    for (int i = 1; i <= 30; ++i)
        addline(bp, "entry");
    fake->keys = {'x'};
    EXPECT_EQ(pop(bp), TRUE);
    EXPECT_EQ(msgrow(), pad("--- more ---"));
    // run() replaces the key queue, so the x in the buffer can only be the key that pop() handed
    // back.
    run({FN1});
    EXPECT_EQ(probe_calls, 1);
    EXPECT_EQ(buftext(curbp), "x");
    EXPECT_EQ(probe_msgrow, pad(""));
    EXPECT_EQ(fake->grid[0], pad("x"));
    EXPECT_EQ(fake->grid[1], pad(""));
}

TEST_F(MessageTest, MacroCommandRefusals)
{
    EXPECT_EQ(end_macro(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "%Macro not active");
    EXPECT_EQ(begin_macro(FALSE, 1), TRUE);
    EXPECT_STREQ(lastmesg, "[Start macro]");
    EXPECT_EQ(begin_macro(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "%Macro already active");
    EXPECT_EQ(execute_macro(TRUE, 2), FALSE);
    EXPECT_EQ(end_macro(FALSE, 1), TRUE);
    EXPECT_STREQ(lastmesg, "[End macro]");
    // A count of zero or less succeeds without starting playback.
    for (int n : {0, -2}) {
        EXPECT_EQ(execute_macro(TRUE, n), TRUE);
        EXPECT_EQ(kbdmode, KBD_STOP);
    }
}

TEST_F(MessageTest, EmptyMacroYieldsNoKeys)
{
    // With nothing recorded, five plays must still fall through to the terminal's key instead of
    // looping.
    kbdptr = kbdend = 0;
    EXPECT_EQ(execute_macro(TRUE, 5), TRUE);
    fake->keys = {'z'};
    EXPECT_EQ(tgetc(), 'z');
    EXPECT_EQ(kbdmode, KBD_STOP);
}

TEST_F(MessageTest, RecordedAbortStopsPlayback)
{
    kbdm[0] = 'a';
    kbdm[1] = 0x07;
    kbdm[2] = 'b';
    kbdend = 3;
    // The ^G drops both the b after it and the second play, so z follows the first a.
    EXPECT_EQ(execute_macro(TRUE, 2), TRUE);
    run({'z', FN1});
    EXPECT_EQ(buftext(curbp), "az");
    EXPECT_EQ(kbdmode, KBD_STOP);
}

TEST_F(MessageTest, PushedBackKeyIsReadFirstAndRecorded)
{
    begin_macro(FALSE, 1);
    cpending = TRUE;
    charpending = 'q';
    fake->keys = {'r'};
    EXPECT_EQ(tgetc(), 'q');
    EXPECT_EQ(lastkey, 'q');
    EXPECT_EQ(tgetc(), 'r');
    EXPECT_EQ(kbdend, 2);
    EXPECT_EQ(kbdm[0], 'q');
    EXPECT_EQ(kbdm[1], 'r');
    kbdmode = KBD_STOP;
}

TEST(CharTables, CaseAndLetters)
{
    initchars();
    EXPECT_EQ(upperc(0xE9), 0xC9);
    EXPECT_EQ(lowerc(0xC9), 0xE9);
    EXPECT_EQ(is_letter(0xFF), 0);
    EXPECT_EQ(is_letter(0xDF), 0);
    // 0xF7 and 0xD7 count as a letter pair here, whereas 0xDF and 0xFF have no partner.
    EXPECT_EQ(is_lower(0xF7), 1);
    EXPECT_EQ(upperc(0xF7), 0xD7);
    EXPECT_EQ(upperc('q'), 'Q');
    EXPECT_EQ(lowerc('Q'), 'q');
    EXPECT_EQ(upperc('1'), '1');
    EXPECT_EQ(chcase('a'), 'A');
    EXPECT_EQ(chcase(0xC9), 0xE9);
    EXPECT_EQ(chcase(0x100 | '1'), 0x100 | '1');
    unsigned char c = 'x';
    EXPECT_EQ(uppercase(&c), 1);
    EXPECT_EQ(c, 'X');
    EXPECT_EQ(uppercase(&c), 0);
    EXPECT_EQ(lowercase(&c), 1);
    EXPECT_EQ(c, 'x');

    // Removing x from the lower-case letters leaves X's own entry alone.
    EXPECT_EQ(setlower("x", ""), 0);
    EXPECT_EQ(is_lower('x'), 0);
    EXPECT_EQ(upperc('x'), 'x');
    EXPECT_EQ(lowerc('X'), 'x');
    EXPECT_EQ(setupper("\xde", "\xfe"), 0xFE);
    EXPECT_EQ(lowerc(0xDE), 0xFE);
    // The new mapping goes one way: 0xDE lowers to 0xFE, but 0xFE does not rise to 0xDE.
    EXPECT_EQ(upperc(0xFE), 0xFE);
    // The tables are global, so rebuild them to undo the edits above.
    initchars();
    EXPECT_EQ(is_lower('x'), 1);
    EXPECT_EQ(is_upper(0xDE), 0);
}

TEST(CharTables, Reverse)
{
    const char *cases[][2] = {{"abc", "cba"}, {"ab", "ba"}, {"", ""}, {"a", "a"}};
    for (auto &c : cases) {
        char buf[8];
        std::strcpy(buf, c[0]);
        EXPECT_STREQ(strrev(buf), c[1]);
    }
}

} // namespace
