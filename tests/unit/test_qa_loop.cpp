// Whole-loop behaviour found by driving the editor as a user would: keys go
// through the edit loop, its hooks and the binding executor.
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

int stop_f, stop_n;
int stop(int f, int n)
{
    stop_f = f;
    stop_n = n;
    editexit(0);
    return TRUE;
}

struct QaLoopTest : ::testing::Test {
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

TEST_F(QaLoopTest, TypedTextIsOneUndoStep)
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

TEST_F(QaLoopTest, BoundCommandsStillSeparateUndoSteps)
{
    // ^B and ^F are bound: their boundary ends the first run of typing.
    run({'a', 'b', 0x02, 0x06, 'c', 'd'});
    EXPECT_EQ(buftext(curbp), "abcd");
    run({CTL_UNDERSCORE});
    EXPECT_EQ(buftext(curbp), "ab");
    run({CTL_UNDERSCORE});
    EXPECT_EQ(buftext(curbp), "");
}

TEST_F(QaLoopTest, LongNumericArgumentsDoNotOverflow)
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
