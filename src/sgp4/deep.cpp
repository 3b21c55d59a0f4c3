// Deep-space SGP4: the lunar-solar terms of Spacetrack Report No. 3 with the
// revisions of 2006 (time of the lunar-solar theory from 1900 January 0.5,
// periodics at every moment, the Lyddane form below 0.2 radian of perturbed
// inclination with its quadrant kept, an integrator that restarts at the
// epoch only when it has to, the sidereal angle of the IAU 1982 formula) and
// the revised Kepler solution and domain checks.
#include "sgp4/deep.h"
#include "sgp4/common.h"

#include <cmath>
#include <initializer_list>

#include "velmor.h"

using namespace sgp4_common;

namespace {

constexpr double x2o3 = 2.0 / 3.0;
// WGS-72 as the revision takes it: sqrt(GM) from GM = 398600.8 km^3/s^2 and
// the design's radius, 60 / sqrt(6378.135^3 / 398600.8) Earth radii^1.5 per
// minute, unrounded; and the density parameters s0 = 78 km, q0 = 120 km
// unrounded. Strong drag amplifies the rounding of the short forms to
// tenths of a kilometre within a month.
constexpr double xkedeep = 0.07436691613317342;
// Heights in km become distances from the Earth's centre in Earth radii, here about 1.01223. The
// 42 of the next line is 120 - 78, taken to the fourth power. make() replaces both values when the
// perigee is low.
constexpr double sdeep = 1 + 78 / 6378.135;
constexpr double qoms2tdeep = (42 / 6378.135) * (42 / 6378.135) * (42 / 6378.135) * (42 / 6378.135);
// Scales the long-period terms aycof and xlcof in state().
constexpr double j3oj2 = -2.53881e-06 / 0.001082616;   // J3 / J2, WGS-72

// Lunar-solar theory.
constexpr double zns = 1.19459e-5;       // Sun's mean motion, radians per minute
// Used twice: in the solar coefficients sl4 and sgh4, and in state() to get from the Sun's mean
// anomaly to its true one. zel does the same for the Moon.
constexpr double zes = 0.01675;          // eccentricity of the Earth's orbit
constexpr double znl = 1.5835218e-4;     // Moon's mean motion, radians per minute
constexpr double zel = 0.05490;          // eccentricity of the Moon's orbit
constexpr double c1ss = 2.9864797e-6;
constexpr double c1l = 4.7968065e-7;
constexpr double zsinis = 0.39785416;    // obliquity of the ecliptic
constexpr double zcosis = 0.91744867;
constexpr double zcosgs = 0.1945905;     // Sun's argument of perigee
constexpr double zsings = -0.98088458;

// Resonances.
constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
constexpr double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9;
constexpr double root52 = 1.1428639e-7, root54 = 2.1765803e-9;
// Phase angles in radians, subtracted from the resonance angle in rates(): the fasx values for
// synchronous orbits, the g values for half-day ones.
constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998;
constexpr double g52 = 1.0508330, g54 = 4.4108898;
// One turn takes 2 pi / rptim, about 1436.07 minutes, a sidereal day.
constexpr double rptim = 4.37526908801129966e-3;   // Earth's rotation, radians per minute
// step2 = 720 * 720 / 2 = 259200. The square has no sign, so advance() uses the same step2
// forwards and backwards.
constexpr double stepp = 720.0, stepn = -720.0, step2 = 259200.0;   // step, step^2 / 2
// Integrator steps at most, each way: 89 years. Every state on the way is
// kept (40 bytes each), so that any later moment costs at most the steps
// beyond the furthest one reached.
constexpr long maxstep = (1L << 16) - 1;

constexpr double hdens = 156.0;     // perigee height below which s is lowered, km
constexpr double hlow = 98.0;       // perigee height below which s stays at its least, km
// Only an inclination within a hair of 180 degrees gets here, where 1 + cos i goes to zero.
constexpr double temp4 = 1.5e-12;   // least divisor 1 + cos i of xlcof

// The states of the calls that bring no cache, one set per thread.
DeepCache &thread_cache()
{
    // Holds the states of one element set at a time. Two resonant sets used in turn on one thread
    // without caches of their own clear it at each change and integrate again from the epoch.
    // Being per thread, it needs no lock.
    thread_local DeepCache c;
    return c;
}

// Greenwich sidereal angle at Julian date jdut1 (IAU 1982).
double gstime(double jdut1)
{
    // The polynomial counts seconds of time, 240 to the degree. At JD 2451545.0 tut1 is 0, and
    // 67310.54841 / 240 gives about 280.46 degrees. fmod keeps the sign of its argument, so
    // earlier dates can come out negative and get one turn added. The result lies from 0 up to 2
    // pi.
    double tut1 = (jdut1 - 2451545.0) / 36525.0;
    double temp = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1
        + (876600.0 * 3600 + 8640184.812866) * tut1 + 67310.54841;   // seconds
    temp = std::fmod(temp * (pi / 180) / 240.0, twopi);
    return temp < 0 ? temp + twopi : temp;
}

// Mean motion and semi-major axis cleared of the J2 part, and what their
// recovery shares with the rest of the initialisation.
struct Recovered {
    double no, ao, cosio, cosio2, eccsq, omeosq, rteosq;
};

// Needs xno > 0 and 0 <= eo < 1, which both callers test first: it divides by xno and by powers of
// 1 - e^2. The semi-major axis from the set's own mean motion gives a first J2 correction del, the
// axis corrected by it gives a better del, and that one yields the final no (radians per minute)
// and ao (Earth radii).
Recovered recover(const ElementSet &el)
{
    Recovered r;
    r.eccsq = el.eo * el.eo;
    r.omeosq = 1 - r.eccsq;
    r.rteosq = std::sqrt(r.omeosq);
    r.cosio = std::cos(el.xincl);
    r.cosio2 = r.cosio * r.cosio;
    double ak = std::pow(xkedeep / el.xno, x2o3);
    double d1 = 0.75 * xj2 * (3 * r.cosio2 - 1) / (r.rteosq * r.omeosq);
    double del = d1 / (ak * ak);
    double adel = ak * (1 - del * del - del * (1.0 / 3.0 + 134 * del * del / 81));
    del = d1 / (adel * adel);
    r.no = el.xno / (1 + del);
    r.ao = std::pow(xkedeep / r.no, x2o3);
    return r;
}

// The lunar-solar terms shared by the secular and periodic parts, for the
// Sun (ss*, sz*) and the Moon (s*, z*), and the periodic coefficients.
struct Common {
    // dscom() fills the ss and sz members on its first pass and the s and z members on its second.
    // The periodic coefficients are built from both, so they come after the loop.
    double s1, s2, s3, s4, s5, s6, s7;
    double ss1, ss2, ss3, ss4, ss5, ss6, ss7;
    double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
    double sz1, sz2, sz3, sz11, sz12, sz13, sz21, sz22, sz23, sz31, sz32, sz33;
    double e3, ee2, se2, se3, sgh2, sgh3, sgh4, sh2, sh3, si2, si3, sl2, sl3, sl4;
    double xgh2, xgh3, xgh4, xh2, xh3, xi2, xi3, xl2, xl3, xl4, zmol, zmos;
    double sinim, cosim, emsq;
};

// day: days since 1900 January 0.5; ep, argpp, inclp, nodep, np: the
// elements at the epoch.
Common dscom(double day, double ep, double argpp, double inclp, double nodep, double np)
{
    Common c;
    double nm = np, em = ep;
    double snodm = std::sin(nodep), cnodm = std::cos(nodep);
    double sinomm = std::sin(argpp), cosomm = std::cos(argpp);
    double sinim = std::sin(inclp), cosim = std::cos(inclp);
    double emsq = em * em;
    double betasq = 1 - emsq;
    double rtemsq = std::sqrt(betasq);

    // The Moon's orbit: node, inclination and argument of perigee.
    double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, twopi);
    // The Moon's node goes once round the ecliptic in about 6798 days, 18.6 years. That swings its
    // inclination to the equator between about 18.3 and 28.6 degrees, so zsinil stays well above
    // zero and the divisions by it below hold for any day.
    double stem = std::sin(xnodce), ctem = std::cos(xnodce);
    double zcosil = 0.91375164 - 0.03568096 * ctem;
    double zsinil = std::sqrt(1 - zcosil * zcosil);
    double zsinhl = 0.089683511 * stem / zsinil;
    double zcoshl = std::sqrt(1 - zsinhl * zsinhl);
    double gam = 5.8351514 + 0.0019443680 * day;
    double zx = 0.39785416 * stem / zsinil;
    double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    // zx is used for three things in turn: the sine part, the angle from atan2, and then the
    // Moon's argument of perigee measured from its node on the equator.
    zx = std::atan2(zx, zy);
    zx = gam + zx - xnodce;
    double zcosgl = std::cos(zx), zsingl = std::sin(zx);

