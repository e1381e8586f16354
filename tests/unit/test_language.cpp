// The command language: conversions, the tokenizer, functions, variables,
// command lines, buffer execution with directives and procedures, and the
// binding commands.
#include "fake_term.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "language/language.h"
#include "search/search.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The user-variable tables made afresh: globals persist across tests.
void empty_user_variables()
{
    // Must come first, because the loop below walks uv_global and reads its size.
    varinit();
    for (int i = 0; i < uv_global->size; ++i) {
        // The value text is released before the record is overwritten. In the other order the
        // pointer would be lost.
        if (uv_global->vars[i].value)
            release(uv_global->vars[i].value);
        // Resetting the record after the release also drops the old pointer, so a second call
        // cannot release the same text twice.
        uv_global->vars[i] = UserVar{};
    }
    // Name lookup starts at uv_head. A local table left at the head by an earlier test would
    // shadow the globals, so the head is put back on the global table.
    uv_head = uv_global;
}

// The editor keeps its state in globals, so SetUp puts back the values that tests here change.
// Tests then work at two levels: eval() reads one expression as a command argument, while run()
// executes a script from a buffer. Results are read afterwards through var() and lastmesg.
struct LangTest : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        empty_user_variables();
        initbind();
        // The binding tests move these special keys, so each test starts from known codes. A
        // control key is 0x100 plus the code of its letter: 'U' is 0x55, which makes ^U 0x155. The
        // binding test below shows the same form when ^Z reads back as 0x15A.
        reptc = 0x155;
        abortc = 0x147;
        quotec = 0x151;
        sterm = isterm = 0x15b;
        seed = 1;
        macbug = FALSE;
        execlevel = 0;
        mstore = FALSE;
        bstore = nullptr;
        exec_error = FALSE;
        clexec = FALSE;
        cmdstatus = TRUE;
        std::strcpy(rval, "0");
    }
    void TearDown() override
    {
        // Procedures put their local tables in front of the global one and must take them off
        // again, also when they fail. If the head is anything but uv_global here, some exit path
        // forgot to do so.
        EXPECT_EQ(uv_head, uv_global);  // no local table left behind
        editor_teardown();
    }
    // Evaluates one expression as a command-line argument.
    std::string eval(const char *expr)
    {
        // The argument reader takes its input from execstr. The pointer is set without a copy, so
        // the text must outlive the call to macarg.
        execstr = expr;
        char out[NSTRING];
        int status = macarg(out, NSTRING);
        return status == TRUE ? std::string(out) : std::string("<none>");
    }
    // Finds or creates the named buffer and replaces its contents, so one test can use the same
    // name again and again. It uses EXPECT rather than ASSERT because ASSERT can only be used in
    // functions that return void.
    Buffer *script(const char *name, const std::vector<std::string> &lines)
    {
        Buffer *bp = bfind(name, TRUE, 0);
        EXPECT_NE(bp, nullptr);
        bclear(bp);
        for (const auto &l : lines)
            addline(bp, l.c_str());
        return bp;
    }
    // Every script goes into the same buffer, "t.cmd", which is why that name stands in the
    // expected error messages. User variables and stored procedures outlive a run, so a later run
    // in the same test can build on an earlier one.
    int run(const std::vector<std::string> &lines)
    {
        return dobuf(script("t.cmd", lines));
    }
    // Takes the name without its "%". A variable that does not exist reads as "ERROR", so
    // comparing with "ERROR" is how the tests show that a line did not run.
    std::string var(const char *name) { return gtusr(name); }
};

TEST_F(LangTest, NumberAndTruthTexts)
{
    // Reading stops at the first character that is not a digit and gives what was read so far, or
    // 0. Values wrap to 32 bits: 4294967297 is 2^32 + 1 and reads as 1, and 2147483648 becomes the
    // lowest int.
    struct { const char *in; int out; } nums[] = {
        {"12", 12}, {"  -7", -7}, {"-+5", -5}, {"+5", 5}, {"abc", 0}, {"12abc", 12},
        {"", 0}, {"\t42", 42}, {"2147483648", -2147483647 - 1}, {"4294967297", 1},
    };
    for (auto &c : nums)
        EXPECT_EQ(asc_int(c.in), c.out) << c.in;
    // A capital T at the front is enough for true, as "TRUTH" shows, while lower-case "true" is
    // not. Other texts count as numbers, and a number other than 0 is true, so "-1" is true and
    // "FOO" is false.
    struct { const char *in; int out; } truths[] = {
        {"TRUE", 1}, {"true", 0}, {"TRUTH", 1}, {"FOO", 0}, {"-1", 1}, {"", 0}, {"0", 0}, {"FALSE", 0}, {"7", 1},
    };
    for (auto &c : truths)
        EXPECT_EQ(stol(c.in), c.out) << c.in;
    // This check is looser than a number parser: empty text, blanks and a lone "-" pass. A second
    // decimal point or a letter makes it fail.
    struct { const char *in; int out; } isnums[] = {
        {"12", 1}, {" -3.5 ", 1}, {"5.", 1}, {".5", 1}, {"1.2.3", 0}, {"12a", 0}, {"", 1}, {"   ", 1}, {"-", 1}, {"a", 0},
    };
    for (auto &c : isnums)
        EXPECT_EQ(is_num(c.in), c.out) << c.in;
    // The lowest int has no positive counterpart in 32 bits, so code that negates first and then
    // writes digits would go wrong here. It is spelled as a subtraction because 2147483648 does
    // not fit an int literal.
    EXPECT_STREQ(int_asc(-2147483647 - 1), "-2147483648");
}

TEST_F(LangTest, NumbersReadBackAsDecimalTexts)
{
    // Around every digit-count edge, both signs, and the extremes.
    std::vector<long> vals = {0, 2147483647L, -2147483647L - 1, 1234567890123L, -1234567890123L,
                              9223372036854775807L, -9223372036854775807L - 1};
    // With p = 100 the inner loops add 99, 100 and 101 and their negatives, so the texts on both
    // sides of each change of length are covered. The last step takes p to 10^10, which needs the
    // 64-bit long that the extremes above need too.
    for (long p = 1; p <= 1000000000L; p *= 10)
        for (long d : {-1L, 0L, 1L})
            for (long sign : {1L, -1L})
                vals.push_back(sign * (p + d));
    for (long v = -1000; v <= 100000; v += 7)
        vals.push_back(v);
    for (long v : vals) {
        EXPECT_EQ(std::string(long_asc(v)), std::to_string(v));
        // int_asc takes an int, so values outside the int range are checked through long_asc
        // alone. The cast below would otherwise change them.
        if (v >= -2147483647L - 1 && v <= 2147483647L) {
            EXPECT_EQ(std::string(int_asc(static_cast<int>(v))), std::to_string(v));
        }
    }
}

TEST_F(LangTest, BytecopyCutsAndOverlaps)
{
    // Short and long texts, cut or not, into separate and overlapping
    // places either side of the source: as a copy through a spare buffer.
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    for (std::size_t len : {0u, 1u, 15u, 16u, 17u, 40u})
        for (std::size_t max : {0u, 1u, 5u, 15u, 16u, 17u, 39u, 60u})
            for (int shift : {-20, -3, -1, 0, 1, 3, 20, 100}) {
                // The source starts at 100, so the lowest target starts at 80. The highest starts
                // at 200 and needs at most 41 bytes, so every combination stays inside the 300
                // bytes.
                char buf[300];
                // The filler makes a missing end mark visible: the copied text would run on into
                // '#' characters and differ from the expected one.
                std::memset(buf, '#', sizeof buf);
                char *src = buf + 100;
                std::memcpy(src, text.data(), len);
                src[len] = 0;
                // Taken before the copy, because an overlapping copy overwrites the source. The
                // limit counts characters without the end mark: 15 letters with a limit of 5 give
                // "abcde" and then a zero byte.
                std::string want(src, std::min(len, max));
                char *dst = src + shift;
                bytecopy(dst, src, max);
                EXPECT_EQ(std::string(dst), want) << len << " " << max << " " << shift;
            }
}

TEST_F(LangTest, SindexFollowsExactMode)
{
    // Positions count from 1, and 0 means not found. An empty pattern is found at 1 in "abc" but
    // gives 0 in an empty text.
    struct { const char *a, *b; int exact, out; } cases[] = {
        {"Hello", "LL", 0, 3}, {"Hello", "LL", 1, 0}, {"Hello", "ll", 1, 3},
        {"abc", "", 0, 1}, {"", "", 0, 0}, {"", "a", 0, 0}, {"aab", "ab", 0, 2}, {"ab", "abc", 0, 0},
    };
    for (auto &c : cases) {
        // Case handling is not an argument of sindex. It follows the modes of the current buffer,
        // so the mode must be set before each call.
        curbp->modes = c.exact ? MODE_EXACT : 0;
        EXPECT_EQ(sindex(c.a, c.b), c.out) << c.a << " / " << c.b;
    }
}

