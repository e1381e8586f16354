// Undo: one command per step, byte-identical text afterwards; the undo
// list; and the allocator trimming undo history when memory runs out.
#include "edit_helpers.h"

#include <functional>

namespace {

struct UndoTest : EditTest {
    // Runs a bound command with its boundary, then undo; the text must be
    // what it was.
    void check_undo(const char *name, const std::string &fixture, int ln, int off,
                    const std::function<void()> &act)
    {
        load(fixture, ln, off);
        act();
        std::string changed = text();
        EXPECT_EQ(run(undo), TRUE) << name;
        EXPECT_EQ(text(), fixture) << name << " (after the change: \"" << changed << "\")";
        check_rings();
    }
};

TEST_F(UndoTest, EveryKindOfCommandComesBackExactly)
{
    const std::string fx = "alpha beta\n\tgamma  \n\n\ndelta {\n  }\nlast";
    struct Case {
        const char *name;
        int line, off;
        std::function<void()> act;
    } cases[] = {
        {"typing", 0, 5, [&] { typed("XYZ"); }},
        {"typing a line break", 0, 5, [&] { typed("ab"); run(newline); typed("cd"); }},
        {"kill to end of line", 0, 2, [&] { run(kill_to_end_of_line); }},
        {"kill of two lines", 0, 2, [&] { run(kill_to_end_of_line, TRUE, 2); }},
        {"backward kill", 1, 3, [&] { run(kill_to_end_of_line, TRUE, -1); }},
        {"kill region", 0, 3, [&] { mark(4, 2); run(kill_region); }},
        {"yank", 1, 1, [&] { run(copy_region); mark(0, 0); run(copy_region); run(yank, TRUE, 2); }},
        {"transpose", 0, 3, [&] { run(transpose_characters); }},
        {"upper case region", 0, 2, [&] { mark(4, 3); run(case_region_upper); }},
        {"detab", 1, 0, [&] { run(detab_region, TRUE, 1); }},
        {"entab", 0, 0, [&] { run(detab_region, TRUE, 2); lastflag = 0; at(0, 0); run(entab_region, TRUE, 1); }},
        {"trim", 1, 0, [&] { run(trim_region, TRUE, 1); }},
        {"delete blank lines", 2, 0, [&] { run(delete_blank_lines); }},
        {"delete previous over lines", 4, 2, [&] { run(delete_previous_character, FALSE, 8); }},
        {"delete next with kill", 0, 8, [&] { run(delete_next_character, TRUE, 12); }},
        {"open line", 0, 5, [&] { run(open_line, TRUE, 3); }},
        {"newline and indent", 1, 6, [&] { run(newline_and_indent, TRUE, 2); }},
        {"indent region", 0, 0, [&] { mark(2, 0); run(indent_region, TRUE, 2); }},
        {"undent region", 0, 0, [&] { mark(6, 0); run(undent_region, TRUE, 1); }},
        {"cmode newline", 4, 7, [&] { curbp->modes |= MODE_CMODE; run(newline); }},
        {"cmode brace", 5, 2, [&] { curbp->modes |= MODE_CMODE; key('}'); }},
        {"overwrite", 0, 0, [&] { curbp->modes |= MODE_OVER; typed("QQQ"); }},
        {"yank pop", 0, 0, [&] {
             run(kill_to_end_of_line); lastflag = 0; run(kill_to_end_of_line, TRUE, 1);
             run(yank); run(yank_pop);
         }},
    };
    for (auto &c : cases) {
        curbp->modes = 0;
        // Several commands in one case: undo each of them.
        load(fx, c.line, c.off);
        c.act();
        int guard = 0;
        while (curbp->undo_head && guard++ < 50)
            run(undo);
        EXPECT_EQ(text(), fx) << c.name;
        check_rings();
    }
    curbp->modes = 0;
    // Single commands: exactly one undo.
    check_undo("one kill", fx, 0, 0, [&] { run(kill_to_end_of_line, TRUE, 3); });
    check_undo("one region kill", fx, 6, 2, [&] { mark(1, 1); run(kill_region); });
    check_undo("one transpose", fx, 6, 4, [&] { run(transpose_characters); });
}

TEST_F(UndoTest, OneStepPerCommand)
{
    load("", 0, 0);
    typed("abc");
    EXPECT_EQ(curbp->undo_count, 2);     // the typing's boundary, one merged record
    EXPECT_EQ(curbp->undo_head->type, UNDO_INSC);
    EXPECT_EQ(curbp->undo_head->count, 4);   // and the new last line's end
    EXPECT_EQ(run(undo), TRUE);
    EXPECT_EQ(text(), "");

    // Typing after a change is a step of its own.
    load("one two", 0, 3);
    run(kill_to_end_of_line);
    typed("!?");
    EXPECT_EQ(text(), "one!?");
    EXPECT_EQ(run(undo), TRUE);
    EXPECT_EQ(text(), "one");
    EXPECT_EQ(run(undo), TRUE);
    EXPECT_EQ(text(), "one two");
    load("", 0, 0);

    typed("ab");
    key('x', TRUE, 5);
    EXPECT_EQ(text(), "abxxxxx");
    EXPECT_EQ(run(undo), TRUE);
    EXPECT_EQ(text(), "");

    load("one\ntwo\nthree", 0, 0);
    run(kill_to_end_of_line);
    run(next_line);
    run(kill_to_end_of_line);
    run(next_line);
    run(kill_to_end_of_line);
    EXPECT_EQ(text(), "\n\n");
    EXPECT_EQ(run(undo), TRUE);
    EXPECT_EQ(text(), "\n\nthree");
    // A motion's boundary is shared with the command after it.
    EXPECT_EQ(run(undo, TRUE, 0), FALSE);
    EXPECT_EQ(run(undo, TRUE, 1), TRUE);
    EXPECT_EQ(text(), "\ntwo\nthree");
    EXPECT_EQ(run(undo, TRUE, 10), TRUE);
    EXPECT_EQ(text(), "one\ntwo\nthree");

    load("", 0, 0);
    for (const char *w : {"one ", "two ", "six "}) {
        typed(w);
        run(set_mark);
    }
    typed("ten");
    EXPECT_EQ(run(undo, TRUE, 3), TRUE);   // the last three commands
    EXPECT_EQ(text(), "one ");
    EXPECT_EQ(run(undo), TRUE);            // nothing left
}

TEST_F(UndoTest, DeletedBytesComeBackLiterally)
{
    std::string fx = std::string("a\rb") + '\0' + "c";
    load(fx, 0, 0);
    run(kill_to_end_of_line);
    EXPECT_EQ(text(), "");
    run(undo);
    EXPECT_EQ(text(), fx);
}

TEST_F(UndoTest, FlagAndDeleteUndos)
{
    load("abc", 0, 3);
    typed("d");
    EXPECT_GT(curbp->undo_count, 0);
    EXPECT_EQ(run(delete_undos), TRUE);
    EXPECT_EQ(curbp->undo_head, nullptr);
    EXPECT_EQ(curbp->undo_count, 0);
    typed("e");
    undoflag = FALSE;
    EXPECT_EQ(undo_op(), FALSE);
    undo_dump();
    undoflag = TRUE;
    EXPECT_EQ(curbp->undo_head, nullptr);
    EXPECT_EQ(text(), "abcde");
}

TEST_F(UndoTest, ListUndos)
{
    popflag = 0;    // shown in a window: the list buffer holds exactly the list
    load("", 0, 0);
    EXPECT_EQ(list_undos(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(ulistp), "           Line/Pos  REP   Type  Data\n"
                               "           --------  ---   ----  ----");
    load("hello world\nx", 0, 0);
    run(kill_to_end_of_line);                  // CMND, CPOS, DSTR
    at(0, 0);
    typed("ab");
    EXPECT_EQ(list_undos(FALSE, 1), TRUE);
    std::string t = buftext(ulistp);
    std::string want =
        "           Line/Pos  REP   Type  Data\n"
        "           --------  ---   ----  ----\n"
        "      5       1/0      2   INSC  a\n"
        "      4       1/0      0   CMND  \n"
        "      3       1/0      11  DSTR  \"hello world\"\n"
        "      2       1/0      0   CPOS  \n"
        "      1       1/0      0   CMND  ";
    EXPECT_EQ(t, want);
    load(std::string(30, 'z') + "\n", 1, 0);
    at(0, 0);
    run(kill_to_end_of_line);
    list_undos(FALSE, 1);
    EXPECT_NE(buftext(ulistp).find("\"" + std::string(19, 'z') + "+\""), std::string::npos);
}

TEST_F(UndoTest, ViewModeRefusesUndoAndKeepsTheHistory)
{
    load("abc\ndef", 0, 3);
    run(kill_to_end_of_line, TRUE, 1);
    typed("xy");
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(run(undo), FALSE);
    EXPECT_EQ(msg(), "[Key illegal in VIEW mode]");
    curbp->modes &= ~MODE_VIEW;
    EXPECT_EQ(text(), "abcxydef");
    run(undo);
    EXPECT_EQ(text(), "abcdef");
    run(undo);
    EXPECT_EQ(text(), "abc\ndef");
}

TEST_F(UndoTest, RecordsGiveBackTheirMemory)
{
    // Many small records, on the undo list and then on the redo list,
    // and the memory they held all comes back when they go.
    load("abcdefgh\nijkl");
    std::size_t before = heap_inuse();
    for (int i = 0; i < 6000; ++i) {
        at(i % 2, 1);
        ASSERT_EQ(run(delete_next_character), TRUE);
        at(i % 2, 1);
        ASSERT_EQ(linstr(i % 2 ? "xy" : "z"), TRUE);
    }
    EXPECT_GT(heap_inuse(), before + 6000 * 2 * 24);
    EXPECT_EQ(run(undo, TRUE, 3000), TRUE);
    EXPECT_GT(curbp->redo_count, 0);
    EXPECT_EQ(run(delete_undos), TRUE);
    EXPECT_LE(heap_inuse(), before + 4096);
    EXPECT_EQ(text().size(), std::string("abcdefgh\nijkl").size() + 1500);   // half the steps left
    check_rings();
}

TEST_F(UndoTest, TrimmingDropsWholeSteps)
{
    // Each trim drops a boundary or a whole step, never half of one: what
    // is left still undoes to a text that was.
    auto trim_once = [] {
        alloc_budget = 0;
        release(room(8));
        alloc_budget = -1;
    };
    for (int trims = 1; trims <= 4; ++trims) {
        load("one\ntwo\nthree", 0, 0);
        curbp->last_access = 1;
        run(kill_to_end_of_line, TRUE, 2);   // one step of several records
        std::string killed = text();
        typed("z");
        std::string typed_in = text();
        for (int i = 0; i < trims; ++i)
            trim_once();
        while (curbp->undo_head)
            run(undo);
        std::string t = text();
        EXPECT_TRUE(t == "one\ntwo\nthree" || t == killed || t == typed_in) << trims << " trims: " << t;
        check_rings();
    }
}

TEST_F(UndoTest, AllocationFailureTrimsUndoHistory)
{
    load("first", 0, 5);
    curbp->last_access = 1;                    // eligible for trimming
    for (int i = 0; i < 5; ++i) {
        run(end_of_line);
        typed("x");
    }
    int before = curbp->undo_count;
    ASSERT_GT(before, 3);
    // The next allocation fails once: a record is dropped and the edit
    // still happens.
    alloc_budget = 0;
    EXPECT_EQ(run(newline), TRUE);
    alloc_budget = -1;
    EXPECT_EQ(text(), "firstxxxxx\n");
    EXPECT_EQ(curbp->undo_count, before - 1);
    check_rings();

    // A buffer with a zero stamp (never switched to) still gives up its
    // history before an edit fails.
    curbp->last_access = 0;
    before = curbp->undo_count;
    ASSERT_GT(before, 0);
    alloc_budget = 0;
    EXPECT_EQ(run(newline), TRUE);
    alloc_budget = -1;
    EXPECT_EQ(curbp->undo_count, before - 1);

    // Nothing left to drop: the edit fails cleanly and says so.
    undo_zot(curbp);
    std::string t = text();
    at(0, 3);
    alloc_budget = 0;
    EXPECT_EQ(run(newline), FALSE);
    EXPECT_EQ(msg(), "%Out of memory");
    EXPECT_EQ(linsert(40, 'y'), FALSE);       // growing the line needs memory too
    alloc_budget = -1;
    EXPECT_EQ(text(), t);
    check_rings();
    // And undo afterwards does not take back a change that never happened.
    typed("k");
    EXPECT_EQ(run(undo), TRUE);
    EXPECT_EQ(text(), t);
}

TEST_F(UndoTest, RoomTrimsLeastRecentlyUsedBufferFirst)
{
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    load("abc", 0, 0);
    typed("1");
    run(forward_character);
    typed("2");
    int mine = curbp->undo_count;
    // Give the other buffer history of its own, older by access stamp.
    Buffer *saved = curbp;
    curbp = other;
    curwp->buffer = other;
    Line *pl = curwp->point_line;
    curwp->point_line = other->header;
    curwp->point_offset = 0;
    undo_insert(UNDO_CMND, 0, nullptr);
    int c = 'q';
    undo_insert(UNDO_INSC, 1, &c);
    curbp = saved;
    curwp->buffer = saved;
    curwp->point_line = pl;
    other->last_access = 1;
    saved->last_access = 5;
    ASSERT_EQ(other->undo_count, 2);

    alloc_budget = 0;
    void *p = room(64);
    alloc_budget = -1;
    ASSERT_NE(p, nullptr);
    release(p);
    EXPECT_EQ(other->undo_count, 1);           // the oldest record of "other"
    EXPECT_EQ(curbp->undo_count, mine);

    undo_zot(other);
    alloc_budget = 0;
    p = room(64);                               // "other" is empty: skipped from now on
    alloc_budget = -1;
    ASSERT_NE(p, nullptr);
    release(p);
    EXPECT_EQ(other->last_access, 0);
    EXPECT_EQ(curbp->undo_count, mine - 1);
}

}  // namespace

namespace {

// A change that fails for want of memory must leave no undo record behind,
// and a string cut short records only what went in.
TEST_F(UndoTest, FailedChangesLeaveNoRecord)
{
    struct Case {
        const char *name;
        std::function<int()> act;
    } cases[] = {
        {"insert growing the line", [] { return linsert(40, 'y'); }},
        {"line break", [] { return lnewline(); }},
        {"join", [] { curwp->point_offset = curwp->point_line->length; return ldelete(1, FALSE); }},
        {"kill", [] { next_kill(); return ldelete(3, TRUE); }},
        {"string", [] { return linstr("0123456789"); }},
    };
    const std::string fx = std::string(14, 'a') + "\n" + std::string(20, 'b');
    for (auto &c : cases) {
        load(fx, 0, 2);                  // no history: nothing can be freed
        alloc_budget = 0;
        EXPECT_NE(c.act(), TRUE) << c.name;
        alloc_budget = -1;
        EXPECT_EQ(text(), fx) << c.name;
        EXPECT_EQ(curbp->undo_head, nullptr) << c.name;
        check_rings();
    }
    // A long string: its record is the only history and goes to let the
    // line grow once; the next growth fails. What went in stays.
    load(std::string(14, 'a'), 0, 14);
    alloc_budget = 1;
    EXPECT_EQ(linstr(std::string(40, '0').c_str()), FALSE);
    alloc_budget = -1;
    EXPECT_EQ(text(), std::string(14, 'a') + "00");
    EXPECT_EQ(curbp->undo_head, nullptr);
    check_rings();
}

}  // namespace

namespace {

TEST_F(UndoTest, ListUndosRemakesAKilledListBuffer)
{
    ASSERT_EQ(zotbuf(ulistp), TRUE);
    ASSERT_EQ(ulistp, nullptr);
    load("x", 0, 1);
    typed("y");
    EXPECT_EQ(list_undos(FALSE, 1), TRUE);
    ASSERT_NE(ulistp, nullptr);
    EXPECT_NE(buftext(ulistp).find("INSC  y"), std::string::npos);
}

}  // namespace

// A fault once found by using the editor.
namespace {

struct UndoNarrowTest : EditTest {};

TEST_F(UndoNarrowTest, UndoAcrossNarrowingNeverTouchesOtherLines)
{
    // Undo records count lines from the first line shown; narrowing and
    // widening change that count, so older records must not be replayed.
    const std::string fx = "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10";
    struct Case {
        const char *name;
        int from, to;   // the narrowed lines, 0-based, to exclusive
        bool widen;
    } cases[] = {
        {"top hidden", 2, 9, false},
        {"bottom hidden", 0, 3, false},
        {"narrowed and widened", 2, 9, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(fx, 4, 0);
        typed("XYZ");
        std::string typedtext = text();
        at(c.from, 0);
        mark(c.to, 0);
        ASSERT_EQ(run(narrow_to_region), TRUE);
        if (c.widen) {
            ASSERT_EQ(run(widen_from_region), TRUE);
        }
        run(undo);
        if (curbp->flags & BF_NARROWED) {
            ASSERT_EQ(run(widen_from_region), TRUE);
        }
        EXPECT_EQ(text(), typedtext);
        check_rings();
    }

    // Changes made while narrowed are still undone in place.
    load(fx, 0, 0);
    at(2, 0);
    mark(9, 0);
    ASSERT_EQ(run(narrow_to_region), TRUE);
    at(2, 1);
    typed("QQ");
    run(undo);
    ASSERT_EQ(run(widen_from_region), TRUE);
    EXPECT_EQ(text(), fx);
}

}  // namespace