    // The Sun first, then the Moon.
    double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis;
    // The Sun's orbit has its node at the origin of right ascension, so the satellite's node
    // serves as it is. For the Moon the two are replaced below by the cosine and sine of the
    // difference of the nodes.
    double zcosh = cnodm, zsinh = snodm;
    double cc = c1ss;
    double xnoi = 1 / nm;
    // The same formulas serve both bodies. Only zcosg, zsing, zcosi, zsini, zcosh, zsinh and cc
    // differ between the passes, and the end of the first pass sets them for the second.
    for (int lsflg = 1; lsflg <= 2; lsflg++) {
        // a1 to a10 combine the directions of the perturbing body's orbit with the satellite's
        // node and inclination. x1 to x8 then turn them by the satellite's argument of perigee.
        double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
        double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
        double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
        double a8 = zsing * zsini;
        double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
        double a10 = zcosg * zsini;
        double a2 = cosim * a7 + sinim * a8;
        double a4 = cosim * a9 + sinim * a10;
        double a5 = -sinim * a7 + cosim * a8;
        double a6 = -sinim * a9 + cosim * a10;

        double x1 = a1 * cosomm + a2 * sinomm;
        double x2 = a3 * cosomm + a4 * sinomm;
        double x3 = -a1 * sinomm + a2 * cosomm;
        double x4 = -a3 * sinomm + a4 * cosomm;
        double x5 = a5 * sinomm;
        double x6 = a6 * sinomm;
        double x7 = a5 * cosomm;
        double x8 = a6 * cosomm;

        // z31 to z33 come first because z1 to z3 take them in, both here and in their final
        // doubling below.
        double z31 = 12 * x1 * x1 - 3 * x3 * x3;
        double z32 = 24 * x1 * x2 - 6 * x3 * x4;
        double z33 = 12 * x2 * x2 - 3 * x4 * x4;
        double z1 = 3 * (a1 * a1 + a2 * a2) + z31 * emsq;
        double z2 = 6 * (a1 * a3 + a2 * a4) + z32 * emsq;
        double z3 = 3 * (a3 * a3 + a4 * a4) + z33 * emsq;
        double z11 = -6 * a1 * a5 + emsq * (-24 * x1 * x7 - 6 * x3 * x5);
        double z12 = -6 * (a1 * a6 + a3 * a5)
            + emsq * (-24 * (x2 * x7 + x1 * x8) - 6 * (x3 * x6 + x4 * x5));
        double z13 = -6 * a3 * a6 + emsq * (-24 * x2 * x8 - 6 * x4 * x6);
        double z21 = 6 * a2 * a5 + emsq * (24 * x1 * x5 - 6 * x3 * x7);
        double z22 = 6 * (a4 * a5 + a2 * a6)
            + emsq * (24 * (x2 * x5 + x1 * x6) - 6 * (x4 * x7 + x3 * x8));
        double z23 = 6 * a4 * a6 + emsq * (24 * x2 * x6 - 6 * x4 * x8);
        // Each becomes twice its value plus betasq times its z3x partner. z11 to z23 do not read
        // z1 to z3, so the doubling can wait until here.
        z1 = z1 + z1 + betasq * z31;
        z2 = z2 + z2 + betasq * z32;
        z3 = z3 + z3 + betasq * z33;

        // xnoi is 1 / n, so a slower satellite, being farther out, gets larger lunar-solar terms.
        // s1 carries the factor em and vanishes for a circular orbit.
        double s3 = cc * xnoi;
        double s2 = -0.5 * s3 / rtemsq;
        double s4 = s3 * rtemsq;
        double s1 = -15 * em * s4;
        double s5 = x1 * x3 + x2 * x4;
        double s6 = x2 * x3 + x1 * x4;
        double s7 = x2 * x4 - x1 * x3;

        if (lsflg == 1) {
            c.ss1 = s1; c.ss2 = s2; c.ss3 = s3; c.ss4 = s4;
            c.ss5 = s5; c.ss6 = s6; c.ss7 = s7;
            c.sz1 = z1; c.sz2 = z2; c.sz3 = z3;
            c.sz11 = z11; c.sz12 = z12; c.sz13 = z13;
            c.sz21 = z21; c.sz22 = z22; c.sz23 = z23;
            c.sz31 = z31; c.sz32 = z32; c.sz33 = z33;
            zcosg = zcosgl;
            zsing = zsingl;
            zcosi = zcosil;
            zsini = zsinil;
            // Cosine and sine of the satellite's node minus the Moon's, by the difference
            // formulas, without computing the angle itself.
            zcosh = zcoshl * cnodm + zsinhl * snodm;
            zsinh = snodm * zcoshl - cnodm * zsinhl;
            cc = c1l;
        } else {
            c.s1 = s1; c.s2 = s2; c.s3 = s3; c.s4 = s4;
            c.s5 = s5; c.s6 = s6; c.s7 = s7;
            c.z1 = z1; c.z2 = z2; c.z3 = z3;
            c.z11 = z11; c.z12 = z12; c.z13 = z13;
            c.z21 = z21; c.z22 = z22; c.z23 = z23;
            c.z31 = z31; c.z32 = z32; c.z33 = z33;
        }
    }

