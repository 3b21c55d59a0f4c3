// The daemon link: its answers, deadlines and reconnection against a
// stand-in server of the test's own (silence, late answers, refusals,
// garbage, a closed connection), and the protocol against the real
// rotctld and rigctld on 127.0.0.1, started at free ports with -T and
// stopped by their pids.
#include "platform/hamlib_net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using Outcome = DaemonLink::Outcome;

// A listening socket on 127.0.0.1 at a free port.
int listen_free(int &port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr *)&a, sizeof a);
    listen(fd, 8);
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr *)&a, &len);
    port = ntohs(a.sin_port);
    return fd;
}

int free_port()
{
    int port;
    close(listen_free(port));
    return port;
}

// A server that answers each command line by what reply() says: the text
// to send (empty: nothing), after a delay; "CLOSE" closes the connection.
class StandIn {
public:
    struct Reply {
        std::string text;
        int delay_ms = 0;
    };
    explicit StandIn(std::function<Reply(const std::string &)> reply) : reply_(std::move(reply))
    {
        fd_ = listen_free(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~StandIn()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) != 1)
                continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            connections_++;
            talk(c);
            close(c);
        }
    }
    void talk(int c)
    {
        std::string in;
        while (!stop_) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 20) != 1)
                continue;
            char buf[256];
            ssize_t k = recv(c, buf, sizeof buf, 0);
            if (k <= 0)
                return;
            in.append(buf, (size_t)k);
            size_t nl;
            while ((nl = in.find('\n')) != std::string::npos) {
                Reply r = reply_(in.substr(0, nl));
                in.erase(0, nl + 1);
                if (r.text == "CLOSE")
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(r.delay_ms));
                if (!r.text.empty())
                    ::send(c, r.text.data(), r.text.size(), MSG_NOSIGNAL);
            }
        }
    }
    std::function<Reply(const std::string &)> reply_;
    int fd_, port_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
};

// Runs the link until the exchange just started ends (3 s at most).
DaemonLink::Answer finish(DaemonLink &l)
{
    DaemonLink::Answer a;
    double end = link_clock() + 3;
    while (!l.take(a) && link_clock() < end) {
        if (l.fd() >= 0) {
            pollfd p{l.fd(), (short)(POLLIN | (l.wants_write() ? POLLOUT : 0)), 0};
            poll(&p, 1, 10);
        } else {
            usleep(10000);
        }
        l.pump(link_clock());
    }
    return a;
}

