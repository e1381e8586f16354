// The UTF-8 decoder, encoder, character steps and widths against tables of
// sequences, well-formed and not.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Exercises the decoding, encoding, stepping and width functions directly on short strings,
// without an editor buffer. The two helpers here supply the pointer and byte length those
// functions take, so an embedded NUL counts as text; the pointer lasts only as long as its string.
// The fixture turns the global utf8 flag on for its tests and off again afterwards, which the
// byte-mode test at the end depends on. Decoding is checked from a table, encoding by feeding its
// output back to the decoder, and stepping by comparing the stops of a forward and a backward
// walk.
const unsigned char *U(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }
std::int32_t L(const std::string &s) { return static_cast<std::int32_t>(s.size()); }

struct DecodeCase {
    const char *name;
    std::string bytes;
    int len;             // bytes taken by the first character
    std::int32_t cp;     // its code point, or U8_BAD
};

// Every malformed row expects one byte taken and U8_BAD, so a caller can go on at the next byte.
// Overlong forms are refused although their bits give a value: C0 AF would come to 2F, which has a
// one-byte form.
const DecodeCase decode_cases[] = {
    {"ascii", "a", 1, 'a'},
    {"nul", std::string(1, '\0'), 1, 0},
    {"two bytes", "\xc3\xa9", 2, 0xe9},
    {"three bytes", "\xe6\x97\xa5", 3, 0x65e5},
    {"four bytes", "\xf0\x9f\x98\x80", 4, 0x1f600},
    {"largest", "\xf4\x8f\xbf\xbf", 4, 0x10ffff},
    {"above largest", "\xf4\x90\x80\x80", 1, U8_BAD},
    {"overlong two", "\xc0\xaf", 1, U8_BAD},
    {"overlong two c1", "\xc1\xbf", 1, U8_BAD},
    {"overlong three", "\xe0\x80\xaf", 1, U8_BAD},
    {"overlong four", "\xf0\x80\x80\xaf", 1, U8_BAD},
    {"surrogate", "\xed\xa0\x80", 1, U8_BAD},
    {"last before surrogates", "\xed\x9f\xbf", 3, 0xd7ff},
    {"lone continuation", "\x80", 1, U8_BAD},
    {"lone lead", "\xe9", 1, U8_BAD},
    {"truncated three", "\xe6\x97", 1, U8_BAD},
    {"truncated four", "\xf0\x9f\x98", 1, U8_BAD},
    {"lead then ascii", "\xc3" "a", 1, U8_BAD},
    {"f5 never starts", "\xf5\x80\x80\x80", 1, U8_BAD},
    {"ff", "\xff", 1, U8_BAD},
};

class Utf8 : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        utf8 = true;
    }
    // The locale and the flag are both process-wide, so both must be put back for tests that run
    // later.
    void TearDown() override
    {
        utf8 = false;
        std::setlocale(LC_CTYPE, "C");
    }
};

TEST_F(Utf8, DecodesEachSequenceOrTakesOneByte)
{
    for (const auto &c : decode_cases) {
        SCOPED_TRACE(c.name);
        // No well-formed row expects this value, so a decoder that leaves cp unwritten fails the
        // second check.
        std::int32_t cp = 12345;
        EXPECT_EQ(u8decode(U(c.bytes), L(c.bytes), &cp), c.len);
        EXPECT_EQ(cp, c.cp);
    }
}

TEST_F(Utf8, EncodeRoundTripsEveryScalarValue)
{
    unsigned char out[4];
    for (std::int32_t cp = 0; cp <= 0x10ffff; ++cp) {
        int n = u8encode(cp, out);
        // Surrogates have no encoding: the encoder returns 0 bytes and there is nothing to decode.
        // ASSERT stops at the first failing value, where EXPECT could report over a million.
        if (cp >= 0xd800 && cp <= 0xdfff) {
            ASSERT_EQ(n, 0) << cp;
            continue;
        }
        std::int32_t back;
        ASSERT_EQ(u8decode(out, n, &back), n) << cp;
        ASSERT_EQ(back, cp);
    }
    EXPECT_EQ(u8encode(0x110000, out), 0);
    EXPECT_EQ(u8encode(-1, out), 0);
}

