// Key codes in their printed form, the binding table and name lookup.
#include "fake_term.h"

#include "command/bind.h"
#include "command/keyboard.h"
#include "command/main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Several tests change the global binding table, and others count its entries, so each test starts
// from a fresh editor with the default bindings.
struct KeysTest : ::testing::Test {
    void SetUp() override { editor_setup(); }
    void TearDown() override { editor_teardown(); }
};

struct PrintCase {
    int code;
    const char *text;
};

TEST_F(KeysTest, PrintedFormRoundTrips)
{
    // A code is a character in the low byte with flag bits above it, and each flag prints as its
    // own prefix. 0x316D is 0x2000 (S-), 0x1000 (MS), 0x100 (^) and 0x6D, 'm'. Control-space is
    // special: alone it prints as "^@", but after M- it keeps the space.
    const PrintCase cases[] = {
        {0x141, "^A"},    {0x546, "^X^F"}, {0x43F, "^X?"},  {0x241, "M-A"},
        {0x343, "M-^C"},  {0x942, "FN^B"}, {0x316D, "S-MS^m"}, {0x4052, "A-R"},
        {0x13F, "^?"},    {0x120, "^@"},   {0x320, "M-^ "}, {0x45E, "^X^"},
        {0x2169, "S-^i"}, {0x830, "FN0"},  {0x41, "A"},      {0x420, "^X "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char out[NCMDSTR];
        EXPECT_STREQ(cmdstr(c.code, out), c.text);
        char in[NCMDSTR];
        std::strcpy(in, c.text);
        EXPECT_EQ(stock(in), c.code);
    }
}

// These texts aren't what cmdstr would print, or lack a key after the prefix, so parsing is
// checked on its own. Prefixes are case-sensitive: "m-a" is read as a plain 'm'. "^X" with nothing
// after it is the control-X key, 0x158, not a prefix. A raw control byte gets 0x40 added and the
// control flag, so 0x01 becomes 0x141 and the empty string's zero 0x140.
TEST_F(KeysTest, ParsingOddCases)
{
    const PrintCase cases[] = {
        {0x6D, "m-a"},  {0x241, "M-a"}, {0x161, "^a"},  {0x5E, "^"},
        {0x158, "^X"},  {0x140, ""},    {0x141, "\x01"}, {0x45E, "^X^"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char in[NCMDSTR];
        std::strcpy(in, c.text);
        EXPECT_EQ(stock(in), c.code);
    }
}

TEST_F(KeysTest, LongestPrintedFormFits)
{
    char out[NCMDSTR];
    int all = KEY_CTLX | KEY_ALT | KEY_SHIFT | KEY_MOUSE | KEY_META | KEY_FN | KEY_CTRL | 'A';
    // Six two-character prefixes, the "^" and the letter make 14, so NCMDSTR must be at least 15.
    EXPECT_EQ(std::strlen(cmdstr(all, out)), 14u);
}

TEST_F(KeysTest, DefaultsAndAliases)
{
    // These counts are exact: adding or removing a default binding or a command means changing
    // them.
    EXPECT_EQ(nbinds(), 167);   // the 165 of old, redo, and F1 for help
    EXPECT_EQ(numfunc, 175);
    ASSERT_NE(getbind(keycode("FN1")), nullptr);
    EXPECT_EQ(getbind(keycode("FN1"))->fn, help);
    KeyBinding *kp = getbind(keycode("M-^E"));
    ASSERT_NE(kp, nullptr);
    EXPECT_STREQ(getfname(kp), "execute-procedure");
    // Two names may lead to one function, but getfname gives back a single one of them.
    EXPECT_EQ(fncmatch("run"), fncmatch("execute-procedure"));
    EXPECT_EQ(fncmatch("exit-kadre"), exit_kadre);
    // Names must match in full; a prefix of one isn't accepted.
    EXPECT_EQ(fncmatch("exit-kadr"), nullptr);
    EXPECT_EQ(fncmatch(""), nullptr);
    char x[] = "^X^C";
    EXPECT_STREQ(transbind(x), "exit-kadre");
    char y[] = "FN9";
    EXPECT_STREQ(transbind(y), "ERROR");
}

TEST_F(KeysTest, TableCapacityAndMoveLastIntoHole)
{
    int n = nbinds();
    int code = 0x4100;   // alt codes nobody binds by default
    // From 167 defaults the loop adds 132 codes, 0x4100 to 0x4183. The ASSERT also ends the loop
    // if addbind refuses early, since the count would then stop growing.
    while (nbinds() < NBINDS - 1)
        ASSERT_EQ(addbind(code++ , BIND_COMMAND, nop, nullptr), TRUE);
    EXPECT_EQ(nbinds(), 299);
    EXPECT_EQ(addbind(code, BIND_COMMAND, nop, nullptr), FALSE);
    EXPECT_STREQ(lastmesg, "Binding table FULL!");
    // Replacing the target of a bound code still works when full.
    EXPECT_EQ(addbind(keycode("^A"), BIND_COMMAND, nop, nullptr), TRUE);
    EXPECT_EQ(getbind(keycode("^A"))->fn, nop);
    // The last slot stays BIND_NONE even when the table is full, so 299 bindings is the limit.
    EXPECT_EQ(keytab[NBINDS - 1].kind, BIND_NONE);

    // Removing from the middle moves the last binding into the hole.
    int last = keytab[nbinds() - 1].code;
    KeyBinding *hole = getbind(keycode("^B"));
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(unbindchar(keycode("^B")), TRUE);
    // The pointer now shows another key's binding. A KeyBinding pointer must not be kept across an
    // unbind.
    EXPECT_EQ(hole->code, last);
    EXPECT_EQ(unbindchar(keycode("^B")), FALSE);
    EXPECT_EQ(nbinds(), 298);
    (void)n;
}

TEST_F(KeysTest, UnbindBufferRemovesEveryProcedureBinding)
{
    Buffer *bp = bfind("[proc]", TRUE, BF_INVISIBLE);
    addbind(keycode("FN1"), BIND_PROCEDURE, nullptr, bp);
    addbind(keycode("FN2"), BIND_PROCEDURE, nullptr, bp);
    // Counted after both additions, because FN1 already had a default binding that addbind
    // replaced. Unbinding the buffer leaves FN1 unbound; help doesn't come back.
    int before = nbinds();
    unbind_buf(bp);
    EXPECT_EQ(nbinds(), before - 2);
    EXPECT_EQ(getbind(keycode("FN1")), nullptr);
    EXPECT_EQ(getbind(keycode("FN2")), nullptr);
}

// set_key also fills a binding that lives outside the table. An empty name clears it, and a name
// that isn't a command is tried as a procedure, whose buffer has the same name in brackets.
TEST_F(KeysTest, HookSetByName)
{
    KeyBinding hook{};
    EXPECT_EQ(set_key(&hook, "nop"), TRUE);
    EXPECT_EQ(hook.kind, BIND_COMMAND);
    EXPECT_EQ(set_key(&hook, ""), TRUE);
    EXPECT_EQ(hook.kind, BIND_NONE);
    EXPECT_EQ(getfname(&hook), nullptr);
    EXPECT_EQ(set_key(&hook, "no-such-thing"), FALSE);
    EXPECT_STREQ(lastmesg, "[No such function]");
    bfind("[myproc]", TRUE, BF_INVISIBLE);
    EXPECT_EQ(set_key(&hook, "myproc"), TRUE);
    EXPECT_EQ(hook.kind, BIND_PROCEDURE);
    EXPECT_STREQ(getfname(&hook), "[myproc]");
}

TEST_F(KeysTest, ExtendedKeysAndPrefixes)
{
    // 0, upper bits, character: an extended key.
    fake->keys = {0, KEY_FN >> 8, 'P'};
    EXPECT_EQ(get_key(), KEY_FN | 'P');
    // A mouse key carries two more values, column and then row, between the upper bits and the
    // character.
    fake->keys = {0, (KEY_MOUSE) >> 8, 12, 5, 'a'};
    EXPECT_EQ(get_key(), KEY_MOUSE | 'a');
    EXPECT_EQ(xpos, 12);
    EXPECT_EQ(ypos, 5);
    fake->keys = {0, 1, 32};
    EXPECT_EQ(get_key(), 0x120);
    fake->keys = {0x1b, 'x'};
    // A real ESC acts as the meta prefix, and the letter after it is folded to upper case.
    EXPECT_EQ(getcmd(), KEY_META | 'X');
    fake->keys = {0x18, 0x03};
    EXPECT_EQ(getcmd(), keycode("^X^C"));
    EXPECT_EQ(ectoc(0x14D), 13);
    EXPECT_EQ(ctoec(13), 0x14D);
    // Zero maps to control-space, 0x120, rather than to 0x140 as adding 0x40 would give.
    EXPECT_EQ(ctoec(0), 0x120);
    EXPECT_EQ(ectoc(0x120), 0);
}

} // namespace
