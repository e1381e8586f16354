// Abbreviations: the sorted table, expansion while typing, and the commands
// that list, insert and load the table.
#include "text_fixture.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "edit/edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the abbreviation table both by direct calls and by typing into an editor with one buffer.
// Each test starts with an empty table, a fill column of 72 and an empty buffer in abbreviation
// mode, defines names with ab_insert, then types or calls a command. Results come back through
// ab_lookup, listing, or show, which marks point with |. Replies to prompts must be queued in
// fake->keys before the command runs.
struct AbbrevTest : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        ab_init();
        fillcol = 72;
        load("|");
        curbp->modes |= MODE_ABBREV;
    }
    void TearDown() override
    {
        ab_init();
        fillcol = 72;
        editor_teardown();
    }
    // The table in order, as describe-abbrevs lists it (in a window rather
    // than the pop-up, which waits for a key and adds a closing line).
    std::vector<std::string> listing()
    {
        int saved = popflag;
        popflag = FALSE;
        EXPECT_EQ(describe_abbrevs(FALSE, 1), TRUE);
        popflag = saved;
        std::vector<std::string> out;
        Buffer *bp = bfind("Abbreviation list", FALSE, 0);
        if (bp == nullptr)
            return out;
        // The lines form a ring closed by the header, so the walk ends on coming back to it. The
        // length is passed because the text is not read as a terminated string.
        for (Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
            out.emplace_back(reinterpret_cast<const char *>(ltext(lp)),
                             static_cast<std::size_t>(lp->length));
        return out;
    }
    // Whether the prompt reader is in: it must take a typed reply.
    static bool prompts_work()
    {
        char buf[8];
        fake->keys.assign({'x', '\r'});
        bool ok = mlreply("? ", buf, sizeof buf) == TRUE && std::string(buf) == "x";
        fake->keys.clear();
        eexitflag = FALSE;
        return ok;
    }
};

// Names go in unsorted and must be listed in order. The second mid replaces the first. Expansions
// start at column 20 of the list line: mid is followed by 17 blanks, alpha by 15.
TEST_F(AbbrevTest, TableIsSortedAndRedefinitionReplaces)
{
    ASSERT_EQ(ab_insert("zeta", "last"), TRUE);
    ASSERT_EQ(ab_insert("alpha", "first"), TRUE);
    ASSERT_EQ(ab_insert("mid", "one"), TRUE);
    ASSERT_EQ(ab_insert("mid", "two"), TRUE);
    EXPECT_STREQ(ab_lookup("mid"), "two");
    EXPECT_EQ(ab_lookup("Mid"), nullptr);   // case matters
    const std::vector<std::string> want = {
        "alpha               first", "mid                 two", "zeta                last"};
    EXPECT_EQ(listing(), want);

    EXPECT_EQ(ab_delete("mid"), TRUE);
    EXPECT_EQ(ab_delete("mid"), FALSE);
    const std::vector<std::string> after = {"alpha               first",
                                            "zeta                last"};
    EXPECT_EQ(listing(), after);
    EXPECT_EQ(kill_abbrevs(FALSE, 1), TRUE);
    EXPECT_TRUE(listing().empty());
}

// A name is stored by its first 32 characters, but a lookup does not shorten its argument, so the
// 40-character name finds nothing. The expansion keeps its full 200 characters.
TEST_F(AbbrevTest, LimitsOfNamesAndListLines)
{
    std::string longname(40, 'n');
    std::string longexp(200, 'e');
    ASSERT_EQ(ab_insert(longname.c_str(), longexp.c_str()), TRUE);
    EXPECT_EQ(ab_lookup(longname.c_str()), nullptr);
    EXPECT_STREQ(ab_lookup(std::string(32, 'n').c_str()), longexp.c_str());
    // The expansion can refer to the record it replaces.
    ASSERT_EQ(ab_insert("self", "value"), TRUE);
    ASSERT_EQ(ab_insert("self", ab_lookup("self")), TRUE);
    EXPECT_STREQ(ab_lookup("self"), "value");
    std::vector<std::string> l = listing();
    ASSERT_EQ(l.size(), 2u);
    // A 32-character name is already past the expansion column, so no padding follows it and 95
    // characters of the expansion fit: 32 + 95 = 127.
    EXPECT_EQ(l[0], std::string(32, 'n') + std::string(95, 'e'));   // cut to 127
}