TEST_F(LangTest, TokenizerEscapesAndQuotes)
{
    // A quoted token keeps its opening quote, which later marks it as a string, and loses the
    // closing one. After a plain token the blank that ends it is consumed too. After a quoted
    // token it is not, hence the rest " next" with a leading blank. "~n" gives a carriage return,
    // and a lone "~" at the end is dropped.
    struct { const char *src; const char *tok; const char *rest; } cases[] = {
        {"  abc def", "abc", "def"},
        {"a~tb x", "a\tb", "x"},
        {"a~nb", "a\rb", ""},
        {"~b~e~f~l~r~~", "\b\x1b\f\n\r~", ""},
        {"\"hello world\" next", "\"hello world", " next"},
        {"\"a~\"b\" c", "\"a\"b", " c"},
        {"x~", "x", ""},
        {"a\tb", "a", "b"},
        {"", "", ""},
    };
    for (auto &c : cases) {
        char tok[NSTRING];
        const char *rest = token(c.src, tok, NSTRING);
        EXPECT_STREQ(tok, c.tok) << c.src;
        EXPECT_STREQ(rest, c.rest) << c.src;
    }
    // Over-long tokens are cut, and the whole token is still consumed.
    std::string longtok(500, 'x');
    longtok += " y";
    // The size counts the end mark, so 8 bytes hold seven characters.
    char small[8];
    const char *rest = token(longtok.c_str(), small, sizeof small);
    EXPECT_STREQ(small, "xxxxxxx");
    EXPECT_STREQ(rest, "y");
}

TEST_F(LangTest, TokenKinds)
{
    // The kind follows from the first character. "-5" therefore counts as a command word and not
    // as a literal, though functions still accept such a token as a number, as "&div -7 2" shows
    // in the next test.
    struct { const char *t; int kind; } cases[] = {
        {"", TOK_NULL}, {"@x", TOK_ARG}, {"#b", TOK_BUFFER}, {"%v", TOK_USERVAR}, {"$v", TOK_ENVVAR},
        {"&f", TOK_FUNCTION}, {"!if", TOK_DIRECTIVE}, {"*l", TOK_LABEL}, {"5", TOK_LITERAL},
        {"\"s", TOK_STRING}, {"-5", TOK_COMMAND}, {"set", TOK_COMMAND},
    };
    for (auto &c : cases)
        EXPECT_EQ(gettyp(c.t), c.kind) << c.t;
}

TEST_F(LangTest, FunctionsGiveTheirValues)
{
    // Case and extra letters in a function name do not matter, so "&addition 1 1" runs &add.
    // Arithmetic wraps to 32 bits: 65536 times 65536 is 2^32 and gives 0. Division rounds towards
    // zero. &mid counts from 1, and a start beyond the end falls back to the last character.
    // &xlate maps letter by letter: in "hello", l becomes 0 and o becomes 1, giving "he001".
    struct { const char *expr; const char *value; } cases[] = {
        {"&add 2 3", "5"}, {"&add 2", "2"}, {"&ADD 2 3", "5"}, {"&addition 1 1", "2"},
        {"&sub 2 5", "-3"}, {"&tim 6 7", "42"}, {"&div 7 2", "3"}, {"&div -7 2", "-3"},
        {"&mod -7 2", "-1"}, {"&mod 7 -2", "1"}, {"&neg 5", "-5"}, {"&abs -5", "5"},
        {"&add 2147483647 1", "-2147483648"}, {"&tim 65536 65536", "0"},
        {"&div -2147483648 -1", "-2147483648"}, {"&mod -2147483648 -1", "0"},
        {"&band 12 10", "8"}, {"&bor 12 10", "14"}, {"&bxor 12 10", "6"}, {"&bnot 0", "-1"},
        {"&equ 3 3", "TRUE"}, {"&les 2 3", "TRUE"}, {"&gre 2 3", "FALSE"},
        {"&and TRUE FALSE", "FALSE"}, {"&or FALSE 1", "TRUE"}, {"&not FALSE", "TRUE"},
        {"&seq abc abc", "TRUE"}, {"&sle abc abd", "TRUE"}, {"&sgr abc abd", "FALSE"},
        {"&mid abcdef 2 3", "bcd"}, {"&mid abc 9 2", "c"}, {"&mid abc 2 9", "bc"},
        {"&right abcdef 2", "ef"}, {"&right abc 9", "abc"}, {"&left abc 0", ""}, {"&left abc 2", "ab"},
        {"&len hello", "5"}, {"&upp abc", "ABC"}, {"&low ABC", "abc"}, {"&rev abc", "cba"},
        {"&rev \"\"", ""}, {"&trim \"ab  \"", "ab"}, {"&asc A", "65"}, {"&asc \"\"", "0"},
        {"&chr 65", "A"}, {"&chr 321", "A"}, {"&chr 0", ""},
        {"&xlate hello lo 01", "he001"}, {"&true 42", "TRUE"}, {"&true 1", "FALSE"},
        {"&isnum 12", "TRUE"}, {"&isnum 12a", "FALSE"}, {"&sindex Hello LL", "3"},
        {"&cat ab cd", "abcd"}, {"&group 10", "ERROR"}, {"&group -1", "ERROR"},
        {"&div 1 0", "ERROR"}, {"&mod 1 0", "ERROR"}, {"&nosuch 1", "ERROR"},
        {"&add &add 1 2 &times 2 3", "9"}, {"&bind ^F", "forward-character"}, {"&bind M-^Q", "ERROR"},
        {"&ind %nothing", "ERROR"}, {"&abbrev no-such-abbreviation", ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(eval(c.expr), c.value) << c.expr;
}

TEST_F(LangTest, FunctionErrorMessages)
{
    // The value is ignored here, since a failing function also leaves a message and that is what
    // this test reads. The message shows the function name in lower case even when it was typed in
    // capitals.
    eval("&div 1 0");
    EXPECT_STREQ(lastmesg, "%Division by Zero is illegal");
    eval("&FOO 1");
    EXPECT_STREQ(lastmesg, "%No such function as 'foo'");
    eval("&mkcol 3");
    EXPECT_STREQ(lastmesg, "No mark 3 in this window");
    // A mark that is not set gives -1 as its column and 0 as its line. A script can tell these
    // from real positions without reading the message.
    EXPECT_EQ(eval("&mkcol 3"), "-1");
    EXPECT_EQ(eval("&mkline 99"), "0");
}

TEST_F(LangTest, GroupGivesTheTextsOfTheLastMatch)
{
    char whole[] = "abc", g1[] = "b";
    grpmatch[0] = whole;
    grpmatch[1] = g1;
    EXPECT_EQ(eval("&group 0"), "abc");
    EXPECT_EQ(eval("&group 1"), "b");
    EXPECT_EQ(eval("&group 2"), "");
    // The entries point at arrays on this function's stack, so they are cleared before it returns.
    // Otherwise they would dangle into later tests.
    grpmatch[0] = grpmatch[1] = nullptr;
}

TEST_F(LangTest, CatCutsTo127)
{
    // The two texts make 200 characters. The result keeps 127 of them: the whole first text and 27
    // letters of the second.
    std::string a(100, 'a'), b(100, 'b');
    std::string expr = "&cat " + a + " " + b;
    std::string v = eval(expr.c_str());
    EXPECT_EQ(v, a + std::string(27, 'b'));
}

TEST_F(LangTest, RandomGenerator)
{
    // Each draw multiplies the seed and keeps the result as the next seed. From 1 this gives
    // 16807, then 16807 * 16807 = 282475249.
    seed = 1;
    EXPECT_EQ(ernd(), 16807);
    EXPECT_EQ(ernd(), 282475249);
    // Set back so that &rnd makes the first draw again. The result is brought into 1 to 10, while
    // $seed shows the full number that was drawn.
    seed = 1;
    EXPECT_EQ(eval("&rnd 10"), "8");   // 16807 mod 10 + 1
    EXPECT_EQ(eval("$seed"), "16807");
}

TEST_F(LangTest, DeeplyNestedCallsAreBounded)
{
    std::string expr;
    // Each piece is a call whose second argument is the next piece, so the text describes 5000
    // calls, one inside the other. Without a limit they could use up the stack.
    for (int i = 0; i < 5000; ++i)
        expr += "&add 1 ";
    expr += "1";
    EXPECT_EQ(eval(expr.c_str()), "ERROR");
    EXPECT_STREQ(lastmesg, "%Functions nested too deeply");
    // A reasonable depth works.
    std::string ok;
    for (int i = 0; i < 40; ++i)
        ok += "&add 1 ";
    ok += "1";
    // Forty calls each add 1 to the innermost 1, which gives 41.
    EXPECT_EQ(eval(ok.c_str()), "41");
}

TEST_F(LangTest, KeptNumberFunctionsFailOnceCallsNestTooDeeply)
{
    // Once calls have nested too deeply, every call fails until the
    // outermost one ends, here the &call running the procedure: also a
    // number function of kept numbers on a second pass over its line,
    // both ways of running.
    std::string deep;
    // 300 levels are over the limit, while the 40 levels of the test above are under it.
    for (int i = 0; i < 300; ++i)
        deep += "&add 0 ";
    // The first pass stores 6 in %first, then the deep line fails and leaves ERROR in %z. On the
    // second pass even the plain "&add 5 1" fails, so %second gets ERROR. "!force" keeps these
    // failures from ending the procedure. Once the &call is over, the last line computes 6 again.
    std::vector<std::string> prog = {
        "store-procedure r",
        "  local %done",
        "*again",
        "  !force set %x &add 5 1",
        "  !if %done",
        "    !force set %second %x",
        "    !goto out",
        "  !endif",
        "  !force set %first %x",
        "  set %done TRUE",
        "  !force set %z " + deep + "0",
        "  !goto again",
        "*out",
        "!endm",
        "!force set %y &call r",
        "set %after &add 5 1",
    };
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "parsed afresh" : "kept");
        empty_user_variables();
        // 0 runs lines from their kept, already split form, and 1 splits them again on each pass.
        // Running the script both ways shows that keeping lines does not change results.
        reparse = way;
        EXPECT_EQ(run(prog), TRUE) << lastmesg;
        EXPECT_EQ(var("first") + " " + var("second") + " " + var("z") + " " + var("after"), "6 ERROR ERROR 6");
        EXPECT_STREQ(lastmesg, "%Functions nested too deeply");
    }
    // SetUp does not touch this switch, so the test puts it back itself.
    reparse = FALSE;
}

