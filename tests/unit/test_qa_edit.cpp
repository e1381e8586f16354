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

} // namespace
