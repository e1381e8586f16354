// Editing faults found by using the editor: each case once did damage.
#include "edit_helpers.h"

namespace {

struct QaEditTest : EditTest {};

TEST_F(QaEditTest, UndoAcrossNarrowingNeverTouchesOtherLines)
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

TEST_F(QaEditTest, CycleRingWithAHugeCountLandsWhereSingleStepsWould)
{
    // Slots 1, 4 and 9 hold text; the walk skips the empty ones.
    for (int slot : {1, 4, 9}) {
        kill_index = slot;
        ASSERT_EQ(kinsert(0, 'a' + slot), TRUE);
    }
    for (int start : {0, 4, 9, 12}) {
        for (int n : {1, 2, 3, 4, 5, 7, 16, 17, 100, 999999999}) {
            SCOPED_TRACE(std::to_string(start) + " " + std::to_string(n));
            kill_index = start;
            int expect = start;
            for (int i = 0; i < (n - 1) % 3 + 1 + (n > 3 ? 3 : 0); ++i) {
                int from = expect;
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
    EXPECT_EQ(run(cycle_ring, TRUE, 999999999), TRUE);   // an empty ring: nowhere to go
    EXPECT_EQ(kill_index, 6);
}

} // namespace
