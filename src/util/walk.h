// Walking time: what every command that steps through a window shares, so
// that no loop can stall on a step lost to rounding nor run unheard by the
// abort key.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

// The shortest step of a scan: one second of model time, in minutes. A
// scan whose bounds ask for less looks inside the bracket instead (for
// the elevation's maximum, say), so that nothing shorter is missed.
constexpr double min_time_step = 1.0 / 60;

// The moment a scan goes to from t when asked for a step of dt minutes: at
// least min_time_step on, and always later than t, however large t is.
inline double step_from(double t, double dt)
{
    double next = t + std::max(dt, min_time_step);
    return next > t ? next : std::nextafter(t, HUGE_VAL);
}

// A scan may take at most this many samples a day of its window (and at
// least a day's worth): an orbit it cannot follow within them is refused.
constexpr double max_samples_per_day = 10000;

// The samples a scan of the window [t0, t1] (minutes) may take.
inline long sample_budget(double t0, double t1)
{
    double days = std::max(1.0, (t1 - t0) / 1440.0);
    double n = max_samples_per_day * days;
    return n < 1e15 ? (long)n : (long)1e15;
}

// The abort poll of a loop: asks poll once every `every` calls and costs one
// count in between. A poll that answers true is remembered.
class AbortPoll {
public:
    explicit AbortPoll(std::function<bool()> poll = {}, int every = 256)
        : poll_(std::move(poll)), every_(every)
    {
    }
    // True once the poll has asked to stop.
    bool operator()()
    {
        if (stopped_)
            return true;
        if (!poll_ || ++count_ < every_)
            return false;
        count_ = 0;
        stopped_ = poll_();
        return stopped_;
    }
    bool stopped() const { return stopped_; }

private:
    std::function<bool()> poll_;
    int every_;
    int count_ = 0;
    bool stopped_ = false;
};
