// Reads element sets (two element lines, then "start stop step" in minutes
// from the epoch) from standard input and prints, for every moment, the
// position of the deep-space model in km, or "refused" outside its domain.
// Built and run by tools/deep_compare.py; not part of the product.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "readel/readel.h"
#include "sgp4/sgp4.h"
#include "velmor.h"

namespace {

double field(const std::string &line, size_t col, size_t len)
{
    return std::strtod(line.substr(col, len).c_str(), nullptr);
}

double expfield(const std::string &line, size_t col)
{
    double sign = line[col] == '-' ? -1 : 1;
    return sign * field(line, col + 1, 5) * 1e-5 * std::pow(10.0, field(line, col + 6, 2));
}

} // namespace

int main()
{
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    const double f = twopi / (xmnpda * xmnpda);
    std::string l1, l2;
    double start, stop, step;
    while (std::getline(std::cin, l1) && std::getline(std::cin, l2)
           && std::cin >> start >> stop >> step) {
        std::cin.ignore(1, '\n');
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
        std::optional<Sgp4Model> m = Sgp4Model::make(el, true);
        printf("set %s %d\n", l2.substr(2, 5).c_str(), m && m->is_deep() ? 1 : 0);
        DeepCache cache;
        for (long k = 0;; k++) {
            double t = start + k * step;
            if (t > stop)
                break;
            double r[3];
            if (m && m->propagate(t, r, nullptr, &cache))
                printf("%.6f %.9f %.9f %.9f\n", t, r[0] * xkmper, r[1] * xkmper, r[2] * xkmper);
            else
                printf("%.6f refused\n", t);
        }
    }
    return 0;
}