TEST_F(Utf8, Widths)
{
    // A width is 1 or 2 columns, 0 for a mark that shares its base's column, or -1 for controls
    // and U8_BAD, so code that adds widths up must treat -1 apart.
    EXPECT_EQ(u8width('a'), 1);
    EXPECT_EQ(u8width(0xe9), 1);       // é
    EXPECT_EQ(u8width(0x65e5), 2);     // 日
    EXPECT_EQ(u8width(0x1f600), 2);    // 😀
    EXPECT_EQ(u8width(0x301), 0);      // combining acute
    EXPECT_TRUE(u8combining(0x301));
    EXPECT_FALSE(u8combining('a'));
    EXPECT_EQ(u8width(0x85), -1);      // C1 control
    EXPECT_EQ(u8width(0x7f), -1);
    EXPECT_EQ(u8width(U8_BAD), -1);
}

// Walking forward and backward over a text must visit the same boundaries,
// never stopping inside a well-formed sequence.
TEST_F(Utf8, StepsForwardAndBackwardAgree)
{
    struct StepCase {
        const char *name;
        std::string text;
        std::vector<std::int32_t> stops;   // boundaries after each character
    } cases[] = {
        {"mixed", "na\xc3\xafve \xe6\x97\xa5\xf0\x9f\x98\x80", {1, 2, 4, 5, 6, 7, 10, 14}},
        {"combining mark stays with base", "e\xcc\x81x", {3, 4}},
        {"two marks", "a\xcc\x81\xcc\xa3" "b", {5, 6}},
        {"mark at start", "\xcc\x81" "a", {2, 3}},
        {"invalid bytes alone", "\xe9" "a\x80\xff", {1, 2, 3, 4}},
        {"truncated at end", "ab\xe6\x97", {1, 2, 3, 4}},
        {"lead before valid", "\xf0\xe2\x82\xac", {1, 4}},
        {"mark after invalid byte", "\xe9\xcc\x81", {3}},
    };
    // In "mixed" the two-byte ï ends at 4, 日 at 10 and 😀 at 14. A mark joins even an invalid byte,
    // so E9 CC 81 is one step.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned char *s = U(c.text);
        std::int32_t len = L(c.text);
        std::vector<std::int32_t> fw;
        for (std::int32_t off = 0; off < len;)
            fw.push_back(off = u8next(s, len, off));
        EXPECT_EQ(fw, c.stops);
        std::vector<std::int32_t> bw;
        // Each offset is stored before stepping back, so the list holds the end but not 0, just
        // like the forward one, and inserting in front keeps it ascending.
        for (std::int32_t off = len; off > 0;) {
            bw.insert(bw.begin(), off);
            off = u8prev(s, len, off);
        }
        EXPECT_EQ(bw, c.stops);
    }
}

TEST_F(Utf8, StartSnapsIntoSequences)
{
    // The offsets are a 0, 日 1 to 3, b 4 and the stray byte 5, so 2 and 3 go back to 1 while 4 is
    // already a start.
    std::string t = "a\xe6\x97\xa5" "b\x80";
    EXPECT_EQ(u8start(U(t), L(t), 2), 1);
    EXPECT_EQ(u8start(U(t), L(t), 3), 1);
    EXPECT_EQ(u8start(U(t), L(t), 4), 4);
    EXPECT_EQ(u8start(U(t), L(t), 5), 5);   // a lone continuation byte is its own character
}

TEST(Utf8Off, ByteModeStepsOneByte)
{
    // This test has no fixture, so it needs the flag to be off by default or reset by the tests
    // before it.
    ASSERT_FALSE(utf8);
    std::string t = "\xc3\xa9";
    EXPECT_EQ(u8next(U(t), L(t), 0), 1);
    EXPECT_EQ(u8prev(U(t), L(t), 2), 1);
    EXPECT_EQ(u8start(U(t), L(t), 1), 1);
}

}  // namespace