TEST_F(LangTest, EnvironmentVariables)
{
    // A new environment variable changes this count, so the number has to be updated together with
    // the table.
    EXPECT_EQ(envar_count(), 93);   // the 92 of the language and $utf8
    // The names must rise strictly, which also rules out two entries with the same name. The
    // function table is held to the same rule below.
    for (int i = 1; i < envar_count(); ++i)
        EXPECT_LT(std::strcmp(envar_name(i - 1), envar_name(i)), 0) << envar_name(i);
    for (int i = 1; i < func_count(); ++i)
        EXPECT_LT(std::strcmp(func_name(i - 1), func_name(i)), 0) << func_name(i);
    // The rows run in order on one editor, so a row can depend on the one before: "pink" is no
    // colour and leaves the LBLUE just set. Values out of range are replaced and not refused, as
    // when $mmove turns -3 into 0 and 9 into 2. Writing a fixed variable such as $version returns
    // TRUE and changes nothing.
    struct { const char *var, *value, *readback; } cases[] = {
        {"$searchpnt", "7", "0"}, {"$searchpnt", "2", "2"}, {"$mmove", "-3", "0"}, {"$mmove", "9", "2"},
        {"$hjump", "0", "1"}, {"$hilight", "20", "255"}, {"$seed", "-5", "5"}, {"$fillcol", "60", "60"},
        {"$hardtab", "-1", "8"}, {"$hardtab", "4", "4"}, {"$version", "9", "4.00"}, {"$progname", "x", "Kadrel"},
        {"$language", "x", "english"}, {"$ram", "5", "0"}, {"$debug", "TRUE", "TRUE"}, {"$debug", "0", "FALSE"},
        {"$sterm", "^G", "^G"}, {"$isterm", "M-A", "M-A"}, {"$cmdhook", "forward-character", "forward-character"},
        {"$cmdhook", "", ""}, {"$wraphook", "nosuchthing", "wrap-word"}, {"$wchars", "zab", "abz"},
        {"$wchars", "", ""}, {"$deskcolor", "lblue", "LBLUE"}, {"$deskcolor", "pink", "LBLUE"}, {"$status", "FALSE", "FALSE"}, {"$rval", "77", "77"},
    };
    for (auto &c : cases) {
        VarRef ref;
        ASSERT_TRUE(findvar(c.var, &ref, SCOPE_NONE)) << c.var;
        EXPECT_EQ(svar(&ref, c.value), TRUE) << c.var;
        // gtenv wants the name without its "$", so the first character is skipped.
        EXPECT_STREQ(gtenv(c.var + 1), c.readback) << c.var << " <- " << c.value;
    }
    EXPECT_STREQ(gtenv("nosuch"), "ERROR");
    EXPECT_STREQ(gtenv("wraphook"), "wrap-word");
}

TEST_F(LangTest, LongValuesAreCut)
{
    // 600 characters are longer than the largest limit in the table, which is 255, so each row
    // really cuts.
    std::string big(600, 'q');
    struct { const char *var; std::size_t max; } cases[] = {
        {"$cbufname", 127}, {"$cfname", 255}, {"$lastmesg", 127}, {"$replace", 127},
        {"$rval", 127}, {"$search", 127}, {"$palette", 48}, {"$fmtlead", 127}, {"$lterm", 127},
    };
    for (auto &c : cases) {
        VarRef ref;
        ASSERT_TRUE(findvar(c.var, &ref, SCOPE_NONE));
        svar(&ref, big.c_str());
        EXPECT_EQ(std::strlen(gtenv(c.var + 1)), c.max) << c.var;
    }
    // The $cbufname row renamed the current buffer to a row of q's. Its real name is put back so
    // that it can be found by name again.
    std::strcpy(curbp->name, mainbuf);
}

TEST_F(LangTest, CurcharAndLine)
{
    addline(curbp, "abc");
    curwp->point_line = curbp->header->next;
    // An offset equal to the line's length means the point is on the line end, which reads as 13,
    // the code of a carriage return.
    curwp->point_offset = 3;
    EXPECT_STREQ(gtenv("curchar"), "13");
    EXPECT_STREQ(gtenv("line"), "abc");
    EXPECT_STREQ(gtenv("lwidth"), "3");
    curwp->point_offset = 1;
    EXPECT_STREQ(gtenv("curchar"), "98");
    VarRef ref;
    findvar("$curchar", &ref, SCOPE_NONE);
    // 90 is 'Z' and replaces the 'b' at offset 1. The point stays on the replaced character and
    // does not move past it.
    EXPECT_EQ(svar(&ref, "90"), TRUE);
    EXPECT_STREQ(gtenv("line"), "aZc");
    EXPECT_EQ(curwp->point_offset, 1);
    // Writing a line end over the line end changes nothing.
    addline(curbp, "next");
    curwp->point_offset = 3;
    EXPECT_EQ(svar(&ref, "13"), TRUE);
    EXPECT_EQ(buftext(curbp), "aZc\nnext");
    EXPECT_EQ(curwp->point_line, curbp->header->next);
    EXPECT_EQ(curwp->point_offset, 3);
    check_rings();
}

TEST_F(LangTest, PositionVariables)
{
    for (const char *l : {"one", "two", "three", "four"})
        addline(curbp, l);
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 0;
    curwp->top_line = curbp->header->next;
    EXPECT_EQ(run({"set $curline 3", "set $curcol 2", "set %l $curline", "set %c $curcol", "set %w $cwline",
                   "set %ch $curchar", "set %n $numwind"}),
              TRUE);
    EXPECT_EQ(var("l"), "3");
    EXPECT_EQ(var("c"), "2");
    EXPECT_EQ(var("w"), "3");
    EXPECT_EQ(var("ch"), "114");   // 'r' of "three"
    EXPECT_EQ(var("n"), "1");
    EXPECT_EQ(run({"set $cwline 1", "set %l $curline"}), TRUE);
    EXPECT_EQ(var("l"), "1");
}

TEST_F(LangTest, KillTextReadsBothEnds)
{
    // Inserted text joins what is already in the kill buffer, so anything left from earlier has to
    // go first.
    kdelete();
    for (char c : std::string("middle"))
        kinsert(0, c);
    // The second argument 1 puts characters in front, so the word is fed backwards: t, n, o, r, f
    // ends up as "front" before "middle".
    for (char c : std::string("tnorf"))
        kinsert(1, c);
    EXPECT_STREQ(gtenv("kill"), "frontmiddle");
    kdelete();
    for (int i = 0; i < 600; ++i)
        kinsert(0, 'k');
    EXPECT_EQ(std::strlen(gtenv("kill")), 127u);
    kdelete();
}

TEST_F(LangTest, UserVariablesAndScope)
{
    // "abc" counts as 0 in arithmetic, so %w becomes 1. A set without a value stores an empty
    // text, which differs from a variable that was never made.
    EXPECT_EQ(run({"set %x 5", "set %y &add %x 1", "set %z abc", "set %w &add %z 1", "set %e"}), TRUE);
    EXPECT_EQ(var("x"), "5");
    EXPECT_EQ(var("y"), "6");
    EXPECT_EQ(var("w"), "1");
    EXPECT_EQ(var("e"), "");
    EXPECT_EQ(var("never"), "ERROR");
    // A numeric argument is the value.
    EXPECT_EQ(run({"7 set %n"}), TRUE);
    EXPECT_EQ(var("n"), "7");
    // Names are cut to 16 characters with the "%".
    EXPECT_EQ(run({"set %abcdefghijklmnopq 1"}), TRUE);
    // The kept name is "%" and 15 letters. Reading does not cut the name it is given, so the full
    // 17 letters find nothing.
    EXPECT_EQ(var("abcdefghijklmno"), "1");
    EXPECT_EQ(var("abcdefghijklmnopq"), "ERROR");
    // global empties an existing variable.
    EXPECT_EQ(run({"global %x"}), TRUE);
    EXPECT_EQ(var("x"), "");
    // Indirect assignment.
    EXPECT_EQ(run({"set %name \"%target", "set &ind %name hit"}), TRUE);
    EXPECT_EQ(var("target"), "hit");
    EXPECT_EQ(eval("&ind %name"), "hit");
    // Assigning ERROR fails.
    EXPECT_EQ(run({"set %bad &div 1 0"}), FALSE);
    EXPECT_EQ(var("bad"), "ERROR");
    // No such variable.
    EXPECT_EQ(run({"set nothing 1"}), FALSE);
}

TEST_F(LangTest, LocalsAreDynamicAndVanish)
{
    // inner has no %lx of its own but sees the one of its caller, because lookup goes through the
    // tables of the procedures that are running. After outer ends that table is gone and the name
    // is unknown again.
    EXPECT_EQ(run({
                  "store-procedure inner",
                  "set %seen %lx",
                  "!endm",
                  "store-procedure outer",
                  "local %lx",
                  "set %lx here",
                  "inner",
                  "!endm",
                  "outer",
                  "set %after %lx",
              }),
              FALSE);   // the last line assigns ERROR
    EXPECT_EQ(var("seen"), "here");
    EXPECT_EQ(var("after"), "ERROR");
}

