// Kill chaining, yank, yank-pop, cycle-ring and the region commands.
#include "edit_helpers.h"

namespace {

using KillTest = EditTest;

// Successive kills share one ring slot, and any other command ends the chain. The ring stores a
// line end as \r, so killing "ab" and then the empty remainder of the line gives "ab\r".
TEST_F(KillTest, ForwardKillsAppendUntilAnotherCommand)
{
    load("ab\ncd\nef");
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);
    int first = kill_index;
    EXPECT_EQ(slot(), "ab\r");
    EXPECT_EQ(text(), "cd\nef");
    // The point is now behind the 'c', so the next kill takes just "d", and the older slot keeps
    // its text.
    EXPECT_EQ(run(forward_character), TRUE);     // not a kill: next kill starts afresh
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);
    EXPECT_NE(kill_index, first);
    EXPECT_EQ(slot(), "d");
    EXPECT_EQ(slot(first), "ab\r");
}

TEST_F(KillTest, BackwardKillsPrependInReadingOrder)
{
    load("abcdef", 0, 3);
    // An argument of 0 kills from the point back to the start of the line.
    EXPECT_EQ(run(kill_to_end_of_line, TRUE, 0), TRUE);   // "abc", backwards
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);            // "def", forwards
    EXPECT_EQ(slot(), "abcdef");
    EXPECT_EQ(text(), "");

    load("wxyz", 0, 4);
    // The first call takes "yz" and the second "wx", which must go in front for the slot to read
    // in text order.
    EXPECT_EQ(run(delete_previous_character, TRUE, 2), TRUE);
    EXPECT_EQ(run(delete_previous_character, TRUE, 2), TRUE);
    EXPECT_EQ(slot(), "wxyz");
    // Without an argument nothing goes to the ring.
    load("abc", 0, 3);
    std::string before = slot();
    EXPECT_EQ(run(delete_previous_character), TRUE);
    EXPECT_EQ(text(), "ab");
    EXPECT_EQ(slot(), before);
    // Just two characters stand before the point, so the request for five is refused as a whole
    // rather than deleting what is there.
    EXPECT_EQ(run(delete_previous_character, FALSE, 5), FALSE);   // not that many
    EXPECT_EQ(text(), "ab");
}

TEST_F(KillTest, KillToEndOfLineArguments)
{
    struct { int f, n, line, off; const char *left, *killed; int status; } cases[] = {
        {FALSE, 1, 0, 1, "a\nline2\nline3", "bc", TRUE},
        {FALSE, 1, 0, 3, "abcline2\nline3", "\r", TRUE},
        {TRUE, 0, 1, 3, "abc\ne2\nline3", "lin", TRUE},
        {TRUE, 1, 0, 1, "aline2\nline3", "bc\r", TRUE},
        {TRUE, 2, 0, 1, "aline3", "bc\rline2\r", TRUE},
        {TRUE, -1, 1, 2, "ne2\nline3", "abc\rli", TRUE},
        {TRUE, 5, 0, 0, "abc\nline2\nline3", "", FALSE},    // runs off the end first
        {TRUE, -3, 1, 0, "abc\nline2\nline3", "", FALSE},   // runs off the top first
    };
    for (auto &c : cases) {
        load("abc\nline2\nline3", c.line, c.off);
        EXPECT_EQ(run(kill_to_end_of_line, c.f, c.n), c.status) << c.n;
        EXPECT_EQ(text(), c.left) << c.f << " " << c.n;
        EXPECT_EQ(slot(), c.killed) << c.f << " " << c.n;
        check_rings();
    }
}

TEST_F(KillTest, ChunkBoundary)
{
    load(std::string(251, 'x'));
    EXPECT_EQ(run(kill_to_end_of_line, TRUE, 0), TRUE);   // nothing before point
    load(std::string(250, 'x') + "\n" + std::string(10, 'y'));
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);
    // kbufh is a slot's first chunk and kbufp its current one, so equal pointers mean a single
    // chunk. The 250 characters fill it exactly.
    EXPECT_EQ(kbufh[kill_index], kbufp[kill_index]);      // exactly one chunk
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);
    EXPECT_NE(kbufh[kill_index], kbufp[kill_index]);      // the line end starts a second
    EXPECT_EQ(slot(), std::string(250, 'x') + "\r");
}

