// Display-column arithmetic.
#include "fake_term.h"

#include "edit/edit.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tabsize = c.tabs;
        disphigh = c.high;
        Line *lp = lalloc(static_cast<std::int32_t>(c.text.size()));
        for (std::size_t i = 0; i < c.text.size(); ++i)
            lputc(lp, static_cast<std::int32_t>(i), static_cast<unsigned char>(c.text[i]));
        EXPECT_EQ(findcol(lp, lp->length), c.col);
        ldispose(lp);
    }
}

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

TEST_F(ColumnTest, LineNumbers)
{
    EXPECT_EQ(getlinenum(curbp, curbp->header), 1);
    setline("a\rb\rc");
    EXPECT_EQ(getlinenum(curbp, curbp->header), 4);
    EXPECT_EQ(getlinenum(curbp, curbp->header->next), 1);
    EXPECT_EQ(getlinenum(curbp, curbp->header->prev), 3);
}

} // namespace
