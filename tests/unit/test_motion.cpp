// Motion by characters, lines (goal column), pages and paragraphs; marks.
#include "edit_helpers.h"

namespace {

using MotionTest = EditTest;

// One move down onto the target line. The wanted offset comes from display columns, which differ
// from byte offsets when a character is wider than one column.
struct GoalCase {
    const char *target;   // the line moved onto
    int goal;
    int disphigh;
    int want;             // offset reached
};

TEST_F(MotionTest, GoalColumnOverTabsAndControlCharacters)
{
    // In the three rows with the control character, a fills column 0, the control character
    // columns 1 and 2, and b starts at column 3. The literals are split because \x would otherwise
    // take the b as another hex digit.
    const GoalCase cases[] = {
        {"\tx", 3, 0, 0},        // inside the TAB's span: on the TAB
        {"\tx", 7, 0, 0},
        {"\tx", 8, 0, 1},        // the column after the TAB: on the x
        {"a\x01" "b", 1, 0, 1},  // a control character is two columns wide
        {"a\x01" "b", 2, 0, 1},
        {"a\x01" "b", 3, 0, 2},
        {"\xc1" "b", 1, 1, 1},   // a high byte counts one column here
        {"abc", 10, 0, 3},       // past the end: the end
        {"", 5, 0, 0},
    };
    for (const auto &c : cases) {
        load(std::string("start\n") + c.target);
        disphigh = c.disphigh;
        curgoal = c.goal;
        // Makes the move look like the second of two line motions, so next_line uses the curgoal
        // set above instead of working one out from point.
        lastflag = CF_GOAL;
        EXPECT_EQ(next_line(FALSE, 1), TRUE);
        EXPECT_EQ(curwp->point_offset, c.want) << c.target << " goal " << c.goal;
        EXPECT_EQ(lineno(), 1);
        // The motion has to leave this flag behind, or the next line motion would start with a new
        // goal.
        EXPECT_TRUE(thisflag & CF_GOAL);
    }
    disphigh = 0;
}

TEST_F(MotionTest, GoalColumnSurvivesShortLine)
{
    // The middle line has only 5 characters, so point is held at its end while the goal stays 12
    // for the line after it.
    load("0123456789abcdef\nabcde\n0123456789abcdef", 0, 12);
    EXPECT_EQ(run(next_line), TRUE);
    EXPECT_EQ(curwp->point_offset, 5);
    EXPECT_EQ(run(next_line), TRUE);
    EXPECT_EQ(curwp->point_offset, 12);
    // goto-line right after keeps the goal too.
    EXPECT_EQ(run(goto_line, TRUE, 1), TRUE);
    EXPECT_EQ(curwp->point_offset, 12);
    // Another command in between: the goal is recomputed.
    lastflag = 0;
    // With the flag cleared, the goal comes from offset 2 here, not from the earlier 12.
    at(1, 2);
    EXPECT_EQ(run(previous_line), TRUE);
    EXPECT_EQ(curwp->point_offset, 2);
}

TEST_F(MotionTest, LineMotionAtTheEnds)
{
    // The header is a valid place for point, just past the last line: moving onto it succeeds,
    // moving on from it fails.
    load("one\ntwo", 1, 1);
    EXPECT_EQ(next_line(FALSE, 1), TRUE);
    EXPECT_EQ(curwp->point_line, curbp->header);
    EXPECT_EQ(next_line(FALSE, 1), FALSE);
    at(0, 0);
    EXPECT_EQ(previous_line(FALSE, 0), FALSE);
    EXPECT_EQ(next_line(FALSE, 5), TRUE);   // stops early at the end
    EXPECT_EQ(curwp->point_line, curbp->header);
    EXPECT_EQ(previous_line(FALSE, -1), FALSE);  // next-line on the header
    EXPECT_EQ(run(goto_line, TRUE, 0), FALSE);
    EXPECT_EQ(run(goto_line, TRUE, 2), TRUE);
    EXPECT_EQ(lineno(), 1);
}

TEST_F(MotionTest, CharacterMotionStopsAtTheEnds)
{
    load("ab\nc", 0, 1);
    // Only four steps are possible from here. The partial move is kept but reported as FALSE,
    // whereas next_line returns TRUE when it stops early.
    EXPECT_EQ(forward_character(FALSE, 10), FALSE);
    EXPECT_EQ(curwp->point_line, curbp->header);
    at(1, 1);
    EXPECT_EQ(forward_character(FALSE, 1), TRUE);   // last line's end to the header
    EXPECT_EQ(backward_character(FALSE, 10), FALSE);
    EXPECT_EQ(curwp->point_line, line(0));
    EXPECT_EQ(curwp->point_offset, 0);
    EXPECT_EQ(forward_character(FALSE, 0), TRUE);
    EXPECT_EQ(run(end_of_line), TRUE);
    EXPECT_EQ(curwp->point_offset, 2);
    EXPECT_EQ(run(end_of_file), TRUE);
    EXPECT_EQ(curwp->point_line, curbp->header);
    EXPECT_EQ(run(beginning_of_file), TRUE);
    EXPECT_EQ(curwp->point_line, line(0));
}

TEST_F(MotionTest, Pages)
{
    std::string t;
    for (int i = 0; i < 60; ++i)
        t += "line " + std::to_string(i) + "\n";
    t += "end";
    struct { int rows, mode, f, n, want; } cases[] = {
        {20, 1, FALSE, 1, 18}, {2, 1, FALSE, 1, 1}, {20, 0, FALSE, 1, 19},
        {20, 1, TRUE, 3, 3},   {20, 1, TRUE, 100, 61},
    };
    for (auto &c : cases) {
        load(t, 0, 2);
        curwp->rows = static_cast<unsigned char>(c.rows);
        modeflag = c.mode;
        EXPECT_EQ(next_page(c.f, c.n), TRUE);
        EXPECT_EQ(lineno(), c.want) << c.rows << " " << c.n;
        EXPECT_EQ(curwp->top_line, curwp->point_line);
        EXPECT_EQ(curwp->point_offset, 0);
        EXPECT_TRUE(curwp->flags & WF_HARD);
    }
    modeflag = 1;
    load(t, 0, 0);
    curwp->top_line = line(30);
    EXPECT_EQ(previous_page(TRUE, 5), TRUE);
    EXPECT_EQ(lineno(), 25);
    EXPECT_EQ(next_page(TRUE, -100), TRUE);   // negative scrolls the other way
    EXPECT_EQ(lineno(), 0);
}

TEST_F(MotionTest, Paragraphs)
{
    load("first block\nstill first\n\nsecond one\n  indented starts\nthird");
    EXPECT_EQ(next_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(lineno(), 1);
    EXPECT_EQ(curwp->point_offset, 11);
    EXPECT_EQ(next_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(lineno(), 3);   // stops above the indented line
    EXPECT_EQ(curwp->point_offset, 10);
    EXPECT_EQ(previous_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(lineno(), 3);
    EXPECT_EQ(curwp->point_offset, 0);

    // With this lead character set, the .sp line separates paragraphs as a blank line does, in
    // both directions.
    std::strcpy(fmtlead, ".");
    load("aaa\nbbb\n.sp\nccc\nddd");
    EXPECT_EQ(next_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(lineno(), 1);
    EXPECT_EQ(curwp->point_offset, 3);
    at(4, 1);
    EXPECT_EQ(previous_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(lineno(), 3);
    EXPECT_EQ(curwp->point_offset, 0);
}

TEST_F(MotionTest, Marks)
{
    load("abc\ndef", 1, 2);
    // A count past the last mark wraps round: 17 less 16 is 1.
    EXPECT_EQ(run(set_mark, TRUE, 17), TRUE);
    EXPECT_EQ(msg(), "[Mark 1 set]");
    EXPECT_EQ(curwp->mark_line[1], line(1));
    EXPECT_EQ(curwp->mark_offset[1], 2);
    EXPECT_EQ(curwp->mark_line[0], nullptr);

    // Without an argument the command means mark 0, and having mark 1 set does not help.
    EXPECT_EQ(run(exchange_point_and_mark), FALSE);
    EXPECT_EQ(msg(), "No mark 0 in this window");
    EXPECT_EQ(run(goto_mark, TRUE, 3), FALSE);
    EXPECT_EQ(msg(), "No mark 3 in this window");

    at(0, 1);
    EXPECT_EQ(run(exchange_point_and_mark, TRUE, 1), TRUE);
    EXPECT_EQ(curwp->point_line, line(1));
    EXPECT_EQ(curwp->point_offset, 2);
    EXPECT_EQ(curwp->mark_line[1], line(0));
    EXPECT_EQ(run(goto_mark, TRUE, 1), TRUE);
    EXPECT_EQ(curwp->point_line, line(0));
    EXPECT_EQ(run(remove_mark, TRUE, 1), TRUE);
    EXPECT_EQ(msg(), "[Mark 1 removed]");
    EXPECT_EQ(curwp->mark_line[1], nullptr);

    // A negative count names no mark: refused, nothing touched.
    Window before = *curwp;
    // A C++ remainder keeps its sign, so wrapping alone would leave -3 negative, an index before
    // the first mark.
    for (CommandFn fn : {set_mark, remove_mark, exchange_point_and_mark, goto_mark})
        EXPECT_EQ(run(fn, TRUE, -3), FALSE);
    // Comparing the whole array also catches a change to a mark other than the one named.
    EXPECT_EQ(std::memcmp(before.mark_line, curwp->mark_line, sizeof before.mark_line), 0);
    EXPECT_EQ(curwp->point_line, before.point_line);
}

}  // namespace
