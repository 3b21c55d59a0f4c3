// The report's velocity terms of both models against the verification
// set's published velocities and against the positions' own rate, and the
// range rate and the link figures built on them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "astro/radio.h"
#include "sgp4/sgp4.h"
#include "typed_elements.h"
#include "verification_set.h"
#include "velmor.h"

namespace {

constexpr double kms = 6378.135 / 60;   // Earth radii per minute to km/s

double dist(const double a[3], const double b[3])
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The deep-space model follows the revised reference: its velocities match
// to the printed digits. The near-Earth model keeps the report's first
// form, whose positions part from the reference's by up to 8 km over a day
// for the strongest drag; where the positions agree within a metre, so do
// the velocities within 2 mm/s.
TEST(Velocity, VerificationSet)
{
    double worst_near = 0, worst_deep = 0;
    int near_rows = 0, deep_rows = 0;
    for (const VerificationCase &c : verification_set()) {
        SCOPED_TRACE("case " + std::to_string(c.satnum));
        std::optional<Sgp4Model> m = Sgp4Model::make(c.el, true);
        if (!m)
            continue;
        DeepCache cache;
        for (const VerificationCase::Row &row : c.listed) {
            double r[3], v[3], p[3];
            bool ok = m->propagate(row.t, p, nullptr, &cache);
            ASSERT_EQ(m->propagate_rv(row.t, r, v, &cache), ok) << "t " << row.t;
            if (!ok)
                continue;
            EXPECT_EQ(dist(r, p), 0) << "t " << row.t;
            double rk[3] = {r[0] * xkmper, r[1] * xkmper, r[2] * xkmper};
            double vk[3] = {v[0] * kms, v[1] * kms, v[2] * kms};
            double dv = dist(vk, row.v);
            if (m->is_deep()) {
                deep_rows++;
                worst_deep = std::fmax(worst_deep, dv);
                EXPECT_LT(dv, 1e-8) << "t " << row.t;
            } else if (dist(rk, row.r) < 1e-3) {
                near_rows++;
                worst_near = std::fmax(worst_near, dv);
                EXPECT_LT(dv, 2e-6) << "t " << row.t;
            }
        }
    }
    EXPECT_GT(deep_rows, 300);
    EXPECT_GT(near_rows, 100);
    RecordProperty("worst_deep_km_s", std::to_string(worst_deep));
    RecordProperty("worst_near_km_s", std::to_string(worst_near));
}

// A site at lat, lon (degrees) and height_km on the WGS-72 ellipsoid.
Site site_at(double lat, double lon, double height_km)
{
    const double f = 1 / 298.26;
    double sl = std::sin(lat * de2ra), cl = std::cos(lat * de2ra);
    double c = 1 / std::sqrt(1 - f * (2 - f) * sl * sl);
    double h = height_km / xkmper;
    return Site{lon * de2ra, sl, cl, h, (c + h) * cl, -(c * (1 - f) * (1 - f) + h) * sl};
}

double range(const Site &o, double t, const double r[3])
{
    double th = gmst(t) + o.obslon;
    double d[3] = {r[0] - o.obsrho * std::cos(th), r[1] - o.obsrho * std::sin(th), r[2] + o.obsmz};
    return std::hypot(d[0], d[1], d[2]) * xkmper;
}

// The range rate is the rate of the slant range to a site that turns with
// the Earth: a central difference of the ranges over +-0.06 s agrees within
// the model's own difference between its velocity and its positions' rate
// (2e-5 km/s for such an orbit). A point that turns with the Earth above the
// site has none.
TEST(RangeRate, RateOfTheRange)
{
    const double ep = norad_epoch("26001.50000000");
    std::optional<Sgp4Model> m = Sgp4Model::make(typed_elements(51.64, 200, .0005, 90, 270, 15.5, 2e-4, ep));
    ASSERT_TRUE(m);
    const Site o = site_at(45, 7, 0.3);
    const double h = 1e-3;   // minutes
    double most = 0;
    for (double ts = 0; ts < 1440; ts += 7.3) {
        double r[3], v[3], a[3], b[3];
        ASSERT_TRUE(m->propagate_rv(ts, r, v) && m->propagate(ts - h, a) && m->propagate(ts + h, b));
        double t = ep + ts;
        double diff = (range(o, t + h, b) - range(o, t - h, a)) / (2 * h * 60);
        double rr = range_rate(o, t, r, v);
        most = std::fmax(most, std::fabs(rr));
        EXPECT_NEAR(rr, diff, 5e-5) << "t " << ts;
    }
    EXPECT_GT(most, 6);   // the orbit's far side recedes at nearly its whole speed

    // Fixed over the Earth: 0.1 Earth radii above the site's own point.
    for (double t : {ep, ep + 333.3}) {
        double th = gmst(t) + o.obslon, w = 1.00273790935 * twopi / xmnpda;
        double r[3] = {1.1 * o.obsrho * std::cos(th), 1.1 * o.obsrho * std::sin(th), -1.1 * o.obsmz};
        double v[3] = {-w * r[1], w * r[0], 0};
        EXPECT_NEAR(range_rate(o, t, r, v), 0, 1e-12);
    }
}

// Doppler's sign and size, the path loss and the delay, against figures
// worked by hand: receding lowers the downlink heard and raises the uplink
// to send.
TEST(RangeRate, LinkFigures)
{
    struct Row {
        double f_hz, rdot_kms, heard, send;
    } rows[] = {
        {437e6, 0, 437e6, 437e6},
        {437e6, 7, 436989796.27, 437010203.96},
        {437e6, -7, 437010203.73, 436989796.51},
        {145.99e6, -6.123, 145992981.72, 145987018.34},
        {10.4895e9, 3.07, 10489392583.14, 10489607417.96},
    };
    for (const Row &r : rows) {
        EXPECT_NEAR(downlink_heard(r.f_hz, r.rdot_kms), r.heard, 0.1) << r.f_hz << " " << r.rdot_kms;
        EXPECT_NEAR(uplink_to_send(r.f_hz, r.rdot_kms), r.send, 0.1) << r.f_hz << " " << r.rdot_kms;
        // The uplink sent arrives as the nominal frequency.
        EXPECT_NEAR(downlink_heard(uplink_to_send(r.f_hz, r.rdot_kms), r.rdot_kms), r.f_hz, 1e-6);
    }
    EXPECT_NEAR(path_loss_db(1734.2, 437.8e6), 150.055, 0.001);
    EXPECT_NEAR(path_loss_db(1, 1e9), 92.448, 0.001);
    EXPECT_NEAR(delay_ms(1734.2), 5.785, 0.001);
    EXPECT_NEAR(delay_ms(299792.458), 1000, 1e-9);
}

} // namespace
