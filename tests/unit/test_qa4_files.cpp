// Reading files that are there but cannot be opened.
#include "fake_term.h"

#include "command/main.h"
#include "files/files.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct Qa4Files : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        editor_setup();
        char t[] = "/tmp/kqa4-filesXXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override
    {
        std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
        editor_teardown();
    }
};

// A missing file is new; a name that exists but cannot be opened (here a
// loop of links) is not, and saving the empty buffer over it must ask.
TEST_F(Qa4Files, OnlyAMissingFileIsNew)
{
    std::string loop1 = dir + "/loop1", loop2 = dir + "/loop2";
    ASSERT_EQ(symlink(loop2.c_str(), loop1.c_str()), 0);
    ASSERT_EQ(symlink(loop1.c_str(), loop2.c_str()), 0);
    struct Case {
        std::string name;
        const char *msg;
        bool truncated;
    } cases[] = {
        {dir + "/missing", "[New file]", false},
        {dir + "/missing/below", "[New file]", false},
        {loop1, "[Cannot read file]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readin(c.name.c_str(), TRUE), FALSE);
        EXPECT_STREQ(lastmesg, c.msg);
        EXPECT_EQ((curbp->flags & BF_TRUNCATED) != 0, c.truncated);
        EXPECT_STREQ(curbp->file_name, c.name.c_str());
    }
}

}  // namespace
