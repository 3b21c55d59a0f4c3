// The public verification set of element sets (SGP4-VER.TLE) with its
// reference output (tcppver.out): positions in km and velocities in km/s
// at the moments listed, in the inertial frame of the elements.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "readel/readel.h"
#include "sgp4/elements.h"
#include "unit_support.h"
#include "velmor.h"

struct VerificationCase {
    long satnum = 0;
    ElementSet el;
    struct Row {
        double t, r[3], v[3];
    };
    std::vector<Row> listed;
};

namespace verification_detail {

inline double field(const std::string &line, size_t col, size_t len)
{
    return std::strtod(line.substr(col, len).c_str(), nullptr);
}

// An assumed-decimal field with its exponent, such as " 12345-3".
inline double expfield(const std::string &line, size_t col)
{
    double sign = line[col] == '-' ? -1 : 1;
    return sign * field(line, col + 1, 5) * 1e-5 * std::pow(10.0, field(line, col + 6, 2));
}

inline ElementSet parse(const std::string &l1, const std::string &l2)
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

} // namespace verification_detail

// The cases in the file's order. A set the reference refuses at its epoch
// prints the previous case's last row again as its only row: it lists
// nothing here.
inline std::vector<VerificationCase> verification_set()
{
    using namespace verification_detail;
    std::vector<VerificationCase> cases;
    std::ifstream tle(fixture("SGP4-VER.TLE"));
    std::string l1, l2;
    while (std::getline(tle, l1)) {
        if (l1.rfind("1 ", 0) != 0 || !std::getline(tle, l2))
            continue;
        VerificationCase c;
        c.satnum = std::atol(l2.substr(2, 5).c_str());
        c.el = parse(l1, l2);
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
        VerificationCase::Row row;
        if (n > 0 && n <= cases.size()
            && in >> row.t >> row.r[0] >> row.r[1] >> row.r[2] >> row.v[0] >> row.v[1] >> row.v[2])
            cases[n - 1].listed.push_back(row);
    }
    for (size_t i = 1; i < cases.size(); i++) {
        std::vector<VerificationCase::Row> &l = cases[i].listed, &prev = cases[i - 1].listed;
        if (l.size() == 1 && !prev.empty() && std::memcmp(l[0].r, prev.back().r, sizeof l[0].r) == 0)
            l.clear();
    }
    return cases;
}