TEST(DaemonLink, HostAndPort)
{
    struct Case {
        const char *text;
        bool ok;
        const char *host;
        int port;
    } cases[] = {
        {"127.0.0.1:4533", true, "127.0.0.1", 4533}, {"localhost:1", true, "localhost", 1},
        {"[::1]:4532", true, "::1", 4532},          {"::1:4532", false, "", 0},
        {"host:0", false, "", 0},                    {"host:65536", false, "", 0},
        {"host:", false, "", 0},                     {":4533", false, "", 0},
        {"host", false, "", 0},                      {"host:45x", false, "", 0},
        {"host:99999999999999999999", false, "", 0}, {"[]:4533", false, "", 0},
    };
    for (const Case &c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(parse_host_port(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

TEST(DaemonLink, AnswersRefusalsAndSilence)
{
    StandIn s([](const std::string &cmd) -> StandIn::Reply {
        if (cmd == "p")
            return {"12.50\n34.25\n"};
        if (cmd == "P 1.00 2.00")
            return {"RPRT 0\n"};
        if (cmd == "P 3.00 4.00")
            return {"RPRT -1\n"};
        if (cmd == "p late")
            return {"99\n", 700};
        if (cmd == "long")
            return {std::string(1000, 'x')};
        return {};   // ignored, as a daemon may ignore what it does not know
    });
    DaemonLink l("127.0.0.1", s.port());
    double now = link_clock();
    ASSERT_TRUE(rot_ask_position(l, now));
    DaemonLink::Answer a = finish(l);
    double az, el;
    ASSERT_TRUE(rot_read_position(a, az, el));
    EXPECT_EQ(az, 12.5);
    EXPECT_EQ(el, 34.25);
    // An answer that is already there when the asking call reads is timed
    // at that call's moment: a round trip of 0.
    EXPECT_GE(l.round_trip(), 0);
    EXPECT_LT(l.round_trip(), 0.5);

    ASSERT_TRUE(rot_send_position(l, 1, 2, link_clock()));
    EXPECT_EQ(finish(l).outcome, Outcome::ok);
    ASSERT_TRUE(rot_send_position(l, 3, 4, link_clock()));
    a = finish(l);
    EXPECT_EQ(a.outcome, Outcome::refused);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(s.connections(), 1);

    // Silence: no answer after the deadline, and the connection is dropped.
    for (const char *cmd : {"XYZ", "p late", "long"}) {
        while (!l.send(cmd, 1, link_clock()))
            usleep(20000);   // at most one connection a second
        a = finish(l);
        EXPECT_EQ(a.outcome, Outcome::no_answer) << cmd;
        if (std::string(cmd) != "long") {
            EXPECT_GE(a.received - a.sent, DaemonLink::deadline_s) << cmd;
            EXPECT_LT(a.received - a.sent, DaemonLink::deadline_s + 0.2) << cmd;
        }
        EXPECT_EQ(l.fd(), -1) << cmd;
    }
    // The late answer to "p late" never stands for the next query's.
    double t = link_clock();
    while (!rot_ask_position(l, link_clock()))
        usleep(20000);
    EXPECT_LE(link_clock() - t, DaemonLink::retry_s + 0.1);
    a = finish(l);
    ASSERT_TRUE(rot_read_position(a, az, el));
    EXPECT_EQ(az, 12.5);

    // Values that must never go out.
    for (double bad : {(double)NAN, (double)INFINITY, -(double)INFINITY})
        EXPECT_FALSE(rot_send_position(l, bad, 10, link_clock()));
    for (double hz : {-1.0, 300e9 + 1, (double)NAN, (double)INFINITY})
        EXPECT_FALSE(rig_send_frequency(l, 0, hz, link_clock()));
    EXPECT_FALSE(rig_send_frequency(l, 2, 145e6, link_clock()));
}

TEST(DaemonLink, ClosedConnectionAndRetryPace)
{
    StandIn s([](const std::string &cmd) -> StandIn::Reply {
        return cmd == "F 1" ? StandIn::Reply{"CLOSE"} : StandIn::Reply{"RPRT 0\n"};
    });
    DaemonLink l("127.0.0.1", s.port());
    ASSERT_TRUE(rig_send_frequency(l, 0, 1, link_clock()));
    EXPECT_EQ(finish(l).outcome, Outcome::no_answer);
    // Straight after, no new attempt is made; within a second or so it is.
    EXPECT_FALSE(rig_send_frequency(l, 0, 2, link_clock()));
    double t = link_clock();
    while (!rig_send_frequency(l, 0, 2, link_clock()))
        usleep(10000);
    EXPECT_GE(link_clock() - t, 0.3);
    EXPECT_EQ(finish(l).outcome, Outcome::ok);
    EXPECT_EQ(s.connections(), 2);

    // Nobody listening: refused connections, tried at most once a second.
    int port = free_port();
    DaemonLink none("127.0.0.1", port);
    int sends = 0;
    double end = link_clock() + 2.2;
    while (link_clock() < end) {
        if (none.send("p", 2, link_clock())) {
            sends++;
            EXPECT_EQ(finish(none).outcome, Outcome::no_answer);
        }
        usleep(20000);
    }
    EXPECT_GE(sends, 2);
    EXPECT_LE(sends, 3);
}

// A daemon of libhamlib-utils on 127.0.0.1 at port, with -T; killed by pid.
struct Daemon {
    pid_t pid = -1;
    Daemon(const char *prog, int port, const std::vector<std::string> &more = {})
    {
        std::vector<std::string> args = {prog, "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port)};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, prog, nullptr, nullptr, argv.data(), environ) != 0)
            pid = -1;
    }
    ~Daemon() { stop(); }
    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

bool have(const char *prog)
{
    std::string cmd = std::string("command -v ") + prog + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// Asks until the daemon answers (it needs a moment to listen).
DaemonLink::Answer ask_until_answered(DaemonLink &l, const std::function<bool()> &send)
{
    DaemonLink::Answer a;
    double end = link_clock() + 5;
    while (link_clock() < end) {
        if (send()) {
            a = finish(l);
            if (a.outcome != Outcome::no_answer)
                return a;
        }
        usleep(50000);
    }
    return a;
}

TEST(DaemonLink, RealRotctld)
{
    if (!have("rotctld"))
        GTEST_SKIP() << "rotctld missing (libhamlib-utils)";
    int port = free_port();
    Daemon d("rotctld", port, {"-C", "max_el=180"});
    DaemonLink l("127.0.0.1", port);
    DaemonLink::Answer a = ask_until_answered(l, [&] { return rot_send_position(l, 200, 120, link_clock()); });
    EXPECT_EQ(a.outcome, Outcome::ok) << "a flip rotator takes an elevation of 120";
    ASSERT_TRUE(rot_ask_position(l, link_clock()));
    double az = NAN, el = NAN;
    EXPECT_TRUE(rot_read_position(finish(l), az, el));
    EXPECT_TRUE(std::isfinite(az) && std::isfinite(el));
    ASSERT_TRUE(rot_send_position(l, 100, 200, link_clock()));
    EXPECT_EQ(finish(l).outcome, Outcome::refused);

    // Stopped: no answer; started again on the same port: answered again.
    d.stop();
    while (!rot_ask_position(l, link_clock()))
        usleep(20000);
    EXPECT_EQ(finish(l).outcome, Outcome::no_answer);
    Daemon again("rotctld", port, {"-C", "max_el=180"});
    a = ask_until_answered(l, [&] { return rot_ask_position(l, link_clock()); });
    EXPECT_TRUE(rot_read_position(a, az, el));
}

TEST(DaemonLink, RealRigctld)
{
    if (!have("rigctld"))
        GTEST_SKIP() << "rigctld missing (libhamlib-utils)";
    int port = free_port();
    Daemon d("rigctld", port);
    DaemonLink l("127.0.0.1", port);
    DaemonLink::Answer a = ask_until_answered(l, [&] { return rig_send_frequency(l, 0, 437801234, link_clock()); });
    EXPECT_EQ(a.outcome, Outcome::ok);
    ASSERT_TRUE(rig_send_frequency(l, 1, 145990000, link_clock()));
    EXPECT_EQ(finish(l).outcome, Outcome::ok);
    ASSERT_TRUE(l.send("f", 1, link_clock()));
    a = finish(l);
    ASSERT_EQ(a.lines.size(), 1u);
    EXPECT_EQ(a.lines[0], "437801234");
    ASSERT_TRUE(l.send("i", 1, link_clock()));
    a = finish(l);
    ASSERT_EQ(a.lines.size(), 1u);
    EXPECT_EQ(a.lines[0], "145990000");
}

} // namespace
