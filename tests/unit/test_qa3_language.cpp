// Environment variables read back in the language's own number form.
#include "fake_term.h"

#include "language/language.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Qa3LangTest : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        varinit();
        uv_head = uv_global;
    }
    void TearDown() override { editor_teardown(); }
    std::string setget(const char *name, const char *value)
    {
        VarRef ref;
        EXPECT_TRUE(findvar(name, &ref, SCOPE_NONE));
        svar(&ref, value);
        return gtenv(name + 1);
    }
};

// Numbers are 32-bit signed texts: a mode word with every bit set reads
// as -1, as it was written.
TEST_F(Qa3LangTest, ModeBitsReadAsSignedNumbers)
{
    EXPECT_EQ(setget("$cmode", "-1"), "-1");
    EXPECT_EQ(setget("$cmode", "-2147483648"), "-2147483648");
    EXPECT_EQ(setget("$cmode", "0"), "0");
}

} // namespace
