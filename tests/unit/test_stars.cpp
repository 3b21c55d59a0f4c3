// The star files of Debian's xplanet package: every number of the
// catalogue read exactly as strtod reads it, and lines of other shapes.
#include "platform/stars.h"
#include "velmor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Checks the star readers in two ways: against the catalogue at bright_star_path(), parsed here a
// second time with strtod, and against a small file of good and bad lines. The first test pairs
// stars in file order, so a skipped or extra star shifts the pairs and shows. The second points
// both star paths at one temporary file and sets them again at its end, since they outlast the
// test.
TEST(Stars, CatalogueNumbersAsStrtodReadsThem)
{
    auto stars = read_bright_stars(99);
    ASSERT_TRUE(stars);
    std::ifstream in(bright_star_path());
    std::string line;
    size_t i = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        ASSERT_LT(i, stars->size());
        const CatalogStar &s = (*stars)[i++];
        char *p = line.data();
        // The initialisers run left to right, each moving p past its number, so they must stand in
        // the file's column order.
        double dec = strtod(p, &p), ra = strtod(p, &p), mag = strtod(p, &p);
        EXPECT_EQ(s.dec, dec * de2ra) << line;
        EXPECT_EQ(s.ra, ra * 15 * de2ra) << line;
        EXPECT_EQ(s.mag, mag) << line;
    }
    EXPECT_EQ(i, stars->size());
    EXPECT_GT(i, 9000u);
}

TEST(Stars, LinesOfOtherShapes)
{
    std::string path = testing::TempDir() + "stars_" + std::to_string(getpid());
    // The temporary stream closes at the semicolon, so the text is written out before the readers
    // open the file.
    std::ofstream(path) << "# comment\n"
                           "+10.5 1e1 .5 \"  1Alp Xyz\" 12 # a comment\n"
                           "-.25 12. -1 \"\" \n"
                           "91 1 1 \"bad dec\" 3\n"
                           "10 25 1 \"bad ra\" 4\n"
                           "10 2 x \"no mag\" 5\n"
                           "10 2 6 \"too faint\" 6\n"
                           "45.5 3.25 46 3.5 color=red # a figure's segment\n";
    set_star_paths_for_test(path, path);
    auto stars = read_bright_stars(5);
    ASSERT_TRUE(stars);
    // The first two are kept: 91 exceeds 90 degrees, 25 exceeds 24 hours, x is no magnitude, and 6
    // and the segment's 46 exceed the limit 5.
    ASSERT_EQ(stars->size(), 2u);
    EXPECT_DOUBLE_EQ((*stars)[0].dec, 10.5 * de2ra);
    EXPECT_DOUBLE_EQ((*stars)[0].ra, 150 * de2ra);
    EXPECT_EQ((*stars)[0].mag, 0.5);
    EXPECT_EQ((*stars)[0].code, "1Alp Xyz");
    EXPECT_EQ((*stars)[0].hr, 12);
    EXPECT_DOUBLE_EQ((*stars)[1].dec, -0.25 * de2ra);
    EXPECT_EQ((*stars)[1].code, "");
    EXPECT_EQ((*stars)[1].hr, 0);
    auto figures = read_constellations();   // the same lines as segments: the last alone
    ASSERT_TRUE(figures);
    ASSERT_EQ(figures->size(), 1u);
    EXPECT_DOUBLE_EQ((*figures)[0].ra2, 3.5 * 15 * de2ra);
    EXPECT_DOUBLE_EQ((*figures)[0].dec2, 46 * de2ra);
    std::ofstream(path) << "no numbers here\n";
    EXPECT_FALSE(read_bright_stars(5));
    EXPECT_FALSE(read_constellations());
    set_star_paths_for_test("", "");
    unlink(path.c_str());
}

} // namespace