TEST_F(LangTest, LoopsBreakGotoAndConditions)
{
    // The loop leaves at 7 before adding it, so the sum is 1 + 2 + ... + 6 = 21 while %i keeps 7.
    EXPECT_EQ(run({
                  "set %i 0",
                  "set %sum 0",
                  "!while &less %i 10",
                  "  set %i &add %i 1",
                  "  !if &equal %i 7",
                  "    !break",
                  "  !endif",
                  "  set %sum &add %sum %i",
                  "!endwhile",
              }),
              TRUE);
    EXPECT_EQ(var("i"), "7");
    EXPECT_EQ(var("sum"), "21");

    // Nested loops: break leaves only the inner one.
    EXPECT_EQ(run({
                  "set %o 0",
                  "set %count 0",
                  "!while &less %o 3",
                  "  set %o &add %o 1",
                  "  set %k 0",
                  "  !while TRUE",
                  "    set %k &add %k 1",
                  "    set %count &add %count 1",
                  "    !if &equal %k 2",
                  "      !break",
                  "    !endif",
                  "  !endwhile",
                  "!endwhile",
              }),
              TRUE);
    EXPECT_EQ(var("count"), "6");

    // if / else nesting, a while inside a false if is skipped whole.
    EXPECT_EQ(run({
                  "!if FALSE",
                  "  !while &set-is-not-evaluated",
                  "    set %bad 1",
                  "  !endwhile",
                  "  set %r a",
                  "!else",
                  "  !if TRUE",
                  "    set %r b",
                  "  !else",
                  "    set %r c",
                  "  !endif",
                  "!endif",
                  "!ifx 0",
                  "  set %r2 no",
                  "!endif",
              }),
              TRUE);
    EXPECT_EQ(var("r"), "b");
    EXPECT_EQ(var("bad"), "ERROR");
    EXPECT_EQ(std::strstr(lastmesg, "No such function"), nullptr);   // the condition was not evaluated
    EXPECT_EQ(var("r2"), "ERROR");

    // goto finds the first matching label from the top, above too.
    EXPECT_EQ(run({
                  "set %n 0",
                  "*loop2",
                  "set %n &add %n 1",
                  "!if &less %n 3",
                  "  !goto loop",
                  "!endif",
                  "; a comment",
                  "",
              }),
              TRUE);
    EXPECT_EQ(var("n"), "3");
}

TEST_F(LangTest, ProceduresWithParametersAndReturn)
{
    // The words after ";" are a comment and do not count as parameters. The last line needs the
    // exact count: the inner call takes 1 and 1 and must leave 100 for &add, giving 102.
    EXPECT_EQ(run({
                  "store-procedure sum %a %b ; adds",
                  "  !return &add %a %b",
                  "!endm",
                  "sum 3 4",
                  "set %r1 $rval",
                  "set %r2 &call sum 10 20",
                  "run sum 1 2",
                  "set %r3 $rval",
                  "set %r4 &add &call sum 1 1 100",
              }),
              TRUE);
    EXPECT_EQ(var("r1"), "7");
    EXPECT_EQ(var("r2"), "30");
    EXPECT_EQ(var("r3"), "3");
    EXPECT_EQ(var("r4"), "102");
    // A procedure is stored as a buffer whose name has square brackets around it, which is how
    // other tests here find one.
    Buffer *pb = bfind("[sum]", FALSE, 0);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->param_count, 2);
    EXPECT_TRUE(pb->flags & BF_INVISIBLE);
    // The body is stored without its indentation and without the "!endm" line.
    EXPECT_EQ(buftext(pb), "!return &add %a %b");
    // The count of running executions must be back at 0 after nested and repeated calls, or the
    // buffer would still look busy.
    EXPECT_EQ(pb->exec_count, 0);
    EXPECT_EQ(eval("&call nosuch"), "ERROR");
}

TEST_F(LangTest, ErrorsReportBufferAndLine)
{
    struct { std::vector<std::string> lines; const char *msg; } cases[] = {
        {{"set %a 1", "nosuch-command"}, "\n%Macro Failed in < t.cmd> at line 2"},
        {{"!bogus"}, "\n%Unknown Directive in < t.cmd> at line 1"},
        {{"!goto nowhere"}, "\n%No such label in < t.cmd> at line 1"},
        {{"!break"}, "\n%!BREAK outside of any !WHILE loop in < t.cmd> at line 1"},
        {{"", "!endwhile"}, "\n%!ENDWHILE with no preceding !WHILE in < t.cmd> at line 2"},
        {{"!while TRUE"}, "\n%!WHILE with no matching !ENDWHILE in < t.cmd> at line 1"},
    };
    for (auto &c : cases) {
        // Cleared before each case, so that TRUE below can only come from this run.
        exec_error = FALSE;
        EXPECT_EQ(run(c.lines), FALSE);
        EXPECT_STREQ(lastmesg, c.msg);
        EXPECT_TRUE(exec_error);
        EXPECT_EQ(execlevel, 0);
    }
    // An error inside a nested procedure names that procedure and line.
    EXPECT_EQ(run({
                  "store-procedure deep",
                  "set %x 1",
                  "bad-command-here",
                  "!endm",
                  "store-procedure outer",
                  "deep",
                  "!endm",
                  "outer",
              }),
              FALSE);
    EXPECT_STREQ(lastmesg, "\n%Macro Failed in < [deep]> at line 2");
    Buffer *t = bfind("t.cmd", FALSE, 0);
    EXPECT_EQ(getlinenum(t, t->point_line), 8);
    Buffer *deep = bfind("[deep]", FALSE, 0);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(getlinenum(deep, deep->point_line), 2);
    EXPECT_EQ(deep->exec_count, 0);
}

TEST_F(LangTest, NestedProcedureErrorMessageNamesTheProcedure)
{
    Buffer *pb = script("[deep]", {"set %x 1", "bad-command-here"});
    // Marks the buffer as a procedure that takes no parameters, as it was not made through
    // store-procedure.
    pb->param_count = 0;
    EXPECT_EQ(dobuf(pb), FALSE);
    EXPECT_STREQ(lastmesg, "\n%Macro Failed in < [deep]> at line 2");
}

TEST_F(LangTest, BufferSwitchHooksRunInOrder)
{
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    // Each hook adds a letter and the name of the current buffer to %log. The exit hook runs while
    // "main" is still current and the entry hook after "other" has become so, which gives "xmain"
    // and then "bother".
    EXPECT_EQ(run({
                  "store-procedure leaving",
                  "set %log &cat %log &cat x $cbufname",
                  "!endm",
                  "store-procedure entering",
                  "set %log &cat %log &cat b $cbufname",
                  "!endm",
                  "set %log \"\"",
                  "set $exbhook leaving",
                  "set $bufhook entering",
                  "set %h1 $exbhook",
              }),
              TRUE);
    EXPECT_EQ(var("h1"), "[leaving]");
    EXPECT_EQ(swbuffer(other), TRUE);
    EXPECT_EQ(var("log"), "xmainbother");
    // An unknown name does not fail the line. The hook falls back to nop and only the message
    // tells of it.
    EXPECT_EQ(run({"set $cmdhook nosuch", "set %h2 $cmdhook"}), TRUE);
    EXPECT_STREQ(lastmesg, "[No such function]");
    EXPECT_EQ(var("h2"), "nop");
    // The hooks point at procedures of this test, so they are set back to nop before those buffers
    // go away.
    exbhook = bufhook = KeyBinding{0, BIND_COMMAND, nop, nullptr};
}

TEST_F(LangTest, DebugModeStepsAndAborts)
{
    // Space runs a line; "s" steps over; the abort key stops the file.
    // Each set while debugging also shows its trace and waits for a key.
    fake->keys.assign({' ', ' ', ' ', 's', 7});
    EXPECT_EQ(run({"set $debug TRUE", "set %a 1", "set %b 2", "set %c 3"}), FALSE);
    EXPECT_EQ(var("a"), "1");
    EXPECT_EQ(var("b"), "2");
    EXPECT_EQ(var("c"), "ERROR");
    EXPECT_STREQ(lastmesg, "\n[Macro aborted] in < t.cmd> at line 4");
    // The meta key turns debugging off and runs the rest without asking.
    macbug = FALSE;
    fake->keys.assign({' ', 0x15b});
    EXPECT_EQ(run({"set $debug TRUE", "set %d 4", "set %e 5"}), TRUE);
    EXPECT_EQ(var("e"), "5");
    EXPECT_EQ(macbug, FALSE);
    // An empty queue shows that both keys were used, and since the last line still ran, nothing
    // asked for a third.
    EXPECT_TRUE(fake->keys.empty());
}

TEST_F(LangTest, OutOfMemoryCleansUp)
{
    // The budget is the number of allocations that still succeed. With 0 the first one fails and
    // with 1 the second, so each row reaches a different point of failure.
    struct { long budget; std::vector<std::string> lines; const char *msg; } cases[] = {
        {0, {"set %a 1"}, "\n%Out of memory allocating locals in < t.cmd> at line 1"},
        {0, {"!while FALSE", "!endwhile"}, "\n%Out of memory during while scan in < t.cmd> at line 1"},
        {1, {"set %a 1"}, "\n%Out of Memory during macro execution in < t.cmd> at line 1"},
    };
    for (auto &c : cases) {
        Buffer *bp = script("t.cmd", c.lines);
        // Set after the script buffer is filled, so that building the buffer does not use it up.
        // It goes back to -1, no limit, before the checks run.
        alloc_budget = c.budget;
        EXPECT_EQ(dobuf(bp), FALSE);
        alloc_budget = -1;
        EXPECT_STREQ(lastmesg, c.msg);
        // Each failure must undo what was set up before it: the execution count and the table of
        // locals.
        EXPECT_EQ(bp->exec_count, 0);
        EXPECT_EQ(uv_head, uv_global);
    }
}

