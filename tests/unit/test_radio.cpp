// Range rate and Doppler of RUN's records against skyfield (Debian's
// python3-skyfield, an oracle only), over a high pass at every second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "unit_support.h"
#include "velmor.h"

namespace {

std::vector<std::string> split_csv(const std::string &line)
{
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string s; std::getline(in, s, ',');)
        f.push_back(s);
    if (!line.empty() && line.back() == ',')
        f.push_back("");
    return f;
}

// The ISS-like set of the fixtures, over a pass that culminates at 77
// degrees, 10 minutes after its epoch, from 40 N 105.25 W: RUN's records at
// every second, matched by their moments, and PASSES' greatest rate of the
// shift against the oracle's rows.
TEST(RadioOracle, HighPassEverySecondAgainstSkyfield)
{
    const char *l1 = "1 25544U 26001A   26355.50000000  .00016000  00000-0  29000-3 0  9996";
    const char *l2 = "2 25544  51.6400 125.4000 0005000  90.0000 270.0000 15.50123456123450";
    const double f = 437e6;
    std::string out = run_script("LAT 40 LON -105.25 HEIGHT 1.6\nOPEN " + fixture("bare.tle")
                                 + "\nLOAD 25544\nFREQ 437\nFORMAT CSV STEP 0000:01\n"
                                   "START 2026 DEC 21 1209 STOP DEC 21 1220 RUN\n"
                                   "RADIO ON START DEC 21 1200 STOP DEC 21 1230 PASSES\n"
                                   "RADIO OFF FORMAT TEXT FREQ NONE\n");
    std::istringstream in(out);
    std::string line;
    std::map<std::string, int> col;
    struct Row {
        double jd, rdot, down;
    };
    std::vector<Row> rows;
    std::string jds;
    double pass_rate = NAN;   // PASSES' greatest rate of the shift, Hz/s
    while (std::getline(in, line)) {
        line.erase(0, line.find_first_not_of('>'));   // the prompts of the script
        std::vector<std::string> f = split_csv(line);
        if (f.size() < 10)
            continue;
        if (f[0] == "name") {
            for (size_t i = 0; i < f.size(); i++)
                col[f[i]] = (int)i;
            continue;
        }
        if (col.count("max_doppler_rate_hz_s")) {
            pass_rate = std::stod(f[col["max_doppler_rate_hz_s"]]);
            continue;
        }
        // "2026-12-21T12:mm:ss.0Z": the moment, from 12:00 UTC (JD 2461396.0).
        const std::string &utc = f[col["utc"]];
        ASSERT_EQ(utc.substr(0, 14), "2026-12-21T12:") << line;
        double sec = std::stoi(utc.substr(14, 2)) * 60 + std::stod(utc.substr(17, 4));
        char jd[40];
        snprintf(jd, sizeof jd, "%.10f", 2461396.0 + sec / 86400);
        rows.push_back({std::strtod(jd, nullptr), std::stod(f[col["range_rate_km_s"]]),
                        std::stod(f[col["downlink_hz"]])});
        jds += std::string(" ") + jd;
    }
    ASSERT_GT(rows.size(), 600u) << out;

    std::string cmd = "/usr/bin/python3 " + fixture("../oracle/radio_skyfield.py") + " '" + l1
                      + "' '" + l2 + "' 40 -105.25 1.6 437e6" + jds;
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::map<double, std::pair<double, double>> oracle;   // by moment
    double jd, rdot, dop;
    while (fscanf(p, "%lf %lf %lf", &jd, &rdot, &dop) == 3)
        oracle[jd] = {rdot, dop};
    ASSERT_EQ(pclose(p), 0) << "skyfield (Debian's python3-skyfield)";
    ASSERT_EQ(oracle.size(), rows.size());

    double worst_rate = 0, worst_hz = 0, most_hz = 0, oracle_rate = 0;
    for (size_t i = 1; i + 1 < rows.size(); i++) {
        double a = oracle[rows[i - 1].jd].second, b = oracle[rows[i + 1].jd].second;
        oracle_rate = std::fmax(oracle_rate, std::fabs(b - a) / 2);
    }
    // skyfield's shift changes by 174.3 Hz/s at most (sampled every 0.1 s).
    EXPECT_NEAR(pass_rate, oracle_rate, 0.5) << "the greatest rate of PASSES";
    for (const Row &r : rows) {
        auto it = oracle.find(r.jd);
        ASSERT_NE(it, oracle.end()) << "jd " << r.jd;
        double drate = std::fabs(r.rdot - it->second.first);
        double dhz = std::fabs((r.down - f) - it->second.second);
        worst_rate = std::fmax(worst_rate, drate);
        worst_hz = std::fmax(worst_hz, dhz);
        most_hz = std::fmax(most_hz, std::fabs(r.down - f));
        EXPECT_LT(drate, 1e-3) << "range rate, km/s, at jd " << r.jd;
        EXPECT_LT(dhz, 2.0) << "Doppler, Hz, at jd " << r.jd;
    }
    EXPECT_GT(most_hz, 9000);   // the pass runs through most of the shift
    RecordProperty("worst_range_rate_m_s", std::to_string(worst_rate * 1000));
    RecordProperty("worst_doppler_hz", std::to_string(worst_hz));
}

} // namespace
