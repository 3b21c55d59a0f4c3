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

// The layers a chart keeps for the next: given back as they were while
// their files stand unchanged, read again when a file, its path or the
// limit changes, and tried again while a file cannot be read.
TEST(Stars, SkyLayersKeptWhileTheirFilesStand)
{
    std::string base = testing::TempDir() + "layers_" + std::to_string(getpid());
    std::string stars = base + ".bsc", figures = base + ".arcs";
    std::ofstream(stars) << "10 1 1.0 \"  1Alp Xyz\" 1\n20 2 4.0 \"  2Bet Xyz\" 2\n";
    std::ofstream(figures) << "10 1 20 2\n";
    set_star_paths_for_test(stars, figures);
    SkyLayers a = sky_layers({}, 5);
    ASSERT_TRUE(a.stars && a.figures);
    EXPECT_EQ(a.stars->size(), 2u);
    EXPECT_EQ(a.figures->size(), 1u);

    // Marked copies come back marked: neither file was read again.
    SkyLayers b = a;
    (*b.stars)[0].code = "kept";
    b.figures->push_back({0, 0, 0, 0});
    b = sky_layers(b, 5);
    EXPECT_EQ((*b.stars)[0].code, "kept");
    EXPECT_EQ(b.figures->size(), 2u);

    // Another limit reads the stars again, not the figures.
    b = sky_layers(b, 2);
    ASSERT_EQ(b.stars->size(), 1u);
    EXPECT_EQ((*b.stars)[0].code, "1Alp Xyz");
    EXPECT_EQ(b.figures->size(), 2u);

    // A file rewritten is read again.
    std::ofstream(figures) << "10 1 20 2\n30 3 40 4\n50 5 60 6\n";
    b = sky_layers(b, 2);
    EXPECT_EQ(b.figures->size(), 3u);

    // A missing file: no layer, tried again at each chart until it is back.
    unlink(stars.c_str());
    b = sky_layers(b, 2);
    EXPECT_FALSE(b.stars);
    EXPECT_FALSE(b.stars_from);
    std::ofstream(stars) << "10 1 1.5 \"  3Gam Xyz\" 3\n";
    b = sky_layers(b, 2);
    ASSERT_TRUE(b.stars);
    EXPECT_EQ((*b.stars)[0].code, "3Gam Xyz");

    // Another path is read: the figures' lines as stars of magnitude 20
    // and fainter, none of them to the limit.
    set_star_paths_for_test(figures, figures);
    b = sky_layers(b, 2);
    ASSERT_TRUE(b.stars);
    EXPECT_EQ(b.stars->size(), 0u);
    set_star_paths_for_test("", "");
    unlink(stars.c_str());
    unlink(figures.c_str());
}

} // namespace
