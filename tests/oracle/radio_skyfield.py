"""Range rate and Doppler of a satellite by skyfield, for the radio tests.

usage: radio_skyfield.py LINE1 LINE2 LAT LON HEIGHT_KM FREQ_HZ JD_UTC...
Prints "JD RANGE_RATE_KM_S DOPPLER_HZ" for each moment: the rate of the
slant range from the site (positive receding) by frame_latlon_and_rates,
and the downlink heard at FREQ_HZ less FREQ_HZ. No ephemeris file. The
Earth turns by UTC, as VELMOR's sidereal angle does: TT - UT1 is held at
TT - UTC (32.184 s and 37 leap seconds), where the built-in tables would
put UT1 0.43 s ahead of UTC in late 2026 and move the site by 150 m."""
import datetime
import sys

from skyfield.api import EarthSatellite, load, wgs84

C_KM_S = 299792.458


def main():
    line1, line2 = sys.argv[1], sys.argv[2]
    lat, lon, height, freq = map(float, sys.argv[3:7])
    ts = load.timescale(delta_t=32.184 + 37)
    sat = EarthSatellite(line1, line2, 'sat', ts)
    site = wgs84.latlon(lat, lon, elevation_m=height * 1000)
    j2000 = datetime.datetime(2000, 1, 1, 12, tzinfo=datetime.timezone.utc)
    for text in sys.argv[7:]:
        jd = float(text)
        t = ts.from_datetime(j2000 + datetime.timedelta(days=jd - 2451545.0))
        rates = (sat - site).at(t).frame_latlon_and_rates(site)
        rdot = rates[5].km_per_s
        print(text, repr(rdot), repr(freq * (1 - rdot / C_KM_S) - freq))


if __name__ == '__main__':
    main()