// An alloc_budget of 0 makes the next allocation fail and -1 lifts the limit. The new record must
// be obtained before the old one is given up, or teh would be lost here.
TEST_F(AbbrevTest, FailedDefinitionKeepsTheOldOne)
{
    ASSERT_EQ(ab_insert("teh", "the"), TRUE);
    alloc_budget = 0;
    EXPECT_EQ(ab_insert("teh", "then"), FALSE);
    alloc_budget = -1;
    EXPECT_STREQ(ab_lookup("teh"), "the");
}

struct TypeCase {
    const char *name, *typed, *after;
};

// The whole pending word must equal a name, and a non-word character must end it. In a-b the
// hyphen ends a word itself, so what is pending at the blank is b, which is not in the table.
TEST_F(AbbrevTest, ExpandsAtWordEndsOnly)
{
    const TypeCase cases[] = {
        {"separator", "teh ", "the |\n"},
        {"punctuation", "(teh)", "(the)|\n"},
        {"longer word", "tehx ", "tehx |\n"},
        {"word ending in it", "xteh ", "xteh |\n"},
        {"case matters", "Teh ", "Teh |\n"},
        {"not yet finished", "teh", "teh|\n"},
        {"two in a row", "teh teh.", "the the.|\n"},
        {"non-word name never expands", "a-b ", "a-b |\n"},
        {"line break in expansion", "sig ", "Best\nJo |\n"},
    };
    ab_insert("teh", "the");
    ab_insert("a-b", "never");
    ab_insert("sig", "Best\rJo");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load("|");
        // Loading new text does not drop the pending word. The case that types teh without a
        // separator would otherwise pass its letters on to the next case, which would then see
        // tehteh.
        execute(keycode("^F"), FALSE, 1);   // empties the pending word
        typein(c.typed);
        EXPECT_EQ(show(), c.after);
        check_rings();
    }
}

TEST_F(AbbrevTest, BoundCommandExpandsBeforeItRuns)
{
    ab_insert("teh", "the");
    typein("teh");
    execute(keycode("^B"), FALSE, 1);
    EXPECT_EQ(show(), "th|e\n");
}

// With ab_quick_flag set, a name expands on its last letter without waiting for a separator. With
// ab_bell set, the expansion also beeps once.
TEST_F(AbbrevTest, QuickExpansionAndBell)
{
    ab_insert("teh", "the");
    ab_quick_flag = 1;
    typein("te");
    EXPECT_EQ(show(), "te|\n");
    typein("h");
    EXPECT_EQ(show(), "the|\n");
    EXPECT_EQ(fake->beeps, 0);
    ab_bell = 1;
    typein(" teh");
    EXPECT_EQ(show(), "the the|\n");
    EXPECT_EQ(fake->beeps, 1);
}

TEST_F(AbbrevTest, NothingHappensOutsideAbbrevModeOrInView)
{
    ab_insert("teh", "the");
    curbp->modes &= ~static_cast<std::uint32_t>(MODE_ABBREV);
    typein("teh ");
    EXPECT_EQ(show(), "teh |\n");

    load("|");
    curbp->modes |= MODE_ABBREV;
    typein("teh");
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(ab_expand(), FALSE);
    curbp->modes &= ~static_cast<std::uint32_t>(MODE_VIEW);
    EXPECT_EQ(show(), "teh|\n");
    // The word was kept, so it still expands.
    EXPECT_EQ(ab_expand(), TRUE);
    EXPECT_EQ(show(), "the|\n");
}

// The text before point is compared with the pending word. Here just t stands there, not teh, so
// nothing is replaced.
TEST_F(AbbrevTest, ExpansionNeedsTheWordBeforePoint)
{
    ab_insert("teh", "the");
    typein("teh");
    curwp->point_offset = 1;   // moved by something other than a key
    EXPECT_EQ(ab_expand(), FALSE);
    EXPECT_EQ(show(), "t|eh\n");
}

// The first word has 302 letters and ends in a name. It must not match by the part that was kept;
// the blank ends it, and the next ab is a word of its own.
TEST_F(AbbrevTest, LongWordsKeepOnlyTheirEnd)
{
    ab_insert("ab", "XX");
    typein(std::string(300, 'z') + "ab ");
    EXPECT_EQ(buftext(curbp), std::string(300, 'z') + "ab ");
    // After the long word the store works as before.
    typein("ab ");
    EXPECT_EQ(buftext(curbp), std::string(300, 'z') + "ab XX ");
}

