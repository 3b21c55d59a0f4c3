// TRACK's timing: how late each moment's line is written after the moment
// itself, with the moment's values computed ahead, the links to a rotator
// and a rig served between moments, and the line formatted and written at
// the moment. The loop runs at a period of 50 ms here, so that a run takes
// a few seconds; its work at each moment is TRACK's at each second. The
// counters are the mean and greatest lateness in milliseconds; the target
// is 20 ms.
#include "driver/driver.h"
#include "driver/track.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include "command.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A daemon on 127.0.0.1 that answers every command at once: "RPRT 0", or a
// position for "p".
class Responder {
public:
    Responder()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, (sockaddr *)&a, sizeof a);
        listen(fd_, 4);
        socklen_t len = sizeof a;
        getsockname(fd_, (sockaddr *)&a, &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Responder()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }

private:
    void serve()
    {
        std::vector<pollfd> fds{{fd_, POLLIN, 0}};
        while (!stop_) {
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            for (size_t i = 0; i < fds.size(); i++) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                if (i == 0) {
                    int c = accept(fd_, nullptr, nullptr);
                    if (c >= 0)
                        fds.push_back({c, POLLIN, 0});
                    continue;
                }
                char buf[512];
                ssize_t k = recv(fds[i].fd, buf, sizeof buf, 0);
                if (k <= 0) {
                    close(fds[i].fd);
                    fds.erase(fds.begin() + (long)i);
                    break;
                }
                for (ssize_t j = 0; j < k; j++)
                    if (buf[j] == '\n') {
                        bool query = j > 0 && buf[j - 1] == 'p';
                        const char *r = query ? "10.00\n20.00\n" : "RPRT 0\n";
                        send(fds[i].fd, r, strlen(r), MSG_NOSIGNAL);
                    }
            }
        }
        for (size_t i = 1; i < fds.size(); i++)
            close(fds[i].fd);
    }
    int fd_, port_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// A station-like orbit whose epoch is today, over a mid-latitude site, with
// frequencies, a flip rotator and a rig.
void setup(int rot_port, int rig_port)
{
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    command("LAT 40 LON -105.25 HEIGHT 1.6 ZONE 0");
    command("I 51.64 RAAN 125.4 E .0005 AOP 90 MA 270");
    command("MM 15.50123456 MMDOT .00016 B .00029");
    time_t now = time(nullptr);
    struct tm u;
    gmtime_r(&now, &u);
    char ep[64];
    snprintf(ep, sizeof ep, "EPOCH %02d%03d.0", u.tm_year % 100, u.tm_yday + 1);
    command(ep);
    command("FREQ 437.8 145.99");
    std::string rot = "ROTATOR 127.0.0.1:" + std::to_string(rot_port) + " 0 360 180";
    std::string rig = "RIG 127.0.0.1:" + std::to_string(rig_port);
    command(rot.c_str());
    command(rig.c_str());
}

void BM_TrackLateness(benchmark::State &state)
{
    Responder rot, rig;
    setup(rot.port(), rig.port());
    FILE *sink = fopen("/dev/null", "w");
    TrackLateness all;
    for (auto _ : state) {
        TrackLateness l = track_lateness_for_bench(0.05, 40, sink);
        all.mean_ms += l.mean_ms * (double)l.lines;
        all.lines += l.lines;
        all.max_ms = std::max(all.max_ms, l.max_ms);
    }
    fclose(sink);
    state.counters["lines"] = (double)all.lines;
    state.counters["mean_late_ms"] = all.lines ? all.mean_ms / (double)all.lines : 0;
    state.counters["max_late_ms"] = all.max_ms;
}
BENCHMARK(BM_TrackLateness)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
