// Filters and the outside world, as an attacker or a careless user would
// use them.
#include "fake_term.h"

#include "command/commands.h"
#include "command/main.h"
#include "files/files.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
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

// $SHELL names a program: a path with blanks, quotes or a ";" in it is run
// as that one program, never split or interpreted by the shell.
TEST_F(Qa4Spawn, IShellRunsTheNamedProgramExactly)
{
    std::string dir = tmp + "/my shell;touch injected;'q'$x";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string sh = dir + "/sh";
    std::ofstream(sh) << "#!/bin/sh\necho ran > \"$0.ran\"\n";
    ASSERT_EQ(chmod(sh.c_str(), 0700), 0);
    const char *old = std::getenv("SHELL");
    std::string saved = old ? old : "";
    setenv("SHELL", sh.c_str(), 1);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(tmp.c_str()), 0);
    int s = i_shell(FALSE, 1);
    EXPECT_EQ(chdir(here), 0);
    if (old)
        setenv("SHELL", saved.c_str(), 1);
    else
        unsetenv("SHELL");
    EXPECT_EQ(s, TRUE);
    EXPECT_EQ(access((sh + ".ran").c_str(), F_OK), 0);
    EXPECT_NE(access((tmp + "/injected").c_str(), F_OK), 0);
}

}  // namespace
