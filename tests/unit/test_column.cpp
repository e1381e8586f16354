// Display-column arithmetic.
#include "fake_term.h"

#include "edit/edit.h"
#include "text/text.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <utility>
#include <vector>
#include <string>

namespace {

// Checks how byte offsets in a line map to display columns and back. Some tests build a loose Line
// and compare findcol, stepcol and offsetcol on it; others insert text at point and use setccol
// and getccol. The results depend on the globals tabsize, disphigh and utf8, which the tests set
// before measuring.
struct ColumnTest : ::testing::Test {
    void SetUp() override { editor_setup(); }
    void TearDown() override { editor_teardown(); }
    void setline(const std::string &s)
    {
        ASSERT_EQ(linstr(s.c_str()), TRUE);
        curwp->point_offset = 0;
    }
};

struct WidthCase {
    const char *name;
    std::string text;
    int tabs, high;
    int col;      // column after the whole text
};

// A tab moves to the next multiple of the tab size: "ab" and a tab go from 2 to 8. Control
// characters take two columns, as in ^A. Sums that would pass the largest int stop there: with
// stops of 0x40000000, the second tab would reach 0x80000000 and gives 0x7fffffff.
TEST_F(ColumnTest, WidthRule)
{
    const WidthCase cases[] = {
        {"tab then x", "\tx", 8, 0, 9},
        {"tab mid stop", "ab\t", 8, 0, 8},
        {"tab size 4", "a\t", 4, 0, 4},
        {"tab size 0 shows ^I", "\t", 0, 0, 2},
        {"control", "\x01", 8, 0, 2},
        {"delete", "\x7f", 8, 0, 2},
        {"high byte plain", "\xc1", 8, 0, 1},
        {"high byte widened", "\xc1", 8, 1, 3},
        {"high control widened", "\x81", 8, 1, 4},
        {"0x89 widened even with tabs", "\x89", 8, 1, 4},
        {"C1 byte always escaped", "\x85", 8, 0, 4},
        {"C1 tab byte always escaped", "\x89", 8, 0, 4},
        {"0xa0 plain", "\xa0", 8, 0, 1},
        {"huge tab stop", "\t", 0x7fffffff, 0, 0x7fffffff},
        {"past the last column it saturates", "\t\tx\x01", 0x7fffffff, 0, COLMAX},
        {"large tab stops computed", "a\t\t", 0x40000000, 0, 0x7fffffff},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tabsize = c.tabs;
        disphigh = c.high;
        // This line belongs to no buffer, so the test frees it itself. The bytes go through
        // unsigned char so that values such as 0xc1 do not turn negative.
        Line *lp = lalloc(static_cast<std::int32_t>(c.text.size()));
        for (std::size_t i = 0; i < c.text.size(); ++i)
            lputc(lp, static_cast<std::int32_t>(i), static_cast<unsigned char>(c.text[i]));
        EXPECT_EQ(findcol(lp, lp->length), c.col);
        ldispose(lp);
    }
}

// The character rule: cases of UTF-8 text with the column after each
// character boundary, stepping with stepcol, and findcol and setccol
// agreeing with it.
struct Utf8ColumnTest : ColumnTest {
    // The character type locale applies to the whole process, so TearDown sets it back to "C",
    // along with utf8, before the base class closes the editor.
    void SetUp() override
    {
        ColumnTest::SetUp();
        std::setlocale(LC_CTYPE, "C.UTF-8");
        utf8 = true;
    }
    void TearDown() override
    {
        utf8 = false;
        std::setlocale(LC_CTYPE, "C");
        ColumnTest::TearDown();
    }
};

// A combining mark belongs to the character before it: e with its accent is three bytes and one
// column. A mark with nothing before it is shown as a code of 8 columns, and a stray byte as one
// of 4.
TEST_F(Utf8ColumnTest, CharactersTakeTheirDisplayColumns)
{
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::pair<std::int32_t, int>> stops;   // (offset, column) after each character
    } cases[] = {
        {"latin", "na\xc3\xafve", {{1, 1}, {2, 2}, {4, 3}, {5, 4}, {6, 5}}},
        {"greek", "\xce\xb1\xce\xb2", {{2, 1}, {4, 2}}},
        {"cjk", "\xe6\x97\xa5x", {{3, 2}, {4, 3}}},
        {"emoji", "\xf0\x9f\x98\x80", {{4, 2}}},
        {"combining mark", "e\xcc\x81x", {{3, 1}, {4, 2}}},
        {"lone byte", "\xe9" "a", {{1, 4}, {2, 5}}},
        {"truncated at the end", "a\xe6\x97", {{1, 1}, {2, 5}, {3, 9}}},
        {"C1 character", "\xc2\x85" "a", {{2, 4}, {3, 5}}},
        {"format character shown as a code", "\xe2\x80\x8b" "a", {{3, 8}, {4, 9}}},
        {"mark with nothing to sit on", "\xcc\x81", {{2, 8}}},
        {"tab after a wide one", "\xe6\x97\xa5\t", {{3, 2}, {4, 8}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Line *lp = lalloc(static_cast<std::int32_t>(c.text.size()));
        std::memcpy(ltext(lp), c.text.data(), c.text.size());
        std::vector<std::pair<std::int32_t, int>> got;
        int col = 0;
        // stepcol returns the offset after the character and adds its width to col. It must move
        // forward on malformed bytes too, or this loop would not end.
        for (std::int32_t off = 0; off < lp->length;) {
            off = stepcol(ltext(lp), lp->length, off, &col);
            got.emplace_back(off, col);
            EXPECT_EQ(findcol(lp, off), col);
        }
        EXPECT_EQ(got, c.stops);
        // A click on any column of a character lands on its start.
        std::int32_t start = 0;
        int from = 0;
        for (auto [off, to] : c.stops) {
            for (int k = from; k < to; ++k)
                EXPECT_EQ(offsetcol(lp, k), start) << "column " << k;
            start = off;
            from = to;
        }
        // A column beyond the text gives the end of the line.
        EXPECT_EQ(offsetcol(lp, from + 5), lp->length);
        ldispose(lp);
    }
}

// The text has boundaries at offsets 0, 3, 6, 9 and 10 with columns 0, 2, 4, 5 and 6. Column 9 is
// out of reach, so setccol returns FALSE and leaves point at the end, offset 10.
TEST_F(Utf8ColumnTest, SetccolLandsOnCharacterBoundaries)
{
    setline("\xe6\x97\xa5\xe6\x9c\xac" "e\xcc\x81x");
    EXPECT_EQ(setccol(1), TRUE);
    EXPECT_EQ(curwp->point_offset, 3);   // inside the first wide one: the column after it
    EXPECT_EQ(getccol(), 2);
    EXPECT_EQ(setccol(5), TRUE);
    EXPECT_EQ(curwp->point_offset, 9);   // after e and its mark
    EXPECT_EQ(getccol(), 5);
    EXPECT_EQ(setccol(9), FALSE);
    EXPECT_EQ(curwp->point_offset, 10);
    // An offset inside a character counts as its start.
    Line *lp = curwp->point_line;
    EXPECT_EQ(findcol(lp, 1), 0);
    EXPECT_EQ(findcol(lp, 7), 4);
}

// The tab covers columns 0 to 7, so asking for 3 puts point after it, at column 8. An unreachable
// column fails but still moves point to the end.
TEST_F(ColumnTest, SetccolStopsAtFirstOffsetReachingColumn)
{
    setline("\tx");
    EXPECT_EQ(setccol(3), TRUE);
    EXPECT_EQ(curwp->point_offset, 1);
    EXPECT_EQ(getccol(), 8);
    EXPECT_EQ(setccol(40), FALSE);
    EXPECT_EQ(curwp->point_offset, 2);
}

TEST_F(ColumnTest, SetccolOnEmptyLine)
{
    setline("");
    EXPECT_EQ(setccol(0), TRUE);
    EXPECT_EQ(setccol(1), FALSE);
}

// Numbers start at 1, and the header counts as the line after the last: 1 in an empty buffer, 4
// after three lines. Each \r in the text starts a new line.
TEST_F(ColumnTest, LineNumbers)
{
    EXPECT_EQ(getlinenum(curbp, curbp->header), 1);
    setline("a\rb\rc");
    EXPECT_EQ(getlinenum(curbp, curbp->header), 4);
    EXPECT_EQ(getlinenum(curbp, curbp->header->next), 1);
    EXPECT_EQ(getlinenum(curbp, curbp->header->prev), 3);
}

} // namespace
