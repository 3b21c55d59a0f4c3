// Range rate and Doppler of RUN's records against skyfield (Debian's
// python3-skyfield, an oracle only), over a high pass at every second; the
// transmitter list and the pair MODE takes from an entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/radio.h"
#include "readel/transmitters.h"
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
    // PASSES' shifts at AOS and LOS, at the moments its record prints.
    std::vector<std::pair<double, double>> ends;
    // The JD of "2026-12-21T12:mm:ss.sZ", from 12:00 UTC (JD 2461396.0),
    // written as the oracle is asked.
    auto jd_of = [](const std::string &utc, std::string &text) {
        EXPECT_EQ(utc.substr(0, 14), "2026-12-21T12:") << utc;
        double sec = std::stoi(utc.substr(14, 2)) * 60 + std::stod(utc.substr(17, 4));
        char jd[40];
        snprintf(jd, sizeof jd, "%.10f", 2461396.0 + sec / 86400);
        text += std::string(" ") + jd;
        return std::strtod(jd, nullptr);
    };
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
            ends.push_back({jd_of(f[col["aos"]], jds), std::stod(f[col["aos_doppler_hz"]])});
            ends.push_back({jd_of(f[col["los"]], jds), std::stod(f[col["los_doppler_hz"]])});
            continue;
        }
        double jd = jd_of(f[col["utc"]], jds);
        rows.push_back({jd, std::stod(f[col["range_rate_km_s"]]), std::stod(f[col["downlink_hz"]])});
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
    ASSERT_EQ(ends.size(), 2u);
    ASSERT_GE(oracle.size(), rows.size());   // AOS may fall on a row's moment
    // The moments print to 0.1 s, in which the shift near the horizon moves
    // by 0.3 Hz.
    for (const auto &[t, hz] : ends) {
        ASSERT_TRUE(oracle.count(t)) << "jd " << t;
        EXPECT_NEAR(hz, oracle[t].second, 1.0) << "PASSES' shift at jd " << t;
    }

    double worst_rate = 0, worst_hz = 0, most_hz = 0, oracle_rate = 0;
    for (size_t i = 1; i + 1 < rows.size(); i++) {
        double a = oracle[rows[i - 1].jd].second, b = oracle[rows[i + 1].jd].second;
        oracle_rate = std::fmax(oracle_rate, std::fabs(b - a) / 2);
    }
    // skyfield's shift changes by 174.3 Hz/s at most (sampled every 0.1 s);
    // its central differences over the rows' two seconds come within 0.1 Hz/s.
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

// FREQ keeps its values to the hertz and changes nothing when it fails;
// SHOW's line names the pair, RADIO and MODE.
TEST(RadioSettings, FreqAndShowLine)
{
    run_handler(freq, {"NONE"}, false, true);
    EXPECT_EQ(show_radio_line(), "radio     FREQ NONE  RADIO off  MODE none");
    run_handler(freq, {"437.8", "145.99"}, false, true);
    Frequencies f = nominal_frequencies();
    EXPECT_TRUE(f.has_down && f.has_up);
    EXPECT_EQ(f.down_hz, 437800000);
    EXPECT_EQ(f.up_hz, 145990000);
    EXPECT_EQ(show_radio_line(), "radio     FREQ 437.800000 145.990000  RADIO off  MODE none");
    struct Row {
        std::vector<std::string> args;
    } refused[] = {{{"0"}}, {{"-437"}}, {{"300000.000001"}}, {{"437.8", "0"}}, {{"4E2X"}}, {{"INF"}}};
    for (const Row &r : refused) {
        run_handler(freq, r.args, true, false);
        EXPECT_EQ(nominal_frequencies().down_hz, 437800000) << r.args[0];
        EXPECT_EQ(nominal_frequencies().up_hz, 145990000) << r.args[0];
    }
    run_handler(freq, {"2401.2345678"}, false, true);   // a downlink alone, to the hertz
    f = nominal_frequencies();
    EXPECT_TRUE(f.has_down && !f.has_up);
    EXPECT_EQ(f.down_hz, 2401234568);
    run_handler(setradio, {}, false, true);
    EXPECT_TRUE(radio_on());
    EXPECT_EQ(show_radio_line(), "radio     FREQ 2401.234568  RADIO on  MODE none");
    run_handler(setradio, {"ON"}, false, true);
    EXPECT_TRUE(radio_on());
    run_handler(setradio, {"OFF"}, false, true);
    EXPECT_FALSE(radio_on());

    Transmitter lin;
    lin.has_down = lin.has_up = true;
    lin.down_low = 435900000, lin.down_high = 435930000;
    lin.up_low = 145900000, lin.up_high = 145930000;
    TransponderTune t;
    ASSERT_TRUE(tune_of(lin, f, t));
    set_transponder(f, t, 3);
    EXPECT_EQ(show_radio_line(), "radio     FREQ 435.915000 145.915000  RADIO off  MODE 3");
    EXPECT_TRUE(transponder_tune().active);
    run_handler(freq, {"NONE"}, false, true);   // FREQ ends the transponder's tune
    EXPECT_FALSE(transponder_tune().active);
    EXPECT_EQ(show_radio_line(), "radio     FREQ NONE  RADIO off  MODE none");
}

