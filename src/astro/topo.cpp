// The topocentric reduction: everything a RUN row shows about sat.
#include "astro/astro.h"
#include "astro/astro_detail.h"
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

} // namespace

// Reduces sat at moment t (minutes since JD 0, UT). Returns 0 right after
// the horizon test when the satellite is below it and ALL is off.
int xyztop(double t)
{
    if (sat[0] * sat[0] + sat[1] * sat[1] + sat[2] * sat[2] < mean_r * mean_r)
        fail("ELEMENTS OUT OF RANGE\n");   // decayed: below the Earth's surface

    const Site &o = site();
    double theta = thetag(t) + o.obslon;
    double s = std::sin(theta), c = std::cos(theta);

    // Topocentric vector, inertial frame, then in the horizon frame (S, E, Z).
    azel[0] = radec[0] = sat[0] - o.obsrho * c;
    azel[1] = radec[1] = sat[1] - o.obsrho * s;
    azel[2] = radec[2] = sat[2] + o.obsmz;
    rotz(azel, s, c);
    roty(azel, o.coslat, o.sinlat);
    if (azel[2] < 0 && !aflag)
        return 0;

    azel[0] = -azel[0];   // south to north: azimuth counts from north through east
    polar(azel);

    const Matrix3 &m = precession_matrix();
    double d[3] = {radec[0], radec[1], radec[2]};
    for (int j = 0; j < 3; j++)
        radec[j] = d[0] * m[0][j] + d[1] * m[1][j] + d[2] * m[2][j];

    // The cached direction is a chord of the Sun's path, up to 0.14% short
    // in mid-window; its length would enter the phase angle (up to 3 degrees
    // near 0 and 180) and the Sun's elevation, so only its direction is used.
    double sv[3];
    sunvec(sv, t);
    double sunlen = std::sqrt(sv[0] * sv[0] + sv[1] * sv[1] + sv[2] * sv[2]);
    for (double &x : sv)
        x /= sunlen;
    double dot = radec[0] * sv[0] + radec[1] * sv[1] + radec[2] * sv[2];
    polar(radec);
    double rho = radec[2];

    // cos of the satellite-Sun angle at the observer; none at the observer itself.
    double cosph = rho > 0 ? std::clamp(dot / rho, -1.0, 1.0) : 0.0;
    apmag = 2.5 * std::log10(std::max(rho * rho, min_range2) / std::max(1 - cosph, min_unlit))
            + abmag + magzero;
    phase = (int16_t)(std::acos(cosph) * ra2de);

    latlon[0] = sat[0];
    latlon[1] = sat[1];
    latlon[2] = sat[2];
    polar(latlon);
    latlon[0] = fmod2p(latlon[0] - theta + (gflag ? o.obslon : 0.0));
    if (latlon[0] > pi)
        latlon[0] -= twopi;
    double h = latlon[2] - mean_r;
    latlon[2] = h;

    // The Sun's elevation above the satellite's horizontal plane, plus the
    // dip of the Earth's limb seen from height h above a unit sphere.
    tosez(sv, sat);
    double sunel = std::asin(std::clamp(sv[2], -1.0, 1.0));
    double dip = std::atan(std::sqrt(std::max(h * (2.0 + h), 0.0)));
    elsusa = (int16_t)round_away((sunel + dip) * ra2de);
    return 1;
}
