// The deep-space model against the public verification set and its
// reference output, the choice between the two models, the integrator's
// cache, and DEEP's effect on the program-wide propagation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "readel/readel.h"
#include "sgp4/sgp4.h"
#include "velmor.h"

namespace {

std::string fixture(const char *file)
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../fixtures/" + file;
}

// One case of the verification set: its elements, the moments its element
// lines ask for, and the reference positions (km) at the moments listed.
struct Case {
    long satnum = 0;
    ElementSet el;
    std::vector<double> asked;       // minutes from the epoch, in order
    struct Row {
        double t, r[3];
    };
    std::vector<Row> listed;
};

double field(const std::string &line, size_t col, size_t len)
{
    return std::strtod(line.substr(col, len).c_str(), nullptr);
}

// An assumed-decimal field with its exponent, such as " 12345-3".
double expfield(const std::string &line, size_t col)
{
    double sign = line[col] == '-' ? -1 : 1;
    double mant = field(line, col + 1, 5) * 1e-5;
    double ex = field(line, col + 6, 2);
    return sign * mant * std::pow(10.0, ex);
}

ElementSet parse(const std::string &l1, const std::string &l2)
{
    const double f = twopi / (xmnpda * xmnpda);
    ElementSet el;
    std::string ep = l1.substr(18, 14);
    el.epoch = epmin(ep.data());
    el.xndt2o = field(l1, 33, 10) * f;
    el.xndd6o = expfield(l1, 44) * f / xmnpda;
    el.bstar = expfield(l1, 53);
    el.xincl = field(l2, 8, 8) * de2ra;
    el.xnodeo = field(l2, 17, 8) * de2ra;
    el.eo = field(l2, 26, 7) * 1e-7;
    el.omegao = field(l2, 34, 8) * de2ra;
    el.xmo = field(l2, 43, 8) * de2ra;
    el.xno = field(l2, 52, 11) * f * xmnpda;
    return el;
}

// The moments the reference asks for: the epoch, then from start to stop.
std::vector<double> moments(double start, double stop, double step)
{
    std::vector<double> t{0};
    double ts = start;
    if (std::fabs(ts) > 1e-8)
        ts -= step;
    while (ts < stop) {
        ts += step;
        if (ts > stop)
            ts = stop;
        t.push_back(ts);
    }
    return t;
}

std::vector<Case> verification_cases()
{
    std::vector<Case> cases;
    std::ifstream tle(fixture("SGP4-VER.TLE"));
    std::string l1, l2;
    while (std::getline(tle, l1)) {
        if (l1.rfind("1 ", 0) != 0 || !std::getline(tle, l2))
            continue;
        Case c;
        c.satnum = std::atol(l2.substr(2, 5).c_str());
        c.el = parse(l1, l2);
        std::istringstream rest(l2.substr(69));
        double start, stop, step;
        rest >> start >> stop >> step;
        c.asked = moments(start, stop, step);
        cases.push_back(c);
    }
    std::ifstream out(fixture("tcppver.out"));
    std::string line;
    size_t n = 0;
    while (std::getline(out, line)) {
        if (line.find("xx") != std::string::npos) {
            n++;
            continue;
        }
        std::istringstream in(line);
        Case::Row row;
        if (n > 0 && n <= cases.size() && in >> row.t >> row.r[0] >> row.r[1] >> row.r[2])
            cases[n - 1].listed.push_back(row);
    }
    // A set refused at its epoch gets the previous case's last position
    // printed again as its only row: it lists nothing.
    for (size_t i = 1; i < cases.size(); i++) {
        std::vector<Case::Row> &l = cases[i].listed, &prev = cases[i - 1].listed;
        if (l.size() == 1 && !prev.empty()
            && std::memcmp(l[0].r, prev.back().r, sizeof l[0].r) == 0)
            l.clear();
    }
    return cases;
}

void load_globals(const ElementSet &el)
{
    epoch = el.epoch;
    xmo = el.xmo;
    xnodeo = el.xnodeo;
    omegao = el.omegao;
    eo = el.eo;
    xincl = el.xincl;
    xno = el.xno;
    xndt2o = el.xndt2o;
    xndd6o = el.xndd6o;
    bstar = el.bstar;
    iflag = 1;
}

// Runs sgp4 and returns what it printed when it failed; "" when it did not.
std::string failure_of(double tsince)
{
    testing::internal::CaptureStdout();
    bool failed = false;
    try {
        sgp4(tsince);
    } catch (const Reset &) {
        failed = true;
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    return failed ? out : "";
}

class DeepTest : public testing::Test {
protected:
    void SetUp() override
    {
        xj3 = -2.53881e-06;
        xj4 = -1.65597e-06;
    }
    void TearDown() override
    {
        if (deep_model())
            set_deep_model(false);
    }
};

TEST_F(DeepTest, VerificationSetDeepSpaceCases)
{
    std::vector<Case> cases = verification_cases();
    ASSERT_FALSE(cases.empty());
    int deep_cases = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("case " + std::to_string(c.satnum));
        if (!DeepSpace::applies(c.el))
            continue;
        deep_cases++;
        ASSERT_LE(c.listed.size(), c.asked.size());
        std::optional<Sgp4Model> m = Sgp4Model::make(c.el, true);
        if (c.listed.empty()) {
            EXPECT_FALSE(m) << "the reference lists nothing";
            continue;
        }
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->is_deep());
        DeepCache cache;
        double worst = 0;
        for (size_t i = 0; i < c.listed.size(); i++) {
            const Case::Row &row = c.listed[i];
            ASSERT_NEAR(row.t, c.asked[i], 1e-6);
            double r[3];
            ASSERT_TRUE(m->propagate(row.t, r, nullptr, &cache)) << "t " << row.t;
            double d = std::hypot(r[0] * xkmper - row.r[0], r[1] * xkmper - row.r[1],
                                  r[2] * xkmper - row.r[2]);
            worst = std::fmax(worst, d);
            EXPECT_LT(d, 0.1) << "t " << row.t;
        }
        RecordProperty("worst_km_" + std::to_string(c.satnum), std::to_string(worst));
        if (c.listed.size() < c.asked.size()) {
            double r[3];
            double t = c.asked[c.listed.size()];
            EXPECT_FALSE(m->propagate(t, r)) << "the reference stops before t " << t;
        }
    }
    EXPECT_GT(deep_cases, 0);
}

} // namespace