    // Mean anomalies of the Moon and the Sun at the epoch.
    c.zmol = std::fmod(4.7199672 + 0.22997150 * day - gam, twopi);
    c.zmos = std::fmod(6.2565837 + 0.017201977 * day, twopi);

    // Solar periodic coefficients.
    c.se2 = 2 * c.ss1 * c.ss6;
    c.se3 = 2 * c.ss1 * c.ss7;
    c.si2 = 2 * c.ss2 * c.sz12;
    c.si3 = 2 * c.ss2 * (c.sz13 - c.sz11);
    c.sl2 = -2 * c.ss3 * c.sz2;
    c.sl3 = -2 * c.ss3 * (c.sz3 - c.sz1);
    c.sl4 = -2 * c.ss3 * (-21 - 9 * emsq) * zes;
    c.sgh2 = 2 * c.ss4 * c.sz32;
    c.sgh3 = 2 * c.ss4 * (c.sz33 - c.sz31);
    c.sgh4 = -18 * c.ss4 * zes;
    c.sh2 = -2 * c.ss2 * c.sz22;
    c.sh3 = -2 * c.ss2 * (c.sz23 - c.sz21);

    // Lunar periodic coefficients.
    c.ee2 = 2 * c.s1 * c.s6;
    c.e3 = 2 * c.s1 * c.s7;
    c.xi2 = 2 * c.s2 * c.z12;
    c.xi3 = 2 * c.s2 * (c.z13 - c.z11);
    c.xl2 = -2 * c.s3 * c.z2;
    c.xl3 = -2 * c.s3 * (c.z3 - c.z1);
    c.xl4 = -2 * c.s3 * (-21 - 9 * emsq) * zel;
    c.xgh2 = 2 * c.s4 * c.z32;
    c.xgh3 = 2 * c.s4 * (c.z33 - c.z31);
    c.xgh4 = -18 * c.s4 * zel;
    c.xh2 = -2 * c.s2 * c.z22;
    c.xh3 = -2 * c.s2 * (c.z23 - c.z21);

    c.sinim = sinim;
    c.cosim = cosim;
    c.emsq = emsq;
    return c;
}

} // namespace

bool DeepSpace::applies(const ElementSet &el)
{
    // The negated comparisons refuse NaN as well, and keep recover() from dividing by zero.
    if (!(el.xno > 0) || !(el.eo >= 0 && el.eo < 1) || !std::isfinite(el.xincl))
        return false;
    // The limit applies to the recovered mean motion, not to the one in the set, so a set close to
    // 6.4 revolutions a day (1440 / 225) can fall on either side of what its own number suggests.
    double no = recover(el).no;
    return std::isfinite(no) && no > 0 && twopi / no >= 225.0;
}

