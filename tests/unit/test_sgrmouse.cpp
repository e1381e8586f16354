// The SGR mouse-report parser and its place in the key recogniser: reports
// become one extended mouse key, broken ones never hang nor eat real keys.
#include "fake_term.h"

#include "command/bind.h"
#include "command/keyboard.h"
#include "display/display.h"
#include "display/term.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

int parse(const std::string &s, MouseEvent *ev)
{
    return sgr_parse(reinterpret_cast<const unsigned char *>(s.data()),
                     static_cast<int>(s.size()), ev);
}

struct ParseCase {
    const char *bytes;   // what follows ESC [ <
    int result;
    int kind, code, col, row, lines;
};

constexpr int MS = KEY_MOUSE;
constexpr int SH = KEY_SHIFT;

const ParseCase parse_cases[] = {
    {"0;5;3M", 6, MEV_KEY, MS | 'a', 4, 2, 0},          // left press
    {"0;5;3m", 6, MEV_KEY, MS | 'b', 4, 2, 0},          // left release
    {"2;10;1M", 7, MEV_KEY, MS | 'e', 9, 0, 0},         // right press
    {"2;10;1m", 7, MEV_KEY, MS | 'f', 9, 0, 0},         // right release
    {"32;7;8M", 7, MEV_KEY, MS | 'm', 6, 7, 0},         // left drag
    {"34;7;8M", 7, MEV_KEY, MS | 'm', 6, 7, 0},         // right drag
    {"4;1;1M", 6, MEV_KEY, SH | MS | 'a', 0, 0, 0},     // shift
    {"38;2;2M", 7, MEV_KEY, SH | MS | 'm', 1, 1, 0},
    {"16;2;2M", 7, MEV_KEY, MS | 'a', 1, 1, 0},         // ctrl ignored
    {"0;12345;200M", 12, MEV_KEY, MS | 'a', 12344, 199, 0},
    {"64;3;4M", 7, MEV_WHEEL, 0, 2, 3, -3},             // wheel up
    {"65;3;4M", 7, MEV_WHEEL, 0, 2, 3, 3},              // wheel down
    {"64;3;4m", 7, MEV_NONE, 0, 2, 3, 0},
    {"66;3;4M", 7, MEV_NONE, 0, 2, 3, 0},               // sideways wheel
    {"1;3;3M", 6, MEV_NONE, 0, 2, 2, 0},                // middle button
    {"35;3;3M", 7, MEV_NONE, 0, 2, 2, 0},               // motion, no button
    {"128;1;1M", 8, MEV_NONE, 0, 0, 0, 0},              // extra buttons
    {"0;0;5M", 6, MEV_NONE, 0, -1, 4, 0},               // no column 0
    // Malformed: -(index + 1) of the byte that cannot go on.
    {"0;5M", -4, 0, 0, 0, 0, 0},
    {"a", -1, 0, 0, 0, 0, 0},
    {";1;1M", -1, 0, 0, 0, 0, 0},
    {"0;;1M", -3, 0, 0, 0, 0, 0},
    {"0;1;1;1M", -6, 0, 0, 0, 0, 0},
    {"0;123456;1M", -8, 0, 0, 0, 0, 0},
    {"0;1;1X", -6, 0, 0, 0, 0, 0},
    {"0;1;\x1b", -5, 0, 0, 0, 0, 0},
    // Truncated: still a prefix.
    {"", 0, 0, 0, 0, 0, 0},
    {"0", 0, 0, 0, 0, 0, 0},
    {"0;5;3", 0, 0, 0, 0, 0, 0},
};

TEST(SgrParse, Table)
{
    for (const ParseCase &c : parse_cases) {
        SCOPED_TRACE(c.bytes);
        MouseEvent ev{-1, -1, -1, -1, -1};
        ASSERT_EQ(parse(c.bytes, &ev), c.result);
        if (c.result <= 0)
            continue;
        EXPECT_EQ(ev.kind, c.kind);
        if (c.kind == MEV_KEY) {
            EXPECT_EQ(ev.code, c.code);
        }
        if (c.kind == MEV_WHEEL) {
            EXPECT_EQ(ev.lines, c.lines);
        }
        if (c.kind != MEV_NONE) {
            EXPECT_EQ(ev.col, c.col);
            EXPECT_EQ(ev.row, c.row);
        }
    }
}

TEST(SgrParse, EveryPrefixOfAReportWantsMore)
{
    const std::string rep = "34;120;45M";
    MouseEvent ev{};
    for (std::size_t n = 0; n < rep.size(); ++n)
        EXPECT_EQ(parse(rep.substr(0, n), &ev), 0) << n;
    EXPECT_EQ(parse(rep + "trailing", &ev), static_cast<int>(rep.size()));
}

// The terminal's bytes, with -1 standing for a timed read that got nothing.
std::deque<int> script;
int script_read(int wait)
{
    while (!script.empty()) {
        int b = script.front();
        script.pop_front();
        if (b >= 0)
            return b;
        if (!wait)
            return 255;
    }
    return wait ? 0 : 255;
}

struct SgrRecogniser : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        termport.read_byte = script_read;
        termport.byte_within = nullptr;   // the script has its own time-outs
        mouseactive = 1;
    }
    void TearDown() override
    {
        mouseactive = 0;
        script.clear();
        editor_teardown();
    }
    // Every key the recogniser makes from the script.
    std::vector<int> read_all(const std::vector<int> &bytes)
    {
        script.assign(bytes.begin(), bytes.end());
        std::vector<int> out;
        while (!qempty() || typahead() || !script.empty()) {
            bool any_real = !qempty() || typahead();
            for (int b : script)
                any_real = any_real || b >= 0;
            if (!any_real)
                break;
            out.push_back(ttgetc());
        }
        return out;
    }
};