// Both kills are longer than two chunks of 250, so prepending and appending each cross chunk
// borders. The repeating alphabet makes a piece in the wrong place visible.
TEST_F(KillTest, LongBackwardAndForwardKillsYankInOrder)
{
    std::string left, right;
    for (int i = 0; i < 600; ++i) {
        left += static_cast<char>('a' + i % 26);
        right += static_cast<char>('A' + i % 26);
    }
    load(left + "\n" + right, 1, 0);
    EXPECT_EQ(run(kill_to_end_of_line, TRUE, -1), TRUE);   // 601 bytes, prepended
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);             // 600 more, appended
    EXPECT_EQ(slot(), left + "\r" + right);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(run(yank), TRUE);
    EXPECT_EQ(text(), left + "\n" + right);
    check_rings();
}

TEST_F(KillTest, YankCountAndYankPop)
{
    load("X\nYY");
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);    // slot A: "X"
    at(1, 0);
    // Clearing lastflag ends the chain by hand; otherwise "YY" would be added to slot A.
    lastflag = 0;
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);    // slot B: "YY"
    EXPECT_EQ(run(yank, TRUE, 3), TRUE);
    EXPECT_EQ(text(), "\nYYYYYY");
    // last_size is the length of one copy, not of all three, which is why yank_pop replaces just
    // the last "YY" with "X".
    EXPECT_EQ(last_size, 2);
    EXPECT_EQ(run(yank_pop), TRUE);               // only the last copy goes
    EXPECT_EQ(text(), "\nYYYYX");
    EXPECT_EQ(run(yank_pop), TRUE);               // and around again
    EXPECT_EQ(text(), "\nYYYYYY");
    // A count of zero succeeds without inserting anything; a negative one is refused.
    EXPECT_EQ(run(yank, TRUE, 0), TRUE);
    EXPECT_EQ(run(yank, TRUE, -1), FALSE);
    EXPECT_EQ(text(), "\nYYYYYY");
}

TEST_F(KillTest, YankflagLeavesPointAtStartAndYankPopRemovesFollowingText)
{
    load("one\ntwo\n", 0, 0);
    EXPECT_EQ(run(kill_to_end_of_line, TRUE, 1), TRUE);   // "one\r"
    lastflag = 0;
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);            // "two"
    load("[]", 0, 1);
    // With yankflag set the point stays in front of the yanked text, so yank_pop has to delete
    // forwards: "two" goes and "one" with its line end takes its place.
    yankflag = 1;
    EXPECT_EQ(run(yank), TRUE);
    EXPECT_EQ(text(), "[two]");
    EXPECT_EQ(curwp->point_offset, 1);
    EXPECT_EQ(run(yank_pop), TRUE);
    EXPECT_EQ(text(), "[one\n]");
    EXPECT_EQ(curwp->point_line, line(0));
    EXPECT_EQ(curwp->point_offset, 1);
    check_rings();
}

TEST_F(KillTest, CycleRingAndDeleteKillRing)
{
    load("abc");
    EXPECT_EQ(run(kill_to_end_of_line), TRUE);
    int k = kill_index;
    // Every step comes back to the same slot, since no other one holds text.
    EXPECT_EQ(run(cycle_ring, TRUE, 5), TRUE);      // the only full slot
    EXPECT_EQ(kill_index, k);
    EXPECT_EQ(run(cycle_ring, TRUE, -1), FALSE);    // refused, bounded
    EXPECT_EQ(kill_index, k);
    EXPECT_EQ(run(delete_kill_ring), TRUE);
    EXPECT_EQ(msg(), "[Kill ring cleared]");
    // Clearing empties the 16 slots but leaves the index where it was. Yanking from the empty ring
    // succeeds and inserts nothing.
    EXPECT_EQ(kill_index, k);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(kbufh[i], nullptr);
    EXPECT_EQ(run(yank), TRUE);
    EXPECT_EQ(text(), "");
}