std::optional<DeepSpace> DeepSpace::make(const ElementSet &el)
{
    const double ecco = el.eo, inclo = el.xincl, argpo = el.omegao, nodeo = el.xnodeo;
    const double mo = el.xmo, bstar = el.bstar;
    // Has to precede recover(), which takes the square root of 1 - e^2 and divides by the mean
    // motion. Whether the period is long enough is not tested here; that is what applies() is for.
    if (!finite_all({el.epoch, el.xno, ecco, inclo, argpo, mo, nodeo, bstar})
        || !(el.xno > 0) || !(ecco >= 0 && ecco < 1))
        return std::nullopt;

    DeepSpace d = DeepSpace();
    d.el_ = el;
    const Recovered rc = recover(el);
    const double no = rc.no, ao = rc.ao, cosio = rc.cosio, cosio2 = rc.cosio2;
    const double omeosq = rc.omeosq, rteosq = rc.rteosq;
    const double con41 = 3 * cosio2 - 1, con42 = 1 - 5 * cosio2;
    // The square of the semi-latus rectum a(1 - e^2), which the J2 terms divide by.
    const double posq = ao * omeosq * ao * omeosq;
    const double rp = ao * (1 - ecco);
    const double jdsatepoch = el.epoch / xmnpda;
    d.gsto = gstime(jdsatepoch);

    // Density parameters for a low perigee.
    double sfour = sdeep;
    double qzms24 = qoms2tdeep;
    double perige = (rp - 1) * xkmper;
    if (perige < hdens) {
        // sfour is a height in km until the last line of this block, and qzms24 needs it in km, so
        // the order matters. A perigee of 130 km gives sfour = 52 and q - s = 68 km; 90 km gives
        // 20 and 100 km. At 98 km both branches give 20, and at 156 km the result is the usual 78,
        // so there is no jump at either limit.
        sfour = perige > hlow ? perige - 78 : 20;
        qzms24 = std::pow((120 - sfour) / xkmper, 4);
        sfour = sfour / xkmper + 1;
    }
    double pinvsq = 1 / posq;
    double tsi = 1 / (ao - sfour);
    double eta = ao * ecco * tsi;
    double etasq = eta * eta;
    double eeta = ecco * eta;
    double psisq = std::fabs(1 - etasq);
    double coef = qzms24 * std::pow(tsi, 4);
    double coef1 = coef / std::pow(psisq, 3.5);
    // cc2 is the drag coefficient without bstar, and cc1 = bstar * cc2. cc4 also leaves bstar out;
    // state() brings it in when it forms tempe. With bstar = 0 no drag term remains in state().
    double cc2 = coef1 * no * (ao * (1 + 1.5 * etasq + eeta * (4 + etasq))
        + 0.375 * xj2 * tsi / psisq * con41 * (8 + 3 * etasq * (8 + etasq)));
    double cc1 = bstar * cc2;
    double x1mth2 = 1 - cosio2;
    double cc4 = 2 * no * coef1 * ao * omeosq * (eta * (2 + 0.5 * etasq)
        + ecco * (0.5 + 2 * etasq)
        - xj2 * tsi / (ao * psisq)
            * (-3 * con41 * (1 - 2 * eeta + etasq * (1.5 - 0.5 * eeta))
               + 0.75 * x1mth2 * (2 * etasq - eeta * (1 + etasq)) * std::cos(2 * argpo)));

    // Secular rates of the near-Earth part.
    double cosio4 = cosio2 * cosio2;
    // temp1 is the first-order J2 factor, temp2 the second-order one and temp3 that of J4. The
    // rates built from them are in radians per minute. con42 is zero at an inclination of about
    // 63.4 degrees, where the first-order drift of the perigee vanishes.
    double temp1 = 1.5 * xj2 * pinvsq * no;
    double temp2 = 0.5 * temp1 * xj2 * pinvsq;
    double temp3 = 1.25 * ck4 * pinvsq * pinvsq * no;
    double mdot = no + 0.5 * temp1 * rteosq * con41
        + 0.0625 * temp2 * rteosq * (13 - 78 * cosio2 + 137 * cosio4);
    double argpdot = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7 - 114 * cosio2 + 395 * cosio4)
        + temp3 * (3 - 36 * cosio2 + 49 * cosio4);
    double xhdot1 = -temp1 * cosio;
    double nodedot = xhdot1 + (0.5 * temp2 * (4 - 19 * cosio2) + 2 * temp3 * (3 - 7 * cosio2)) * cosio;
    double xpidot = argpdot + nodedot;
    d.no = no;
    d.mdot = mdot;
    d.argpdot = argpdot;
    d.nodedot = nodedot;
    // Drag shrinks the orbit and so speeds the node's drift; this is the factor of t^2 for it.
    // t2cof is the matching one for the mean anomaly, multiplied by no in state().
    d.nodecf = 3.5 * omeosq * xhdot1 * cc1;
    d.cc1 = cc1;
    d.cc4 = cc4;
    d.t2cof = 1.5 * cc1;

    // Lunar-solar terms at the epoch.
    double day = jdsatepoch - 2433281.5 + 18261.5;
    Common c = dscom(day, ecco, argpo, inclo, nodeo, no);
    d.e3 = c.e3; d.ee2 = c.ee2;
    d.se2 = c.se2; d.se3 = c.se3;
    d.sgh2 = c.sgh2; d.sgh3 = c.sgh3; d.sgh4 = c.sgh4;
    d.sh2 = c.sh2; d.sh3 = c.sh3;
    d.si2 = c.si2; d.si3 = c.si3;
    d.sl2 = c.sl2; d.sl3 = c.sl3; d.sl4 = c.sl4;
    d.xgh2 = c.xgh2; d.xgh3 = c.xgh3; d.xgh4 = c.xgh4;
    d.xh2 = c.xh2; d.xh3 = c.xh3;
    d.xi2 = c.xi2; d.xi3 = c.xi3;
    d.xl2 = c.xl2; d.xl3 = c.xl3; d.xl4 = c.xl4;
    d.zmol = c.zmol; d.zmos = c.zmos;

    // Lunar-solar secular rates.
    const double sinim = c.sinim, cosim = c.cosim, emsq = c.emsq;
    const double inclm = inclo, nm = no, em = ecco;
    // The constant parts of the Sun's pull, which build up with time, in the order eccentricity,
    // inclination, mean anomaly, perigee, node. The lunar parts are added further down with znl
    // and the s and z members.
    double ses = c.ss1 * zns * c.ss5;
    double sis = c.ss2 * zns * (c.sz11 + c.sz13);
    double sls = -zns * c.ss3 * (c.sz1 + c.sz3 - 14 - 6 * emsq);
    double sghs = c.ss4 * zns * (c.sz31 + c.sz33 - 6);
    double shs = -zns * c.ss2 * (c.sz21 + c.sz23);
    // Near the equator the node is ill-defined: no secular drift of it.
    const double ieq = 5.2359877e-2;
    // ieq is 3 degrees, so this covers inclinations below 3 and above 177.
    if (inclm < ieq || inclm > pi - ieq)
        shs = 0;
    // The zeroing above does not make this test needless: at an inclination of exactly 0, 0 / 0
    // would give NaN and make() would refuse the set.
    if (sinim != 0)
        shs = shs / sinim;
    // Uses shs after its division by sin i. Moving this line above the division would give the
    // perigee the wrong share of the node's drift.
    double sgs = sghs - cosim * shs;
    d.dedt = ses + c.s1 * znl * c.s5;
    d.didt = sis + c.s2 * znl * (c.z11 + c.z13);
    d.dmdt = sls - znl * c.s3 * (c.z1 + c.z3 - 14 - 6 * emsq);
    double sghl = c.s4 * znl * (c.z31 + c.z33 - 6);
    double shll = -znl * c.s2 * (c.z21 + c.z23);
    if (inclm < ieq || inclm > pi - ieq)
        shll = 0;
    d.domdt = sgs + sghl;
    d.dnodt = shs;
    // The Moon's share of the node goes in here, with its counterpart -cos i taken from the
    // perigee, just as sgs did for the Sun.
    if (sinim != 0) {
        d.domdt = d.domdt - cosim / sinim * shll;
        d.dnodt = d.dnodt + shll / sinim;
    }

    // Geopotential resonance.
    DeepResonance &r = d.res_;
    // Periods between 1200 and 1800 minutes: the orbit keeps pace with the Earth's rotation, and
    // the same parts of the geopotential pull on it day after day.
    if (nm < 0.0052359877 && nm > 0.0034906585)
        r.irez = 1;
    // Periods of about 680 to 761 minutes, two revolutions a day, and only for eccentric orbits.
    // The two bands do not overlap, so irez gets one value at most.
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5)
        r.irez = 2;
    const double theta = d.gsto;
    if (r.irez != 0) {
        // By Kepler's third law this is 1 / a in Earth radii. Each further factor of it below
        // raises the degree of the geopotential term by one.
        double aonv = std::pow(nm / xkedeep, x2o3);
        if (r.irez == 2) {
            // Half-day orbits: the eccentricity functions of the tesseral terms.
            double cosisq = cosim * cosim;
            double eoc = em * emsq;
            double g201 = -0.306 - (em - 0.64) * 0.440;
            double g211, g310, g322, g410, g422, g520, g533, g521, g532;
            // Polynomials in the eccentricity, fitted piece by piece, with limits that differ
            // between the functions. For em = 0.68, g211 to g422 take the upper set, g520 its
            // quadratic, and g521, g532 and g533 still the lower set.
            if (em <= 0.65) {
                g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
                g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
                g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
                g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
                g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
                g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
            } else {
                g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
                g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
                g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
                g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
                g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
                if (em > 0.715)
                    g520 = -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc;
                else
                    g520 = 1464.74 - 4664.75 * em + 3763.64 * emsq;
            }
            if (em < 0.7) {
                g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
                g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
                g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
            } else {
                g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
                g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
                g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
            }
            // Their inclination functions.
            double sini2 = sinim * sinim;
            double f220 = 0.75 * (1 + 2 * cosim + cosisq);
            double f221 = 1.5 * sini2;
            double f321 = 1.875 * sinim * (1 - 2 * cosim - 3 * cosisq);
            double f322 = -1.875 * sinim * (1 + 2 * cosim - 3 * cosisq);
            // Reuses f220, which has to be computed first.
            double f441 = 35 * sini2 * f220;
            double f442 = 39.3750 * sini2 * sini2;
            double f522 = 9.84375 * sinim * (sini2 * (1 - 2 * cosim - 5 * cosisq)
                + 0.33333333 * (-2 + 4 * cosim + 6 * cosisq));
            double f523 = sinim * (4.92187512 * sini2 * (-2 - 4 * cosim + 10 * cosisq)
                + 6.56250012 * (1 + 2 * cosim - 3 * cosisq));
            double f542 = 29.53125 * sinim * (2 - 8 * cosim + cosisq * (-12 + 8 * cosim + 10 * cosisq));
            double f543 = 29.53125 * sinim * (-2 - 8 * cosim + cosisq * (12 + 8 * cosim - 10 * cosisq));

            double xno2 = nm * nm;
            double ainv2 = aonv * aonv;
            // t1 is a running product: it starts with a^-2 for the terms of degree 2 and gains one
            // factor 1 / a before each of the degrees 3, 4 and 5. The blocks cannot be reordered.
            // The d44 and d54 terms, whose angle holds twice the resonance angle, carry an extra
            // factor 2.
            double t1 = 3 * xno2 * ainv2;
            double t = t1 * root22;
            r.d2201 = t * f220 * g201;
            r.d2211 = t * f221 * g211;
            t1 = t1 * aonv;
            t = t1 * root32;
            r.d3210 = t * f321 * g310;
            r.d3222 = t * f322 * g322;
            t1 = t1 * aonv;
            t = 2 * t1 * root44;
            r.d4410 = t * f441 * g410;
            r.d4422 = t * f442 * g422;
            t1 = t1 * aonv;
            t = t1 * root52;
            r.d5220 = t * f522 * g520;
            r.d5232 = t * f523 * g532;
            t = 2 * t1 * root54;
            r.d5421 = t * f542 * g521;
            r.d5433 = t * f543 * g533;
            // The resonance angle is M + 2 node - 2 theta. xfact is its rate without the mean
            // motion, so rates() gets the full rate as xni + xfact, with xni changing as the
            // integration goes on.
            r.xlamo = std::fmod(mo + nodeo + nodeo - theta - theta, twopi);
            r.xfact = mdot + d.dmdt + 2 * (nodedot + d.dnodt - rptim) - no;
        } else {
            // Synchronous orbits.
            double g200 = 1 + emsq * (-2.5 + 0.8125 * emsq);
            double g310 = 1 + 2 * emsq;
            double g300 = 1 + emsq * (-6 + 6.60937 * emsq);
            double f220 = 0.75 * (1 + cosim) * (1 + cosim);
            double f311 = 0.9375 * sinim * sinim * (1 + 3 * cosim) - 0.75 * (1 + cosim);
            double f330 = 1 + cosim;
            f330 = 1.875 * f330 * f330 * f330;
            // del1 first holds the factor that all three terms share. del2 and del3 are made from
            // it before the last line turns it into its own coefficient.
            r.del1 = 3 * nm * nm * aonv * aonv;
            r.del2 = 2 * r.del1 * f220 * g200 * q22;
            r.del3 = 3 * r.del1 * f330 * g300 * q33 * aonv;
            r.del1 = r.del1 * f311 * g310 * q31 * aonv;
            // Here the angle is M + node + perigee - theta, the satellite's mean longitude
            // relative to the turning Earth, which changes slowly for a synchronous orbit.
            r.xlamo = std::fmod(mo + nodeo + argpo - theta, twopi);
            r.xfact = mdot + xpidot - rptim + d.dmdt + d.domdt + d.dnodt - no;
        }
        // rates() reads nothing but res_ and its arguments, so these three are kept there too.
        // That lets resonance_at() tell from res_ alone whether cached states belong to this set.
        // A new quantity used by the integration has to go into res_ as well.
        r.no = no;
        r.argpo = argpo;
        r.argpdot = argpdot;
    }

    if (!finite_all({no, mdot, argpdot, nodedot, d.nodecf, cc1, cc4, d.t2cof, d.gsto,
                     d.e3, d.ee2, d.se2, d.se3, d.sgh2, d.sgh3, d.sgh4, d.sh2, d.sh3,
                     d.si2, d.si3, d.sl2, d.sl3, d.sl4, d.xgh2, d.xgh3, d.xgh4, d.xh2, d.xh3,
                     d.xi2, d.xi3, d.xl2, d.xl3, d.xl4, d.zmol, d.zmos,
                     d.dedt, d.didt, d.dmdt, d.dnodt, d.domdt, r.xlamo, r.xfact,
                     r.del1, r.del2, r.del3, r.d2201, r.d2211, r.d3210, r.d3222, r.d4410,
                     r.d4422, r.d5220, r.d5232, r.d5421, r.d5433}))
        return std::nullopt;

    // The set must be inside the domain at its own epoch.
    double pos[3];
    // For a resonant set this goes through the thread's own cache, since none is passed, and
    // replaces the states of any other set held there.
    if (!d.propagate(0, pos))
        return std::nullopt;
    return d;
}

