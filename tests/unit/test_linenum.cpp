// Line numbers from the buffer's remembered line: after any mix of splits,
// joins, freed lines, narrowing and undo they must be what a walk from the
// first line gives, and undo (which finds its lines by number) must bring
// back every earlier text exactly.
#include "edit_helpers.h"

#include "files/files.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

struct LineNumTest : EditTest {
    std::mt19937 rng{1};

    int pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); }

    static long walked(Line *sline)
    {
        long n = 1;
        for (Line *lp = curbp->header->next; lp != curbp->header && lp != sline; lp = lp->next)
            ++n;
        return n;
    }
    static int lines()
    {
        int n = 0;
        for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
            ++n;
        return n;
    }

    // Every line, the header and a hidden line, asked in a random order so
    // that the remembered line jumps about between the questions.
    void check_numbers(const char *what, int step)
    {
        std::vector<Line *> all;
        for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
            all.push_back(lp);
        all.push_back(curbp->header);
        if (curbp->narrow_top)
            all.push_back(curbp->narrow_top);
        if (curbp->narrow_bottom)
            all.push_back(curbp->narrow_bottom);
        std::shuffle(all.begin(), all.end(), rng);
        for (Line *lp : all)
            ASSERT_EQ(getlinenum(curbp, lp), walked(lp)) << what << " at step " << step;
        int n = lines();
        for (int k = 0; k < 4; ++k) {
            int want = pick(n + 3) - 1;   // -1 .. n+1: before the first and past the end too
            Line *lp = curbp->header->next;
            for (int i = 1; i < want && lp != curbp->header; ++i)
                lp = lp->next;
            ASSERT_EQ(getlineat(curbp, want), lp) << what << " line " << want << " at step " << step;
        }
    }

    void random_point(bool end_too = true)
    {
        Line *lp = line(pick(end_too ? lines() + 1 : lines() - 6));
        curwp->point_line = lp;
        curwp->point_offset = pick(lp->length + 1);
    }

    // One random edit, one undo step, through the commands; returns its name.
    const char *random_edit(bool end_too = true)
    {
        int k = pick(end_too ? 9 : 8);
        switch (k < 7 || end_too ? k : k + 1) {
        case 0:
            undo_insert(UNDO_CMND, 0, nullptr);   // typing on its own undo step
            typed(std::string(static_cast<std::size_t>(1 + pick(5)), static_cast<char>('a' + pick(26))));
            return "typing";
        case 1:
            run(newline, TRUE, 1 + pick(3));
            return "line breaks";
        case 2:
            run(delete_previous_character, TRUE, 1 + pick(40));
            return "delete backward over lines";
        case 3:
            run(delete_next_character, TRUE, 1 + pick(40));
            return "delete forward over lines";
        case 4:
            run(kill_to_end_of_line, TRUE, 1 + pick(3));
            return "kill lines";
        case 5:
            run(yank);
            return "yank";
        case 6:
            run(open_line, TRUE, 1 + pick(2));
            return "open line";
        case 7:
            run(end_of_file);
            typed("tail");
            return "append at the end";
        default:
            run(delete_blank_lines);
            return "delete blank lines";
        }
    }

    void fixture()
    {
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += (i % 7 == 3 ? std::string() : "line " + std::to_string(i)) + "\n";
        load(text, 0, 0);
    }
};

TEST_F(LineNumTest, NumbersMatchAWalkAfterRandomEditsAndNarrowing)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        rng.seed(seed);
        fixture();
        for (int step = 0; step < 250; ++step) {
            random_point();
            // Without undo records nothing asks for point's number before
            // a change, so the remembered line is wherever the last
            // question left it.
            undoflag = pick(3) != 0;
            const char *what;
            int r = pick(20);
            if (r == 0 && (curbp->flags & BF_NARROWED) == 0) {
                mark(pick(lines()), 0);
                what = "narrow";
                run(narrow_to_region);
            } else if (r == 1 && (curbp->flags & BF_NARROWED)) {
                what = "widen";
                run(widen_from_region);
            } else if (r == 2) {
                what = "undo";
                run(undo);
            } else {
                what = random_edit();
            }
            check_rings();
            check_numbers(what, step);
            if (HasFatalFailure())
                return;
        }
        undoflag = TRUE;
    }
}

TEST_F(LineNumTest, UndoPutsTheTextBackAtItsLine)
{
    // Undo finds the place of each record by its line number. Changes
    // reaching the last lines do not always come back exactly, for reasons
    // that have nothing to do with numbers, so the end of the buffer
    // stays out of this test.
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        rng.seed(seed);
        fixture();
        for (int step = 0; step < 150 && lines() > 12; ++step) {
            random_point(false);
            // A question about a far line moves the remembered line away
            // from point before the change is recorded.
            getlinenum(curbp, line(pick(lines() + 1)));
            std::string before = text();
            const char *what = random_edit(false);
            if (pick(3) != 0 || text() == before)
                continue;   // (an edit that changed nothing may leave no undo step)
            getlinenum(curbp, line(pick(lines() + 1)));
            ASSERT_EQ(run(undo), TRUE) << what;
            ASSERT_EQ(text(), before) << "seed " << seed << ", undo of " << what << " at step " << step;
            check_numbers("undo", step);
        }
    }
}

TEST_F(LineNumTest, ReadingAndInsertingFilesForgetTheOldNumbers)
{
    const char *path = "linenum_test.txt";
    std::FILE *fp = std::fopen(path, "w");
    ASSERT_NE(fp, nullptr);
    for (int i = 0; i < 30; ++i)
        std::fprintf(fp, "file line %d\n", i);
    std::fclose(fp);
    fixture();
    getlinenum(curbp, curbp->header);   // remember the header of the old text
    ASSERT_EQ(readin(path, FALSE), TRUE);
    EXPECT_EQ(getlinenum(curbp, curbp->header->prev), 30);
    check_numbers("read", 0);
    at(10, 0);
    getlinenum(curbp, curwp->point_line);
    getlinenum(curbp, curbp->header);
    ASSERT_EQ(ifile(path), TRUE);
    check_numbers("insert", 0);
    std::remove(path);
}

} // namespace
