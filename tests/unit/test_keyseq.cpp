// The input queue and the function-key sequence recogniser.
#include "fake_term.h"

#include "command/bind.h"
#include "display/term.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct KeySeqTest : ::testing::Test {
    void SetUp() override { editor_setup(); }
    void TearDown() override { editor_teardown(); }
    std::vector<int> read_all(std::initializer_list<int> bytes)
    {
        fake->bytes.assign(bytes);
        std::vector<int> out;
        while (!fake->bytes.empty() || !qempty())
            out.push_back(ttgetc());
        return out;
    }
};

TEST_F(KeySeqTest, SequencesBecomeOneKey)
{
    ASSERT_EQ(addkey("\x1b[A", 0x850), TRUE);
    ASSERT_EQ(addkey("\x1b[B", 0x84E), TRUE);
    ASSERT_EQ(addkey("\x1bOP", 0x831), TRUE);
    EXPECT_EQ(read_all({0x1b, '[', 'A'}), std::vector<int>{0x850});
    EXPECT_EQ(read_all({0x1b, '[', 'B', 'x'}), (std::vector<int>{0x84E, 'x'}));
    EXPECT_EQ(read_all({0x1b, 'O', 'P'}), std::vector<int>{0x831});
}

TEST_F(KeySeqTest, UnmatchedBytesArriveSeparately)
{
    addkey("\x1b[A", 0x850);
    EXPECT_EQ(read_all({0x1b, 'q'}), (std::vector<int>{0x1b, 'q'}));
    // Time-out after ESC: the lone ESC.
    EXPECT_EQ(read_all({0x1b}), std::vector<int>{0x1b});
    EXPECT_EQ(read_all({0x1b, '[', 'Z'}), (std::vector<int>{0x1b, '[', 'Z'}));
}

TEST_F(KeySeqTest, NulBecomesExtendedCtrlSpace)
{
    EXPECT_EQ(read_all({0}), (std::vector<int>{0, 1, 32}));
}

TEST_F(KeySeqTest, RegistrationRules)
{
    EXPECT_EQ(addkey("x", 1), FALSE);
    EXPECT_EQ(addkey(nullptr, 1), FALSE);
    EXPECT_EQ(addkey("\x1b[A", 0x850), TRUE);
    EXPECT_EQ(addkey("\x1b[A", 0x999), TRUE);   // already there: first code kept
    EXPECT_EQ(read_all({0x1b, '[', 'A'}), std::vector<int>{0x850});
    // Extending a registered sequence is refused; the recogniser never
    // follows a missing link.
    EXPECT_EQ(addkey("\x1b[AB", 0x777), FALSE);
}

TEST_F(KeySeqTest, PoolRunsOut)
{
    char seq[8] = "\x1b" "aaaa";
    int added = 0;
    for (int c = 0; c < 200; ++c) {
        seq[1] = static_cast<char>('!' + c % 90);
        seq[2] = static_cast<char>('!' + c / 90);
        if (addkey(seq, 0x800 + c) == TRUE)
            ++added;
    }
    EXPECT_LT(added, 200);
    EXPECT_STREQ(lastmesg, "No more room for key entries.");
}

TEST_F(KeySeqTest, QueueDropsThe65thEntry)
{
    fake->beeps = 0;
    for (int i = 0; i < 65; ++i)
        qin('a');
    EXPECT_EQ(fake->beeps, 1);
    int n = 0;
    while (!qempty()) {
        qpop();
        ++n;
    }
    EXPECT_EQ(n, 64);
}

TEST_F(KeySeqTest, PaletteKeymapAndColours)
{
    char km[] = "KEYMAP FN1 \x1b[99~";
    EXPECT_EQ(spal(km), TRUE);
    EXPECT_STREQ(km, "KEYMAP FN1");
    EXPECT_EQ(read_all({0x1b, '[', '9', '9', '~'}), std::vector<int>{KEY_FN | '1'});
    char cm[] = "CLRMAP 9 \x1b[41m";
    EXPECT_EQ(spal(cm), TRUE);
    EXPECT_STREQ(cm, "CLRMAP 9");
    ASSERT_NE(colorstr[9], nullptr);
    EXPECT_STREQ(colorstr[9], "\x1b[41m");
    char bad[] = "CLRMAP 16 x";
    EXPECT_EQ(spal(bad), FALSE);
    char other[] = "keymap FN1 x";
    EXPECT_EQ(spal(other), FALSE);
}

} // namespace