// The rates of the resonance angle xli and mean motion xni at atime.
DeepCache::State DeepSpace::rates(double xli, double xni, double atime) const
{
    const DeepResonance &r = res_;
    DeepCache::State s{xli, xni, 0, 0, 0};
    if (r.irez != 2) {
        // xndt is the rate of the mean motion and xldot that of the angle. xnddt is the rate of
        // xndt by the chain rule: the sines become cosines, the factors 2 and 3 come out of the
        // multiple angles, and the sum is multiplied by xldot, which must be known by then.
        s.xndt = r.del1 * std::sin(xli - fasx2) + r.del2 * std::sin(2 * (xli - fasx4))
            + r.del3 * std::sin(3 * (xli - fasx6));
        s.xldot = xni + r.xfact;
        s.xnddt = r.del1 * std::cos(xli - fasx2) + 2 * r.del2 * std::cos(2 * (xli - fasx4))
            + 3 * r.del3 * std::cos(3 * (xli - fasx6));
        s.xnddt = s.xnddt * s.xldot;
    } else {
        // The half-day terms depend on where the perigee stands, so they need atime. The
        // synchronous ones do not.
        double xomi = r.argpo + r.argpdot * atime;
        double x2omi = xomi + xomi;
        double x2li = xli + xli;
        s.xndt = r.d2201 * std::sin(x2omi + xli - g22) + r.d2211 * std::sin(xli - g22)
            + r.d3210 * std::sin(xomi + xli - g32) + r.d3222 * std::sin(-xomi + xli - g32)
            + r.d4410 * std::sin(x2omi + x2li - g44) + r.d4422 * std::sin(x2li - g44)
            + r.d5220 * std::sin(xomi + xli - g52) + r.d5232 * std::sin(-xomi + xli - g52)
            + r.d5421 * std::sin(xomi + x2li - g54) + r.d5433 * std::sin(-xomi + x2li - g54);
        s.xldot = xni + r.xfact;
        s.xnddt = r.d2201 * std::cos(x2omi + xli - g22) + r.d2211 * std::cos(xli - g22)
            + r.d3210 * std::cos(xomi + xli - g32) + r.d3222 * std::cos(-xomi + xli - g32)
            + r.d5220 * std::cos(xomi + xli - g52) + r.d5232 * std::cos(-xomi + xli - g52)
            + 2 * (r.d4410 * std::cos(x2omi + x2li - g44) + r.d4422 * std::cos(x2li - g44)
                   + r.d5421 * std::cos(xomi + x2li - g54) + r.d5433 * std::cos(-xomi + x2li - g54));
        s.xnddt = s.xnddt * s.xldot;
    }
    return s;
}