TEST_F(LangTest, ExecuteCommandLineAndBuffer)
{
    script("more", {"set %fromb &add %fromb 1"});
    // A count in front of execute-buffer repeats it, so three runs add 3 to %fromb. A count of 0
    // runs it no times and still succeeds.
    EXPECT_EQ(run({"execute-command-line \"set %q 5\"", "set %fromb 0", "3 execute-buffer more",
                   "0 execute-buffer more"}),
              TRUE);
    EXPECT_EQ(var("q"), "5");
    EXPECT_EQ(var("fromb"), "3");
    EXPECT_EQ(run({"execute-procedure nosuch"}), FALSE);
    EXPECT_STREQ(lastmesg, "\n%Macro Failed in < t.cmd> at line 1");
    EXPECT_EQ(run({"execute-named-command nop"}), TRUE);
    EXPECT_EQ(run({"execute-named-command nosuch"}), FALSE);
}

TEST_F(LangTest, ExecutingTheBufferBeingEdited)
{
    // The first line rewrites its own line end: the line records under
    // the execution are replaced, which must not be followed blindly.
    addline(curbp, "set $curchar 13");
    addline(curbp, "set %after 1");
    curwp->point_line = curbp->header->next;
    curwp->point_offset = curwp->point_line->length;
    int status = dobuf(curbp);
    // Both outcomes are accepted. Either the run finishes and has set %after, or it stops with its
    // own message. The buffer's text must be right in both.
    if (status == TRUE)
        EXPECT_EQ(var("after"), "1");
    else
        EXPECT_NE(std::strstr(lastmesg, "%Executing buffer changed"), nullptr);
    EXPECT_EQ(buftext(curbp), "set $curchar 13\nset %after 1");
    check_rings();
    // A procedure cannot redefine itself while it runs.
    EXPECT_EQ(run({"store-procedure self", "store-procedure self", "!endm", "!endm", "self"}), FALSE);
    EXPECT_EQ(mstore, FALSE);
}

TEST_F(LangTest, LoopSeesItsOwnLineRewritten)
{
    // A loop in the buffer being edited rewrites a line of its own body on
    // the first pass: the second pass must run the new text, not the one
    // read on the first pass. Also with a line that only shrinks in place.
    const char *rewrites[] = {"  set %s &cat %s ~\"b~\"", "  set %s 7"};
    const char *want[] = {"ab", "7"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(rewrites[k]);
        // bclear must return TRUE below, so the change mark left by the previous round is taken
        // off first. The cast is needed because "~" widens the flags to int.
        curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
        ASSERT_EQ(bclear(curbp), TRUE);
        for (const char *l : {"set %k 0", "set %s \"\"", "!while &less %k 2", "  set %k &add %k 1",
                              "  set %s &cat %s \"a\"", "  !if &equ %k 1", "    goto-line 5",
                              "    kill-to-end-of-line"})
            addline(curbp, l);
        addline(curbp, (std::string("    insert-string \"") + rewrites[k] + "\"").c_str());
        addline(curbp, "  !endif");
        addline(curbp, "!endwhile");
        curwp->point_line = curbp->header->next;
        curwp->point_offset = 0;
        EXPECT_EQ(dobuf(curbp), TRUE) << lastmesg;
        EXPECT_EQ(var("s"), want[k]);
        EXPECT_EQ(var("k"), "2");
        check_rings();
    }
}

TEST_F(LangTest, LoopSeesOneByteOfItsOwnLineChanged)
{
    // A condition line of the loop's body has one byte replaced on the
    // first pass, the length staying the same: the second pass must run
    // the new text. Short and long lines, the byte at every place.
    struct Shape {
        std::string line;   // the condition line
        int from, to;       // the bytes that may be replaced
        int with;           // by this one
    };
    std::vector<Shape> shapes;
    // Four characters, "!if ", come before the digits, so the replaceable bytes start at 4.
    // Putting a 1 in any of the places makes the number other than 0.
    for (int digits = 1; digits <= 9; ++digits)   // false until a digit turns 1
        shapes.push_back({"!if " + std::string(static_cast<std::size_t>(digits), '0'), 4, 4 + digits, '1'});
    for (int indent = 0; indent < 2; ++indent)
        for (int m = 0; m <= 33; ++m) {   // true until a letter turns b
            std::string a(static_cast<std::size_t>(m), 'a'), pad(static_cast<std::size_t>(indent), ' ');
            std::string line = pad + "!if &seq \"" + a + "\" \"" + a + "\"";
            // The text from "!if" up to and including the first quote is 10 characters long, and
            // the indent comes on top. The second string starts three characters after the end of
            // the first, past the closing quote, a blank and an opening quote. When m is 0 both
            // ranges are empty and nothing is run.
            int first = indent + 10;
            shapes.push_back({line, first, first + m, 'b'});
            shapes.push_back({line, first + m + 3, first + 2 * m + 3, 'b'});
        }
    for (const auto &sh : shapes)
        for (int at = sh.from; at < sh.to; ++at) {
            SCOPED_TRACE(sh.line + " at " + std::to_string(at));
            for (int way = 0; way < 2; ++way) {
                reparse = way;
                curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
                ASSERT_EQ(bclear(curbp), TRUE);
                for (const std::string &l :
                     {std::string("set %k 0"), std::string("set %s \"\""), std::string("!while &less %k 2"),
                      std::string("  set %k &add %k 1"), sh.line, std::string("  set %s &cat %s \"T\""),
                      std::string("!endif"), std::string("!if &equ %k 1"), std::string("  goto-line 5"),
                      std::to_string(at) + " forward-character", "  set $curchar " + std::to_string(sh.with),
                      std::string("!endif"), std::string("!endwhile")})
                    addline(curbp, l.c_str());
                curwp->point_line = curbp->header->next;
                curwp->point_offset = 0;
                ASSERT_EQ(dobuf(curbp), TRUE) << lastmesg;
                EXPECT_EQ(var("s"), "T") << (way ? "parsed afresh" : "kept");
            }
        }
    reparse = FALSE;
    check_rings();
}

TEST_F(LangTest, KeptLinesGiveTheSameResults)
{
    // Tokens read in an unusual order, by several readers, and lines with
    // more tokens than are kept: the results must not depend on whether
    // lines are kept parsed or parsed afresh on every pass.
    std::vector<std::string> prog = {
        "set %n 0", "set %t \"\"",
        "!while &less %n 5",
        "  set %n &add %n 1",
        "  set %t &cat %t &cat &cat %n \"-\" &cat &cat %n %n &cat &cat %n %n &cat %n \";\"",
        "  !if &equ &mod %n 2 0",
        "    !force set %x",
        "    set %u %n",
        "  !else",
        "    set $fillcol &add 60 %n",
        "  !endif",
        "!endwhile",
    };
    std::string results[2];
    for (int way = 0; way < 2; ++way) {
        reparse = way;
        EXPECT_EQ(run(prog), TRUE) << lastmesg;
        results[way] = var("t") + "|" + var("u") + "|" + var("x") + "|" + gtenv("fillcol");
    }
    reparse = FALSE;
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], "1-11111;2-22222;3-33333;4-44444;5-55555;|4||65");
}

TEST_F(LangTest, KeptVariablePlacesFollowLocalsComingAndGoing)
{
    // The same kept line reads %i from a procedure's own local on some
    // passes and from the global on others, and the loop's own %i is
    // shadowed and uncovered again on every pass; a function's result is
    // used both as a number and as a text.
    std::vector<std::string> prog = {
        "store-procedure bump",
        "  !if &equ &mod %i 2 0",
        "    local %i",
        "    set %i 100",
        "    set %i &add %i 1",
        "  !endif",
        "  set %log &cat %log &cat %i \",\"",
        "!endm",
        "set %i 0", "set %log \"\"",
        "!while &less %i 6",
        "  bump",
        "  set %s &add %i 0",
        "  set %log &cat %log &cat &len %s &cat %s \";\"",
        "  set %i &add %s 1",
        "!endwhile",
    };
    std::string results[2];
    for (int way = 0; way < 2; ++way) {
        reparse = way;
        EXPECT_EQ(run(prog), TRUE) << lastmesg;
        results[way] = var("log") + "|" + var("i");
    }
    reparse = FALSE;
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], "101,10;1,11;101,12;3,13;101,14;5,15;|6");
}

