// What the chart's files share: local times of a kept zone, and the pass
// list the snapshot keeps. Nothing outside src/chart includes this.
#pragma once

#include "chart/chart.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chart_detail {

// A local moment: civil day number and whole seconds after its midnight.
struct Local {
    int32_t day;
    long sec;
};
// The local moment of t (minutes since Julian date 0, UT) for the offset
// off (local minus UT, minutes), rounded to the second.
Local local_of(double t, double off);
std::string hms(Local l);         // "05:08:59"
std::string date_time(Local l);   // "2026 DEC 23 05:08:59"
// A name without the blanks that pad it to its field.
std::string trimmed(const std::string &name);

// The zone's offsets over one pass as they stood when the list was
// printed, so that a later ZONE leaves the chart as it was listed.
struct KeptZone {
    std::vector<std::pair<double, double>> steps;   // (from moment, offset), in time order
    std::string text;                               // "MST (UTC-07:00)" at the greatest elevation
    double at(double t) const;
};

// One pass of the kept list and its zone.
struct KeptPass {
    ChartPassInput in;
    KeptZone zone;
};

// The pass list the snapshot keeps (empty after a RUN table), with its site
// and rules.
struct KeptList {
    std::string site;   // as the caption shows it
    Site o;
    PassRules rules;
    std::vector<KeptPass> passes;
};
const KeptList &kept_list();

// One sample of a pass's track, AOS to LOS: its moment, what the observer
// sees there (in the elements' frame), and whether the satellite is sunlit
// and visible on the way to the next sample (taken midway).
struct TrackSample {
    double t;
    Reduction r;
    bool sunlit, visible;
};
// Samples every few seconds from AOS to LOS, the greatest elevation and the
// visible stretch's ends among them.
std::vector<TrackSample> track_samples(const ChartPassInput &in, const Site &o, const PassRules &rules);

// The pass as listed: its marks and times, the Sun and the Moon; no track.
ChartTrack pass_track(const KeptPass &k, const Site &o, double dut1);
// The Sun's and the Moon's places at moment t (UTC) for the site o, turned
// by UT1 = UTC + dut1 (seconds).
void bodies(ChartTrack &k, const Site &o, double t, double dut1);

} // namespace chart_detail