// One step of delt minutes from the state s at atime (second-order Taylor
// series), with the rates at the new state.
DeepCache::State DeepSpace::advance(const DeepCache::State &s, double delt, double atime) const
{
    // Both new values come from the old state s, so their order does not matter. The rates are
    // taken at atime + delt, the time of the new state, because the perigee has moved on.
    double xli = s.xli + s.xldot * delt + s.xndt * step2;
    double xni = s.xni + s.xndt * delt + s.xnddt * step2;
    return rates(xli, xni, atime + delt);
}

// The resonance's mean motion xni and angle xl at t: whole steps from the
// epoch while t lies a step or more ahead, then a partial step of the
// Taylor series. The states after k steps are the same whether they come
// from the epoch or from the cache.
bool DeepSpace::resonance_at(double t, DeepCache *cache, double &xni, double &xl) const
{
    // At t = 0 the backward direction is chosen, but k is then 0 and the state at the epoch is the
    // same either way.
    const double delt = t > 0 ? stepp : stepn;
    double lim = std::floor(std::fabs(t) / stepp);
    // Tested on the double before the cast, since a value too large for long has no defined
    // conversion. The negated form refuses NaN too.
    if (!(lim <= (double)maxstep))
        return false;
    long k = (long)lim;
    // Corrects a quotient that rounding put on the wrong side of a step. Afterwards k is the
    // smallest count that leaves less than one step. For t = 1500, k = 2 and 60 minutes remain;
    // for t = 1440, k = 2 and nothing remains; for t = -1500, k = 2 with delt = -720 and -60
    // remain.
    while (k > 0 && std::fabs(t - (k - 1) * delt) < stepp)
        k--;
    while (std::fabs(t - k * delt) >= stepp)
        k++;
    if (k > maxstep)
        return false;   // beyond the integrator's reach

    if (!cache)
        cache = &thread_cache();
    // States of another set are dropped before the key changes. Both directions go together, as
    // both start from the epoch values of res_.
    if (!cache->valid_ || !(cache->key_ == res_)) {
        cache->fwd_.clear();
        cache->bwd_.clear();
        cache->key_ = res_;
        cache->valid_ = true;
    }
    std::vector<DeepCache::State> &kept = delt > 0 ? cache->fwd_ : cache->bwd_;
    // Entry 0 is the epoch itself, so entry k is the state after k steps.
    if (kept.empty())
        kept.push_back(rates(res_.xlamo, res_.no, 0));
    // Adds only what is missing. With 3 states kept and k = 5, three are added, the first by a
    // step from atime = 2 * delt. The loop ends with k + 1 states or more, so the index below is
    // valid.
    while (kept.size() <= (size_t)k) {
        double atime = (double)(kept.size() - 1) * delt;
        kept.push_back(advance(kept.back(), delt, atime));
    }
    const DeepCache::State &s = kept[(size_t)k];
    double ft = t - k * delt;
    // The same Taylor series as advance(), over the remaining ft minutes, which has the sign of t.
    // The result is not stored, so the kept states do not depend on which moments were asked for.
    xni = s.xni + s.xndt * ft + s.xnddt * ft * ft * 0.5;
    xl = s.xli + s.xldot * ft + s.xndt * ft * ft * 0.5;
    return std::isfinite(xni) && std::isfinite(xl);
}