TEST_F(LangTest, NumbersReadFromVariablesHoweverTheyWereSet)
{
    // A variable's number is kept beside its text: each way of giving a
    // variable a value, on two passes of a loop (the second runs the kept
    // lines), then the value read as a number and as a text. Both ways of
    // running must give the same, expected, results.
    // Only the last 32 digits of a long number count (it wraps): these
    // differ between the whole text and the part an argument holds.
    std::string digits;
    while (digits.size() < 200)
        digits += "1234567890";
    // The expected number is computed and not written out, since it depends on how many characters
    // an argument holds: the first NSTRING - 1 of the 200 digits. One is added because the script
    // reads the variable through "&add %v 1".
    const std::string cut = std::to_string(asc_int(digits.substr(0, NSTRING - 1).c_str()) + 1);
    struct Case {
        std::vector<std::string> before;   // run once, before the loop
        std::vector<std::string> inside;   // run on each pass; %k is 1, then 2
        // Each pass adds the number plus one, a slash, the text and a semicolon. "007" therefore
        // gives "8/007;". 99999999999 wraps to 1215752191, so the number part shows 1215752192
        // while the text stays as it was set.
        std::string want;
    } cases[] = {
        {{}, {"set %v 007"}, "8/007;8/007;"},
        {{}, {"set %v \"12abc\""}, "13/12abc;13/12abc;"},
        {{}, {"set %v &add 2147483646 %k"}, "-2147483648/2147483647;-2147483647/-2147483648;"},
        {{}, {"set %v 99999999999"}, "1215752192/99999999999;1215752192/99999999999;"},
        {{}, {"set %v &cat %k 5"}, "16/15;26/25;"},
        {{}, {"set %v &less %k 2"}, "1/TRUE;1/FALSE;"},
        {{}, {"set %v &bnot &negate %k"}, "1/0;2/1;"},
        {{}, {"set %v &div &tim %k -2147483648 -1"}, "-2147483647/-2147483648;1/0;"},
        {{}, {"set %v"}, "1/;1/;"},
        {{}, {"4 set %v"}, "5/4;5/4;"},
        {{}, {"set %v &add %nosuch 1"}, "2/1;2/1;"},
        {{}, {"!force set %v &div 7 0"}, "1/ERROR;1/ERROR;"},
        {{}, {"set %v 5", "global %v"}, "1/;1/;"},
        {{}, {"set %v 0", "!if &sub %k 1", "  set %v 9", "!endif"}, "1/0;10/9;"},
        {{}, {"set %n \"%v\"", "set &ind %n &add %k 40"}, "42/41;43/42;"},
        {{}, {"set %v &add %k 0", "set %v &cat %v \"0\""}, "11/10;21/20;"},
        {{}, {"set $fillcol &add 60 %k", "set %v &add $fillcol 0"}, "62/61;63/62;"},
        {{}, {"set %v &add %long 0"}, cut + "/" + std::to_string(asc_int(cut.c_str()) - 1) + ";" +
                                        cut + "/" + std::to_string(asc_int(cut.c_str()) - 1) + ";"},
        {{}, {"set %v #numbers"}, "8/7;13/12x;"},
        {{"store-procedure twice %a", "  set %v &times %a 2", "!endm"}, {"twice %k"}, "3/2;5/4;"},
        {{"store-procedure inner", "  local %v", "  set %v &add %k 10", "  set %r &cat %r &add %v 1",
          "  set %r &cat %r \"|\"", "!endm"},
         {"set %v 5", "inner"},
         "12|6/5;13|6/5;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inside.front());
        std::vector<std::string> prog = c.before;
        for (const char *l : {"set %r \"\"", "set %k 0", "!while &less %k 2", "  set %k &add %k 1"})
            prog.push_back(l);
        for (const auto &l : c.inside)
            prog.push_back("  " + l);
        // The value is read first as a number and then as a text, so a number kept beside the text
        // must not replace it. In the case with inner, the procedure logs 12 from its own %v of
        // 11, and these lines then log "6/5;" from the outer one.
        for (const char *l : {"  set %r &cat %r &add %v 1", "  set %r &cat %r &cat \"/\" &cat %v \";\"", "!endwhile"})
            prog.push_back(l);
        std::string results[2];
        for (int way = 0; way < 2; ++way) {
            // Both ways must start from the same state, so the variables are emptied first and
            // %long is made again afterwards.
            empty_user_variables();
            setvar_by_name("%long", digits.c_str());
            Buffer *numbers = script("numbers", {"7", "12x"});
            // Reading "#numbers" moves this point on by a line. Put back to the start, the two
            // passes read "7" and then "12x" in both ways of running.
            numbers->point_line = numbers->header->next;
            numbers->point_offset = 0;
            reparse = way;
            EXPECT_EQ(run(prog), TRUE) << lastmesg;
            results[way] = var("r");
        }
        reparse = FALSE;
        EXPECT_EQ(results[0], c.want);
        EXPECT_EQ(results[1], c.want);
    }
}

TEST_F(LangTest, NumberValuesReadAsTextsEverywhere)
{
    // A variable set to a number shows the same text to every reader:
    // display, the variable list, a function taking texts, a condition.
    ASSERT_EQ(run({"set %x &add 40 2", "set %y &len %x", "set %z &sub 0 0",
                   "!if %z", "  set %w no", "!else", "  set %w yes", "!endif", "display %x"}),
              TRUE);
    EXPECT_STREQ(lastmesg, "%x = 42");
    EXPECT_EQ(var("y"), "2");
    EXPECT_EQ(var("w"), "yes");
    ASSERT_EQ(run({"set %x &add 40 3", "describe-variables"}), TRUE);
    Buffer *list = bfind("Variable list", FALSE, 0);
    ASSERT_NE(list, nullptr);
    bool found = false;
    // The lines form a ring with the header as its end mark. A line's text is taken by its length,
    // since it need not end in a zero byte.
    for (Line *lp = list->header->next; lp != list->header; lp = lp->next)
        found = found || std::string(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length)) ==
                             "%x            43";
    EXPECT_TRUE(found);
}

TEST_F(LangTest, VariableListShowsProcedureLocals)
{
    // The list is made while the procedure is running, because its parameters and locals exist
    // only until it returns. Its section lists the parameters first and then the local.
    EXPECT_EQ(run({
                  "store-procedure show %p %q",
                  "  local %l",
                  "  set %l inside",
                  "  describe-variables",
                  "!endm",
                  "show 1 2",
              }),
              TRUE);
    std::string text = buftext(bfind("Variable list", FALSE, 0));
    EXPECT_NE(text.find("\n----- Defined in [show](%p, %q) -----\n%p            1\n%q            2\n%l            inside\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n----- Global User Variables -----"), std::string::npos);
}

TEST_F(LangTest, DisplayAndCurrentBufferLines)
{
    EXPECT_EQ(run({"set %shown 12", "display %shown"}), TRUE);
    EXPECT_STREQ(lastmesg, "%shown = 12");
    // With "!force" the failed display does not end the script, so the plain message stays and is
    // not replaced by the one about a failed macro.
    EXPECT_EQ(run({"!force display %absent"}), TRUE);
    EXPECT_STREQ(lastmesg, "%No such variable as '%absent'");
    // '#name' on the buffer of the current window moves that window's point.
    addline(curbp, "first");
    addline(curbp, "second");
    curwp->point_line = curbp->header->next;
    // Reading starts at the point and not at the line's start, so offset 2 of "first" gives "rst".
    // The point then goes to the start of the next line.
    curwp->point_offset = 2;
    EXPECT_EQ(eval("#main"), "rst");
    EXPECT_EQ(curwp->point_line, curbp->header->next->next);
    EXPECT_EQ(eval("#main"), "second");
    EXPECT_EQ(eval("#main"), "<END>");
    // The window has to be told that its point moved, or the screen would keep showing the old
    // place.
    EXPECT_TRUE(curwp->flags & WF_MOVE);
}

