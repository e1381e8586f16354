// Filters and the outside world, as an attacker or a careless user would
// use them.
#include "fake_term.h"

#include "command/commands.h"
#include "command/main.h"
#include "files/files.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int noop() { return 0; }

struct Qa4Spawn : ::testing::Test {
    std::string tmp;
    void SetUp() override
    {
        editor_setup();
        term.kbd_close = noop;
        term.kbd_open = noop;
        termport.raw_off = noop;
        termport.raw_on = noop;
        char t[] = "/tmp/kqa4-tmpXXXXXX";
        tmp = mkdtemp(t);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TMPDIR");
        std::string rm = "rm -rf '" + tmp + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
        editor_teardown();
    }
};

// A filter run on a narrowed buffer replaces the narrowed text only: the
// hidden lines above and below stay in the buffer.
TEST_F(Qa4Spawn, FilterOfNarrowedBufferKeepsTheHiddenText)
{
    for (const char *l : {"top", "pear", "apple", "bottom"})
        addline(curbp, l);
    curwp->point_line = curbp->header->next->next;      // "pear"
    curwp->point_offset = 0;
    curwp->mark_line[0] = curwp->point_line->next->next;   // "bottom"
    curwp->mark_offset[0] = 0;
    ASSERT_EQ(narrow_to_region(FALSE, 1), TRUE);
    ASSERT_EQ(buftext(curbp), "pear\napple");
    ASSERT_EQ(filter_run("sort"), TRUE);
    EXPECT_EQ(buftext(curbp), "apple\npear");
    EXPECT_TRUE(curbp->flags & BF_NARROWED);
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
    ASSERT_EQ(widen_from_region(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(curbp), "top\napple\npear\nbottom");
    check_rings();
}

}  // namespace