bool DeepSpace::propagate(double tsince, double pos[3], int *npass_out, DeepCache *cache) const
{
    // Both public calls run through state(), so they accept and refuse the same moments up to the
    // final finite check, which with a velocity covers its components too.
    return state(tsince, pos, nullptr, npass_out, cache);
}

bool DeepSpace::propagate_rv(double tsince, double pos[3], double vel[3], DeepCache *cache) const
{
    return state(tsince, pos, vel, nullptr, cache);
}

// The position at tsince, and with vel the velocity, Earth radii per minute.
bool DeepSpace::state(double tsince, double pos[3], double *vel, int *npass_out,
                      DeepCache *cache) const
{
    // On failure pos and vel keep what they held, as they are written only in the last step by
    // orient() or orient_rv(). The pass count may already have been stored by then.
    const double t = tsince;
    if (!std::isfinite(t))
        return false;
    const double mo = el_.xmo, argpo = el_.omegao, nodeo = el_.xnodeo;
    const double ecco = el_.eo, inclo = el_.xincl, bstar = el_.bstar;

    // Secular gravity and drag.
    double xmdf = mo + mdot * t;
    double argpdf = argpo + argpdot * t;
    double nodedf = nodeo + nodedot * t;
    double argpm = argpdf;
    double mm = xmdf;
    double t2 = t * t;
    double nodem = nodedf + nodecf * t2;
    // tempa scales the semi-major axis (squared below), tempe is taken from the eccentricity and
    // templ, times no, is added to the mean anomaly. At t = 0 they are 1, 0 and 0.
    double tempa = 1 - cc1 * t;
    double tempe = bstar * cc4 * t;
    double templ = t2cof * t2;

    // Lunar-solar secular terms and the resonances.
    double nm = no;
    double em = ecco + dedt * t;
    double inclm = inclo + didt * t;
    argpm += domdt * t;
    nodem += dnodt * t;
    mm += dmdt * t;
    // The eccentricity check needs no resonance: refuse before integrating.
    if (!(em - tempe < 1 && em - tempe >= -0.001))
        return false;
    if (res_.irez != 0) {
        double xni, xl;
        if (!resonance_at(t, cache, xni, xl))
            return false;
        double theta = std::fmod(gsto + t * rptim, twopi);
        // Solves the definition of the resonance angle in make() for the mean anomaly. nodem and
        // argpm must already hold their lunar-solar drift. The result replaces the secular mm
        // altogether, and the integrated xni replaces no as the mean motion.
        if (res_.irez != 1)
            mm = xl - 2 * nodem + 2 * theta;
        else
            mm = xl - nodem - argpm + theta;
        nm = xni;
    }
    if (!(nm > 0))
        return false;

    // Kepler's third law gives the axis from the mean motion, and drag shrinks it by (1 - cc1
    // t)^2.
    double am = std::pow(xkedeep / nm, x2o3) * tempa * tempa;
    em = em - tempe;
    if (!(em < 1 && em >= -0.001))
        return false;
    // Values from -0.001 up to here can be left by the drag term on a nearly circular orbit. They
    // are raised to a tiny positive eccentricity instead of being refused.
    if (em < 1.0e-6)
        em = 1.0e-6;
    mm = mm + no * templ;
    // The sum is taken before the angles are reduced, and the mean anomaly is then recovered from
    // the reduced ones, so that all four agree to within whole turns.
    double xlm = mm + argpm + nodem;
    nodem = std::fmod(nodem, twopi);
    argpm = std::fmod(argpm, twopi);
    xlm = std::fmod(xlm, twopi);
    mm = std::fmod(xlm - argpm - nodem, twopi);
    if (!finite_all({am, em, inclm, nodem, argpm, mm}))
        return false;

    // Lunar-solar periodics.
    double ep = em, xincp = inclm, argpp = argpm, nodep = nodem, mp = mm;
    {
        double zm = zmos + zns * t;
        // From mean to true anomaly by the first term of the equation of the centre, 2 e sin M,
        // enough for the small eccentricities of the Sun's and the Moon's orbits.
        double zf = zm + 2 * zes * std::sin(zm);
        double sinzf = std::sin(zf);
        // f2 equals -cos(2 zf) / 4 and f3 equals -sin(2 zf) / 4, so these are the terms at twice
        // the body's frequency.
        double f2 = 0.5 * sinzf * sinzf - 0.25;
        double f3 = -0.5 * sinzf * std::cos(zf);
        double ses = se2 * f2 + se3 * f3;
        double sis = si2 * f2 + si3 * f3;
        double sls = sl2 * f2 + sl3 * f3 + sl4 * sinzf;
        double sghs = sgh2 * f2 + sgh3 * f3 + sgh4 * sinzf;
        double shs = sh2 * f2 + sh3 * f3;
        // From here zm, zf, sinzf, f2 and f3 belong to the Moon. The five solar sums above must be
        // finished before they are overwritten.
        zm = zmol + znl * t;
        zf = zm + 2 * zel * std::sin(zm);
        sinzf = std::sin(zf);
        f2 = 0.5 * sinzf * sinzf - 0.25;
        f3 = -0.5 * sinzf * std::cos(zf);
        double sel = ee2 * f2 + e3 * f3;
        double sil = xi2 * f2 + xi3 * f3;
        double sll = xl2 * f2 + xl3 * f3 + xl4 * sinzf;
        double sghl = xgh2 * f2 + xgh3 * f3 + xgh4 * sinzf;
        double shll = xh2 * f2 + xh3 * f3;
        double pe = ses + sel;
        double pinc = sis + sil;
        double pl = sls + sll;
        double pgh = sghs + sghl;
        double ph = shs + shll;

        // The inclination is perturbed first, because the choice of form and the sine and cosine
        // below go by the perturbed value.
        xincp = xincp + pinc;
        ep = ep + pe;
        double sinip = std::sin(xincp), cosip = std::cos(xincp);
        if (xincp >= 0.2) {
            // ph has to be divided before pgh uses it. At 0.2 radian, about 11.5 degrees, the
            // divisor is still near 0.199; closer to the equator the quotient would grow without
            // limit.
            ph = ph / sinip;
            pgh = pgh - cosip * ph;
            argpp = argpp + pgh;
            nodep = nodep + ph;
            mp = mp + pl;
        } else {
            // Lyddane's form, free of the 1 / sin i of the node's terms.
            double sinop = std::sin(nodep), cosop = std::cos(nodep);
            // The node is carried as the pair sin i sin(node), sin i cos(node), which stays smooth
            // as i goes to zero. The periodics are added to the pair, and atan2 turns it back into
            // an angle.
            double alfdp = sinip * sinop;
            double betdp = sinip * cosop;
            double dalf = ph * cosop + pinc * cosip * sinop;
            double dbet = -ph * sinop + pinc * cosip * cosop;
            alfdp = alfdp + dalf;
            betdp = betdp + dbet;
            nodep = std::fmod(nodep, twopi);
            double xls = mp + argpp + cosip * nodep;
            double dls = pl + pgh - pinc * nodep * sinip;
            xls = xls + dls;
            double xnoh = nodep;
            nodep = std::atan2(alfdp, betdp);
            // Keep the node in the quadrant it had.
            if (std::fabs(xnoh - nodep) > pi) {
                // atan2 answers between -pi and pi, while xnoh may lie anywhere within a turn of
                // zero. With xnoh = 6.2 and an answer of -0.05, one turn is added and the node is
                // 6.23. This matters because argpp below uses the node as a number, multiplied by
                // cos i, where a jump by a whole turn would not cancel.
                if (nodep < xnoh)
                    nodep = nodep + twopi;
                else
                    nodep = nodep - twopi;
            }
            mp = mp + pl;
            // The perigee is what remains of the perturbed sum xls once the new mean anomaly and
            // node are taken out, so mp and nodep must be final here.
            argpp = xls - mp - cosip * nodep;
        }
    }
    // A negative inclination describes the same plane as the positive one with the node half a
    // turn away. The perigee goes back by the same half turn, so the sum of both angles is
    // unchanged.
    if (xincp < 0) {
        xincp = -xincp;
        nodep = nodep + pi;
        argpp = argpp - pi;
    }
    // An eccentricity of exactly 1 passes, but it makes temp below infinite, and the finite check
    // after the long-period terms refuses it.
    if (!(ep >= 0 && ep <= 1))
        return false;

    // Long-period periodics.
    double sinip = std::sin(xincp), cosip = std::cos(xincp);
    // Computed anew for each moment, from the perturbed inclination after any change of sign
    // above, not once in make().
    double aycof = -0.5 * j3oj2 * sinip;
    double xlcof = std::fabs(cosip + 1) > temp4
        ? -0.25 * j3oj2 * sinip * (3 + 5 * cosip) / (1 + cosip)
        : -0.25 * j3oj2 * sinip * (3 + 5 * cosip) / temp4;
    double axnl = ep * std::cos(argpp);
    double temp = 1 / (am * (1 - ep * ep));
    double aynl = ep * std::sin(argpp) + temp * aycof;
    double xl = mp + argpp + nodep + temp * xlcof * axnl;
    if (!finite_all({axnl, aynl, xl, nodep}))
        return false;

    // Kepler's equation, Newton steps at most 0.95 radian each.
    double u = std::fmod(xl - nodep, twopi);
    double eo1 = u;
    double tem5 = 9999.9;
    int ktr = 1;
    double sineo1 = 0, coseo1 = 0;
    // tem5 starts large so that the first pass is made. It holds the derivative first and then the
    // step, cut to 0.95 radian so that a high eccentricity cannot throw the iteration far off. The
    // loop ends when a step is below 1e-12 or after ten passes. ktr starts at 1, hence the ktr - 1
    // reported as the number of passes.
    while (std::fabs(tem5) >= 1.0e-12 && ktr <= 10) {
        sineo1 = std::sin(eo1);
        coseo1 = std::cos(eo1);
        tem5 = 1 - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        if (std::fabs(tem5) >= 0.95)
            tem5 = tem5 > 0 ? 0.95 : -0.95;
        eo1 = eo1 + tem5;
        ktr++;
    }
    if (npass_out)
        *npass_out = ktr - 1;

    // Short-period preliminaries.
    double ecose = axnl * coseo1 + aynl * sineo1;
    double esine = axnl * sineo1 - aynl * coseo1;
    double el2 = axnl * axnl + aynl * aynl;
    double pl = am * (1 - el2);
    // With a positive am this means el2 <= 1, which the square root in betal needs. NaN is refused
    // too.
    if (!(pl >= 0))
        return false;
    double rl = am * (1 - ecose);
    double betal = std::sqrt(1 - el2);
    // temp holds three different values within this function; here it is a factor for the two
    // lines below, and after them it becomes 1 / pl.
    temp = esine / (1 + betal);
    double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    double su = std::atan2(sinu, cosu);
    // Double-angle formulas on sinu and cosu. They belong to the argument of latitude before its
    // correction, and all short-period terms below use that one, so correcting su first does no
    // harm.
    double sin2u = (cosu + cosu) * sinu;
    double cos2u = 1 - 2 * sinu * sinu;
    temp = 1 / pl;
    double temp1 = 0.5 * xj2 * temp;
    double temp2 = temp1 * temp;

    // Short-period periodics.
    double cosisq = cosip * cosip;
    double con41 = 3 * cosisq - 1;
    double x1mth2 = 1 - cosisq;
    double x7thm1 = 7 * cosisq - 1;
    // The radius gets a constant J2 part, which follows con41, and one that varies twice per
    // revolution and vanishes for an equatorial orbit, where x1mth2 is 0.
    double mrt = rl * (1 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    su = su - 0.25 * temp2 * x7thm1 * sin2u;
    double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
    double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
    // Below the surface the orbit has decayed; beyond rkmax (near e = 1)
    // the squares of the position would no longer be finite.
    if (!(mrt >= 1 && mrt < rkmax))
        return false;

    if (vel) {
        // The radius' rate and r du/dt of the osculating orbit, with their
        // short-period corrections; the mean motion is that of am.
        double nmt = xkedeep / std::pow(am, 1.5);
        // Radial speed from e sin E, which esine stands for: zero at perigee and apogee, positive
        // on the way out. The next line is the speed across the radius, from the angular momentum
        // divided by rl.
        double rdotl = xkedeep * std::sqrt(am) * esine / rl;
        double rvdotl = xkedeep * std::sqrt(pl) / rl;
        double mvt = rdotl - nmt * temp1 * x1mth2 * sin2u;
        double rvdot = rvdotl + nmt * temp1 * (x1mth2 * cos2u + 1.5 * con41);
        return orient_rv(mrt, mvt, rvdot, su, xnode, xinc, pos, vel);
    }
    return orient(mrt, su, xnode, xinc, pos);
}