std::vector<int> bytes(const std::string &s)
{
    return std::vector<int>(s.begin(), s.end());
}

TEST_F(SgrRecogniser, ReportBecomesExtendedMouseKey)
{
    std::vector<int> keys = read_all(bytes("\x1b[<0;5;3M"));
    ASSERT_EQ(keys, (std::vector<int>{0, KEY_MOUSE >> 8, 4, 2, 'a'}));
    // The keystroke layer turns it into MSa at column 4, row 2.
    fake->keys.assign(keys.begin(), keys.end());
    EXPECT_EQ(get_key(), KEY_MOUSE | 'a');
    EXPECT_EQ(xpos, 4);
    EXPECT_EQ(ypos, 2);
}

TEST_F(SgrRecogniser, WorksAlongsideFunctionKeys)
{
    ASSERT_EQ(addkey("\x1b[A", 0x850), TRUE);
    ASSERT_EQ(addkey("\x1b[3~", 0x844), TRUE);
    EXPECT_EQ(read_all(bytes("\x1b[A\x1b[<2;1;1m\x1b[3~x")),
              (std::vector<int>{0x850, 0, KEY_MOUSE >> 8, 0, 0, 'f', 0x844, 'x'}));
    // Shifted events carry the shift bit in the upper byte.
    std::vector<int> keys = read_all(bytes("\x1b[<38;9;9M"));
    fake->keys.assign(keys.begin(), keys.end());
    EXPECT_EQ(get_key(), KEY_SHIFT | KEY_MOUSE | 'm');
}

TEST_F(SgrRecogniser, BrokenReportsKeepTheKeysAfterThem)
{
    // The byte that breaks the report is read again as a key of its own.
    EXPECT_EQ(read_all(bytes("\x1b[<0;5xq")), (std::vector<int>{'x', 'q'}));
    // A report cut by a new one: only the whole one arrives.
    EXPECT_EQ(read_all(bytes("\x1b[<0;5\x1b[<0;1;2M")),
              (std::vector<int>{0, KEY_MOUSE >> 8, 0, 1, 'a'}));
    // Cut short by a time-out: dropped, and the next key still comes.
    std::vector<int> cut = bytes("\x1b[<0;5;");
    cut.push_back(-1);
    cut.push_back('z');
    EXPECT_EQ(read_all(cut), std::vector<int>{'z'});
    // Reports that mean nothing here give no key at all.
    EXPECT_EQ(read_all(bytes("\x1b[<1;2;2Mk")), std::vector<int>{'k'});
}

TEST_F(SgrRecogniser, EscapeAndOtherSequencesPassThrough)
{
    // No function keys registered: only the mouse makes ESC special.
    std::vector<int> lone = {0x1b, -1, 'a'};
    EXPECT_EQ(read_all(lone), (std::vector<int>{0x1b, 'a'}));
    EXPECT_EQ(read_all(bytes("\x1b[x")), (std::vector<int>{0x1b, '[', 'x'}));
    std::vector<int> esc_bracket = {0x1b, '[', -1, 'b'};
    EXPECT_EQ(read_all(esc_bracket), (std::vector<int>{0x1b, '[', 'b'}));
    // ESC before a report or a sequence: its own key, and the rest still
    // recognised.
    EXPECT_EQ(read_all(bytes("\x1b\x1b[<0;3;3M")),
              (std::vector<int>{0x1b, 0, KEY_MOUSE >> 8, 2, 2, 'a'}));
    ASSERT_EQ(addkey("\x1b[A", 0x850), TRUE);
    EXPECT_EQ(read_all(bytes("\x1b\x1b[A")), (std::vector<int>{0x1b, 0x850}));
    std::vector<int> two = {0x1b, 0x1b, -1, 'c'};
    EXPECT_EQ(read_all(two), (std::vector<int>{0x1b, 0x1b, 'c'}));
    // Without reporting and without sequences ESC is an ordinary key.
    keyseq_reset();
    mouseactive = 0;
    EXPECT_EQ(read_all(bytes("\x1b[<0;1;1M")),
              (std::vector<int>{0x1b, '[', '<', '0', ';', '1', ';', '1', 'M'}));
}

TEST_F(SgrRecogniser, WheelScrollsTheWindowUnderThePointer)
{
    for (int i = 0; i < 40; ++i)
        addline(curbp, ("line " + std::to_string(i)).c_str());
    curwp->top_line = curwp->point_line = curbp->header->next;
    // Down three lines, then back up; each gives a motion key for the loop.
    EXPECT_EQ(read_all(bytes("\x1b[<65;10;5M")), (std::vector<int>{0, KEY_MOUSE >> 8, 9, 4, 'm'}));
    EXPECT_EQ(curwp->top_line, curbp->header->next->next->next->next);
    EXPECT_TRUE(curwp->flags & WF_HARD);
    read_all(bytes("\x1b[<64;10;5M\x1b[<64;10;5M"));
    EXPECT_EQ(curwp->top_line, curbp->header->next);
    // Over the message line nothing scrolls.
    read_all(bytes("\x1b[<65;10;24M"));
    EXPECT_EQ(curwp->top_line, curbp->header->next);
}

} // namespace
