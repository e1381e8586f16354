// find-file with $newscreen: each new buffer comes up on a screen of its own.
#include "fake_term.h"

#include "files/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct FindScreenTest : ::testing::Test {
    void SetUp() override { editor_setup(); }
    void TearDown() override
    {
        newscreen = 0;
        editor_teardown();
    }
};

TEST_F(FindScreenTest, NewBufferGetsItsOwnScreenAndOldBufferDoesNot)
{
    std::string path = ::testing::TempDir() + "kadre_ns_note.txt";
    std::FILE *fp = std::fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    std::fputs("one\ntwo\n", fp);
    std::fclose(fp);

    newscreen = 1;
    ASSERT_EQ(getfile(path.c_str(), TRUE), TRUE);
    ASSERT_NE(first_screen, nullptr);
    EXPECT_STREQ(first_screen->name, "kadre_ns_note.txt");
    EXPECT_EQ(curwp->buffer, curbp);
    EXPECT_STREQ(curbp->name, "kadre_ns_note.txt");
    EXPECT_EQ(buftext(curbp), "one\ntwo");
    int screens = 0;
    for (Screen *sp = first_screen; sp; sp = sp->next)
        ++screens;
    EXPECT_EQ(screens, 2);

    // Finding it again switches to the old buffer without a new screen.
    ASSERT_EQ(getfile(path.c_str(), TRUE), TRUE);
    screens = 0;
    for (Screen *sp = first_screen; sp; sp = sp->next)
        ++screens;
    EXPECT_EQ(screens, 2);
    EXPECT_STREQ(lastmesg, "[Old buffer]");
    std::remove(path.c_str());
}

} // namespace