// The fill column is 10. After eight x's and a blank, one would end at column 12, so it starts a
// new line; there three would end at 13, so it moves down too. In contrast, xx word ends at 7 and
// stays.
TEST_F(AbbrevTest, LongExpansionWrapsAtTheFillColumn)
{
    const TypeCase cases[] = {
        {"blanks past the column", "xxxxxxxx lg ", "xxxxxxxx\none two\nthree four |\n"},
        {"line break past the column", "xxxxxxxx br ", "xxxxxxxx\nword\nnext |\n"},
        {"line break before the column", "xx br ", "xx word\nnext |\n"},
    };
    fillcol = 10;
    ab_insert("lg", "one two three four");
    ab_insert("br", "word\rnext");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load("|");
        curbp->modes |= MODE_WRAP;
        typein(c.typed);
        EXPECT_EQ(show(), c.after);
        check_rings();
    }
}

// Each entry becomes a name line and an expansion line, in table order, and define_abbrevs reads
// such pairs back. An empty expansion still takes a line, which keeps the pairs in step.
TEST_F(AbbrevTest, InsertThenDefineRestoresTheTable)
{
    ab_insert("zz", std::string(60, 'y').c_str());   // longer than a name
    ab_insert("sp", "with  two spaces ");
    ab_insert("nl", "two\rlines");
    ab_insert("empty", "");
    ab_insert("a", "b");
    const std::vector<std::string> before = listing();

    ASSERT_EQ(insert_abbrevs(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(curbp), "a\nb\nempty\n\nnl\ntwo\rlines\nsp\nwith  two spaces \nzz\n" +
                                  std::string(60, 'y'));
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
    EXPECT_EQ(curwp->top_line, curbp->header->next);   // the new lines are in view
    ASSERT_EQ(kill_abbrevs(FALSE, 1), TRUE);
    ASSERT_TRUE(listing().empty());

    // "main" is the only buffer, so it is the default; Enter takes it.
    fake->keys.assign({'\r'});
    EXPECT_EQ(define_abbrevs(FALSE, 1), TRUE);
    fake->keys.clear();
    eexitflag = FALSE;
    EXPECT_EQ(listing(), before);
    EXPECT_STREQ(ab_lookup("nl"), "two\rlines");
}

// Lines are taken in pairs, so the trailing name without a value is not defined, while the pair
// before it still counts as success.
TEST_F(AbbrevTest, DefineFromOddOrEmptyBuffers)
{
    fake->keys.assign({'\r'});
    EXPECT_EQ(define_abbrevs(FALSE, 1), ABORT);   // empty buffer
    load("name\nvalue\nlonely\n");
    fake->keys.assign({'\r'});
    EXPECT_EQ(define_abbrevs(FALSE, 1), TRUE);
    fake->keys.clear();
    eexitflag = FALSE;
    EXPECT_STREQ(ab_lookup("name"), "value");
    EXPECT_EQ(ab_lookup("lonely"), nullptr);
}

TEST_F(AbbrevTest, InsertAbbrevsRefusedInView)
{
    ab_insert("a", "b");
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(insert_abbrevs(FALSE, 1), FALSE);
    EXPECT_EQ(buftext(curbp), "");
}

TEST_F(AbbrevTest, AddAndDeleteThroughPrompts)
{
    if (!prompts_work())
        GTEST_SKIP() << "prompt reader not built in yet";
    fake->keys.assign({'a', 'n', 's', 'w', 'e', 'r', '\r'});
    // With an argument, the number in decimal becomes the expansion and the prompt asks for the
    // name alone.
    EXPECT_EQ(add_abbrev(TRUE, 42), TRUE);
    EXPECT_STREQ(ab_lookup("answer"), "42");
    fake->keys.assign({'t', 'e', 'h', '\r', 't', 'h', 'e', '\r'});
    EXPECT_EQ(add_abbrev(FALSE, 1), TRUE);
    EXPECT_STREQ(ab_lookup("teh"), "the");
    fake->keys.assign({'t', 'e', 'h', '\r'});
    EXPECT_EQ(delete_abbrev(FALSE, 1), TRUE);
    EXPECT_EQ(ab_lookup("teh"), nullptr);
    fake->keys.assign({'n', 'o', 'n', 'e', '\r'});
    EXPECT_EQ(delete_abbrev(FALSE, 1), FALSE);
    fake->keys.assign({0x07});   // ^G cancels
    EXPECT_EQ(add_abbrev(FALSE, 1), ABORT);
    fake->keys.clear();
    eexitflag = FALSE;
}

} // namespace

namespace {

// The entry is made while allocation still works, because ab_insert allocates as well. The limit
// is lifted again before teardown.
TEST_F(AbbrevTest, ListBufferThatCannotBeMade)
{
    ab_insert("a", "b");
    alloc_budget = 0;
    EXPECT_EQ(describe_abbrevs(FALSE, 1), FALSE);
    alloc_budget = -1;
    EXPECT_STREQ(lastmesg, "Can not display abbreviation list");
}

} // namespace