TEST_F(KillTest, CycleRingWithAHugeCountLandsWhereSingleStepsWould)
{
    // Slots 1, 4 and 9 hold text; the walk skips the empty ones.
    for (int slot : {1, 4, 9}) {
        // Setting the index by hand puts one character straight into the chosen slot.
        kill_index = slot;
        ASSERT_EQ(kinsert(0, 'a' + slot), TRUE);
    }
    for (int start : {0, 4, 9, 12}) {
        for (int n : {1, 2, 3, 4, 5, 7, 16, 17, 100, 999999999}) {
            SCOPED_TRACE(std::to_string(start) + " " + std::to_string(n));
            kill_index = start;
            int expect = start;
            // With three full slots, positions repeat every three steps once the walk has reached
            // a full one. Counts up to 3 are walked as they are; larger ones are reduced to the
            // same remainder plus one extra turn, so 999999999 becomes 6 steps.
            for (int i = 0; i < (n - 1) % 3 + 1 + (n > 3 ? 3 : 0); ++i) {
                int from = expect;
                // Adding 15 and masking moves one slot back without going negative, so 0 leads to
                // 15. From start 0 the first full slot reached is 9.
                do
                    expect = (expect + 15) & 15;
                while (expect != from && kbufh[expect] == nullptr);
            }
            EXPECT_EQ(run(cycle_ring, TRUE, n), TRUE);
            EXPECT_EQ(kill_index, expect);
        }
    }
    run(delete_kill_ring);
    kill_index = 6;
    // The huge count must also finish at once when there is no full slot to stop at.
    EXPECT_EQ(run(cycle_ring, TRUE, 999999999), TRUE);   // an empty ring: nowhere to go
    EXPECT_EQ(kill_index, 6);
}

TEST_F(KillTest, YankRefusedInView)
{
    load("abc");
    run(kill_to_end_of_line);
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(run(yank), FALSE);
    EXPECT_EQ(msg(), "[Key illegal in VIEW mode]");
    curbp->modes &= ~MODE_VIEW;
}

using RegionTest = EditTest;

// pl and po place the point, ml and mo the mark; the region starts at whichever comes first. Each
// line end counts as one character, so from (0,1) to (2,2) the size is 2 + 1 + 2 + 1 + 2 = 8.
TEST_F(RegionTest, ComputeRegion)
{
    struct { int pl, po, ml, mo, start_line, start_off, size; } cases[] = {
        {0, 1, 0, 3, 0, 1, 2}, {0, 3, 0, 1, 0, 1, 2}, {0, 2, 0, 2, 0, 2, 0},
        {0, 1, 2, 2, 0, 1, 8}, {2, 2, 0, 1, 0, 1, 8},
        {0, 0, 3, 0, 0, 0, 11},   // mark at the end of the buffer
    };
    for (auto &c : cases) {
        load("abc\nde\nfgh");
        at(c.pl, c.po);
        if (c.ml == 3) {
            curwp->mark_line[0] = curbp->header;
            curwp->mark_offset[0] = 0;
        } else {
            mark(c.ml, c.mo);
        }
        Region r;
        ASSERT_EQ(getregion(&r), TRUE);
        EXPECT_EQ(r.start_line, line(c.start_line));
        EXPECT_EQ(r.start_offset, c.start_off);
        EXPECT_EQ(r.size, c.size);
    }
    load("abc");
    Region r;
    EXPECT_EQ(getregion(&r), FALSE);
    EXPECT_EQ(msg(), "No mark set in this window");
    char buf[NSTRING];
    EXPECT_STREQ(getreg(buf), "ERROR");
}

TEST_F(RegionTest, KillCopyAndYankBack)
{
    load("abc\ndef\nghi", 0, 1);
    // The region runs from behind the 'a' to behind the 'g', so the kill joins what is left into
    // "ahi", and the yank must split the lines again.
    mark(2, 1);
    EXPECT_EQ(run(kill_region), TRUE);
    EXPECT_EQ(text(), "ahi");
    EXPECT_EQ(slot(), "bc\rdef\rg");
    EXPECT_EQ(run(yank), TRUE);
    EXPECT_EQ(text(), "abc\ndef\nghi");

    load("abc\ndef", 0, 0);
    mark(0, 2);
    EXPECT_EQ(run(copy_region), TRUE);
    EXPECT_EQ(msg(), "[region copied]");
    // Copies chain like kills, so the second one is appended. The move that follows breaks the
    // chain and shrinks the region to "b".
    EXPECT_EQ(run(copy_region), TRUE);
    EXPECT_EQ(slot(), "abab");
    EXPECT_EQ(run(forward_character), TRUE);
    EXPECT_EQ(run(copy_region), TRUE);
    EXPECT_EQ(slot(), "b");
    EXPECT_EQ(text(), "abc\ndef");
    curbp->modes |= MODE_VIEW;       // copying works in VIEW buffers
    EXPECT_EQ(run(copy_region), TRUE);
    EXPECT_EQ(run(kill_region), FALSE);
    curbp->modes &= ~MODE_VIEW;
}

