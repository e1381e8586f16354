// Searching: skip tables, the scanner in both directions, MAGIC patterns
// and their compile errors, replacement patterns, replace and query-replace
// driven by scripted keys, incremental search, and the abort key.
#include "fake_term.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "search/search.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>

#include <string>
#include <vector>

namespace {

// Drives the search code on text in the current buffer and compares where point, the marks, the
// match globals and lastmesg end up. Search patterns come in through hunt_init_pattern or as keys
// queued in fake->keys for the prompts. SetUp empties the patterns and the repeat flags, because
// this state is global and would leak from one test into the next. Tests that need a fresh buffer
// for each table row call editor_teardown and SetUp themselves, and the fixture's TearDown closes
// the last one. Texts are written with newlines, while patterns and inserted text use a carriage
// return as the line break.
struct SearchTest : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        pat[0] = tap[0] = rpat[0] = 0;
        mcclear();
        rmcclear();
        searchpnt = 0;
        lastflag = thisflag = 0;
    }
    void TearDown() override
    {
        mcclear();
        rmcclear();
        editor_teardown();
    }

    // Fills the buffer ("\n" makes line breaks) and puts point at pos.
    void text(const std::string &s, long pos = 0)
    {
        // linstr breaks lines at a carriage return, so the copy has its newlines changed. A failed
        // ASSERT in a helper like this returns from the helper only; the calling test carries on.
        std::string t = s;
        for (char &c : t)
            if (c == '\n')
                c = '\r';
        ASSERT_EQ(linstr(t.c_str()), TRUE);
        go(pos);
    }
    // Character position of (lp, off) from the buffer's start, line ends counting one.
    long posof(Line *lp, int off)
    {
        long n = 0;
        // Adds the length plus one for each line in front of lp. With the lines foo and bar,
        // offset 1 in the second is 3 + 1 + 1 = 5. A line that is not in the buffer brings the
        // walk round to the header and gives -1.
        for (Line *l = curbp->header->next; l != lp; l = l->next) {
            if (l == curbp->header)
                return -1;
            n += l->length + 1;
        }
        return n + off;
    }
    long point() { return posof(curwp->point_line, curwp->point_offset); }
    void go(long pos)
    {
        Line *lp = curbp->header->next;
        int off = 0;
        // movelocalpoint works on the local pair, and the window is changed only once the whole
        // move succeeded, so a position past the end leaves point alone.
        ASSERT_EQ(movelocalpoint(pos, &lp, &off), TRUE);
        curwp->point_line = lp;
        curwp->point_offset = off;
    }
    void magic(bool on = true)
    {
        if (on)
            curbp->modes |= MODE_MAGIC;
        else
            curbp->modes &= ~MODE_MAGIC;
    }
    void exact(bool on = true)
    {
        if (on)
            curbp->modes |= MODE_EXACT;
        else
            curbp->modes &= ~MODE_EXACT;
    }
    // Scripts raw keys: text characters, then the given terminator.
    void keys(const std::string &s)
    {
        for (char c : s)
            fake->keys.push_back(static_cast<unsigned char>(c));
    }
    std::string shown() { return lastmesg; }
};

// ---- skip tables

