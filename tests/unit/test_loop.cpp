// The edit loop: numeric arguments, prefixes, self-insertion, exit.
#include "fake_term.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "edit/edit.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

namespace {

int probe_f, probe_n, probe_calls;
int probe(int f, int n)
{
    probe_f = f;
    probe_n = n;
    ++probe_calls;
    editexit(0);
    return TRUE;
}

struct LoopTest : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        probe_f = probe_n = probe_calls = 0;
        addbind(keycode("FN1"), BIND_COMMAND, probe, nullptr);
    }
    void TearDown() override { editor_teardown(); }
    // Key codes as get_char delivers them: raw bytes or full codes.
    void run(std::initializer_list<int> ks)
    {
        fake->keys.assign(ks);
        editloop();
    }
};

constexpr int U = 0x15;  // ^U as the terminal sends it
constexpr int FN1 = KEY_FN | '1';

struct ArgCase {
    const char *name;
    std::initializer_list<int> keys;
    int f, n;
};

TEST_F(LoopTest, NumericArguments)
{
    const ArgCase cases[] = {
        {"none", {FN1}, FALSE, 1},
        {"^U", {U, FN1}, TRUE, 4},
        {"^U^U", {U, U, FN1}, TRUE, 16},
        {"^U 1 2", {U, '1', '2', FN1}, TRUE, 12},
        {"^U^U 3", {U, U, '3', FN1}, TRUE, 3},
        {"^U -", {U, '-', FN1}, TRUE, -1},
        {"^U - 5", {U, '-', '5', FN1}, TRUE, -5},
        {"^U 5 ^U", {U, '5', U, FN1}, TRUE, 20},
        {"M-1 2", {0x1b, '1', '2', FN1}, TRUE, 12},
        {"M-- 3", {0x1b, '-', '3', FN1}, TRUE, -3},
        {"M-- alone", {0x1b, '-', FN1}, TRUE, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        probe_calls = 0;
        eexitflag = FALSE;
        run(c.keys);
        ASSERT_EQ(probe_calls, 1);
        EXPECT_EQ(probe_f, c.f);
        EXPECT_EQ(probe_n, c.n);
    }
}

TEST_F(LoopTest, UniversalArgumentOverflowBecomesOne)
{
    // 4 to the 16th wraps to 0 in 32 bits, which gives 1.
    std::initializer_list<int> ks = {U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, FN1};
    run(ks);
    EXPECT_EQ(probe_n, 1);
}

TEST_F(LoopTest, TooManyDigitsStopAtTheLargestCount)
{
    // More digits than a count can hold neither overflow nor turn negative.
    const ArgCase cases[] = {
        {"^U 99999999999", {U, '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', FN1},
         TRUE, 2147483647},
        {"^U - 99999999999", {U, '-', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', FN1},
         TRUE, -2147483647},
        {"M-9 9999999999", {0x1b, '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', FN1},
         TRUE, 2147483647},
        {"M-- 99999999999", {0x1b, '-', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', FN1},
         TRUE, -2147483647},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        probe_calls = 0;
        eexitflag = FALSE;
        run(c.keys);
        ASSERT_EQ(probe_calls, 1);
        EXPECT_EQ(probe_f, c.f);
        EXPECT_EQ(probe_n, c.n);
    }
}

TEST_F(LoopTest, CountThenMinusInsertsMinusFiveTimes)
{
    run({U, '5', '-', FN1});
    EXPECT_EQ(buftext(curbp), "-----");
}

TEST_F(LoopTest, SelfInsertCounts)
{
    EXPECT_EQ(execute('a', TRUE, 0), TRUE);
    EXPECT_EQ(execute('a', TRUE, -2), FALSE);
    EXPECT_EQ(buftext(curbp), "");
    EXPECT_EQ(execute('a', TRUE, 3), TRUE);
    EXPECT_EQ(buftext(curbp), "aaa");
    fake->beeps = 0;
    EXPECT_EQ(execute(KEY_FN | '9', FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "[Key not bound]");
    EXPECT_EQ(fake->beeps, 1);
}

TEST_F(LoopTest, OverModeFillsTabStopBeforeReplacingTab)
{
    ASSERT_EQ(linstr("\tx"), TRUE);
    curwp->point_offset = 0;
    curbp->modes |= MODE_OVER;
    for (int i = 0; i < 7; ++i)
        execute('a' + i, FALSE, 1);
    EXPECT_EQ(buftext(curbp), "abcdefg\tx");
    execute('h', FALSE, 1);
    EXPECT_EQ(buftext(curbp), "abcdefghx");
}

TEST_F(LoopTest, ExitWithArgumentSkipsQuestion)
{
    linsert(1, 'x');   // modified buffer
    run({0x1b, '3', 0x18, 0x03});
    EXPECT_EQ(eexitval, 3);
}

TEST_F(LoopTest, PrefixUppercasesAndKeepsChaining)
{
    lastflag = CF_KILL;
    // ^X then lower-case "e" must reach ^XE (execute-macro): with no macro
    // recorded nothing happens and the loop goes on to FN1.
    run({0x18, 'e', FN1});
    EXPECT_EQ(probe_calls, 1);
}

TEST_F(LoopTest, KeyboardMacroPlaysThreeTimes)
{
    run({0x18, '(', 'a', 'b', 0x18, ')', U, '3', 0x18, 'e', FN1});
    EXPECT_EQ(buftext(curbp), "abababab");   // typed once, played three times
}

TEST_F(LoopTest, MacroStoreStopsAfter4095Keys)
{
    fake->keys.clear();
    fake->keys.push_back(0x18);
    fake->keys.push_back('(');
    for (int i = 0; i < 5000; ++i)
        fake->keys.push_back('z');
    fake->keys.push_back(0x18);
    fake->keys.push_back(')');
    fake->keys.push_back(FN1);
    editloop();
    EXPECT_EQ(kbdend, 4095);
    EXPECT_STREQ(lastmesg, "%Macro not active");
}

} // namespace

// Whole-loop behaviour found by driving the editor as a user would: keys go
// through the edit loop, its hooks and the binding executor.

namespace {

int stop_f, stop_n;
int stop(int f, int n)
{
    stop_f = f;
    stop_n = n;
    editexit(0);
    return TRUE;
}

struct LoopHookTest : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        addbind(KEY_FN | '1', BIND_COMMAND, stop, nullptr);
    }
    void TearDown() override { editor_teardown(); }
    void run(std::initializer_list<int> ks)
    {
        fake->keys.assign(ks);
        fake->keys.push_back(KEY_FN | '1');
        eexitflag = FALSE;
        editloop();
    }
    int records()
    {
        int n = 0;
        for (UndoRecord *rp = curbp->undo_head; rp; rp = rp->next)
            ++n;
        return n;
    }
};

constexpr int CTL_UNDERSCORE = 0x1f;   // ^_ undo
constexpr int CTL_U = 0x15;

TEST_F(LoopHookTest, TypedTextIsOneUndoStep)
{
    // The command hook runs before every key; it must not cut the typing
    // into one undo step per character.
    run({'a', 'b', 'c'});
    EXPECT_EQ(buftext(curbp), "abc");
    EXPECT_EQ(curbp->undo_count, records());
    run({CTL_UNDERSCORE});
    EXPECT_EQ(buftext(curbp), "");

    // Two characters, then one with an argument of 5: one undo takes all seven.
    run({'x', 'y', CTL_U, '5', 'z'});
    EXPECT_EQ(buftext(curbp), "xyzzzzz");
    run({CTL_UNDERSCORE});
    EXPECT_EQ(buftext(curbp), "");
    EXPECT_EQ(curbp->undo_count, records());
}

TEST_F(LoopHookTest, BoundCommandsStillSeparateUndoSteps)
{
    // ^B and ^F are bound: their boundary ends the first run of typing.
    run({'a', 'b', 0x02, 0x06, 'c', 'd'});
    EXPECT_EQ(buftext(curbp), "abcd");
    run({CTL_UNDERSCORE});
    EXPECT_EQ(buftext(curbp), "ab");
    run({CTL_UNDERSCORE});
    EXPECT_EQ(buftext(curbp), "");
}

TEST_F(LoopHookTest, LongNumericArgumentsDoNotOverflow)
{
    // Typing more digits than the count can hold stops at the largest count.
    std::initializer_list<int> many = {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9'};
    fake->keys.assign({CTL_U});
    fake->keys.insert(fake->keys.end(), many);
    fake->keys.push_back(KEY_FN | '1');
    eexitflag = FALSE;
    editloop();
    EXPECT_EQ(stop_f, TRUE);
    EXPECT_EQ(stop_n, INT_MAX);

    fake->keys.assign({0x1b, '-'});
    fake->keys.insert(fake->keys.end(), many);
    fake->keys.push_back(KEY_FN | '1');
    eexitflag = FALSE;
    editloop();
    EXPECT_EQ(stop_n, -INT_MAX);
}

} // namespace
