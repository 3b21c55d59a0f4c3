// The topocentric reduction: everything a RUN row shows about a satellite.
#include "astro/astro.h"
#include "astro/astro_detail.h"
#include "driver/dut1.h"
#include "util/util.h"
#include "velmor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double magzero = 4.02;   // 5 log10(6.378135): Earth radii to thousands of km
// Floor of 1 - cos(phase angle): a satellite exactly in the Sun's direction
// shows the observer its unlit side; the floor keeps its magnitude finite
// (30 fainter than at 90 degrees).
constexpr double min_unlit = 1e-12;
// Floor of the squared range, Earth radii^2, for a satellite at the observer.
constexpr double min_range2 = 1e-300;

Reduction row;   // the unrounded values behind the last row

// cos of the satellite-Sun angle at the observer; none at the observer itself.
double phase_cos(double rho, double dot)
{
    return rho > 0 ? std::clamp(dot / rho, -1.0, 1.0) : 0.0;
}

// The reduction after the horizon test, from the horizon values h.
Reduction reduce_from(const Site &o, const Horizon &h, const double sat[3], const double sun[3],
                 const Matrix3 &m, double abmag, bool greenwich)
{
    Reduction v;
    double azel[3] = {-h.sez[0], h.sez[1], h.sez[2]};   // south to north: azimuth from north through east
    polar(azel);
    v.az = azel[0];
    v.el = azel[1];
    v.range = azel[2];

    const double *d = h.top;
    double radec[3];
    for (int j = 0; j < 3; j++)
        radec[j] = d[0] * m[0][j] + d[1] * m[1][j] + d[2] * m[2][j];
    double dot = radec[0] * sun[0] + radec[1] * sun[1] + radec[2] * sun[2];
    polar(radec);
    double rho = radec[2];
    v.ra = radec[0];
    v.dec = radec[1];
    v.rho = rho;

    v.mag = magnitude(rho, dot, abmag);
    v.phase = std::acos(phase_cos(rho, dot));

    double latlon[3] = {sat[0], sat[1], sat[2]};
    polar(latlon);
    latlon[0] = fmod2p(latlon[0] - h.theta + (greenwich ? o.obslon : 0.0));
    if (latlon[0] > pi)
        latlon[0] -= twopi;
    v.lon = latlon[0];
    v.lat = latlon[1];
    double ht = latlon[2] - mean_r;
    v.height = ht;

    // The Sun's elevation above the satellite's horizontal plane, plus the
    // dip of the Earth's limb seen from height ht above a unit sphere.
    double sv[3] = {sun[0], sun[1], sun[2]};
    tosez(sv, sat);
    double sunel = std::asin(std::clamp(sv[2], -1.0, 1.0));
    double dip = std::atan(std::sqrt(std::max(ht * (2.0 + ht), 0.0)));
    v.sun_limb = sunel + dip;
    return v;
}

} // namespace

double magnitude(double rho, double dot, double abmag)
{
    double cosph = phase_cos(rho, dot);
    return 2.5 * std::log10(std::max(rho * rho, min_range2) / std::max(1 - cosph, min_unlit)) + abmag
           + magzero;
}

Reduction reduce(const Site &o, double t, const double sat[3], const double sun[3], const Matrix3 &m,
            double abmag, bool greenwich)
{
    return reduce_from(o, horizon(o, gmst(t) + o.obslon, sat), sat, sun, m, abmag, greenwich);
}

double elevation(const Site &o, double t, const double sat[3])
{
    Horizon h = horizon(o, gmst(t) + o.obslon, sat);
    double r = std::sqrt(h.sez[0] * h.sez[0] + h.sez[1] * h.sez[1] + h.sez[2] * h.sez[2]);
    return r > 0 ? std::asin(std::clamp(h.sez[2] / r, -1.0, 1.0)) : 0.0;
}

void direction_azel(const Site &o, double t, const double v[3], double &az, double &el)
{
    double theta = gmst(t) + o.obslon;
    double w[3] = {v[0], v[1], v[2]};
    rotz(w, std::sin(theta), std::cos(theta));
    roty(w, o.coslat, o.sinlat);
    w[0] = -w[0];
    polar(w);
    az = w[0];
    el = w[1];
}

SkyAt::SkyAt(const Site &o, double t, double equinox)
{
    Matrix3 m;
    precession_between(equinox, t, m);
    double theta = gmst(t) + o.obslon;
    double sn = std::sin(theta), cs = std::cos(theta);
    for (int i = 0; i < 3; i++) {
        double *w = h_[i];
        for (int j = 0; j < 3; j++)
            w[j] = m[i][j];
        rotz(w, sn, cs);
        roty(w, o.coslat, o.sinlat);
        w[0] = -w[0];   // south to north: azimuth from north through east
    }
}

void SkyAt::azel(double ra, double dec, double &az, double &el) const
{
    double d[3] = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
    azel(d, az, el);
}

void SkyAt::azel(const double d[3], double &az, double &el) const
{
    double w[3];
    for (int j = 0; j < 3; j++)
        w[j] = d[0] * h_[0][j] + d[1] * h_[1][j] + d[2] * h_[2][j];
    polar(w);
    az = w[0];
    el = w[1];
}

// Reduces sat at moment t (minutes since JD 0, UT) into the row values.
// Returns 0 right after the horizon test when the satellite is below it and
// ALL is off.
int xyztop(double t)
{
    if (sat[0] * sat[0] + sat[1] * sat[1] + sat[2] * sat[2] < mean_r * mean_r)
        fail("ELEMENTS OUT OF RANGE\n");   // decayed: below the Earth's surface

    const Site &o = site();
    thetag(t);   // records ds50
    Horizon h = horizon(o, gmst(ut1_of(t, dut1_seconds())) + o.obslon, sat);
    if (h.sez[2] < 0 && !aflag)
        return 0;

    // The cached direction is a chord of the Sun's path, up to 0.14% short
    // in mid-window; its length would enter the phase angle (up to 3 degrees
    // near 0 and 180) and the Sun's elevation, so only its direction is used.
    double sv[3];
    sunvec(sv, t);
    double sunlen = std::sqrt(sv[0] * sv[0] + sv[1] * sv[1] + sv[2] * sv[2]);
    for (double &x : sv)
        x /= sunlen;
    Reduction v = reduce_from(o, h, sat, sv, precession_matrix(), abmag, gflag);

    azel[0] = v.az;
    azel[1] = v.el;
    azel[2] = v.range;
    radec[0] = v.ra;
    radec[1] = v.dec;
    radec[2] = v.rho;
    apmag = v.mag;
    phase = (int16_t)(v.phase * ra2de);
    latlon[0] = v.lon;
    latlon[1] = v.lat;
    latlon[2] = v.height;
    elsusa = (int16_t)round_away(v.sun_limb * ra2de);
    row = v;
    return 1;
}

const Reduction &row_reduction()
{
    return row;
}