TEST_F(RegionTest, CaseChangeKeepsPoint)
{
    load("Hello World\nsecond Line", 1, 6);
    mark(0, 3);
    EXPECT_EQ(run(case_region_upper), TRUE);
    EXPECT_EQ(text(), "HelLO WORLD\nSECOND Line");
    EXPECT_EQ(curwp->point_line, line(1));
    EXPECT_EQ(curwp->point_offset, 6);
    // Neither point nor mark moved, so the same region can be changed back without setting it
    // again. "Hel" lies before the mark and keeps its case.
    EXPECT_EQ(run(case_region_lower), TRUE);
    EXPECT_EQ(text(), "Hello world\nsecond Line");
}

TEST_F(RegionTest, NarrowAndWiden)
{
    load("one\ntwo\nthree\nfour\nfive", 1, 3);
    mark(3, 2);
    EXPECT_EQ(run(narrow_to_region), TRUE);
    EXPECT_EQ(msg(), "[Buffer is narrowed]");
    EXPECT_EQ(text(), "two\nthree");
    EXPECT_TRUE(curbp->flags & BF_NARROWED);
    // Marks may have pointed into lines that are now hidden, so each is moved to the first visible
    // line.
    for (int i = 0; i < NMARKS; ++i)
        EXPECT_EQ(curwp->mark_line[i], line(0));
    check_rings();
    EXPECT_EQ(run(narrow_to_region), FALSE);
    EXPECT_EQ(msg(), "%This buffer is already narrowed");
    EXPECT_EQ(run(exchange_point_and_mark), TRUE);
    EXPECT_EQ(run(end_of_file), TRUE);
    EXPECT_EQ(run(widen_from_region), TRUE);
    EXPECT_EQ(msg(), "[Buffer is widened]");
    EXPECT_EQ(text(), "one\ntwo\nthree\nfour\nfive");
    EXPECT_EQ(curwp->point_line, line(3));   // the start of the hidden bottom
    check_rings();
    EXPECT_EQ(run(widen_from_region), FALSE);
    EXPECT_EQ(msg(), "%This buffer is not narrowed");

    load("one\ntwo\nthree", 0, 1);
    mark(0, 3);
    // Point and mark are on the same line, so the region covers no whole line.
    EXPECT_EQ(run(narrow_to_region), FALSE);
    EXPECT_EQ(msg(), "%Must narrow at least 1 full line");
    mark(1, 0);
    at(0, 0);
    EXPECT_EQ(run(narrow_to_region), TRUE);   // ends at the next line's start
    EXPECT_EQ(text(), "one");
    EXPECT_EQ(run(widen_from_region), TRUE);
    EXPECT_EQ(text(), "one\ntwo\nthree");
}

TEST_F(RegionTest, IndentAndUndent)
{
    load("a\n#define X\n\tb\nc", 0, 0);
    curbp->modes |= MODE_CMODE;
    mark(2, 1);
    EXPECT_EQ(run(indent_region, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "\t\ta\n#define X\n\t\t\tb\nc");
    at(0, 0);
    mark(3, 0);
    // The count is an upper limit: the first line has just two TABs to lose and the third has
    // three.
    EXPECT_EQ(run(undent_region, TRUE, 3), TRUE);
    EXPECT_EQ(text(), "a\n#define X\nb\nc");
    curbp->modes &= ~MODE_CMODE;
    load("  x");
    EXPECT_EQ(run(indent_region), TRUE);    // no mark: nothing, but TRUE
    EXPECT_EQ(text(), "  x");
    stabsize = 4;
    mark(0, 1);
    EXPECT_EQ(run(indent_region), TRUE);
    EXPECT_EQ(text(), "\t  x");             // real TABs even with soft tabs
    // Removal stops at the first character that isn't a TAB, so asking for three takes one.
    EXPECT_EQ(run(undent_region, TRUE, 3), TRUE);
    EXPECT_EQ(text(), "  x");               // spaces stay
}

TEST_F(RegionTest, RegionTextIsCutAt127)
{
    load(std::string(200, 'q'), 0, 0);
    mark(0, 200);
    char buf[NSTRING];
    // getreg cuts the text to what fits in the caller's buffer with its terminating zero, instead
    // of failing on a long region.
    EXPECT_EQ(std::string(getreg(buf)), std::string(127, 'q'));
    load("ab\ncd", 0, 1);
    mark(1, 1);
    // A line end inside the region appears as \r, the same form the kill ring uses.
    EXPECT_STREQ(getreg(buf), "b\rc");
}

}  // namespace
