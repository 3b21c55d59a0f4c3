// The daemons' plain text protocol over a non-blocking TCP socket.
//
// A set command is answered by one line "RPRT n", n = 0 on success; a
// query by its value lines, or by one "RPRT n" line (n < 0) when it fails.
// A daemon may ignore a command it does not know; the deadline covers that.
#include "platform/hamlib_net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each exchange runs through one state machine: send() opens a socket if none is open, queues the
// command and calls pump(), which finishes the connect, writes, reads and checks the deadline as
// far as the socket allows at that moment. read_lines() cuts the bytes into lines, and every
// exchange ends in finish(), which stores the outcome for take(). The caller passes the time in,
// so the times given to one link must come from the same clock. The rot_ and rig_ functions only
// build commands and read answers on top of that.
constexpr size_t line_max = 256;   // bytes of an answer line; a longer one is garbage

// False makes the caller count the line as a value. The number is clamped before the cast, so
// 99999999999 becomes 1000000 instead of wrapping in an int.
bool rprt_line(const std::string &line, int &code)
{
    if (line.compare(0, 5, "RPRT ") != 0)
        return false;
    char *end;
    long v = strtol(line.c_str() + 5, &end, 10);
    if (end == line.c_str() + 5)
        return false;
    code = (int)std::max(-1000000L, std::min(1000000L, v));
    return true;
}

} // namespace

// The last colon splits: "[::1]:4533" gives ::1 and 4533, while "::1:4533" is refused. On failure
// host may already be overwritten; port is set only on success.
bool parse_host_port(const std::string &text, std::string &host, int &port)
{
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return false;
    host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false;   // an IPv6 address needs its brackets
    }
    long p = 0;
    for (size_t i = colon + 1; i < text.size(); i++) {
        // Testing p before each digit keeps it from overflowing: 655360 stops at its sixth digit,
        // 65536 at the range check below.
        if (text[i] < '0' || text[i] > '9' || p > 65535)
            return false;
        p = p * 10 + (text[i] - '0');
    }
    if (p < 1 || p > 65535)
        return false;
    port = (int)p;
    return true;
}

double link_clock()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

DaemonLink::DaemonLink(std::string host, int port) : host_(std::move(host)), port_(port)
{
    resolve();
}

// Keeps only the first address found, IPv4 or IPv6. On failure addr_len_ stays 0, which
// start_connect() checks.
bool DaemonLink::resolve()
{
    addrinfo hints{}, *res = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    char service[8];
    snprintf(service, sizeof service, "%d", port_);
    if (getaddrinfo(host_.c_str(), service, &hints, &res) != 0 || !res)
        return false;
    if (res->ai_addrlen <= sizeof addr_) {
        memcpy(addr_, res->ai_addr, res->ai_addrlen);
        addr_len_ = (unsigned)res->ai_addrlen;
    }
    freeaddrinfo(res);
    return addr_len_ > 0;
}

DaemonLink::~DaemonLink()
{
    if (fd_ >= 0)
        close(fd_);
}

// Leaves phase_, answer_ and fresh_ alone, so a finished answer can still be taken after the
// connection is gone.
void DaemonLink::drop()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    out_.clear();
    in_.clear();
}

void DaemonLink::finish(Outcome o, int code, double now)
{
    answer_.outcome = o;
    answer_.code = code;
    answer_.sent = sent_;
    answer_.received = now;
    fresh_ = true;
    phase_ = Phase::idle;
    if (o == Outcome::no_answer)
        drop();
    else
        rtt_ = now - sent_;
}