TEST_F(LangTest, InteractiveSetAndExecuteCommandLine)
{
    auto type = [](const std::string &text) {
        // The cast keeps bytes above 127 from becoming negative key codes.
        for (char c : text)
            fake->keys.push_back(static_cast<unsigned char>(c));
    };
    type("%v\rhello\r");
    // No command line is being executed, so set asks for the name and the value and reads both
    // from the queued keys, each ended by a return.
    EXPECT_EQ(set(FALSE, 1), TRUE);
    EXPECT_EQ(var("v"), "hello");
    type("set %w &cat %v \"!\"\r");
    EXPECT_EQ(execute_command_line(FALSE, 1), TRUE);
    EXPECT_EQ(var("w"), "hello!");
    type("nosuch\r");
    EXPECT_EQ(set(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "%No such variable as 'nosuch'");
    // The debugging prompt's track expression shows beside each line.
    type("t%v\r  ");   // track, run the line, pass its trace
    macbug = TRUE;
    EXPECT_EQ(run({"set %track2 1"}), TRUE);
    macbug = FALSE;
    EXPECT_STREQ(tracecmd, "set %track %v");
    // The track expression is a global that outlives the test, so it is cleared.
    tracecmd[0] = 0;
}

TEST_F(LangTest, DeletingAProcedureReleasesItsHooksAndKeys)
{
    EXPECT_EQ(run({"store-procedure tick", "set %t 1", "!endm", "set $cmdhook tick", "macro-to-key tick ^X^Q"}), TRUE);
    Buffer *pb = bfind("[tick]", FALSE, 0);
    ASSERT_NE(pb, nullptr);
    // Deleting the procedure must also clear what points at its buffer. The hook then reads as
    // empty and running it does nothing but still succeeds, and the key is unbound.
    EXPECT_EQ(zotbuf(pb), TRUE);
    EXPECT_STREQ(gtenv("cmdhook"), "");
    EXPECT_EQ(getbind(keycode("^X^Q")), nullptr);
    EXPECT_EQ(execkey(&cmdhook, FALSE, 1), TRUE);
    cmdhook = KeyBinding{0, BIND_COMMAND, nop, nullptr};
}

TEST_F(LangTest, ListBufferBeingExecutedIsKept)
{
    // The script sits in the very buffer that describe-bindings wants to fill. Clearing it would
    // remove the lines being executed, so the command must fail and leave the text alone.
    Buffer *bp = script("Binding list", {"describe-bindings", "set %after 1"});
    EXPECT_EQ(dobuf(bp), FALSE);
    EXPECT_EQ(buftext(bp), "describe-bindings\nset %after 1");
    EXPECT_NE(std::strstr(lastmesg, "Macro Failed"), nullptr);
}

TEST_F(LangTest, ForceAndStatus)
{
    // A forced line's result is still kept in $status, which is how %s gets FALSE while the script
    // itself ends with TRUE.
    EXPECT_EQ(run({"!force nosuch-command", "!force set nothing 1", "set %s $status", "!force set %t 2"}), TRUE);
    EXPECT_EQ(var("s"), "FALSE");
    EXPECT_EQ(var("t"), "2");
    EXPECT_EQ(run({}), TRUE);
    EXPECT_EQ(run({"-3 forward-character"}), FALSE);
}

TEST_F(LangTest, NumericArgumentsOnCommandLines)
{
    addline(curbp, "abcdefghij");
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 0;
    EXPECT_EQ(run({"4 forward-character"}), TRUE);
    EXPECT_EQ(curwp->point_offset, 4);
    // The count may come from a variable as well: 4 from the first run plus 3 gives offset 7.
    EXPECT_EQ(run({"set %n 3", "%n forward-character"}), TRUE);
    EXPECT_EQ(curwp->point_offset, 7);
}

TEST_F(LangTest, RecursionIsBounded)
{
    EXPECT_EQ(run({
                  "store-procedure again",
                  "set %depth &add %depth 1",
                  "again",
                  "!endm",
                  "set %depth 0",
                  "again",
              }),
              FALSE);
    EXPECT_EQ(var("depth"), "99");   // the script itself is the first level
    Buffer *pb = bfind("[again]", FALSE, 0);
    // Each level raised this count, so the failure must lower it again on the way out of each one.
    EXPECT_EQ(pb->exec_count, 0);
}

TEST_F(LangTest, BufferLineTokens)
{
    Buffer *data = script("data", {"one", "two"});
    // The reader starts at the buffer's own point, which is put on the first line. At the end it
    // stays there and keeps giving "<END>".
    data->point_line = data->header->next;
    data->point_offset = 0;
    EXPECT_EQ(eval("#data"), "one");
    EXPECT_EQ(eval("#data"), "two");
    EXPECT_EQ(eval("#data"), "<END>");
    EXPECT_EQ(eval("#data"), "<END>");
    // A buffer that does not exist makes the read itself fail, unlike a failed function, which
    // gives the text "ERROR".
    EXPECT_EQ(eval("#nosuchbuffer"), "<none>");
}

TEST_F(LangTest, StartupSearchSkipsCurrentDirectory)
{
    char tmpl[] = "/tmp/kadre-lang-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string home = dir + "/home";
    std::string work = dir + "/work";
    ASSERT_EQ(system(("mkdir -p " + home + " " + work).c_str()), 0);
    std::ofstream(work + "/.kadrerc") << "x\n";
    char oldcwd[4096];
    ASSERT_NE(getcwd(oldcwd, sizeof oldcwd), nullptr);
    const char *oldhome = std::getenv("HOME");
    // Copied at once, because a pointer from getenv may stop being valid when setenv changes the
    // variable below.
    std::string savedhome = oldhome ? oldhome : "";
    std::string savedpath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ASSERT_EQ(chdir(work.c_str()), 0);
    setenv("HOME", home.c_str(), 1);
    // The empty entry, "." and "relative" depend on the current directory, where the file does
    // exist, and the last entry is missing. With the third argument TRUE none of them may lead to
    // a hit. Without it, the file in the current directory is found.
    setenv("PATH", ":.:relative:/nonexistent-dir", 1);
    EXPECT_EQ(flook(".kadrerc", TRUE, TRUE), nullptr);
    EXPECT_STREQ(flook(".kadrerc", TRUE), ".kadrerc");
    std::ofstream(home + "/.kadrerc") << "x\n";
    EXPECT_EQ(std::string(fixnull(flook(".kadrerc", TRUE, TRUE))), home + "/.kadrerc");
    // Names with a slash are tried as they are.
    EXPECT_EQ(flook("sub/.kadrerc", TRUE), nullptr);
    // A HOME too long for the path buffer is skipped, not overrun.
    setenv("HOME", (std::string(400, '/') + "h").c_str(), 1);
    EXPECT_EQ(flook(".kadrerc", TRUE, TRUE), nullptr);
    // Done before the temporary tree is removed, as the process would otherwise be left in a
    // directory that no longer exists.
    ASSERT_EQ(chdir(oldcwd), 0);
    setenv("HOME", savedhome.c_str(), 1);
    setenv("PATH", savedpath.c_str(), 1);
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

TEST_F(LangTest, HelpFileIsFound)
{
    const char *path = findhelp();
    ASSERT_NE(path, nullptr);
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_NE(first.find("Kadrel: a short guide"), std::string::npos);
}

TEST_F(LangTest, BindingCommandsFromCommandLines)
{
    EXPECT_EQ(run({"bind-to-key nop M-Q", "set %k &bind M-Q"}), TRUE);
    EXPECT_EQ(var("k"), "nop");
    int before = nbinds();
    EXPECT_EQ(run({"unbind-key M-Q"}), TRUE);
    EXPECT_EQ(nbinds(), before - 1);
    // With clexec on, the command takes its argument from execstr and does not ask for it. The key
    // was unbound just above, so this second attempt must fail.
    clexec = TRUE;
    execstr = "M-Q";
    EXPECT_EQ(unbind_key(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "[Key not bound]");
    clexec = FALSE;

    // universal-argument moves to its new key only, and reptc follows.
    EXPECT_EQ(run({"bind-to-key universal-argument ^Z"}), TRUE);
    EXPECT_EQ(reptc, 0x15A);
    EXPECT_EQ(getbind(0x155), nullptr);
    // Binding the abort command twice must move it, not add to it. The count over the table below
    // has to be 1, and abortc must follow to the last key.
    EXPECT_EQ(run({"bind-to-key abort-command ^B", "bind-to-key abort-command ^C"}), TRUE);
    EXPECT_EQ(abortc, keycode("^C"));
    int count = 0;
    // The table has no stored length here: an entry of kind BIND_NONE marks its end.
    for (KeyBinding *kp = keytab; kp->kind != BIND_NONE; ++kp)
        count += kp->kind == BIND_COMMAND && kp->fn == abort_command;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(run({"bind-to-key meta-prefix ^O"}), TRUE);
    EXPECT_EQ(sterm, keycode("^O"));
    EXPECT_EQ(run({"!force bind-to-key no-such-command M-Q", "set %st $status"}), TRUE);
    EXPECT_EQ(var("st"), "FALSE");
    EXPECT_STREQ(lastmesg, "[No such function]");

    // Procedures on keys.
    EXPECT_EQ(run({"store-procedure hello", "set %hi yes", "!endm", "macro-to-key hello ^X^Q"}), TRUE);
    KeyBinding *kp = getbind(keycode("^X^Q"));
    ASSERT_NE(kp, nullptr);
    EXPECT_EQ(kp->kind, BIND_PROCEDURE);
    EXPECT_EQ(execkey(kp, FALSE, 1), TRUE);
    EXPECT_EQ(var("hi"), "yes");
    EXPECT_EQ(run({"!force macro-to-key nothing ^X^W"}), TRUE);
    EXPECT_STREQ(lastmesg, "Macro not defined");
}

TEST_F(LangTest, BindingTableFull)
{
    int code = keycode("A-^A");
    // One entry stays free for the end mark, so the table is full at NBINDS - 1. Rising key codes
    // give each addbind a new key.
    while (nbinds() < NBINDS - 1)
        ASSERT_EQ(addbind(code++, BIND_COMMAND, nop, nullptr), TRUE);
    EXPECT_EQ(run({"!force bind-to-key nop A-Z"}), TRUE);
    EXPECT_STREQ(lastmesg, "Binding table FULL!");
    EXPECT_EQ(nbinds(), NBINDS - 1);
}

TEST_F(LangTest, BindingListing)
{
    EXPECT_EQ(describe_bindings(FALSE, 1), TRUE);
    Buffer *bp = bfind("Binding list", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    std::string text = buftext(bp);
    // The 30 characters cover the whole "append-file" line: a name padded to 25 and then "^X^A"
    // with the line end. A command without a key shows its name alone.
    EXPECT_EQ(text.substr(0, text.find("append-file") + 30),
              "abort-command            ^G\n"
              "add-abbrev\n"
              "add-global-mode          M-M\n"
              "add-mode                 ^XM\n"
              "append-file              ^X^A\n");
    // A second key for the same command gets a line of its own with the name left blank.
    EXPECT_NE(text.find("execute-file             M-^S\n                         M-^\\\n"), std::string::npos);
    execstr = "Window";
    clexec = TRUE;
    EXPECT_EQ(apropos(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(bp).find("window"), std::string::npos);
    // execstr has to be set again because reading an argument moves it on. The search respects
    // case, so "Window" listed nothing and "window" finds the commands.
    execstr = "window";
    EXPECT_EQ(apropos(FALSE, 1), TRUE);
    clexec = FALSE;
    text = buftext(bp);
    EXPECT_NE(text.find("delete-other-windows     ^X1"), std::string::npos);
    EXPECT_NE(text.find("grow-window              ^X^"), std::string::npos);
    EXPECT_EQ(text.find("abort-command"), std::string::npos);
}

TEST_F(LangTest, DescribeVariablesAndFunctions)
{
    EXPECT_EQ(run({"set %zz 1"}), TRUE);
    EXPECT_EQ(describe_variables(FALSE, 1), TRUE);
    std::string text = buftext(bfind("Variable list", FALSE, 0));
    // Twenty characters are exactly the first line, with the name padded to 14. It also shows that
    // the list begins with the first variable in order.
    EXPECT_EQ(text.substr(0, 20), "$abbell       FALSE\n");
    EXPECT_NE(text.find("\n----- Global User Variables -----\n%zz           1"), std::string::npos);
    EXPECT_EQ(describe_functions(FALSE, 1), TRUE);
    text = buftext(bfind("Function list", FALSE, 0));
    EXPECT_EQ(text.substr(0, 14), "&abbrev\n&abs\n&");
}

} // namespace

// Environment variables read back in the language's own number form.

namespace {

struct LangEnvNumberTest : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        varinit();
        uv_head = uv_global;
    }
    void TearDown() override { editor_teardown(); }
    // Writes a variable and reads it straight back, so a test sees the text form the editor gives
    // the value and not the one it was handed.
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
TEST_F(LangEnvNumberTest, ModeBitsReadAsSignedNumbers)
{
    // If the mode word were written as unsigned, these would read back as 4294967295 and
    // 2147483648, and a script could not store them again in the same form.
    EXPECT_EQ(setget("$cmode", "-1"), "-1");
    EXPECT_EQ(setget("$cmode", "-2147483648"), "-2147483648");
    EXPECT_EQ(setget("$cmode", "0"), "0");
}

} // namespace

// Runaway input: hooks that set themselves off, procedures that nest
// without end, loops and counts stopped by the abort key, messages without
// end, and a counted command that runs out of memory.

namespace {

// These tests feed keys while a command is still running, so the terminal's check for waiting keys
// is replaced here. The run() of this fixture works on the same kind of script buffer as the first
// one.
struct LangRunawayTest : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        empty_user_variables();
        initbind();
        macbug = FALSE;
        execlevel = 0;
        mstore = FALSE;
        bstore = nullptr;
        nestwarned = FALSE;
        // Kept so that TearDown can put it back. termport is global, and later tests expect the
        // ordinary check.
        saved_waiting = termport.bytes_waiting;
        // Keys pushed on the fake terminal count as typed ahead.
        termport.bytes_waiting = [] { return static_cast<int>(fake->keys.size()); };
    }
    void TearDown() override
    {
        termport.bytes_waiting = saved_waiting;
        // Lifted here too, so that a test which stops early does not leave later ones with a
        // limited heap.
        heap_limit = 0;
        EXPECT_EQ(uv_head, uv_global);
        editor_teardown();
    }
    int run(const std::vector<std::string> &lines)
    {
        Buffer *bp = bfind("t.cmd", TRUE, 0);
        EXPECT_NE(bp, nullptr);
        bclear(bp);
        for (const auto &l : lines)
            addline(bp, l.c_str());
        return dobuf(bp);
    }
    static double seconds_since(std::chrono::steady_clock::time_point t)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    }
    int (*saved_waiting)() = nullptr;
};

TEST_F(LangRunawayTest, HookThatSwitchesBuffersIsNotReentered)
{
    ASSERT_EQ(run({"store-procedure h",
                   "  set %calls &add %calls 1",
                   "  next-buffer",
                   "!endm",
                   "set %calls 0",
                   "select-buffer b1",
                   "select-buffer b2",
                   "select-buffer main",
                   "set $bufhook h",
                   "set $exbhook h"}),
              TRUE);
    EXPECT_EQ(run({"select-buffer foo"}), TRUE);
    // The exit hook runs h once; h's own switch runs the entry hook, which
    // is h again but already running: each hook ran at most once.
    int calls = std::atoi(gtusr("calls"));
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 2);
    check_rings();
}