// What is no list of transmitters says why; what is one keeps its good
// entries and counts the others.
TEST(Transmitters, ReadsTheListOrSaysWhy)
{
    struct Row {
        const char *what, *text, *error;
        size_t entries, passed_over;
    } rows[] = {
        {"empty list", "[]", "", 0, 0},
        {"with a byte order mark", "\xEF\xBB\xBF[{\"norad_cat_id\": 1, \"downlink_low\": 1e8}]", "", 1, 0},
        {"an object, not a list", "{\"norad_cat_id\": 1}", "NOT A LIST OF TRANSMITTERS", 0, 0},
        {"no JSON", "[{\"norad_cat_id\": 1,", "*", 0, 0},
        {"empty file", "", "NOT A LIST OF TRANSMITTERS", 0, 0},
        {"a list of numbers", "[1, 2]", "NOT A LIST OF TRANSMITTERS", 0, 2},
        {"objects without a catalog number", "[{\"id\": 1}]", "NOT A LIST OF TRANSMITTERS", 0, 1},
        {"one good, one frequency as text, one above 300 GHz, one negative",
         "[{\"norad_cat_id\": 5, \"downlink_low\": 437e6},"
         " {\"norad_cat_id\": 5, \"downlink_low\": \"437e6\"},"
         " {\"norad_cat_id\": 5, \"uplink_low\": 3.1e11},"
         " {\"norad_cat_id\": 5, \"uplink_high\": -1}]",
         "", 1, 3},
        {"catalog number not whole", "[{\"norad_cat_id\": 5.5}]", "NOT A LIST OF TRANSMITTERS", 0, 1},
    };
    for (const Row &r : rows) {
        TransmitterFile f = read_transmitters(r.text);
        if (std::string(r.error) == "*")
            EXPECT_FALSE(f.error.empty()) << r.what;
        else
            EXPECT_EQ(f.error, r.error) << r.what;
        EXPECT_EQ(f.entries.size(), r.entries) << r.what;
        EXPECT_EQ(f.passed_over, r.passed_over) << r.what;
    }
}

TEST(Transmitters, FixtureEntriesAliveFirst)
{
    std::string text;
    {
        FILE *f = fopen(fixture("transmitters.json").c_str(), "rb");
        ASSERT_TRUE(f);
        char b[4096];
        for (size_t n; (n = fread(b, 1, sizeof b, f)) > 0;)
            text.append(b, n);
        fclose(f);
    }
    TransmitterFile f = read_transmitters(text);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.entries.size(), 6u);
    EXPECT_EQ(f.passed_over, 1u);   // a frequency as text
    std::vector<Transmitter> m = transmitters_of(f.entries, 71001);
    ASSERT_EQ(m.size(), 4u);
    const char *order[] = {"Mode V/U FM voice repeater", "Linear transponder U/V",
                           "Non-inverting linear transponder", "Telemetry beacon?"};
    for (size_t i = 0; i < m.size(); i++)
        EXPECT_EQ(m[i].description, order[i]);
    EXPECT_FALSE(m[3].alive);
    EXPECT_TRUE(m[1].invert && m[1].has_up && m[1].has_down);
    EXPECT_EQ(m[1].down_low, 145880000);
    EXPECT_EQ(m[1].down_high, 145900000);
    EXPECT_FALSE(m[3].has_up);
    EXPECT_TRUE(transmitters_of(f.entries, 99999).empty());

    // No control character of a description reaches the terminal.
    TransmitterFile c = read_transmitters(
        "[{\"norad_cat_id\": 1, \"description\": \"a\\u001b[2Jb\\u009bc\\u00e9\\u007f\"}]");
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0].description, "a?[2Jb?c\xC3\xA9?");
}

// MODE's pair: the passbands' centres, with the constant sum of an
// inverting transponder, or the constant difference of a linear one.
TEST(Transmitters, TuneOfAnEntry)
{
    Transmitter inv;
    inv.has_down = inv.has_up = inv.invert = true;
    inv.down_low = 145880000, inv.down_high = 145900000;
    inv.up_low = 435030000, inv.up_high = 435050000;
    Frequencies f;
    TransponderTune t;
    ASSERT_TRUE(tune_of(inv, f, t));
    EXPECT_TRUE(f.has_down && f.has_up && t.active && t.inverting);
    EXPECT_EQ(f.down_hz, 145890000);
    EXPECT_EQ(f.up_hz, 435040000);
    EXPECT_EQ(t.sum_hz, 580930000);
    // Tuned 5 kHz up the downlink's passband, the uplink goes 5 kHz down.
    EXPECT_EQ(paired_uplink(t, 145895000), 435035000);

    Transmitter lin = inv;
    lin.invert = false;
    ASSERT_TRUE(tune_of(lin, f, t));
    EXPECT_TRUE(t.active && !t.inverting);
    EXPECT_EQ(paired_uplink(t, 145895000), 435045000);

    Transmitter beacon;
    beacon.has_down = true;
    beacon.down_low = beacon.down_high = 437525000;
    ASSERT_TRUE(tune_of(beacon, f, t));
    EXPECT_TRUE(f.has_down && !f.has_up && !t.active);
    EXPECT_EQ(f.down_hz, 437525000);

    EXPECT_FALSE(tune_of(Transmitter{}, f, t));
}

} // namespace
