// Rotator and rig daemons over TCP: the plain text protocol of their
// network daemons, one command line out and its answer lines back. The
// only code that knows the protocol's words and the sockets under it.
#pragma once

#include <string>
#include <vector>

// host:port as ROTATOR and RIG take it: false unless the port is 1..65535
// and the host is not empty. A numeric IPv6 host goes in brackets.
bool parse_host_port(const std::string &text, std::string &host, int &port);

// Seconds on a monotonic clock: the links' deadlines are measured on it.
double link_clock();

// One connection to a daemon. It never blocks: send() starts an exchange,
// pump() moves it on whenever fd() is ready or next_deadline() is due, and
// take() hands over its outcome once. A connection, and each answer, has
// deadline_s; an exchange that misses it, a closed connection or a garbled
// answer drops the connection, so that no late answer is ever taken for a
// later command's. A new connection is tried at most once every retry_s.
class DaemonLink {
public:
    static constexpr double deadline_s = 0.5;
    static constexpr double retry_s = 1.0;

    enum class Outcome { ok, refused, no_answer };
    struct Answer {
        Outcome outcome = Outcome::no_answer;
        int code = 0;                      // the RPRT code of a refusal
        std::vector<std::string> lines;    // a query's answer lines
        double sent = 0, received = 0;     // link_clock() seconds
    };

    // Looks the host up at once (a name may take a while to resolve; the
    // connections then use the address found; a name that does not resolve
    // leaves a link that never answers).
    DaemonLink(std::string host, int port);
    ~DaemonLink();
    DaemonLink(const DaemonLink &) = delete;
    DaemonLink &operator=(const DaemonLink &) = delete;

    // Starts an exchange: cmd (one line, without its end) and the number of
    // answer lines a success brings (1: a set command's "RPRT 0"). False,
    // with nothing sent, while another exchange is under way or while no
    // connection may be tried yet.
    bool send(const std::string &cmd, int lines, double now);
    void pump(double now);
    bool busy() const { return phase_ != Phase::idle; }
    // The outcome of the last exchange, once: false while it runs or when
    // it was taken already.
    bool take(Answer &a);

    int fd() const { return fd_; }
    bool wants_write() const { return phase_ == Phase::connecting || !out_.empty(); }
    // When pump() must run at the latest: the running exchange's deadline
    // (a large value when idle).
    double next_deadline() const;
    // The last answered exchange's round trip, seconds (0 before any).
    double round_trip() const { return rtt_; }
    const std::string &host() const { return host_; }
    int port() const { return port_; }

private:
    enum class Phase { idle, connecting, waiting };
    void drop();
    void finish(Outcome o, int code, double now);
    bool start_connect(double now);
    bool resolve();
    void read_lines(double now);

    std::string host_;
    int port_;
    int fd_ = -1;
    Phase phase_ = Phase::idle;
    double tried_ = -1e9;       // the last connection attempt
    double sent_ = 0;           // the running exchange's start
    int want_ = 0;              // answer lines still expected
    std::string out_, in_;      // bytes to write, bytes read and not yet a line
    Answer answer_;
    bool fresh_ = false;        // answer_ not yet taken
    double rtt_ = 0;
    alignas(8) unsigned char addr_[128] = {};   // the host's socket address, once resolved
    unsigned addr_len_ = 0;                     // its length; 0: not resolved
};

// The protocol's commands. Each refuses, without sending, a value it must
// never carry: not finite, or a frequency outside 0 .. 300 GHz.
// Rotator: "P az el" (degrees, as the rotator counts them), "p" (two lines).
bool rot_send_position(DaemonLink &l, double az, double el, double now);
bool rot_ask_position(DaemonLink &l, double now);
// Reads az and el from the answer to rot_ask_position.
bool rot_read_position(const DaemonLink::Answer &a, double &az, double &el);
// Rig: vfo 0 is the receive frequency ("F hz"), vfo 1 the transmit
// frequency of split operation ("I hz"), in Hz.
constexpr double rig_hz_max = 300e9;
bool rig_send_frequency(DaemonLink &l, int vfo, double hz, double now);