TEST_F(LangRunawayTest, NestingTooDeepIsReportedOnceAndEndsAtOnce)
{
    // Two calls per level: without the failure climbing out at once this
    // would be 2^100 calls.
    auto start = std::chrono::steady_clock::now();
    // The log of sent output is copied so that only what this run sends is searched. lastmesg
    // alone could not show whether the message was sent once or many times.
    std::string before = fake->log;
    EXPECT_EQ(run({"store-procedure p", "  p", "  p", "!endm", "p"}), FALSE);
    EXPECT_LT(seconds_since(start), 2.0);
    EXPECT_STREQ(lastmesg, "%Procedures nested too deeply");
    std::string sent = fake->log.substr(before.size());
    std::size_t n = 0;
    // Each hit is counted and the search goes on one character further, so the loop ends when no
    // more are found.
    for (std::size_t at = 0; (at = sent.find("nested too deeply", at)) != std::string::npos; ++at)
        ++n;
    EXPECT_EQ(n, 1u);
    EXPECT_TRUE(exec_error);
}

TEST_F(LangRunawayTest, MessagesPerKeyStopAtAScreenful)
{
    std::size_t start = fake->log.size();
    for (int i = 0; i < 10; ++i)
        mlwrite("message %d", i);
    // Ten messages serve as the measure, so the test does not depend on how many bytes one message
    // takes. A thousand times as many may send less than four times that amount, yet lastmesg must
    // still hold the newest.
    std::size_t ten = fake->log.size() - start;
    for (int i = 0; i < 10000; ++i)
        mlwrite("message %d", i);
    std::size_t all = fake->log.size() - start;
    EXPECT_LT(all, ten * 4);
    EXPECT_STREQ(lastmesg, "message 9999");
    // The next key wait shows the message in force.
    mlnewkey();
    EXPECT_EQ(fake->grid[static_cast<std::size_t>(term.rows)].substr(0, 12), "message 9999");
    // The same holds for erasing: after many messages the erase may be held back, and the next key
    // wait must then leave the row blank.
    mlerase();
    for (int i = 0; i < 100; ++i)
        mlwrite("again %d", i);
    mlerase();
    mlnewkey();
    EXPECT_EQ(fake->grid[static_cast<std::size_t>(term.rows)].find_first_not_of(' '), std::string::npos);
}

TEST_F(LangRunawayTest, AbortKeyEndsAnEndlessLoopKeepingWhatWasDone)
{
    // The abort key is behind another key, so the check has to read past 'q' to find it and must
    // not lose it. At the end the terminal's queue is empty, but get_key still returns 'q'.
    fake->keys.push_back('q');       // typed ahead: waits for the edit loop
    fake->keys.push_back(7);
    auto start = std::chrono::steady_clock::now();
    // Clears an abort left from before, which would otherwise end the loop before it has done
    // anything.
    abort_reset();
    EXPECT_EQ(run({"set %n 0", "!while TRUE", "  set %n &add %n 1", "!endwhile"}), ABORT);
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_STREQ(lastmesg, "[Aborted]");
    EXPECT_FALSE(exec_error);        // no "Macro Failed" pause on top
    EXPECT_GT(std::atoi(gtusr("n")), 0);
    EXPECT_TRUE(fake->keys.empty());
    EXPECT_EQ(get_key(), 'q');
}

TEST_F(LangRunawayTest, AbortKeyIsSeenSoonAfterFastChecksTurnSlow)
{
    // Many quick checks first (the clock is then read only now and then),
    // then checks far apart, as when a loop reaches a slow command: the
    // abort key must still be seen within a few hundredths of a second.
    abort_reset();
    for (int i = 0; i < 200000; ++i)
        ASSERT_FALSE(interrupted());
    fake->keys.push_back(7);
    auto start = std::chrono::steady_clock::now();
    // Each check is about 5 ms after the last, so the bound of 0.15 s allows some thirty of them.
    // The 2 s limit only keeps a failing test from running on without end.
    while (!interrupted() && seconds_since(start) < 2.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LT(seconds_since(start), 0.15);
    EXPECT_TRUE(kbdabort);
    abort_reset();
}

TEST_F(LangRunawayTest, AbortKeyEndsCountedCommandsFromACommandLine)
{
    const char *lines[] = {"2147483647 open-line", "2147483647 newline", "2147483647 insert-string x",
                           "2147483647 next-buffer"};
    // Gives next-buffer a second buffer to go to.
    bfind("other", TRUE, 0);
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        // The abort uses up its key, so each line needs a new one.
        fake->keys.push_back(7);
        abort_reset();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run({line}), ABORT);
        EXPECT_LT(seconds_since(start), 1.0);
        EXPECT_STREQ(lastmesg, "[Aborted]");
        check_rings();
    }
}

TEST_F(LangRunawayTest, CountedCommandOutOfMemoryKeepsTheBuffer)
{
    ASSERT_EQ(linstr("keep me"), TRUE);
    undo_insert(UNDO_CMND, 0, nullptr);
    // Set relative to what is in use, so there is one mebibyte left however much the setup took.
    // Opening INT_MAX lines cannot fit into that.
    heap_limit = heap_inuse() + (1u << 20);
    abort_reset();
    EXPECT_EQ(open_line(TRUE, INT_MAX), FALSE);
    EXPECT_STREQ(lastmesg, "%Out of memory");
    // Lifted before the checks, which may need memory themselves.
    heap_limit = 0;
    check_rings();
    Line *first = curbp->header->next;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(ltext(first)), static_cast<std::size_t>(first->length)),
              "keep me");
    // The line number of the header tells how many lines there are. More than 1000 shows that the
    // lines opened before the failure were kept, and the text before them is unharmed.
    EXPECT_GT(getlinenum(curbp, curbp->header), 1000);
}

TEST_F(LangRunawayTest, PercentAloneNamesNoVariable)
{
    // Found by fuzzing: "%" made a variable with an empty name, which the
    // next new variable took for a free entry, dropping its value.
    EXPECT_EQ(run({"set % 5"}), FALSE);
    EXPECT_STREQ(lastmesg, "\n%Macro Failed in < t.cmd> at line 1");
    exec_error = FALSE;
    // Two new variables and one change after the refused name show that %a and %b each keep their
    // own entry.
    EXPECT_EQ(run({"set %a 1", "set %b 2", "set %a 3"}), TRUE);
    EXPECT_STREQ(gtusr("a"), "3");
    EXPECT_STREQ(gtusr("b"), "2");
    EXPECT_STREQ(gtusr(""), "ERROR");
}

} // namespace