TEST_F(SearchTest, MakeDeltaTables)
{
    // A delta is the distance from a byte's last place in the pattern to the pattern's end, or the
    // pattern's length if absent: in abcab, a gives 4 - 3 = 1, c gives 2, z gives 5 and the final
    // b gives 0. Each expected jump equals last plus the distance back from the final character to
    // its previous occurrence, or the pattern's length without one: 4 + 3 = 7 for abcab, 2 + 3 = 5
    // for the three-byte pattern.
    struct Case {
        const char *pattern;
        int jump, last;
        std::vector<std::pair<int, int>> deltas;  // byte, expected delta
    } cases[] = {
        {"abcab", 7, 4, {{'a', 1}, {'A', 1}, {'b', 0}, {'B', 0}, {'c', 2}, {'C', 2}, {'z', 5}, {13, 5}}},
        {"x", 1, 0, {{'x', 0}, {'X', 0}, {'y', 1}}},
        {"aa", 2, 1, {{'a', 0}, {'b', 2}}},
        {"a\rb", 5, 2, {{13, 1}, {'a', 2}, {'b', 0}, {'q', 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        DeltaTable t;
        make_delta(c.pattern, &t);
        EXPECT_EQ(t.jump, c.jump);
        EXPECT_EQ(t.last, c.last);
        EXPECT_STREQ(t.pattern, c.pattern);
        for (auto [b, d] : c.deltas)
            EXPECT_EQ(t.delta[b], d) << "byte " << b;
    }
}

// ---- literal search

TEST_F(SearchTest, LiteralSearchBothDirections)
{
    // A forward hunt leaves point behind the match and a backward one at its start. When a count
    // cannot be met, point and patmatch stay with the last match found: ab twice in abab ends at 2
    // with FALSE, because the second scan starts one character on, at 3.
    struct Case {
        const char *text, *pattern;
        int dir;
        long start;
        int count;
        int result;
        long point;      // point afterwards
        const char *match;
        bool exactmode;
    } cases[] = {
        {"xxabyyab", "ab", FORWARD, 0, 1, TRUE, 4, "ab", false},
        {"xxabyyab", "ab", FORWARD, 4, 1, TRUE, 8, "ab", false},
        {"xxabyyab", "ab", FORWARD, 2, 1, TRUE, 4, "ab", false},      // at point
        {"xxabyyab", "ab", REVERSE, 8, 1, TRUE, 6, "ab", false},
        {"xxabyyab", "ab", REVERSE, 6, 1, TRUE, 2, "ab", false},
        {"xxabyyab", "ab", REVERSE, 2, 1, FALSE, 2, nullptr, false},
        {"xxabyyab", "ab", FORWARD, 0, 2, TRUE, 8, "ab", false},
        {"abab", "ab", FORWARD, 0, 2, FALSE, 2, "ab", false},         // char after a match skipped
        {"foo\nbar", "o\nb", FORWARD, 0, 1, TRUE, 5, "o\rb", false},
        {"foo\nbar", "o\nb", REVERSE, 7, 1, TRUE, 2, "o\rb", false},
        {"ab\ncd", "cd\n", FORWARD, 0, 1, TRUE, 6, "cd\r", false},    // ends at the last line's end
        {"ab\ncd", "d\n", REVERSE, 6, 1, TRUE, 4, "d\r", false},
        {"say HeLLo", "hello", FORWARD, 0, 1, TRUE, 9, "HeLLo", false},
        {"say HeLLo", "hello", FORWARD, 0, 1, FALSE, 0, nullptr, true},
        {"say HeLLo", "HeLLo", REVERSE, 9, 1, TRUE, 4, "HeLLo", true},
        {"a", "a", FORWARD, 0, 1, TRUE, 1, "a", false},
        {"", "a", FORWARD, 0, 1, FALSE, 0, nullptr, false},
        {"one\ntwo\nthree\nfour", "four", FORWARD, 0, 1, TRUE, 18, "four", false},
        {"one\ntwo\nthree\nfour", "one", REVERSE, 18, 1, TRUE, 0, "one", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        // A fresh editor for each row: text() inserts at point, and modes, flags and the buffer
        // must not carry over.
        editor_teardown();
        SetUp();
        text(c.text, c.start);
        exact(c.exactmode);
        std::string p = c.pattern;
        for (char &ch : p)
            if (ch == '\n')
                ch = '\r';
        hunt_init_pattern(p.c_str());
        int s = c.dir == FORWARD ? hunt_forward(TRUE, c.count) : hunt_backward(TRUE, c.count);
        EXPECT_EQ(s, c.result);
        EXPECT_EQ(point(), c.point);
        if (c.result == FALSE) {
            EXPECT_EQ(shown(), "Not found ");
        }
        if (c.match) {
            EXPECT_STREQ(patmatch, c.match);
        }
        // Set on failure too, so the next command can tell that a search came before it.
        EXPECT_TRUE(thisflag & CF_SEARCH);
    }
}

// Compares hunt_forward with a plain character-by-character search of the same string; the fixed
// seed makes a failing round come up again on the next run.
TEST_F(SearchTest, ForwardSearchFindsEveryMatchOnLongLines)
{
    // Lines long enough for the scan to look at many bytes at once, and
    // one line far longer than the work between two looks at the keys;
    // every match is found, left to right, as a plain comparison finds it.
    std::mt19937 rng(29);
    auto pick = [&](const char *set, std::size_t n) {
        std::string r;
        for (std::size_t i = 0; i < n; ++i)
            r += set[rng() % std::strlen(set)];
        return r;
    };
    auto fold = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (int round = 0; round < 120; ++round) {
        std::string txt;
        if (round == 0) {
            // Matches end at 150000 + 2 = 150002 and, after 70000 more characters, at 150002 +
            // 70000 + 2 = 220004. The first is aB, found only because round 0 runs without EXACT.
            txt = std::string(150000, 'b') + "aB" + std::string(70000, 'a') + "ab";
        } else {
            // The bound is drawn anew on each pass, which yields one to four lines.
            for (int l = 0; l < 1 + static_cast<int>(rng() % 4); ++l)
                txt += pick("aAbB c", rng() % 130) + "\n";
        }
        std::string pt = round == 0 ? "ab" : pick("aAbB", 1 + rng() % 4);
        bool exactcase = round > 0 && rng() % 2;
        std::vector<long> want;
        for (std::size_t i = 0; i + pt.size() <= txt.size();) {
            bool hit = true;
            for (std::size_t k = 0; hit && k < pt.size(); ++k)
                hit = exactcase ? txt[i + k] == pt[k] : fold(txt[i + k]) == fold(pt[k]);
            if (hit) {
                // Moving past the whole match rules out overlaps, and i is then the position
                // behind it, which is where hunt_forward leaves point.
                i += pt.size();
                want.push_back(static_cast<long>(i));
            } else {
                ++i;
            }
        }
        SCOPED_TRACE(pt + (exactcase ? " exact" : "") + " in " + txt.substr(0, 200));
        editor_teardown();
        SetUp();
        std::string cr = txt;
        std::replace(cr.begin(), cr.end(), '\n', '\r');
        ASSERT_EQ(linsert_text(cr.data(), static_cast<std::int32_t>(cr.size())), TRUE);
        go(0);
        exact(exactcase);
        hunt_init_pattern(pt.c_str());
        std::vector<long> got;
        // Stops one match after the expected number, so a scan that does not advance ends the loop
        // and still shows up as a difference.
        while (hunt_forward(TRUE, 1) == TRUE && got.size() <= want.size())
            got.push_back(point());
        EXPECT_EQ(got, want);
    }
}

TEST_F(SearchTest, MatchSetsMarksAndStartInTextOrder)
{
    text("xxabyyab", 8);
    hunt_init_pattern("ab");
    ASSERT_EQ(hunt_backward(FALSE, 1), TRUE);
    // matchline and matchoff give the match's start even for a backward hunt, while marks 10 and
    // 11 follow the direction. Backward from 8, mark 10 is the end met first, 8, and mark 11 the
    // start, 6; forward they are 2 and 4.
    EXPECT_EQ(posof(matchline, matchoff), 6);
    EXPECT_EQ(matchlen, 2);
    EXPECT_EQ(posof(curwp->mark_line[10], curwp->mark_offset[10]), 8);
    EXPECT_EQ(posof(curwp->mark_line[11], curwp->mark_offset[11]), 6);
    go(0);
    ASSERT_EQ(hunt_forward(FALSE, 1), TRUE);
    EXPECT_EQ(posof(curwp->mark_line[10], curwp->mark_offset[10]), 2);
    EXPECT_EQ(posof(curwp->mark_line[11], curwp->mark_offset[11]), 4);
}

TEST_F(SearchTest, SearchPointSettingAndRepeatedHunts)
{
    text("ab ab ab");
    hunt_init_pattern("ab");
    // With searchpnt at 1 a forward hunt leaves point on the match's start, where an ordinary hunt
    // would find the same match again.
    searchpnt = 1;
    ASSERT_EQ(hunt_forward(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 0);
    // Carries the search flag over as if a new command began, so the next hunt counts as a repeat
    // and passes over the match at point.
    lastflag = thisflag;
    ASSERT_EQ(hunt_forward(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 3);
    lastflag = thisflag;
    ASSERT_EQ(hunt_forward(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 6);
    // With 2 a backward hunt ends behind the match: from 8 it finds the ab at 6 and stays at 8.
    // lastflag is cleared so this first hunt is not a repeat; the next one is, and moves on to the
    // match at 3, ending at 5.
    searchpnt = 2;
    lastflag = 0;
    go(8);
    ASSERT_EQ(hunt_backward(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 8);
    lastflag = thisflag;
    ASSERT_EQ(hunt_backward(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 5);
}

TEST_F(SearchTest, RepeatedHuntWithTheLargestCountDoesNotOverflow)
{
    // The count raised past the match at point cannot grow beyond an int.
    text("ab ab ab");
    hunt_init_pattern("ab");
    const int settings[] = {1, 2};
    for (int sp : settings) {
        SCOPED_TRACE(sp);
        searchpnt = sp;
        lastflag = CF_SEARCH;
        go(sp == 1 ? 0 : 8);
        // 2147483647 is the largest int, so adding one would overflow. The text has only three
        // matches, so the hunt fails, with point at the last match reached: start 6 going forward,
        // end 2 going backward.
        EXPECT_EQ(sp == 1 ? hunt_forward(TRUE, 2147483647) : hunt_backward(TRUE, 2147483647), FALSE);
        EXPECT_EQ(point(), sp == 1 ? 6 : 2);
    }
}

TEST_F(SearchTest, NoPatternSet)
{
    text("abc");
    EXPECT_EQ(hunt_forward(FALSE, 1), FALSE);
    EXPECT_EQ(shown(), "No pattern set");
    EXPECT_EQ(hunt_backward(FALSE, 1), FALSE);
    EXPECT_EQ(shown(), "No pattern set");
}

TEST_F(SearchTest, SearchPromptReusesOldPatternAndFailsWhenNone)
{
    text("abc abc");
    keys("\x1b");                       // empty reply, no pattern yet
    EXPECT_EQ(search_forward(FALSE, 1), FALSE);
    keys("bc\x1b");
    EXPECT_EQ(search_forward(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 3);
    // An empty reply takes the old pattern bc, and the search goes on from 3 to the second match,
    // ending at 7.
    keys("\x1b");
    EXPECT_EQ(search_forward(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 7);
    EXPECT_STREQ(pat, "bc");
    keys("\x1b");
    EXPECT_EQ(search_reverse(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 5);
    keys("x\x07");                      // the abort key
    EXPECT_EQ(search_forward(FALSE, 1), ABORT);
    EXPECT_STREQ(pat, "bc");
}

TEST_F(SearchTest, PromptShowsDefaultAndTerminator)
{
    text("abc");
    hunt_init_pattern("ab");
    keys("\x1b");
    search_forward(FALSE, 1);
    std::string shown = fake->log;
    // Drops the ce markers that the fake terminal logged, so that the prompt can be found as one
    // string.
    for (std::size_t at; (at = shown.find("<ce>")) != std::string::npos;)
        shown.erase(at, 4);
    EXPECT_NE(shown.find("Search [ab]<META>: "), std::string::npos);
}

// ---- MAGIC patterns

struct MagicCase {
    const char *pattern, *text;
    int dir;
    long match_at;          // -1: not found
    const char *match;
    // Expected text of group 1, group 2 and so on; an empty list also demands that group_count is
    // 0.
    std::vector<const char *> groups;
    bool exactmode = false;
};

TEST_F(SearchTest, MagicPatterns)
{
    // Closures take as much as they can and then give back until the rest fits: in xooo the first
    // group holds all three o's, returns one to the second and ends as oo. A special character out
    // of its place stands for itself, such as ^ after the start, $ before the end or * with
    // nothing to repeat. A dot stops at a line end, but a negated class crosses it and takes the
    // last line's end too. Backward rows still list match and groups in text order.
    MagicCase cases[] = {
        {"^abc", "xabc\nabc", FORWARD, 5, "abc", {}},
        {"^abc", "xabc\nabc", REVERSE, 5, "abc", {}},
        {"abc$", "abcd\nabc", FORWARD, 5, "abc", {}},
        {"abc$", "abc\nabcd", REVERSE, 0, "abc", {}},
        {"a^b", "xa^b", FORWARD, 1, "a^b", {}},
        {"a$b", "a$b", FORWARD, 0, "a$b", {}},
        {"a.c", "a\nc abc", FORWARD, 4, "abc", {}},
        {"a.c", "a-c", FORWARD, 0, "a-c", {}},
        {"[a-c]x", "Bx", FORWARD, 0, "Bx", {}},
        {"[a-c]x", "Bx", FORWARD, -1, nullptr, {}, true},
        {"[^a-c]", "B", FORWARD, -1, nullptr, {}},
        {"[^a-c]", "Bd", FORWARD, 1, "d", {}},
        {"[^x]*", "ab\ncd", FORWARD, 0, "ab\rcd\r", {}},
        {"x*y", "y", FORWARD, 0, "y", {}},
        {"x+y", "y", FORWARD, -1, nullptr, {}},
        {"x+y", "axxy", FORWARD, 1, "xxy", {}},
        {"ab*c", "ac", FORWARD, 0, "ac", {}},
        {"ab*c", "abc", FORWARD, 0, "abc", {}},
        {"ab*c", "abbbc", FORWARD, 0, "abbbc", {}},
        {"ab?c", "ac", FORWARD, 0, "ac", {}},
        {"ab?c", "abc", FORWARD, 0, "abc", {}},
        {"ab?c", "abbc", FORWARD, -1, nullptr, {}},
        {"*a", "x*a", FORWARD, 1, "*a", {}},
        {"a**", "aa*", FORWARD, 0, "aa*", {}},
        {"^*", "*x", FORWARD, 0, "*", {}},
        {"\\(a+\\)\\(b+\\)", "xaabbb", FORWARD, 1, "aabbb", {"aa", "bbb"}},
        {"\\(a+\\)\\(b+\\)", "xaabbb", REVERSE, 1, "aabbb", {"aa", "bbb"}},
        {"\\(a\\(b\\)c\\)", "zabc", FORWARD, 1, "abc", {"abc", "b"}},
        {"\\(a\\(b\\)c\\)", "zabc", REVERSE, 1, "abc", {"abc", "b"}},
        {"\\(x*\\)y", "ay", FORWARD, 1, "y", {""}},
        {"a\\)", "a)", FORWARD, 0, "a)", {}},
        {"\\<the\\>", "other these the", FORWARD, 12, "the", {}},
        {"\\<the\\>", "the other", REVERSE, 0, "the", {}},
        {"a\\.b", "axb a.b", FORWARD, 4, "a.b", {}},
        {"a\\.*", "xa...", FORWARD, 1, "a...", {}},
        {"aa[xy]", "aaax", FORWARD, 1, "aax", {}},
        {"x[0-9]+", "x12 x345", REVERSE, 4, "x345", {}},
        {"[-a]+", "b-a-", FORWARD, 1, "-a-", {}},
        {"[a\\]]+", "x]a]", FORWARD, 1, "]a]", {}},
        {"[z-a]", "q-", FORWARD, 1, "-", {}},          // downward range: literal members
        {"[A-Z]+", "abcDE", FORWARD, 3, "DE", {}, true},
        {"o.*o", "foo boo", FORWARD, 1, "oo boo", {}},  // greedy, backs off to the last o
        {"o.*o", "foo boo", REVERSE, 1, "oo boo", {}},
        {"\\(o+\\) \\(b\\)", "foo boo", REVERSE, 1, "oo b", {"oo", "b"}},
        {"\\(o*\\)\\(o\\)", "xooo", FORWARD, 1, "ooo", {"oo", "o"}},
        {"\\(o*\\)\\(o\\)", "xooo", REVERSE, 1, "ooo", {"oo", "o"}},
        {"a\\(\\)b", "ab", FORWARD, 0, "ab", {""}},
        {"c\\\\", "ac\\", FORWARD, 1, "c\\", {}},
        // patterns led by one plain character or "^" skip to candidates
        {"\r.", "ab\ncd", FORWARD, 2, "\rc", {}},
        {"\r.", "ab\ncd", REVERSE, 2, "\rc", {}},
        {"^c", "ab\ncd", FORWARD, 3, "c", {}},
        {"^c", "ab\ncd", REVERSE, 3, "c", {}},
        {"d[^x]", "ad\nd", FORWARD, 1, "d\r", {}},
        {"a[0-9]", "a1\na2", REVERSE, 3, "a2", {}},
        {"A.", "xab", FORWARD, 1, "ab", {}},
        {"A.", "xab", FORWARD, -1, nullptr, {}, true},
        {"a.", "xxa", FORWARD, -1, nullptr, {}},
    };
    for (const MagicCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.text + (c.dir ? " backward" : ""));
        editor_teardown();
        SetUp();
        // A newline in the text counts one position, like the line end it becomes, so the string's
        // size is the position of the buffer's end.
        long len = static_cast<long>(std::string(c.text).size());
        text(c.text, c.dir == FORWARD ? 0 : len);
        magic();
        exact(c.exactmode);
        hunt_init_pattern(c.pattern);
        int s = c.dir == FORWARD ? hunt_forward(FALSE, 1) : hunt_backward(FALSE, 1);
        if (c.match_at < 0) {
            EXPECT_EQ(s, FALSE);
            continue;
        }
        ASSERT_EQ(s, TRUE);
        EXPECT_EQ(posof(matchline, matchoff), c.match_at);
        EXPECT_STREQ(patmatch, c.match);
        ASSERT_EQ(group_count, static_cast<int>(c.groups.size()));
        for (std::size_t i = 0; i < c.groups.size(); ++i)
            EXPECT_STREQ(grpmatch[i + 1] ? grpmatch[i + 1] : "", c.groups[i]) << "group " << i + 1;
    }
}

TEST_F(SearchTest, LiteralMatchAfterAGroupPatternRecordsNoGroups)
{
    // The groups of an earlier MAGIC match point into a line that is then
    // deleted; a literal match of the same text must not copy them.
    text("q \\(a\\)b\nzz ab", 0);
    // The first line has backslashes between a and b, so the MAGIC pattern passes over it and
    // matches ab at 12, in the second line.
    magic();
    hunt_init_pattern("\\(a\\)b");
    ASSERT_EQ(hunt_forward(FALSE, 1), TRUE);
    ASSERT_STREQ(grpmatch[1], "a");
    go(8);
    // From 8, the end of the first line, the line break and the five characters of zz ab make 6.
    ASSERT_EQ(ldelete(6, FALSE), TRUE);     // the second line goes
    magic(false);
    lastflag = 0;
    go(0);
    ASSERT_EQ(hunt_forward(FALSE, 1), TRUE);
    EXPECT_STREQ(patmatch, "\\(a\\)b");
    check_rings();
}

// Compiles patterns with mcstr alone, without a search. MAGIC mode being on is not enough to make
// a pattern magical: abc has nothing special in it and stays a literal.
TEST_F(SearchTest, MagicFlagAndLeadingLiteralTable)
{
    magic();
    struct Case {
        const char *pattern;
        int magic_flag;
        // Two or more plain characters in front become one jump-table element. In a. there is only
        // one, and in ab* the b belongs to the closure, which again leaves one.
        int first_kind;
    } cases[] = {
        {"abc", FALSE, PE_JUMPTABLE},
        {"a\\.b", TRUE, PE_JUMPTABLE},
        {"ab.", TRUE, PE_JUMPTABLE},
        {"a.", TRUE, PE_LITCHAR},
        {"^ab", TRUE, PE_BOL},
        {"ab*", TRUE, PE_LITCHAR},    // "a", then "b" under the closure
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        hunt_init_pattern(c.pattern);
        ASSERT_EQ(mcstr(), TRUE);
        EXPECT_EQ(magical, c.magic_flag);
        EXPECT_EQ(mcpat[0].kind, c.first_kind);
    }
    hunt_init_pattern("ab*");
    ASSERT_EQ(mcstr(), TRUE);
    EXPECT_EQ(mcpat[1].kind, PE_LITCHAR | PE_CLOSURE);
    EXPECT_EQ(mcpat[1].lchar, 'b');
    // The backward pattern holds the same elements in opposite order, so the closure on b comes
    // first and a second.
    EXPECT_EQ(tapcm[0].kind, PE_LITCHAR | PE_CLOSURE);
    EXPECT_EQ(tapcm[1].lchar, 'a');
}

// A pattern that does not compile must leave both directions empty, so that no half-built pattern
// can be run, and point where it was.
TEST_F(SearchTest, MagicCompileErrors)
{
    text("abc");
    magic();
    struct Case {
        const char *pattern, *message;
    } cases[] = {
        {"\\(a", "Group not ended"},
        {"\\(\\(\\(\\(\\(\\(\\(\\(\\(\\(a", "Too many groups"},
        {"[]", "%No characters in character class"},
        {"x[^]", "%No characters in character class"},
        {"[ab", "%Character class not ended"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        hunt_init_pattern(c.pattern);
        EXPECT_EQ(hunt_forward(FALSE, 1), FALSE);
        EXPECT_EQ(shown(), c.message);
        EXPECT_EQ(mcpat[0].kind, PE_END);
        EXPECT_EQ(tapcm[0].kind, PE_END);
        EXPECT_EQ(point(), 0);
    }
    // Nine groups are allowed.
    hunt_init_pattern("\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)\\(f\\)\\(g\\)\\(h\\)\\(i\\)");
    EXPECT_EQ(mcstr(), TRUE);
    EXPECT_EQ(group_count, 9);
}

// ---- replacement patterns

TEST_F(SearchTest, ReplacementPatternPieces)
{
    struct Piece {
        int kind;
        const char *text;
        int group;
    };
    struct Case {
        const char *rpattern;
        int magic_flag;
        std::vector<Piece> pieces;
    } cases[] = {
        {"[\\1]", TRUE, {{PE_LITSTRING, "[", 0}, {PE_GROUP, nullptr, 1}, {PE_LITSTRING, "]", 0}}},
        {"x&y", TRUE, {{PE_LITSTRING, "x", 0}, {PE_DITTO, nullptr, 0}, {PE_LITSTRING, "y", 0}}},
        {"\\&", TRUE, {{PE_LITSTRING, "&", 0}}},
        {"a\\0\\\\", TRUE, {{PE_LITSTRING, "a0\\", 0}}},
        {"ab\\", TRUE, {{PE_LITSTRING, "ab\\", 0}}},
        {"\\9&\\1", TRUE, {{PE_GROUP, nullptr, 9}, {PE_DITTO, nullptr, 0}, {PE_GROUP, nullptr, 1}}},
        {"plain", FALSE, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rpattern);
        bytecopy(rpat, c.rpattern, NPAT);
        ASSERT_EQ(rmcstr(), TRUE);
        EXPECT_EQ(rmagical, c.magic_flag);
        std::size_t i = 0;
        for (; rmcpat[i].kind != PE_END; ++i) {
            // An ASSERT, because a surplus piece would index past the end of c.pieces below.
            ASSERT_LT(i, c.pieces.size());
            EXPECT_EQ(rmcpat[i].kind, c.pieces[i].kind);
            if (c.pieces[i].text) {
                EXPECT_STREQ(rmcpat[i].str, c.pieces[i].text);
            }
            if (c.pieces[i].kind == PE_GROUP) {
                EXPECT_EQ(rmcpat[i].group, c.pieces[i].group);
            }
        }
        // Catches the opposite case, a list that ends too early. For plain both counts are zero: a
        // replacement without special characters has no pieces.
        EXPECT_EQ(i, c.pieces.size());
    }
}

// ---- replace-string

TEST_F(SearchTest, ReplaceAll)
{
    // In typed strings the byte 0x11 quotes the key after it, so 0x11 and a carriage return put a
    // line break into the reply. Replaced text is not searched again: ab by xaby in abab gives
    // xabyxaby. An empty match such as ^ stops the run after one replacement, since it would match
    // at the same place again. A group the pattern lacks, \4 here, inserts nothing.
    struct Case {
        const char *text;
        long start;
        bool magicmode;
        const char *pattern, *replacement;  // as typed, without the terminator
        bool counted;
        int count;
        int result;
        const char *after, *message;
    } cases[] = {
        {"aaa", 0, false, "a", "b", false, 0, TRUE, "bbb", "3 substitutions"},
        {"aaa", 1, false, "a", "b", false, 0, TRUE, "abb", "2 substitutions"},
        {"aaa", 0, false, "a", "b", true, 2, TRUE, "bba", "2 substitutions"},
        {"abab", 0, false, "ab", "xaby", false, 0, TRUE, "xabyxaby", "2 substitutions"},
        {"aab", 0, true, "\\(a*\\)b", "[\\1]", false, 0, TRUE, "[aa]", "1 substitutions"},
        {"a m b", 0, true, "m", "x&y", false, 0, TRUE, "a xmy b", "1 substitutions"},
        {"a m b", 0, true, "m", "\\&", false, 0, TRUE, "a & b", "1 substitutions"},
        {"a m b", 0, false, "m", "&", false, 0, TRUE, "a & b", "1 substitutions"},
        {"abc\nabc", 0, true, "^", "  ", false, 0, FALSE, "  abc\nabc", "Empty string replaced, stopping."},
        {"a,b,c", 0, false, ",", "1\x11\r2", false, 0, TRUE, "a1\n2b1\n2c", "2 substitutions"},
        {"one\ntwo\n", 0, false, "\x11\r", "+", false, 0, TRUE, "one+two+", "2 substitutions"},
        {"ab\ncd", 0, false, "b\x11\rc", "", false, 0, TRUE, "ad", "1 substitutions"},
        {"aaa", 0, false, "x", "y", false, 0, TRUE, "aaa", "0 substitutions"},
        {"ab\ncd", 0, false, "d\x11\r", "X", false, 0, TRUE, "ab\ncX", "1 substitutions"},
        {"ab\ncd", 0, true, "[a-z]$", "<&>", false, 0, TRUE, "a<b>\nc<d>", "2 substitutions"},
        {"xyz", 0, true, "\\(x\\)\\(y\\)\\(z\\)", "\\3\\2\\1\\4", false, 0, TRUE, "zyx", "1 substitutions"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " -> " + c.replacement);
        editor_teardown();
        SetUp();
        text(c.text, c.start);
        magic(c.magicmode);
        keys(c.pattern);
        keys("\x1b");
        keys(c.replacement);
        keys("\x1b");
        // Without a numeric argument the 1 is not a limit and the matches up to the end are
        // replaced; with one, the count is: 2 turns aaa into bba.
        EXPECT_EQ(replace_string(c.counted, c.counted ? c.count : 1), c.result);
        EXPECT_EQ(buftext(curbp), c.after);
        EXPECT_EQ(shown(), c.message);
        check_rings();
    }
}

TEST_F(SearchTest, ReplaceAllMatchesAReferenceOnRandomTexts)
{
    // Random texts, patterns and replacements (line breaks in the text and
    // in the replacement, case folding with EXACT off) against a plain
    // left-to-right replacement of the same text; undo gives the text back.
    std::mt19937 rng(19);
    auto pick = [&](const char *set, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += set[rng() % std::strlen(set)];
        return s;
    };
    auto fold = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (int round = 0; round < 300; ++round) {
        std::string txt = pick("abAB \n", static_cast<int>(rng() % 60));
        std::string pt = pick("abAB", 1 + static_cast<int>(rng() % 3));
        std::string rep = pick("abxX\n", static_cast<int>(rng() % 5));
        bool exactcase = rng() % 2;
        std::string want;
        long count = 0;
        // The reference: a left-to-right walk that appends rep for a hit and goes on behind it, so
        // matches neither overlap nor arise from inserted text.
        for (std::size_t i = 0; i < txt.size();) {
            bool hit = i + pt.size() <= txt.size();
            for (std::size_t k = 0; hit && k < pt.size(); ++k)
                hit = exactcase ? txt[i + k] == pt[k] : fold(txt[i + k]) == fold(pt[k]);
            if (hit) {
                want += rep;
                i += pt.size();
                ++count;
            } else {
                want += txt[i++];
            }
        }
        SCOPED_TRACE(txt + " / " + pt + " -> " + rep + (exactcase ? " exact" : ""));
        editor_teardown();
        SetUp();
        text(txt);
        exact(exactcase);
        keys(pt);
        keys("\x1b");
        std::string typed;
        for (char c : rep)
            typed += c == '\n' ? std::string("\x11\r") : std::string(1, c);
        keys(typed);
        keys("\x1b");
        undo_insert(UNDO_CMND, 0, nullptr);   // as the key that runs it would
        ASSERT_EQ(replace_string(FALSE, 1), TRUE);
        EXPECT_EQ(buftext(curbp), want);
        EXPECT_EQ(shown(), std::to_string(count) + " substitutions");
        check_rings();
        if (count > 0) {
            EXPECT_EQ(undo(FALSE, 1), TRUE);
            EXPECT_EQ(buftext(curbp), txt);
        }
    }
}

// What an unasked replace leaves behind, for comparing the line-at-once
// path with replacing match by match: the result, the text, the undo
// records, every point and mark of two windows on the buffer, and all of
// it again after undo and after redo, with the changed flag.
struct ReplaceOutcome {
    int result = 0;
    std::string message, text, records, places;
    std::string undone, undone_places, redone, redone_places;
    bool changed = false, undone_changed = false, redone_changed = false;
    // The defaulted comparison covers every member, so a field added later is compared without
    // further work; the printing operator below has to be extended by hand.
    bool operator==(const ReplaceOutcome &) const = default;
};

// googletest prints both sides of a failed comparison with this operator; without it the message
// would show only raw bytes.
std::ostream &operator<<(std::ostream &os, const ReplaceOutcome &o)
{
    return os << "result " << o.result << " [" << o.message << "] text [" << o.text << "] places " << o.places
              << " undone [" << o.undone << "] " << o.undone_places << " redone [" << o.redone << "] "
              << o.redone_places << " changed " << o.changed << o.undone_changed << o.redone_changed
              << "\nrecords " << o.records;
}

TEST_F(SearchTest, ReplacingALineAtOnceLeavesWhatReplacingEachMatchLeaves)
{
    // Random texts, literal and MAGIC patterns (some of them spanning line
    // ends), replacements with line breaks, "&" and groups, counts, and
    // marks of a second window on the same buffer, done both ways.
    std::mt19937 rng(53);
    auto pick = [&](const char *set, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += set[rng() % std::strlen(set)];
        return r;
    };
    // Written as typed at the prompt. They are used with and without MAGIC, so t.e or a* is at
    // times plain text.
    const char *patterns[] = {"the", "a", "ab", "e", "tH", "\x11\r", "e\x11\rt", "t.e", "\\(a\\)b", "a*", "the$"};
    const char *replacements[] = {"THAT", "", "x", "&&", "[\\1]", "\x11\ry", "tt", "a", "\\\\"};
    // Gives point and marks of both windows as buffer positions, since line pointers cannot be
    // compared between two runs. An unset mark prints as a dash.
    auto places = [&]() {
        std::string r;
        Window *other = nullptr;
        for (Window *wp = wheadp; wp; wp = wp->next)
            if (wp != curwp)
                other = wp;
        for (Window *wp : {curwp, other}) {
            r += std::to_string(posof(wp->point_line, wp->point_offset)) + ":";
            for (int i = 0; i < NMARKS; ++i)
                r += wp->mark_line[i] ? std::to_string(posof(wp->mark_line[i], wp->mark_offset[i])) + "," : "-,";
            r += " ";
        }
        return r;
    };
    for (int round = 0; round < 400; ++round) {
        std::string txt = pick("atbhe TH\n", static_cast<int>(rng() % 70));
        const char *pt = patterns[rng() % std::size(patterns)];
        const char *rep = replacements[rng() % std::size(replacements)];
        bool magicmode = rng() % 3 == 0, exactcase = rng() % 2, counted = rng() % 4 == 0;
        int count = 1 + static_cast<int>(rng() % 4);
        long start = txt.empty() ? 0 : static_cast<long>(rng() % (txt.size() + 1));
        std::vector<long> marks;
        // Drawn before the two runs, so both start from the same positions: entry 0 is the other
        // window's point, 1 to 4 its marks and 5 to 7 the current window's marks.
        for (int i = 0; i < 8; ++i)
            marks.push_back(txt.empty() ? 0 : static_cast<long>(rng() % (txt.size() + 1)));
        SCOPED_TRACE(txt + " / " + pt + " -> " + rep + (magicmode ? " magic" : "") + (exactcase ? " exact" : "") +
                     (counted ? " count " + std::to_string(count) : ""));
        ReplaceOutcome got[2];
        // Run 0 takes the line-at-once path and run 1 replaces match by match, each in a fresh
        // editor.
        for (int plain = 0; plain < 2; ++plain) {
            editor_teardown();
            SetUp();
            ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
            text(txt);
            // With the flag and the history cleared, the replace is the only change on record, and
            // undoing it has to bring the flag back to clear.
            curbp->flags &= ~BF_CHANGED;
            undo_zot(curbp);     // the text as a file read would leave it
            Window *other = nullptr;
            for (Window *wp = wheadp; wp; wp = wp->next)
                if (wp != curwp)
                    other = wp;
            ASSERT_NE(other, nullptr);
            auto at = [&](long pos, Line **lp, std::int32_t *off) {
                Line *l = curbp->header->next;
                int o = 0;
                movelocalpoint(pos, &l, &o);
                *lp = l;
                *off = o;
            };
            at(marks[0], &other->point_line, &other->point_offset);
            for (int i = 0; i < 4; ++i) {
                at(marks[1 + i], &other->mark_line[i], &other->mark_offset[i]);
                if (i < 3)
                    at(marks[5 + i], &curwp->mark_line[i], &curwp->mark_offset[i]);
            }
            go(start);
            magic(magicmode);
            exact(exactcase);
            keys(pt);
            keys("\x1b");
            keys(rep);
            keys("\x1b");
            // Selects the path for this one call and is put back at once, since the global would
            // outlive the test.
            replace_plain = plain;
            // Starts a new command in the undo history, so that one undo takes back the whole
            // replace.
            undo_insert(UNDO_CMND, 0, nullptr);
            ReplaceOutcome &o = got[plain];
            o.result = replace_string(counted, counted ? count : 1);
            replace_plain = false;
            o.message = shown();
            o.text = buftext(curbp);
            for (UndoRecord *rp = curbp->undo_head; rp; rp = rp->next) {
                o.records += std::to_string(rp->type) + "@" + std::to_string(rp->line) + "/" +
                             std::to_string(rp->offset) + "#" + std::to_string(rp->count);
                if (rp->type == UNDO_DSTR)
                    o.records += "\"" + std::string(reinterpret_cast<char *>(rp->data), rp->count) + "\"";
                o.records += " ";
            }
            o.places = places();
            o.changed = curbp->flags & BF_CHANGED;
            check_rings();
            undo_insert(UNDO_CMND, 0, nullptr);
            // Undo has two paths as well; each run uses the one that matches its way of replacing.
            undo_plain = plain;
            EXPECT_EQ(undo(FALSE, 1), TRUE);
            undo_plain = false;
            o.undone = buftext(curbp);
            o.undone_places = places();
            o.undone_changed = curbp->flags & BF_CHANGED;
            redo(FALSE, 1);
            o.redone = buftext(curbp);
            o.redone_places = places();
            o.redone_changed = curbp->flags & BF_CHANGED;
            check_rings();
        }
        EXPECT_EQ(got[0], got[1]);
        // Equal outcomes could both be wrong, so the first is also held against the original text;
        // with the comparison above this covers the second.
        EXPECT_EQ(got[0].undone, txt);
        EXPECT_FALSE(got[0].undone_changed);
        EXPECT_EQ(got[0].redone, got[0].text);
        EXPECT_EQ(got[0].redone_changed, got[0].changed);
    }
}

// No keys are queued for the first two calls, which must refuse before they prompt; the third is
// left at the search prompt with the abort key.
TEST_F(SearchTest, ReplaceRefusals)
{
    text("aaa");
    EXPECT_EQ(replace_string(TRUE, -1), FALSE);
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(replace_string(FALSE, 1), FALSE);
    EXPECT_EQ(shown(), "[Key illegal in VIEW mode]");
    curbp->modes &= ~MODE_VIEW;
    keys("a\x07");
    EXPECT_EQ(replace_string(FALSE, 1), ABORT);
    EXPECT_EQ(buftext(curbp), "aaa");
}

// ---- query-replace

TEST_F(SearchTest, QueryReplaceAnswers)
{
    // Each row walks through its answers: y replaces, n skips, ! does the rest unasked, l replaces
    // this one and stops, u takes the last replacement back, and a period ends the command and
    // returns point to the start. An unknown key such as x beeps. For yuu, y and the first u
    // cancel out and the second u finds nothing to undo, hence one beep; the abort key then ends
    // it at 0 with the text as it was.
    struct Case {
        const char *text;
        const char *answers;
        int result;
        const char *after, *message;
        long point;
        int beeps;
    } cases[] = {
        {"a a a a", "yny!", TRUE, "b a b b", "3 substitutions", 7, 0},
        {"a a a a", "nn!", TRUE, "a a b b", "2 substitutions", 7, 0},
        {"a a a", "yl", TRUE, "b b a", "2 substitutions", 3, 0},
        {"a a a", "y\x07", FALSE, "b a a", "Aborted!", 2, 0},
        {"a a a", "yy.", FALSE, "b b a", "Aborted!", 0, 0},
        {"a a a", "yuyyy", TRUE, "b b b", "3 substitutions", 5, 0},
        {"a a a", "yuu\x07", FALSE, "a a a", "Aborted!", 0, 1},
        {"a a a", "uy\x07", FALSE, "b a a", "Aborted!", 2, 1},
        {"a a", "xyy", TRUE, "b b", "2 substitutions", 3, 1},
        {"a a", "?yy", TRUE, "b b", "2 substitutions", 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " answers " + c.answers);
        editor_teardown();
        SetUp();
        text(c.text);
        // The literal is split because a hex escape takes in all hex digits that follow: written
        // together, it would swallow the b.
        keys("a\x1b" "b\x1b");
        keys(c.answers);
        EXPECT_EQ(query_replace_string(FALSE, 1), c.result);
        EXPECT_EQ(buftext(curbp), c.after);
        EXPECT_EQ(shown(), c.message);
        EXPECT_EQ(point(), c.point);
        EXPECT_EQ(fake->beeps, c.beeps);
        check_rings();
    }
}

// The prompt must show the match and the finished replacement, with & filled in and the tab in
// visible form. The abort key ends the command after this one prompt.
TEST_F(SearchTest, QueryShowsMatchAndReplacement)
{
    text("x\ty m");
    magic();
    keys("\\(\t\\)y\x1b" "<&>\x1b");
    keys("\x07");
    query_replace_string(FALSE, 1);
    EXPECT_NE(fake->log.find("Replace '^Iy' with '<^Iy>'? "), std::string::npos);
}

// x* matches the empty string at 0. After replacing it the command has to step over a character,
// or it would ask at the same spot forever; the two answers put a dash in front of a and one in
// front of b.
TEST_F(SearchTest, QueryReplaceEmptyMatchMovesOn)
{
    text("ab");
    magic();
    keys("x*\x1b" "-\x1b" "yy");
    EXPECT_EQ(query_replace_string(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(curbp), "-a-b");
}

// ---- the abort key during a long scan

TEST_F(SearchTest, AbortKeyStopsALongScan)
{
    std::string line(60, 'a');
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(linstr(line.c_str()), TRUE);
        ASSERT_EQ(lnewline(), TRUE);
    }
    go(0);
    magic();
    // Reports the unread scripted keys as typed ahead, which is what lets a running scan notice
    // the abort key.
    termport.bytes_waiting = [] { return static_cast<int>(fake->keys.size()); };
    // The class runs across line ends and y does not occur, so each starting place is tried to the
    // end of the buffer.
    hunt_init_pattern("[^x]*y");
    fake->keys.push_back('q');          // not the abort key: pushed back
    fake->keys.push_back(7);
    // Without the abort this scan is quadratic in the buffer's size.
    EXPECT_EQ(hunt_forward(FALSE, 1), ABORT);
    EXPECT_EQ(shown(), "[Aborted]");
    EXPECT_EQ(point(), 0);
    EXPECT_TRUE(fake->keys.empty());
    EXPECT_EQ(get_key(), 'q');           // the other key waits for the edit loop
    // The scan after it is not aborted.
    hunt_init_pattern("a\r");
    EXPECT_EQ(hunt_forward(FALSE, 1), TRUE);
}

TEST_F(SearchTest, MouseReportDuringAScanIsNotTheAbortKey)
{
    // A report for column 8, row 8 carries the positions 7 and 7, the
    // abort key's value; the scan must run on and the click wait for the
    // edit loop, whole.
    text("abc\ndef\nghi");
    go(0);
    // The report has to be decoded from raw bytes, so ttgetc takes the place of the fake's key
    // reader; the old function is put back at the end.
    auto saved_get = term.get_char;
    term.get_char = ttgetc;
    mouseactive = 1;
    termport.bytes_waiting = [] { return static_cast<int>(fake->bytes.size()); };
    for (char c : std::string("\x1b[<0;8;8M"))
        fake->bytes.push_back(static_cast<unsigned char>(c));
    hunt_init_pattern("zzz");
    search_budget = 1;                  // look at the keyboard at once
    EXPECT_EQ(hunt_forward(FALSE, 1), FALSE);
    EXPECT_EQ(shown(), "Not found ");
    // The scan has read all the bytes of the report, so the key below must come from what it
    // pushed back.
    EXPECT_TRUE(fake->bytes.empty());
    EXPECT_EQ(get_key(), KEY_MOUSE | 'a');
    EXPECT_EQ(xpos, 7);
    EXPECT_EQ(ypos, 7);
    mouseactive = 0;
    term.get_char = saved_get;
}

TEST_F(SearchTest, AbortKeyStopsAScanInAPlayingMacroAndTheMacro)
{
    // A macro that searches a big buffer must not be beyond the abort key.
    text("abc\ndef\nghi");
    go(0);
    termport.bytes_waiting = [] { return static_cast<int>(fake->keys.size()); };
    // A one-key macro set to play 1000 times. While it plays, keys come from kbdm, so the abort
    // key has to be fetched from the terminal itself.
    kbdm[0] = 'x';
    kbdptr = 0;
    kbdend = 1;
    kbdrep = 1000;
    kbdmode = KBD_PLAY;
    fake->keys.push_back(7);
    hunt_init_pattern("zzz");
    // A budget of 1 makes the scan look at the keyboard at once; three short lines would otherwise
    // be done too soon.
    search_budget = 1;
    EXPECT_EQ(hunt_forward(FALSE, 1), ABORT);
    EXPECT_EQ(shown(), "[Aborted]");
    EXPECT_EQ(kbdmode, KBD_STOP);
    EXPECT_TRUE(fake->keys.empty());
}

TEST_F(SearchTest, AbortKeyStopsReplaceKeepingWhatWasDone)
{
    std::string line = "x" + std::string(59, 'y');
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(linstr(line.c_str()), TRUE);
        ASSERT_EQ(lnewline(), TRUE);
    }
    go(0);
    termport.bytes_waiting = [] { return static_cast<int>(fake->keys.size()); };
    keys("x\x1b" "z\x1b");
    fake->keys.push_back(7);             // typed while the replacing runs
    EXPECT_EQ(replace_string(FALSE, 1), ABORT);
    EXPECT_EQ(shown(), "[Aborted]");
    std::string t = buftext(curbp);
    long done = 0, left = 0;
    // Each x is either replaced or still there. Both counts above zero show that the run stopped
    // on the way, and their sum of 3000 that none was lost or doubled.
    for (std::size_t i = 0; i < t.size(); ++i) {
        done += t[i] == 'z';
        left += t[i] == 'x';
    }
    EXPECT_GT(done, 0);
    EXPECT_GT(left, 0);
    EXPECT_EQ(done + left, 3000);
    check_rings();
}

TEST_F(SearchTest, ReplaceStoppedByTheAbortKeyUndoesAndRedoesWhole)
{
    // Several matches a line, so that the key comes while a line's
    // replacements are still being gathered.
    std::string line = "xyxy" + std::string(56, 'y');
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(linstr(line.c_str()), TRUE);
        ASSERT_EQ(lnewline(), TRUE);
    }
    std::string before = buftext(curbp);
    curbp->flags &= ~BF_CHANGED;
    undo_zot(curbp);
    go(0);
    termport.bytes_waiting = [] { return static_cast<int>(fake->keys.size()); };
    keys("x\x1b" "zz\x1b");
    fake->keys.push_back(7);
    undo_insert(UNDO_CMND, 0, nullptr);
    EXPECT_EQ(replace_string(FALSE, 1), ABORT);
    std::string after = buftext(curbp);
    ASSERT_NE(after, before);
    EXPECT_NE(after.find('x'), std::string::npos);
    // Point sits after the last replacement made.
    long pos = point();
    ASSERT_GE(pos, 2);
    EXPECT_EQ(after.substr(static_cast<std::size_t>(pos) - 2, 2), "zz");
    // The first x of the whole text is the first one from point on, so none was left out before
    // it.
    EXPECT_EQ(after.find('x'), after.find('x', static_cast<std::size_t>(pos)));
    check_rings();
    // The undo is a command of its own here, and the boundary set before the replace makes it take
    // back all that was done before the abort.
    undo_insert(UNDO_CMND, 0, nullptr);
    EXPECT_EQ(undo(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(curbp), before);
    EXPECT_FALSE(curbp->flags & BF_CHANGED);
    EXPECT_EQ(redo(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(curbp), after);
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
    check_rings();
}

// ---- incremental search

struct IsearchCase {
    const char *text;
    long start;
    std::vector<int> keys;     // key codes as get_char would deliver them
    int reverse;
    int result;
    long point;
    const char *pattern;
    int beeps;
    const char *message;
};

TEST_F(SearchTest, IncrementalSearch)
{
    // CR here is 0x12, the key that searches backward again, and not a carriage return; CS
    // searches forward again.
    const int ESC = 0x1b, DEL = 0x7f, CS = 0x13, CR = 0x12, BS = 0x08, G = 0x07;
    // In the row a, b, z, DEL the z finds nothing and beeps, and DEL takes it back, which leaves
    // ab with point at 4. DEL with nothing typed ends the search by itself, so that row has no
    // ESC. The key 0x11 quotes the tab after it.
    IsearchCase cases[] = {
        {"xxabyyab", 0, {'a', ESC}, 0, TRUE, 3, "a", 0, ""},
        {"xxabyyab", 0, {'a', 'b', ESC}, 0, TRUE, 4, "ab", 0, ""},
        {"xxabyyab", 0, {'a', 'b', CS, ESC}, 0, TRUE, 8, "ab", 0, ""},
        {"xxabyyab", 0, {'a', 'b', CS, CS, ESC}, 0, TRUE, 8, "ab", 1, ""},
        {"xxabyyab", 0, {'a', 'b', 'z', DEL, ESC}, 0, TRUE, 4, "ab", 1, ""},
        {"xxabyyab", 0, {'a', 'b', 'z', BS, CS, ESC}, 0, TRUE, 8, "ab", 1, ""},
        {"xxabyyab", 3, {DEL}, 0, TRUE, 3, "", 0, ""},
        {"xxabyyab", 1, {'a', 'b', G}, 0, FALSE, 1, "ab", 0, "[search failed]"},
        {"xxabyyab", 8, {'a', 'b', ESC}, 1, TRUE, 6, "ab", 0, ""},
        {"xxabyyab", 8, {'a', 'b', CR, ESC}, 1, TRUE, 2, "ab", 0, ""},
        {"xxabyyab", 8, {'a', G}, 1, FALSE, 7, "a", 0, "[search failed]"},
        {"xxABy", 0, {'a', 'b', ESC}, 0, TRUE, 4, "ab", 0, ""},
        {"x\ty", 0, {0x11, '\t', 'y', ESC}, 0, TRUE, 3, "\ty", 0, ""},
        {"a\nb", 0, {'a', '\r', 'b', ESC}, 0, TRUE, 3, "a\rb", 0, ""},
    };
    for (const IsearchCase &c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.reverse ? " reverse" : ""));
        editor_teardown();
        SetUp();
        text(c.text, c.start);
        for (int k : c.keys)
            fake->keys.push_back(k);
        int s = c.reverse ? reverse_incremental_search(FALSE, 1) : incremental_search(FALSE, 1);
        EXPECT_EQ(s, c.result);
        EXPECT_EQ(point(), c.point);
        EXPECT_STREQ(pat, c.pattern);
        EXPECT_EQ(fake->beeps, c.beeps);
        if (c.message[0]) {
            EXPECT_EQ(shown(), c.message);
        }
        EXPECT_TRUE(fake->keys.empty());
    }
}

TEST_F(SearchTest, IncrementalSearchAgainUsesOldPatternAndHuntFollows)
{
    text("ab ab ab");
    hunt_init_pattern("ab");
    fake->keys.push_back(0x13);         // ^S with nothing typed: the old pattern
    fake->keys.push_back(0x1b);
    EXPECT_EQ(incremental_search(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 2);
    EXPECT_NE(fake->log.find("ISearch: [ab]<META>: "), std::string::npos);
    // The pattern taken up by the incremental search also serves a plain hunt, which goes on from
    // 2 to the match ending at 5.
    EXPECT_EQ(hunt_forward(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 5);
}

TEST_F(SearchTest, IncrementalSearchPushesBackOtherKeys)
{
    text("xxabyy");
    fake->keys.push_back('a');
    fake->keys.push_back(0x06);         // ^F ends the search and is read again
    EXPECT_EQ(incremental_search(FALSE, 1), TRUE);
    EXPECT_EQ(point(), 3);
    // The search read the raw code 0x06; read again through get_key it arrives as the command key.
    EXPECT_EQ(get_key(), KEY_CTRL | 'F');
}

TEST_F(SearchTest, IncrementalSearchEndedByAClickInAMacro)
{
    // A click is five entries of the macro; the one that ends the search
    // goes back whole, both while recording and while playing.
    text("xxa");
    for (int mode : {KBD_RECORD, KBD_PLAY}) {
        SCOPED_TRACE(mode);
        go(0);
        // First the search character, then the five entries of the click: 0, KEY_MOUSE shifted
        // down by 8, column 5, row 2 and the key a.
        const int report[] = {'a', 0, KEY_MOUSE >> 8, 5, 2, 'a'};
        kbdptr = kbdend = 0;
        // Playing takes its keys from kbdm, recording from the terminal, so the same entries are
        // put where the mode reads them.
        if (mode == KBD_PLAY) {
            for (int c : report)
                kbdm[kbdend++] = static_cast<std::int16_t>(c);
            kbdrep = 1;
        } else {
            for (int c : report)
                fake->keys.push_back(c);
        }
        kbdmode = mode;
        xpos = ypos = 0;
        ASSERT_EQ(incremental_search(FALSE, 1), TRUE);
        EXPECT_EQ(point(), 3);
        EXPECT_EQ(get_key(), KEY_MOUSE | 'a');
        EXPECT_EQ(xpos, 5);
        EXPECT_EQ(ypos, 2);
        if (mode == KBD_RECORD) {
            // The key read again is recorded whole in place of its last
            // entry, so the recording plays back as the same click.
            std::vector<int> want(report, report + 6);
            want[5] = KEY_MOUSE | 'a';
            EXPECT_EQ(std::vector<int>(kbdm, kbdm + kbdend), want);
        }
        kbdmode = KBD_STOP;
    }
}

// A pattern of NPAT characters is over the limit; the search fails and the pattern from before
// comes back.
TEST_F(SearchTest, IncrementalSearchTooLong)
{
    text("abc");
    hunt_init_pattern("old");
    for (int i = 0; i < NPAT; ++i)
        fake->keys.push_back('a');
    EXPECT_EQ(incremental_search(FALSE, 1), FALSE);
    EXPECT_EQ(shown(), "[search failed]");
    EXPECT_STREQ(pat, "old");
}

} // namespace

namespace {

TEST_F(SearchTest, IncrementalSearchTooManyKeysEndsTheSearch)
{
    text("ab ab");
    fake->keys.push_back('a');
    for (int i = 0; i < 300; ++i)
        fake->keys.push_back(0x13);     // search again, over and over
    EXPECT_EQ(incremental_search(FALSE, 1), TRUE);
    EXPECT_NE(fake->log.find("? command too long"), std::string::npos);
    // One a and 254 repeats were read, 255 keys together; the other 46 stay queued.
    EXPECT_EQ(fake->keys.size(), 300u - 254u);
    EXPECT_STREQ(pat, "a");
}

} // namespace

namespace {

// With too little memory a hunt reports it and stops in a usable state: first while compiling,
// which empties the pattern, then while copying a found match, which gives ABORT instead of FALSE.
TEST_F(SearchTest, OutOfMemory)
{
    text("xx abc abc");
    undo_dump();                        // no history to give up: failures are real
    magic();
    hunt_init_pattern("a[bc]");
    alloc_budget = 0;                   // the class map cannot be had
    EXPECT_EQ(hunt_forward(FALSE, 1), FALSE);
    EXPECT_EQ(shown(), "%Out of memory");
    EXPECT_EQ(mcpat[0].kind, PE_END);
    alloc_budget = -1;
    magic(false);
    hunt_init_pattern("abc");
    alloc_budget = 0;                   // the copy of the match cannot be had
    EXPECT_EQ(hunt_forward(FALSE, 1), ABORT);
    EXPECT_EQ(shown(), "%Out of memory");
    alloc_budget = -1;
    // The same hunt succeeds once memory is back, so the failure left the pattern and point in
    // order.
    EXPECT_EQ(hunt_forward(FALSE, 1), TRUE);
    EXPECT_STREQ(patmatch, "abc");
}

} // namespace
