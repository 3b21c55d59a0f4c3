// Radio links to a satellite: range rate, Doppler-shifted frequencies, free
// space path loss and the one-way delay. Pure routines.
#pragma once

#include "astro/astro.h"

// Speed of light, km/s.
constexpr double light_kms = 299792.458;

// The rate of change of the slant range from the observer at o to the
// satellite at r (Earth radii) moving at v (Earth radii per minute), both in
// the inertial frame of the elements, at moment t (minutes since JD 0, UT):
// km/s, positive while the satellite recedes. The site's own velocity from
// the Earth's rotation is taken off the satellite's. 0 with the satellite at
// the site.
double range_rate(const Site &o, double t, const double r[3], const double v[3]);

// The frequency heard on the ground from a transmitter at f_hz on a
// satellite whose range changes at rdot_kms: f (1 - rdot / c).
double downlink_heard(double f_hz, double rdot_kms);

// The frequency to send so that the satellite hears f_hz: f / (1 - rdot / c).
double uplink_to_send(double f_hz, double rdot_kms);

// Free-space path loss over range_km at f_hz, dB: 20 log10(4 pi d f / c).
double path_loss_db(double range_km, double f_hz);

// The one-way delay over range_km, milliseconds.
double delay_ms(double range_km);

// What a RUN row shows of the links at one moment.
struct Link {
    double range_km = 0;    // slant range
    double rate_kms = 0;    // range rate, positive receding
    double delay_ms = 0;    // one way
    bool has_down = false, has_up = false;
    double down_hz = 0;     // the downlink as heard; with has_down
    double up_hz = 0;       // the uplink to send; with has_up
    double loss_db = 0;     // free-space path loss at the downlink; with has_down
};

// The links to the satellite at r moving at v (as for range_rate) at moment
// t, for the nominal downlink down_hz and uplink up_hz at the satellite; a
// frequency of 0 is none.
Link link_at(const Site &o, double t, const double r[3], const double v[3], double down_hz,
             double up_hz);
