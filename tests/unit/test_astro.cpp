// The astronomy module: angles and vectors, the site, the Sun and its cache,
// the Moon, precession, the topocentric reduction and the parallactic angle.
#include "astro/astro.h"
#include "astro/astro_detail.h"
#include "util/util.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs a command handler on the tokens "word args...", as the command loop
// does: tokp on the first argument, the command word just before it.
void command(void (*handler)(), std::vector<std::string> words)
{
    std::vector<char *> toks;
    for (auto &w : words)
        toks.push_back(w.data());
    toks.push_back(nullptr);
    tokp = toks.data() + 1;
    handler();
}

// The same, returning what it printed.
std::string output_of(void (*handler)(), std::vector<std::string> words)
{
    testing::internal::CaptureStdout();
    try {
        command(handler, std::move(words));
    } catch (const Reset &) {
        fflush(stdout);
        return testing::internal::GetCapturedStdout() + "<reset>";
    }
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string num(double v)
{
    char buf[40];
    snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

void set_site(double lat_deg, double lon_deg, double height_km)
{
    command(setlat, {"LAT", num(lat_deg)});
    command(setlon, {"LON", num(lon_deg)});
    command(seth, {"HEIGHT", num(height_km)});
}

double norm(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double dotp(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A direction from the observer at moment t, given by azimuth and elevation
// (degrees), turned back from the horizon frame into the inertial frame.
void horizon_to_inertial(double v[3], double t, double az_deg, double el_deg)
{
    const Site &o = site();
    double az = az_deg * de2ra, el = el_deg * de2ra;
    v[0] = -std::cos(el) * std::cos(az);   // south
    v[1] = std::cos(el) * std::sin(az);    // east
    v[2] = std::sin(el);                   // zenith
    double theta = thetag(t) + o.obslon;
    roty(v, -o.coslat, o.sinlat);   // inverse of roty(coslat, sinlat)
    rotz(v, -std::sin(theta), std::cos(theta));
}

// Puts sat at the given direction (degrees) and slant range (Earth radii).
void place(double t, double az_deg, double el_deg, double range)
{
    const Site &o = site();
    double theta = thetag(t) + o.obslon;
    double v[3];
    horizon_to_inertial(v, t, az_deg, el_deg);
    sat[0] = o.obsrho * std::cos(theta) + range * v[0];
    sat[1] = o.obsrho * std::sin(theta) + range * v[1];
    sat[2] = -o.obsmz + range * v[2];
}

constexpr double t92 = 3526021830.0;   // 1992 Jan 4 18h30m UT, minutes since JD 0

} // namespace

// Checked in a freshly started copy of this program (the threadsafe death
// test style re-executes it), so test order does not matter.
TEST(Site, StartsAsAfterLatZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const Site &o = site();
            bool lat0 = o.sinlat == 0 && o.coslat == 1 && o.obsrho == 1 && o.obsmz == 0;
            std::exit(lat0 && o.obslon == 0 && o.obsht == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Angles, AintFmod2pThetag)
{
    EXPECT_EQ(aint(2.7), 2.0);
    EXPECT_EQ(aint(-2.7), -2.0);
    EXPECT_EQ(aint(-0.3), 0.0);

    struct { double x, want; } red[] = {
        {-0.5, 5.783185307}, {7.0, 0.716814693}, {twopi, 0.0}, {0.0, 0.0}, {-7.0, 5.566370614},
    };
    for (auto &r : red)
        EXPECT_NEAR(fmod2p(r.x), r.want, 1e-9) << "fmod2p(" << r.x << ")";

    struct { double t, theta, days; } sid[] = {
        {3530224800.0, 4.894961, 18263.5},   // JD 2451545.0
        {3503925360.0, 1.729446, 0.0},       // JD 2433281.5
        {3503924640.0, -1.420748, -0.5},     // JD 2433281.0: before 1949 Dec 30, negative
    };
    for (auto &r : sid) {
        EXPECT_NEAR(thetag(r.t), r.theta, 1e-6) << "thetag(" << r.t << ")";
        EXPECT_EQ(ds50, r.days) << "ds50 at " << r.t;
    }
}

TEST(Vectors, PolarGivesLongitudeLatitudeLength)
{
    struct { double v[3], want[3]; } rows[] = {
        {{0, 3, 4}, {pi / 2, 0.927295218, 5}},
        {{-1, 0, 0}, {pi, 0, 1}},
        {{0, -1, 0}, {3 * pi / 2, 0, 1}},
        {{1, -1e-12, 0}, {twopi, 0, 1}},        // just below a whole turn, never negative
        {{0, 0, -2}, {0, -pi / 2, 2}},
        {{0, 0, 0}, {0, 0, 0}},                 // zero vector: angles 0, not NaN
        {{0, 0, 1e-160}, {0, pi / 2, 1e-160}},  // subnormal square
    };
    for (auto &r : rows) {
        double v[3] = {r.v[0], r.v[1], r.v[2]};
        polar(v);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(v[i], r.want[i], 1e-9 * (1 + std::fabs(r.want[i])))
                << "polar(" << r.v[0] << ", " << r.v[1] << ", " << r.v[2] << ")[" << i << "]";
        EXPECT_LT(v[0], twopi);
        EXPECT_GE(v[0], 0.0);
    }
}

TEST(Vectors, RotationsAndFrames)
{
    // rotz by th: longitude 50 deg comes out at 50 - 30.
    double v[3] = {std::cos(50 * de2ra), std::sin(50 * de2ra), 0.25};
    rotz(v, std::sin(30 * de2ra), std::cos(30 * de2ra));
    EXPECT_NEAR(std::atan2(v[1], v[0]), 20 * de2ra, 1e-12);
    EXPECT_EQ(v[2], 0.25);

    // roty turns the meridian frame of latitude 40 into (S, E, Z): the zenith
    // becomes z and the north pole lies north (negative S) and up.
    double phi = 40 * de2ra;
    double zen[3] = {std::cos(phi), 0, std::sin(phi)};
    roty(zen, std::cos(phi), std::sin(phi));
    EXPECT_NEAR(zen[0], 0, 1e-15);
    EXPECT_NEAR(zen[2], 1, 1e-15);
    double pole[3] = {0, 0, 1};
    roty(pole, std::cos(phi), std::sin(phi));
    EXPECT_NEAR(pole[0], -std::cos(phi), 1e-15);
    EXPECT_NEAR(pole[2], std::sin(phi), 1e-15);

    // tosez: r itself lies along z; east of r is +y; south of r is +x.
    const double r[3] = {2, 2, 2 * std::sqrt(2.0)};   // longitude 45, latitude 45
    double self[3] = {r[0], r[1], r[2]};
    tosez(self, r);
    EXPECT_NEAR(self[0], 0, 1e-12);
    EXPECT_NEAR(self[1], 0, 1e-12);
    EXPECT_NEAR(self[2], norm(r), 1e-12);
    double east[3] = {-1, 1, 0};
    tosez(east, r);
    EXPECT_NEAR(east[1], std::sqrt(2.0), 1e-12);
    double south[3] = {1, 1, -std::sqrt(2.0)};   // toward decreasing latitude
    tosez(south, r);
    EXPECT_GT(south[0], 0);
    EXPECT_NEAR(south[2], 0, 1e-12);

    // A direction on the axis takes the x axis as its meridian; a zero r
    // leaves v as it is. No NaN either way.
    const double axis[3] = {0, 0, -3};
    double w[3] = {1, 2, 3};
    tosez(w, axis);
    EXPECT_NEAR(w[0], -1, 1e-15);
    EXPECT_NEAR(w[1], 2, 1e-15);
    EXPECT_NEAR(w[2], -3, 1e-15);
    const double zero[3] = {0, 0, 0};
    double u[3] = {1, 2, 3};
    tosez(u, zero);
    EXPECT_EQ(u[0], 1);
    EXPECT_EQ(u[1], 2);
    EXPECT_EQ(u[2], 3);

    // ecleq: the ecliptic pole goes to (0, -sin eps, cos eps).
    double ep[3] = {0, 0, 1};
    ecleq(ep);
    EXPECT_EQ(ep[1], -0.39783);
    EXPECT_EQ(ep[2], 0.91746);
}

TEST(Site, LatLonHeightCommands)
{
    struct { double lat, height_km, rho, mz; } rows[] = {
        {0, 0, 1, 0},
        {0, 63.78135, 1.01, 0},
        {45, 0, 0.708293160, -0.703551620},
        {90, 0, 0, -0.99664722},   // polar radius 1 - flat
        {-33.9, 0, 0.830878, 0.554589},
    };
    for (auto &r : rows) {
        set_site(r.lat, 0, r.height_km);
        EXPECT_NEAR(site().obsrho, r.rho, 2e-6) << "LAT " << r.lat << " HEIGHT " << r.height_km;
        EXPECT_NEAR(site().obsmz, r.mz, 2e-6) << "LAT " << r.lat << " HEIGHT " << r.height_km;
    }
    EXPECT_GT(site().obsmz, 0) << "southern latitude";

    command(seth, {"HEIGHT", "63.78135"});
    EXPECT_NEAR(site().obsht, 0.01, 1e-17);
    command(setlon, {"LON", "-118"});
    EXPECT_NEAR(site().obslon, -118 * de2ra, 1e-15);

    // The order of LAT and HEIGHT does not matter.
    set_site(45, 10, 40);
    Site a = site();
    command(seth, {"HEIGHT", "40"});
    command(setlat, {"LAT", "45"});
    EXPECT_EQ(site().obsrho, a.obsrho);
    EXPECT_EQ(site().obsmz, a.obsmz);

    EXPECT_EQ(output_of(setlat, {"LAT"}), "LAT: MISSING ARGUMENT\n<reset>");
}

TEST(Site, TokensTakeHemisphereLettersAndRefuseWhatIsNoSite)
{
    // Each row starts from LAT 10 LON 20 HEIGHT 0.5: a refusal keeps them.
    struct {
        void (*handler)();
        const char *word, *token;
        double lat, lon, km;   // degrees and kilometres after the command
        const char *message;   // printed, "" when taken
    } rows[] = {
        {setlat, "LAT", "33.9S", -33.9, 20, 0.5, ""},
        {setlat, "LAT", "33.9N", 33.9, 20, 0.5, ""},
        {setlat, "LAT", "-33.9", -33.9, 20, 0.5, ""},
        {setlat, "LAT", "90S", -90, 20, 0.5, ""},
        {setlat, "LAT", "1E1", 10, 20, 0.5, ""},
        {setlat, "LAT", "-33.9S", 10, 20, 0.5, "NOT A NUMBER: -33.9S\n"},
        {setlat, "LAT", "+33.9N", 10, 20, 0.5, "NOT A NUMBER: +33.9N\n"},
        {setlat, "LAT", "33.9SS", 10, 20, 0.5, "NOT A NUMBER: 33.9SS\n"},
        {setlat, "LAT", "33.9E", 10, 20, 0.5, "NOT A NUMBER: 33.9E\n"},
        {setlat, "LAT", "40:30", 10, 20, 0.5, "NOT A NUMBER: 40:30\n"},
        {setlat, "LAT", "4X", 10, 20, 0.5, "NOT A NUMBER: 4X\n"},
        {setlat, "LAT", "ABC", 10, 20, 0.5, "NOT A NUMBER: ABC\n"},
        {setlat, "LAT", "S", 10, 20, 0.5, "NOT A NUMBER: S\n"},
        {setlat, "LAT", "0X1A", 10, 20, 0.5, "NOT A NUMBER: 0X1A\n"},
        {setlat, "LAT", "INF", 10, 20, 0.5, "NOT A NUMBER: INF\n"},
        {setlat, "LAT", "100", 10, 20, 0.5, "LATITUDE IS -90 TO 90\n"},
        {setlat, "LAT", "90.001N", 10, 20, 0.5, "LATITUDE IS -90 TO 90\n"},
        {setlon, "LON", "105W", 10, -105, 0.5, ""},
        {setlon, "LON", "151.2E", 10, 151.2, 0.5, ""},
        {setlon, "LON", "1E2E", 10, 100, 0.5, ""},
        {setlon, "LON", "-360", 10, -360, 0.5, ""},
        {setlon, "LON", "400", 10, 20, 0.5, "LONGITUDE IS -360 TO 360\n"},
        {setlon, "LON", "1E5", 10, 20, 0.5, "LONGITUDE IS -360 TO 360\n"},
        {setlon, "LON", "105N", 10, 20, 0.5, "NOT A NUMBER: 105N\n"},
        {setlon, "LON", "-105W", 10, 20, 0.5, "NOT A NUMBER: -105W\n"},
        {seth, "HEIGHT", "1.6", 10, 20, 1.6, ""},
        {seth, "HEIGHT", "-1", 10, 20, -1, ""},
        {seth, "HEIGHT", "100", 10, 20, 100, ""},
        {seth, "HEIGHT", "1600", 10, 20, 0.5, "HEIGHT IS IN KM, -1 TO 100\n"},
        {seth, "HEIGHT", "-1.01", 10, 20, 0.5, "HEIGHT IS IN KM, -1 TO 100\n"},
        {seth, "HEIGHT", "1.6N", 10, 20, 0.5, "NOT A NUMBER: 1.6N\n"},
    };
    for (auto &r : rows) {
        set_site(10, 20, 0.5);
        std::string out = output_of(r.handler, {r.word, r.token});
        std::string want = *r.message ? r.message + std::string("<reset>") : "";
        EXPECT_EQ(out, want) << r.word << " " << r.token;
        EXPECT_NEAR(std::asin(site().sinlat) * ra2de, r.lat, 1e-12) << r.word << " " << r.token;
        EXPECT_NEAR(site().obslon * ra2de, r.lon, 1e-12) << r.word << " " << r.token;
        EXPECT_NEAR(site().obsht * xkmper, r.km, 1e-12) << r.word << " " << r.token;
        EXPECT_EQ(site_typed().lat, r.lat) << r.word << " " << r.token;
        EXPECT_EQ(site_typed().lon, r.lon) << r.word << " " << r.token;
        EXPECT_EQ(site_typed().km, r.km) << r.word << " " << r.token;
    }
}

TEST(Sun, LongitudeIsContinuousAcrossTheApheliumBand)
{
    // Around E = pi (aphelion, early July) the true anomaly is set to pi in
    // a band of half-width 0.0017 rad. Step through it: the longitude only
    // moves forward (modulo one turn), by 0.0000046 rad per 10 minutes and
    // at the band's edges by at most its half-width.
    double t0 = 3526275600.0;   // about 1992 Jul 1
    double prev = sunlon(t0);
    double biggest = 0;
    for (double t = t0 + 10; t < t0 + 8 * 1440; t += 10) {
        double l = sunlon(t);
        double step = std::remainder(l - prev, twopi);
        biggest = std::max(biggest, std::fabs(step));
        EXPECT_GT(step, 0) << "at " << t;
        prev = l;
    }
    EXPECT_LT(biggest, 0.0018);
    EXPECT_GT(biggest, 0.001) << "the band was not crossed";

    double v[3];
    sunpos(v, j2000);
    // J2000.0: the Sun at ecliptic longitude about 280.4 degrees.
    EXPECT_NEAR(std::remainder(sunlon(j2000) - 280.4 * de2ra, twopi), 0, 0.2 * de2ra);
    EXPECT_NEAR(v[0], std::cos(sunlon(j2000)), 1e-15);
    EXPECT_NEAR(v[2] / v[1], 0.39783 / 0.91746, 1e-12);
}

TEST(Sun, CacheWindow)
{
    reset_sun_cache();
    const double t = t92;
    double v[3], a[3], b[3];
    sunvec(v, t);
    sunpos(a, t - 4320);
    sunpos(b, t + 4320);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(v[i], (a[i] + b[i]) / 2, 1e-15) << i;
    EXPECT_NEAR(norm(v), 0.99858, 1e-5);
    EXPECT_EQ(sun_cache().suntim, t - 4320);

    // Both ends belong to the window.
    sunvec(v, t + 4320);
    EXPECT_EQ(sun_cache().suntim, t - 4320);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(v[i], b[i], 1e-15);
    sunvec(v, t - 4320);
    EXPECT_EQ(sun_cache().suntim, t - 4320);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(v[i], a[i], 1e-15);

    // One minute beyond either end refreshes, centred on the new moment.
    sunvec(v, t + 4321);
    EXPECT_EQ(sun_cache().suntim, t + 1);
    sunvec(v, t + 1 - 4321);
    EXPECT_EQ(sun_cache().suntim, t - 8640);

    // The interpolated direction stays within a few seconds of arc.
    for (double dt = -4000; dt <= 4320; dt += 500) {
        sunvec(v, t - 4320 + dt);
        sunpos(a, t - 4320 + dt);
        EXPECT_LT(std::acos(std::min(1.0, dotp(v, a) / norm(v))), 5 / 206265.0) << dt;
    }

    // The empty cache is refreshed on the first call even for a moment that
    // its zero window start would cover (JD 1.5).
    reset_sun_cache();
    sunvec(v, 2160);
    EXPECT_EQ(sun_cache().suntim, 2160 - 4320);
    EXPECT_GT(norm(v), 0.998) << "a direction, not the empty cache";
}

TEST(SunMoon, Commands)
{
    tzone = 0;
    set_site(40, -75, 0);
    EXPECT_EQ(output_of(dusk, {"SUN", "1992", "JAN", "4", "1830"}), "az=202 el=24\n");
    EXPECT_EQ(output_of(moon, {"MOON", "1992", "JAN", "4", "1830"}),
              "az=203 el=24\n0% illuminated\n");
    std::string full = output_of(moon, {"MOON", "1992", "JAN", "19", "2128"});
    EXPECT_NE(full.find("\n99% illuminated\n"), std::string::npos) << full;
    EXPECT_EQ(output_of(dusk, {"SUN", "1992", "JAN"}), "BAD SUN DATE\n<reset>");
}

TEST(SunMoon, PrazelRounding)
{
    set_site(40, -75, 0);
    struct { double az, el; const char *want; } rows[] = {
        {359.6, 10, "az=360 el=10\n"},
        {359.4, 10, "az=359 el=10\n"},
        {90, -0.4, "az=90 el=0\n"},
        {90, 0.4, "az=90 el=0\n"},
        {90, -0.50001, "az=90 el=-1\n"},
        {90, 0.50001, "az=90 el=1\n"},
        {200.49, -30.6, "az=200 el=-31\n"},
    };
    for (auto &r : rows) {
        double v[3];
        horizon_to_inertial(v, t92, r.az, r.el);
        testing::internal::CaptureStdout();
        prazel(v, t92);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.want) << r.az << " " << r.el;
    }
}

// Ecliptic longitude and latitude of a vector in the equatorial frame (the
// exact inverse of ecleq with the stored obliquity values).
static void to_ecliptic(const double v[3], double &lon, double &lat)
{
    double k = 0.91746 * 0.91746 + 0.39783 * 0.39783;
    double y = (v[1] * 0.91746 + v[2] * 0.39783) / k;
    double z = (-v[1] * 0.39783 + v[2] * 0.91746) / k;
    lon = std::atan2(y, v[0]);
    lat = std::atan2(z, std::hypot(v[0], y));
}

static void apply(const Matrix3 &m, const double d[3], double out[3])
{
    for (int j = 0; j < 3; j++)
        out[j] = d[0] * m[0][j] + d[1] * m[1][j] + d[2] * m[2][j];
}

TEST(Precession, TurnsEclipticLongitudes)
{
    EXPECT_EQ(precession_epoch(), j2000);
    struct { double epoch, delta; } rows[] = {
        {3526020720.0, 0.0019549},   // 1992 Jan 4 0h UT, default epoch J2000.0
        {j2000, 0},                  // identity
        {j2000 + 4204080.0, -0.0019549},   // elements after the precession epoch
    };
    for (auto &r : rows) {
        epoch = r.epoch;
        inpre();
        for (double lam : {0.3, 2.0, 4.5}) {
            double e[3] = {std::cos(lam), std::sin(lam), 0};
            ecleq(e);
            double p[3], lon, lat;
            apply(precession_matrix(), e, p);
            to_ecliptic(p, lon, lat);
            // The stored obliquity values stretch y and z by 1.6e-6.
            EXPECT_NEAR(std::remainder(lon - lam, twopi), r.delta, 2e-6) << "epoch " << r.epoch;
            EXPECT_NEAR(lat, 0, 1e-9) << "epoch " << r.epoch;
            EXPECT_NEAR(norm(p), 1, 3e-6);
        }
        if (r.delta == 0) {   // pepoch = epoch: the identity up to the obliquity rounding
            const Matrix3 &m = precession_matrix();
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    EXPECT_NEAR(m[i][j], i == j, 2e-6) << i << j;
        }
    }
}

TEST(Precession, PrecessCommand)
{
    tzone = 0;
    epoch = 3526020720.0;
    command(setep, {"PRECESS", "1992", "JAN", "4", "0000"});
    EXPECT_EQ(precession_epoch(), 3526020720.0);
    const Matrix3 &m = precession_matrix();
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(m[i][j], i == j, 2e-6) << i << j;
    // A bad date changes nothing.
    EXPECT_EQ(output_of(setep, {"PRECESS", "1992", "JAN"}), "BAD PRECESS DATE\n<reset>");
    EXPECT_EQ(precession_epoch(), 3526020720.0);
    command(setep, {"PRECESS", "2000", "JAN", "1", "1200"});
    EXPECT_EQ(precession_epoch(), j2000);
}

// The reduction at a fixed moment with the matrix near the identity.
class Topo : public testing::Test {
protected:
    void SetUp() override
    {
        aflag = 0;
        gflag = 1;
        abmag = 0;
        epoch = j2000;
        inpre();
        set_site(40, -75, 0);
    }
    void TearDown() override { aflag = 0; gflag = 1; }
    const double t = t92;
};

// Sets the site so that the Sun is on the horizon in the east at the
// equator, and returns the Sun's unit direction and the zenith.
static void sun_on_horizon(double t, double u[3], double z[3])
{
    double sv[3];
    sunvec(sv, t);
    double ra = std::atan2(sv[1], sv[0]);
    double lon = std::remainder(ra - pi / 2 - thetag(t), twopi) * ra2de;
    set_site(0, lon, 0);
    double theta = thetag(t) + site().obslon;
    for (int i = 0; i < 3; i++)
        u[i] = sv[i] / norm(sv);
    z[0] = std::cos(theta);
    z[1] = std::sin(theta);
    z[2] = 0;
}

TEST_F(Topo, AzimuthQuadrants)
{
    struct { double az, want; } rows[] = {
        {90, pi / 2}, {180, pi}, {270, 3 * pi / 2}, {45, pi / 4}, {359.9999, twopi - 0.0001 * de2ra},
    };
    for (auto &r : rows) {
        place(t, r.az, 30, 0.2);
        ASSERT_EQ(xyztop(t), 1);
        EXPECT_NEAR(azel[0], r.want, 1e-9) << "azimuth " << r.az;
        EXPECT_LT(azel[0], twopi);
        EXPECT_NEAR(azel[1], 30 * de2ra, 1e-9);
        EXPECT_NEAR(azel[2], 0.2, 1e-12);
        EXPECT_NEAR(radec[2], 0.2, 0.2 * 2e-6) << "range after precession";
    }
}

TEST_F(Topo, RightAscensionIsPrecessed)
{
    // Seen toward the equinox of 1992 Jan 4, referred to J2000.0: the
    // ecliptic longitude grows by 0.0019549 rad, which at the equinox is
    // that times cos(eps) in right ascension and sin(eps) in declination.
    epoch = 3526020720.0;
    inpre();
    aflag = 1;
    const Site &o = site();
    double theta = thetag(t) + o.obslon;
    sat[0] = o.obsrho * std::cos(theta) + 5;
    sat[1] = o.obsrho * std::sin(theta);
    sat[2] = -o.obsmz;
    ASSERT_EQ(xyztop(t), 1);
    EXPECT_NEAR(radec[0], 0.0019549 * 0.91746, 1e-7);
    EXPECT_NEAR(radec[1], 0.0019549 * 0.39783, 1e-7);
    EXPECT_NEAR(radec[2], 5, 5 * 2e-6);
}

TEST_F(Topo, HorizonTest)
{
    place(t, 120, -1, 0.3);
    phase = 1234;
    apmag = 99;
    EXPECT_EQ(xyztop(t), 0);
    EXPECT_EQ(phase, 1234) << "stops after the horizon test";
    EXPECT_EQ(apmag, 99);

    aflag = 1;
    EXPECT_EQ(xyztop(t), 1);
    EXPECT_NEAR(azel[1], -1 * de2ra, 1e-9);
    EXPECT_NE(phase, 1234);
    EXPECT_NE(apmag, 99);

    // In the horizon plane exactly: at the equator a point due north of the
    // site has zero zenith component.
    aflag = 0;
    set_site(0, 0, 0);
    double theta = thetag(t) + site().obslon;
    sat[0] = site().obsrho * std::cos(theta);
    sat[1] = site().obsrho * std::sin(theta);
    sat[2] = 0.5;
    EXPECT_EQ(xyztop(t), 1);
    EXPECT_EQ(azel[1], 0.0);
    EXPECT_EQ(azel[0], 0.0);
}

TEST_F(Topo, DegenerateGeometryStaysFinite)
{
    double u[3], z[3];
    sun_on_horizon(t, u, z);   // at the equator: the site is z, obsrho 1
    aflag = 1;
    struct { const char *what; double sat[3]; } rows[] = {
        {"at the zenith", {2 * z[0], 2 * z[1], 0}},
        {"at the observer", {z[0], z[1], 0}},
        {"exactly toward the Sun", {z[0] + 0.5 * u[0], z[1] + 0.5 * u[1], 0.5 * u[2]}},
    };
    for (auto &r : rows) {
        for (int i = 0; i < 3; i++)
            sat[i] = r.sat[i];
        ASSERT_EQ(xyztop(t), 1) << r.what;
        for (double x : {azel[0], azel[1], azel[2], radec[0], radec[1], radec[2], apmag,
                         latlon[0], latlon[1], latlon[2]})
            EXPECT_TRUE(std::isfinite(x)) << r.what;
    }
    // Toward the Sun the unlit side faces the observer: 1 - cos(phase angle)
    // is floored at 1e-12, a finite magnitude about 30 fainter than at 90 degrees.
    EXPECT_EQ(phase, 0);
    EXPECT_NEAR(apmag, 2.5 * std::log10(0.25) + 4.02 + 30, 1e-4);
}

TEST_F(Topo, HighestSiteStaysFinite)
{
    // HEIGHT refuses what lies beyond 100 km, so a far site can no longer
    // overflow the squares of its vector; at the limits the reduction holds.
    aflag = 1;
    for (const char *height : {"100", "-1"}) {
        command(seth, {"HEIGHT", height});
        sat[0] = 1.1;
        sat[1] = 0.2;
        sat[2] = 0.3;
        ASSERT_EQ(xyztop(t), 1) << height;
        for (double x : {azel[0], azel[1], azel[2], radec[0], radec[1], radec[2], apmag})
            EXPECT_TRUE(std::isfinite(x)) << height;
        EXPECT_TRUE(std::isfinite(parallactic(t))) << height;
    }
    EXPECT_EQ(output_of(seth, {"HEIGHT", "1e200"}), "HEIGHT IS IN KM, -1 TO 100\n<reset>");
    EXPECT_EQ(site().obsht, -1 / xkmper);
}

TEST_F(Topo, DecayedOrbitIsRefused)
{
    // Opposite the site: below its horizon.
    double theta = thetag(t) + site().obslon;
    double dir[3] = {-site().coslat * std::cos(theta), -site().coslat * std::sin(theta),
                     -site().sinlat};
    for (char all : {0, 1}) {
        aflag = all;
        for (int i = 0; i < 3; i++)
            sat[i] = (mean_r - 1e-9) * dir[i];
        testing::internal::CaptureStdout();
        EXPECT_THROW(xyztop(t), Reset) << "ALL " << int(all);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ELEMENTS OUT OF RANGE\n");
        for (int i = 0; i < 3; i++)
            sat[i] = (mean_r + 1e-9) * dir[i];
        EXPECT_EQ(xyztop(t), all) << "just above the mean sphere, ALL " << int(all);
    }
}

TEST_F(Topo, SubSatelliteLongitudeAndHeight)
{
    command(setlon, {"LON", "-118"});
    double tg = thetag(t);
    double lam = -100 * de2ra;
    double r = 6771 / xkmper;
    sat[0] = r * std::cos(tg + lam);
    sat[1] = r * std::sin(tg + lam);
    sat[2] = 0;
    aflag = 1;
    ASSERT_EQ(xyztop(t), 1);
    EXPECT_NEAR(latlon[0], lam, 1e-12) << "from Greenwich";
    EXPECT_NEAR(latlon[1], 0, 1e-12);
    EXPECT_NEAR(latlon[2], 6771 / xkmper - 0.998882406, 1e-12);
    EXPECT_EQ((int)(latlon[2] * xkmper), 399);
    gflag = 0;
    ASSERT_EQ(xyztop(t), 1);
    EXPECT_NEAR(latlon[0], 18 * de2ra, 1e-12) << "from the local meridian";

    // Exactly 180 degrees stays +pi; a hair further east comes out near -pi.
    // To be exact, take a moment at which the sidereal angle is exactly 0:
    // search the crossings of whole revolutions, day by day.
    constexpr double sidday = 1436.0682;   // minutes per sidereal revolution
    double t0 = 0;
    for (int day = 0; day < 20000 && t0 == 0; day++) {
        double guess = t + day * sidday;
        double tt = guess - thetag(guess) / twopi * sidday;
        for (int k = 0; k < 3; k++)
            tt = std::nextafter(tt, 0.0);
        for (int k = 0; k < 7 && t0 == 0; k++, tt = std::nextafter(tt, 1e10))
            if (thetag(tt) == 0.0)
                t0 = tt;
    }
    ASSERT_NE(t0, 0.0) << "no moment with a sidereal angle of exactly 0";
    command(setlon, {"LON", "0"});
    sat[0] = -r;
    sat[1] = 0;
    ASSERT_EQ(xyztop(t0), 1);
    EXPECT_EQ(latlon[0], pi);
    sat[1] = -1e-9;
    ASSERT_EQ(xyztop(t0), 1);
    EXPECT_NEAR(latlon[0], -pi, 1e-8);
}

TEST_F(Topo, MagnitudeAndPhase)
{
    double u[3], z[3];
    sun_on_horizon(t, u, z);
    ASSERT_NEAR(dotp(u, z), 0, 1e-12);
    aflag = 1;   // the 180-degree row lies in the horizon plane
    // Phase truncates, so an angle that computes a hair short of a whole
    // degree shows one less.
    struct { double km, angle, abmag, mag; int phase_lo, phase_hi; } rows[] = {
        {1000, 90, 0, -0.003, 89, 90},  {1000, 180, 0, -0.756, 179, 180},
        {1000, 60, 0, 0.749, 59, 60},   {2000, 90, 0, 1.502, 89, 90},
        {1000, 90, 3.5, 3.497, 89, 90}, {1000, 89.9, 0, -0.0015, 89, 89},
    };
    for (auto &r : rows) {
        abmag = r.abmag;
        double a = r.angle * de2ra, range = r.km / xkmper;
        for (int i = 0; i < 3; i++)
            sat[i] = z[i] + range * (std::cos(a) * u[i] + std::sin(a) * z[i]);
        ASSERT_EQ(xyztop(t), 1);
        EXPECT_NEAR(apmag, r.mag, 0.0006) << r.km << " km at " << r.angle;
        EXPECT_GE(phase, r.phase_lo) << r.km << " km at " << r.angle;
        EXPECT_LE(phase, r.phase_hi) << r.km << " km at " << r.angle;
    }
}

TEST_F(Topo, SunAboveTheLimbSeenFromTheSatellite)
{
    // The Sun's elevation above the satellite's horizontal plane is
    // (elsusa - dip); the dip is 19.78 deg at 400 km and 27.31 at 800 km.
    // Exact halves cannot be placed by geometry, so the rows stand 0.01 off.
    struct { double km, sunel, want; } rows[] = {
        {400, 0, 20},
        {800, 0, 27},
        {400, -19.78 + 2.51, 3},
        {400, -19.78 + 2.49, 2},
        {400, -19.78 + 0.39, 0},
        {400, -19.78 - 0.39, 0},
        {400, -19.78 - 0.51, -1},
        {800, -27.31 - 0.51, -1},
        {800, -27.31 - 10.3, -10},
        {800, -27.31 + 0.51, 1},
    };
    aflag = 1;
    double sv[3];
    sunvec(sv, t);
    double u[3] = {sv[0] / norm(sv), sv[1] / norm(sv), sv[2] / norm(sv)};
    double q[3] = {-u[1], u[0], 0};   // perpendicular to the Sun
    double nq = norm(q);
    for (auto &r : rows) {
        double e = r.sunel * de2ra, rad = mean_r + r.km / xkmper;
        for (int i = 0; i < 3; i++)
            sat[i] = rad * (std::sin(e) * u[i] + std::cos(e) * q[i] / nq);
        ASSERT_EQ(xyztop(t), 1);
        EXPECT_EQ(elsusa, r.want) << r.km << " km, Sun at " << r.sunel;
    }
}

TEST(Para, AngleFromLat40)
{
    epoch = j2000;
    inpre();
    set_site(40, -75, 0);
    struct { double az, el, want; } rows[] = {
        {135, 20, 325.54}, {225, 20, 34.46}, {100, 40, 307}, {260, 40, 52},
    };
    for (auto &r : rows) {
        place(t92, r.az, r.el, 0.15);
        double q = parallactic(t92) * ra2de;
        EXPECT_NEAR(q, r.want, r.want == std::floor(r.want) ? 1.0 : 0.01)
            << "azimuth " << r.az << " elevation " << r.el;
        EXPECT_EQ((int)q, (int)r.want) << "azimuth " << r.az << " elevation " << r.el;
    }
    // On the meridian: south of the zenith 0 (or a whole turn), between the
    // zenith and the pole 180.
    place(t92, 180, 30, 0.15);
    double q = parallactic(t92);
    EXPECT_LT(std::min(q, twopi - q), 1e-6) << q;
    place(t92, 0, 60, 0.15);
    EXPECT_NEAR(parallactic(t92), pi, 1e-6);
}

TEST(Para, RefusedWithoutElements)
{
    xno = 0;
    EXPECT_EQ(output_of(parall, {"PARA", "1992", "JAN", "4", "1830"}), "NO ELEMENTS\n<reset>");
}