// tried_ is set before the attempt, so a failed one counts too: after a try at 10.0 s, 10.7 is
// refused and 11.0 allowed.
bool DaemonLink::start_connect(double now)
{
    if (now - tried_ < retry_s)
        return false;
    tried_ = now;
    if (addr_len_ == 0)
        return false;   // a name that did not resolve: not looked up again within TRACK
    sockaddr_storage a;
    static_assert(sizeof a <= sizeof addr_);
    memcpy(&a, addr_, sizeof a);
    int fd = socket(a.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);   // a line goes out at once
    int r = connect(fd, (const sockaddr *)&a, addr_len_);
    if (r != 0 && errno != EINPROGRESS) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

// An answer not yet taken is discarded here. True means only that the exchange began: the pump()
// below may already have ended it, even with no_answer.
bool DaemonLink::send(const std::string &cmd, int lines, double now)
{
    if (busy())
        return false;
    bool connecting = false;
    if (fd_ < 0) {
        if (!start_connect(now))
            return false;
        connecting = true;
    }
    fresh_ = false;
    answer_ = Answer{};
    in_.clear();
    out_ = cmd + "\n";
    want_ = lines;
    sent_ = now;
    phase_ = connecting ? Phase::connecting : Phase::waiting;
    pump(now);
    return true;
}

void DaemonLink::read_lines(double now)
{
    char buf[512];
    for (;;) {
        ssize_t k = recv(fd_, buf, sizeof buf, 0);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (k <= 0) {
            finish(Outcome::no_answer, 0, now);   // closed, or an error
            return;
        }
        in_.append(buf, (size_t)k);
        size_t nl;
        // finish() changes phase_, which stops the loop and leaves surplus bytes in in_ for the
        // check below. With want_ 2, "181.50" brings it to 1 and "45.00" to 0, ending the
        // exchange.
        while (phase_ == Phase::waiting && (nl = in_.find('\n')) != std::string::npos) {
            std::string line = in_.substr(0, nl);
            in_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            int code;
            if (rprt_line(line, code)) {
                finish(code == 0 ? Outcome::ok : Outcome::refused, code, now);
            } else {
                answer_.lines.push_back(line);
                if (--want_ == 0)
                    finish(Outcome::ok, 0, now);
            }
        }
        if (phase_ != Phase::waiting) {
            if (!in_.empty())
                drop();   // more than was asked for: nothing of it can be trusted
            return;
        }
        // Whole lines are already cut out, so this measures an unfinished line and keeps in_ from
        // growing without end.
        if (in_.size() > line_max) {
            finish(Outcome::no_answer, 0, now);
            return;
        }
    }
}

void DaemonLink::pump(double now)
{
    if (phase_ == Phase::idle) {
        // Bytes nobody asked for, or the daemon closing: start afresh.
        if (fd_ >= 0) {
            char c;
            // Peeking tells the cases apart without waiting: 0 is a close, 1 a stray byte, EAGAIN
            // a quiet connection that is kept.
            ssize_t k = recv(fd_, &c, 1, MSG_PEEK);
            if (k >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                drop();
        }
        return;
    }
    if (phase_ == Phase::connecting) {
        pollfd p{fd_, POLLOUT, 0};
        // A zero timeout only asks. Readiness also comes with a failed connect, so SO_ERROR has to
        // tell which it was.
        if (poll(&p, 1, 0) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
                finish(Outcome::no_answer, 0, now);
                return;
            }
            phase_ = Phase::waiting;
        }
    }
    if (phase_ == Phase::waiting && !out_.empty()) {
        // A short write keeps the rest in out_, so wants_write() stays true. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE that could end the program.
        ssize_t k = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (k > 0)
            out_.erase(0, (size_t)k);
        else if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            finish(Outcome::no_answer, 0, now);
            return;
        }
    }
    if (phase_ == Phase::waiting)
        read_lines(now);
    // Tested after reading, so an answer that has already arrived counts even when pump() runs
    // late. The limit covers connecting and waiting together.
    if (phase_ != Phase::idle && now - sent_ >= deadline_s)
        finish(Outcome::no_answer, 0, now);
}

bool DaemonLink::take(Answer &a)
{
    if (!fresh_)
        return false;
    fresh_ = false;
    a = answer_;
    return true;
}

double DaemonLink::next_deadline() const
{
    return busy() ? sent_ + deadline_s : 1e300;
}

bool rot_send_position(DaemonLink &l, double az, double el, double now)
{
    if (!std::isfinite(az) || !std::isfinite(el))
        return false;
    char cmd[64];
    snprintf(cmd, sizeof cmd, "P %.2f %.2f", az, el);
    return l.send(cmd, 1, now);
}

bool rot_ask_position(DaemonLink &l, double now)
{
    return l.send("p", 2, now);
}

bool rot_read_position(const DaemonLink::Answer &a, double &az, double &el)
{
    // A query may also end as ok on "RPRT 0" with no lines, hence the count. az and el stay
    // untouched unless both numbers parse.
    if (a.outcome != DaemonLink::Outcome::ok || a.lines.size() != 2)
        return false;
    char *e1, *e2;
    double x = strtod(a.lines[0].c_str(), &e1), y = strtod(a.lines[1].c_str(), &e2);
    if (e1 == a.lines[0].c_str() || e2 == a.lines[1].c_str() || !std::isfinite(x) || !std::isfinite(y))
        return false;
    az = x;
    el = y;
    return true;
}

bool rig_send_frequency(DaemonLink &l, int vfo, double hz, double now)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too. For
    // vfo 1 and 145800000.4 the command is "I 145800000", in whole hertz.
    if (!(hz >= 0 && hz <= rig_hz_max) || (vfo != 0 && vfo != 1))
        return false;
    char cmd[64];
    snprintf(cmd, sizeof cmd, "%c %.0f", vfo == 0 ? 'F' : 'I', hz);
    return l.send(cmd, 1, now);
}
