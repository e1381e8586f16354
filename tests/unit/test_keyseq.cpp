// The input queue and the function-key sequence recogniser.
#include "fake_term.h"

#include "command/bind.h"
#include "display/term.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// These tests work one level below key codes: raw terminal bytes go into fake->bytes, addkey
// registers the sequences to recognise, and ttgetc returns either a whole key or the bytes one at
// a time. The registered sequences and the ANSI switch are global state, hence the fresh editor
// for each test.
struct KeySeqTest : ::testing::Test {
    void SetUp() override { editor_setup(); }
    void TearDown() override { editor_teardown(); }
    std::vector<int> read_all(std::initializer_list<int> bytes)
    {
        fake->bytes.assign(bytes);
        std::vector<int> out;
        // Both sources are checked because one ttgetc call may read several bytes, return the
        // first and leave the others queued. Watching the bytes alone would lose the 'q' of ESC q.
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
    // The trailing 'x' shows that a match takes no byte beyond its own sequence.
    EXPECT_EQ(read_all({0x1b, '[', 'B', 'x'}), (std::vector<int>{0x84E, 'x'}));
    EXPECT_EQ(read_all({0x1b, 'O', 'P'}), std::vector<int>{0x831});
}

TEST_F(KeySeqTest, UnmatchedBytesArriveSeparately)
{
    addkey("\x1b[A", 0x850);
    EXPECT_EQ(read_all({0x1b, 'q'}), (std::vector<int>{0x1b, 'q'}));
    // Time-out after ESC: the lone ESC.
    EXPECT_EQ(read_all({0x1b}), std::vector<int>{0x1b});
    // ESC [ begins a registered sequence, so the mismatch appears at the third byte, and the two
    // already read must be handed back in order.
    EXPECT_EQ(read_all({0x1b, '[', 'Z'}), (std::vector<int>{0x1b, '[', 'Z'}));
}

// A key's bytes come together: a lone ESC is taken as a key once nothing
// follows it at once, while the rest of a sequence that has begun still
// gets the whole timed wait.
TEST_F(KeySeqTest, ShortWaitOnlyAfterALoneEsc)
{
    // P marks a gap in the arriving bytes and never comes out as a key itself.
    constexpr int P = FAKE_PAUSE;
    addkey("\x1b[A", 0x850);
    addkey("\x1b[15~", 0x835);
    EXPECT_EQ(read_all({0x1b, P, '[', 'A'}), (std::vector<int>{0x1b, '[', 'A'}));
    EXPECT_EQ(read_all({0x1b, '[', P, 'A'}), std::vector<int>{0x850});
    EXPECT_EQ(read_all({0x1b, '[', '1', P, '5', P, '~'}), std::vector<int>{0x835});
    // The first ESC is released as a key, and the second still starts a sequence of its own.
    EXPECT_EQ(read_all({0x1b, P, 0x1b, '[', 'A'}), (std::vector<int>{0x1b, 0x850}));
    // The same timing holds with ANSI recognition on: a gap straight after ESC splits the
    // sequence, a gap further in doesn't.
    keyseq_ansi(TRUE);
    EXPECT_EQ(read_all({0x1b, P, '[', 'Z'}), (std::vector<int>{0x1b, '[', 'Z'}));
    EXPECT_EQ(read_all({0x1b, '[', P, 'Z'}), std::vector<int>{KEY_UNKNOWN});
}

TEST_F(KeySeqTest, NulBecomesExtendedCtrlSpace)
{
    // Zero already marks the start of an extended key in the queue, so a real NUL is spelled as
    // zero, the control bit and a space. get_key puts these together as 0x120.
    EXPECT_EQ(read_all({0}), (std::vector<int>{0, 1, 32}));
}

TEST_F(KeySeqTest, RegistrationRules)
{
    EXPECT_EQ(addkey("x", 1), FALSE);
    EXPECT_EQ(addkey(nullptr, 1), FALSE);
    EXPECT_EQ(addkey("\x1b[A", 0x850), TRUE);
    // TRUE doesn't mean that the new code took effect: the sequence goes on giving 0x850.
    EXPECT_EQ(addkey("\x1b[A", 0x999), TRUE);   // already there: first code kept
    EXPECT_EQ(read_all({0x1b, '[', 'A'}), std::vector<int>{0x850});
    // Extending a registered sequence is refused; the recogniser never
    // follows a missing link.
    EXPECT_EQ(addkey("\x1b[AB", 0x777), FALSE);
}

TEST_F(KeySeqTest, PoolRunsOut)
{
    // The literal is split because a hex escape takes in every hex digit after it; written as one
    // string, the a's would become part of the escape.
    char seq[8] = "\x1b" "aaaa";
    int added = 0;
    for (int c = 0; c < 200; ++c) {
        // The two characters count in base 90, so each of the 200 sequences is different and can't
        // succeed merely by being there already. For c = 199 they are '!' + 19 and '!' + 2, "4#".
        seq[1] = static_cast<char>('!' + c % 90);
        seq[2] = static_cast<char>('!' + c / 90);
        if (addkey(seq, 0x800 + c) == TRUE)
            ++added;
    }
    // The exact number that fits depends on how the sequences share nodes, so the test asks just
    // that some were refused and that the message says why.
    EXPECT_LT(added, 200);
    EXPECT_STREQ(lastmesg, "No more room for key entries.");
}

TEST_F(KeySeqTest, QueueDropsThe65thEntry)
{
    fake->beeps = 0;
    // The queue holds 64 entries. One too many gives one beep and leaves the count at 64.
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
    // spal cuts the command off in front of the sequence by writing into the string, so it needs a
    // writable array.
    char km[] = "KEYMAP FN1 \x1b[99~";
    EXPECT_EQ(spal(km), TRUE);
    EXPECT_STREQ(km, "KEYMAP FN1");
    EXPECT_EQ(read_all({0x1b, '[', '9', '9', '~'}), std::vector<int>{KEY_FN | '1'});
    char cm[] = "CLRMAP 9 \x1b[41m";
    EXPECT_EQ(spal(cm), TRUE);
    EXPECT_STREQ(cm, "CLRMAP 9");
    ASSERT_NE(colorstr[9], nullptr);
    EXPECT_STREQ(colorstr[9], "\x1b[41m");
    // The colour index stops below 16, and the command words are case-sensitive, as the lower-case
    // "keymap" shows.
    char bad[] = "CLRMAP 16 x";
    EXPECT_EQ(spal(bad), FALSE);
    char other[] = "keymap FN1 x";
    EXPECT_EQ(spal(other), FALSE);
}

// A terminal that speaks ANSI: a few registered keys as the driver has
// them, and every other complete control sequence one unknown key.
struct AnsiSeqTest : KeySeqTest {
    // The base setup must come first, since it makes the editor whose key table is filled here.
    void SetUp() override
    {
        KeySeqTest::SetUp();
        static const struct { const char *seq; int code; } keys[] = {
            {"\x1b[A", 0x850},    {"\x1b[C", 0x846},    {"\x1bOA", 0x850},
            {"\x1bOP", 0x831},    {"\x1b[1;5C", 0x946}, {"\x1b[1;5H", 0x83C},
            {"\x1b[1;5F", 0x83E}, {"\x1b[1;2A", 0x850}, {"\x1b[1;2C", 0x846},
            {"\x1b[200~", KEY_PASTE},
        };
        for (const auto &k : keys)
            ASSERT_EQ(addkey(k.seq, k.code), TRUE);
        keyseq_ansi(TRUE);
    }
};

TEST_F(AnsiSeqTest, SequencesTable)
{
    // Unlike FAKE_PAUSE, which a sequence already begun outlasts, this makes even the full wait
    // run out.
    constexpr int T = 255;   // the timed read gets nothing
    constexpr int U = KEY_UNKNOWN;
    // An unregistered sequence is swallowed up to its final byte and gives a single U, so a
    // character after it, such as the 'z' in the shift-f5 case, arrives untouched. Where a
    // sequence breaks the grammar or the wait runs out, nothing may be lost, and the expected
    // output is the input without the T marks.
    const struct {
        const char *what;
        std::vector<int> in;
        std::vector<int> out;
    } cases[] = {
        {"ctrl-home", {0x1b, '[', '1', ';', '5', 'H'}, {0x83C}},
        {"ctrl-end", {0x1b, '[', '1', ';', '5', 'F'}, {0x83E}},
        {"shift-up", {0x1b, '[', '1', ';', '2', 'A'}, {0x850}},
        {"ctrl-right still", {0x1b, '[', '1', ';', '5', 'C', 'x'}, {0x946, 'x'}},
        {"ctrl-pgup", {0x1b, '[', '5', ';', '5', '~'}, {U}},
        {"shift-f5", {0x1b, '[', '1', '5', ';', '2', '~', 'z'}, {U, 'z'}},
        {"alt-up", {0x1b, '[', '1', ';', '3', 'A'}, {U}},
        {"back-tab", {0x1b, '[', 'Z'}, {U}},
        {"no parameters, lower-case final", {0x1b, '[', 'x', 'y'}, {U, 'y'}},
        {"intermediate byte", {0x1b, '[', '2', ' ', 'q'}, {U}},
        {"private parameters", {0x1b, '[', '?', '2', '5', 'h'}, {U}},
        {"two in a row", {0x1b, '[', '9', '~', 0x1b, '[', 'A'}, {U, 0x850}},
        {"ss3 unknown", {0x1b, 'O', 'x', 'a'}, {U, 'a'}},
        {"ss3 with a modifier", {0x1b, 'O', '2', 'P'}, {U}},
        {"ss3 known", {0x1b, 'O', 'P'}, {0x831}},
        {"escape before one", {0x1b, 0x1b, '[', '5', ';', '5', '~'}, {0x1b, U}},
        // The user's own ESC: a lone key, or the meta prefix before a key.
        {"lone esc", {0x1b}, {0x1b}},
        {"esc, then a letter", {0x1b, 'f'}, {0x1b, 'f'}},
        {"esc, wait, then a letter", {0x1b, T, 'f'}, {0x1b, 'f'}},
        {"esc o, wait", {0x1b, 'O', T, 'x'}, {0x1b, 'O', 'x'}},
        {"esc [, wait", {0x1b, '[', T, 'x'}, {0x1b, '[', 'x'}},
        // Cut short or broken: the bytes, as they came.
        {"cut by the wait", {0x1b, '[', '1', ';', '5', T, 'F'}, {0x1b, '[', '1', ';', '5', 'F'}},
        {"cut by the wait, unknown", {0x1b, '[', '1', '5', T, '~'}, {0x1b, '[', '1', '5', '~'}},
        {"control byte inside", {0x1b, '[', '1', ';', 0x01}, {0x1b, '[', '1', ';', 0x01}},
        {"parameter after intermediate", {0x1b, '[', ' ', '1', 'q'}, {0x1b, '[', ' ', '1', 'q'}},
        {"high byte inside", {0x1b, '[', '3', 0xc3}, {0x1b, '[', '3', 0xc3}},
    };
    for (const auto &c : cases) {
        fake->bytes.assign(c.in.begin(), c.in.end());
        std::vector<int> out;
        // The loop repeats read_all because that takes an initializer_list, which can't be made
        // from a vector.
        while (!fake->bytes.empty() || !qempty())
            out.push_back(ttgetc());
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST_F(AnsiSeqTest, OverlongSequenceArrivesAsBytes)
{
    // The sequence is well formed but has 43 bytes, more than the recogniser keeps. It must give
    // up without dropping or reordering any of them.
    std::vector<int> in = {0x1b, '['};
    for (int i = 0; i < 40; ++i)
        in.push_back('1');
    in.push_back('~');
    fake->bytes.assign(in.begin(), in.end());
    std::vector<int> out;
    while (!fake->bytes.empty() || !qempty())
        out.push_back(ttgetc());
    EXPECT_EQ(out, in);
}

// After the registered opening sequence, everything up to ESC [201~ is gathered as text. The ESC
// [5;5~ inside would give KEY_UNKNOWN if typed, but here it stays in the paste byte for byte. The
// key stream shows one KEY_PASTE, and the text is fetched separately through paste_text and
// paste_length.
TEST_F(AnsiSeqTest, PasteIsStillAPaste)
{
    std::vector<int> in;
    for (char ch : std::string("\x1b[200~a\x1b[5;5~b\x1b[201~c"))
        in.push_back(static_cast<unsigned char>(ch));
    fake->bytes.assign(in.begin(), in.end());
    std::vector<int> out;
    while (!fake->bytes.empty() || !qempty())
        out.push_back(ttgetc());
    EXPECT_EQ(out, (std::vector<int>{KEY_PASTE, 'c'}));
    EXPECT_EQ(std::string(paste_text(), static_cast<std::size_t>(paste_length())), "a\x1b[5;5~b");
}

TEST_F(KeySeqTest, UnknownSequencesNeedAnAnsiTerminal)
{
    addkey("\x1b[A", 0x850);
    EXPECT_EQ(read_all({0x1b, '[', '5', '~'}), (std::vector<int>{0x1b, '[', '5', '~'}));
    keyseq_ansi(TRUE);
    EXPECT_EQ(read_all({0x1b, '[', '5', '~'}), std::vector<int>{KEY_UNKNOWN});
    // The reset also turns ANSI recognition off, so the same bytes come through separately again.
    // The key is registered anew to make the last check start from the same state as the first.
    keyseq_reset();
    addkey("\x1b[A", 0x850);
    EXPECT_EQ(read_all({0x1b, '[', '5', '~'}), (std::vector<int>{0x1b, '[', '5', '~'}));
}

} // namespace
