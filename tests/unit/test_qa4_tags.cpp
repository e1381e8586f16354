// Malformed tags lines: splitting and address parsing stay inside their
// fixed fields whatever the line holds (checked by the sanitizers).
#include "files/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

TEST(Qa4Tags, RandomLinesStayInsideTheFields)
{
    std::mt19937 rng(4);
    const char alphabet[] = "\t\t\t //\\\\^$;\"?0123456789ab\r";
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        int len = static_cast<int>(rng() % (round % 50 == 0 ? 2000 : 60));
        for (int i = 0; i < len; ++i)
            line += alphabet[rng() % (sizeof alphabet - 1)];
        TagEntry te;
        if (tagsplit(line.c_str(), &te) != TRUE)
            continue;
        EXPECT_LT(std::strlen(te.name), sizeof te.name);
        EXPECT_LT(std::strlen(te.file), sizeof te.file);
        EXPECT_LT(std::strlen(te.addr), sizeof te.addr);
        TagAddr ta;
        if (tagaddr(te.addr, &ta) == TRUE) {
            EXPECT_LE(std::strlen(ta.text), static_cast<std::size_t>(NPATTEXT));
        }
    }
}
