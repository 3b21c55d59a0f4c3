// Downloads from web servers the test starts on 127.0.0.1: answers, failures,
// redirects, timeouts and TLS with a test certificate authority.
#include "platform/fetch.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cuts the file name off the path the compiler was given and steps up one folder:
// "tests/unit/test_fetch.cpp" becomes "tests/unit/..". A relative path like this one only resolves
// from the folder the build used.
std::string source_dir()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/..";
}

// A file that can't be opened reads as an empty string, so a server log not yet created counts as
// no requests.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// tests/fetch/server.py in a process of its own, until destroyed.
class Server {
public:
    // Blocks until the server has printed its port, so a test can connect as soon as the object
    // exists. If anything fails on the way, port_ stays 0, which the suite's setup checks; tls is
    // passed on as extra arguments.
    Server(const std::string &dir, const std::string &name, std::vector<std::string> tls = {})
        : log_(dir + "/" + name + ".log")
    {
        int in[2], out[2];
        // Close-on-exec keeps a server started later from inheriting the write end of this one's
        // input. With such a copy open, closing stdin_ would bring no end of file and the
        // destructor would wait forever. The dup2 copies on 0 and 1 don't carry the flag and
        // survive the exec.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::string script = source_dir() + "/fetch/server.py";
            std::vector<const char *> argv = {"python3", script.c_str(), log_.c_str()};
            for (const std::string &a : tls)
                argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execvp("python3", const_cast<char **>(argv.data()));
            // Reached only if python3 could not be run. _exit skips the exit handlers and stdio
            // buffers this child copied from the test process.
            _exit(127);
        }
        // The parent drops the child's ends; with out[1] still open here, a child that died early
        // would leave fscanf waiting instead of at end of file.
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        FILE *f = fdopen(out[0], "r");
        if (f && fscanf(f, "%d", &port_) != 1)
            port_ = 0;
        if (f)
            fclose(f);
    }
    ~Server()
    {
        // Must come before waitpid, or each process would wait for the other.
        if (stdin_ >= 0)
            close(stdin_);   // the server ends with its standard input
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }
    std::string url(const std::string &path, const char *scheme = "http") const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    // One line per request the server took: method, path, User-Agent,
    // If-Modified-Since.
    std::vector<std::string> requests() const
    {
        // Read afresh at each call, so a test can compare the count before and after a download.
        std::vector<std::string> lines;
        std::istringstream in(read_file(log_));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

// The date the server gives the catalog; sent back as If-Modified-Since it must match for a "not
// modified" answer.
const char last_modified[] = "Mon, 21 Dec 2026 12:00:00 GMT";

// The servers and certificates are made once and shared by the suite. Their logs grow from test to
// test, so tests look at the last line or at the difference in count, not at totals.
class Fetch : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // libcurl takes proxies from these variables, and a proxy would come between the tests and
        // 127.0.0.1. It reads http_proxy in lower case only.
        for (const char *v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(v);
        char tmpl[] = "/tmp/velmor_fetch_XXXXXX";
        dir = mkdtemp(tmpl);
        // A test authority, a server certificate it signs, and one signed by
        // nobody but itself, all for 127.0.0.1.
        std::string d = dir;
        // -nodes leaves the keys without a passphrase, which nobody is there to type.
        std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // A client connecting to an address checks it against the IP entry of subjectAltName.
        std::string ip = " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1";
        // -copy_extensions carries subjectAltName from the request into the signed certificate,
        // which would otherwise lack it. The && chain makes any failed step fail the whole
        // command.
        std::string cmd = "cd " + d + " && openssl req -x509" + key + " -keyout ca.key -out ca.pem -days 2 "
                          "-subj /CN=velmor-test-ca"
                          " && openssl req" + key + " -keyout srv.key -out srv.csr" + ip +
                          " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                          "-days 2 -copy_extensions copy -out srv.pem"
                          " && openssl req -x509" + key + " -keyout self.key -out self.pem -days 2" + ip;
        ASSERT_EQ(system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
        http = new Server(d, "http");
        https = new Server(d, "https", {"--cert", d + "/srv.pem", "--key", d + "/srv.key"});
        self_signed = new Server(d, "self", {"--cert", d + "/self.pem", "--key", d + "/self.key"});
        ASSERT_TRUE(http->port() && https->port() && self_signed->port());
    }
    static void TearDownTestSuite()
    {
        // The servers stop before the folder holding their logs and keys is removed.
        delete http;
        delete https;
        delete self_signed;
        system(("rm -rf " + dir).c_str());
    }

    // Fetches into a temporary file; body gets what was written.
    FetchResult get(FetchRequest req, std::string *body = nullptr)
    {
        if (req.user_agent.empty())
            req.user_agent = "velmor/4.0";
        FILE *f = tmpfile();
        EXPECT_TRUE(f);
        FetchResult r = fetch_url(req, f);
        if (body) {
            body->clear();
            // The stream was just written; C requires a reposition or flush before it is read.
            rewind(f);
            char buf[4096];
            for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
                body->append(buf, n);
        }
        fclose(f);
        return r;
    }
    FetchResult get(const std::string &url, std::string *body = nullptr)
    {
        FetchRequest req;
        req.url = url;
        // Keeps the download that hangs down to about a second.
        req.stall_timeout_s = 1;
        return get(req, body);
    }

    static std::string dir;
    static Server *http, *https, *self_signed;
};

std::string Fetch::dir;
Server *Fetch::http, *Fetch::https, *Fetch::self_signed;

TEST_F(Fetch, CatalogWithItsLastModified)
{
    std::string body;
    FetchResult r = get(http->url("/cat.tle"), &body);
    ASSERT_EQ(r.outcome, FetchResult::fetched) << r.reason;
    EXPECT_EQ(body, read_file(fixture("sats.tle")));
    EXPECT_EQ(r.bytes, body.size());
    EXPECT_EQ(r.last_modified, last_modified);
    EXPECT_EQ(http->requests().back(), "GET /cat.tle velmor/4.0 -");
}

// libcurl is loaded at the first download; one that cannot be loaded is a
// failure of its own, with no request made, and a later download loads it.
TEST_F(Fetch, LibraryLoadedAtFirstUse)
{
    size_t before = http->requests().size();
    fetch_library("libcurl-not-here.so.4");
    FetchResult r = get(http->url("/cat.tle"));
    EXPECT_EQ(r.outcome, FetchResult::failed);
    EXPECT_EQ(r.reason, "libcurl not found");
    EXPECT_EQ(http->requests().size(), before);
    // The library name outlasts the test, so it is put back for the ones that follow. The checks
    // above are EXPECT, not ASSERT, so a failure still gets here.
    fetch_library("libcurl.so.4");
    EXPECT_EQ(get(http->url("/cat.tle")).outcome, FetchResult::fetched);
}

TEST_F(Fetch, ConditionalRequestNotModified)
{
    FetchRequest req;
    req.url = http->url("/cat.tle");
    req.if_modified_since = last_modified;
    std::string body;
    FetchResult r = get(req, &body);
    EXPECT_EQ(r.outcome, FetchResult::not_modified) << r.reason;
    EXPECT_EQ(body, "");
    EXPECT_EQ(http->requests().back(), std::string("GET /cat.tle velmor/4.0 ") + last_modified);
    // Another date: the server sends the catalog.
    req.if_modified_since = "Sun, 20 Dec 2026 12:00:00 GMT";
    EXPECT_EQ(get(req, &body).outcome, FetchResult::fetched);
    EXPECT_EQ(body, read_file(fixture("sats.tle")));
}

TEST_F(Fetch, RedirectsFollowedToFive)
{
    std::string body;
    for (const char *path : {"/redirect", "/loop/4"}) {
        FetchResult r = get(http->url(path), &body);
        EXPECT_EQ(r.outcome, FetchResult::fetched) << path << ": " << r.reason;
        EXPECT_EQ(body, read_file(fixture("sats.tle"))) << path;
    }
    // /loop/5 needs one redirect more than allowed: 1 + 5 = 6 requests are logged and the next is
    // never sent.
    size_t before = http->requests().size();
    EXPECT_EQ(get(http->url("/loop/5")).reason, "too many redirects");
    EXPECT_EQ(http->requests().size() - before, 6u) << "the first request and five redirects";
}

TEST_F(Fetch, Failures)
{
    int closed_port;
    {
        // Started and stopped only to learn a port that no longer has a listener.
        Server gone(dir, "gone");
        closed_port = gone.port();
    }
    // /to-ftp is asked over http, so its refusal shows that the scheme is checked on a redirect's
    // target too.
    const struct {
        std::string url, reason;
    } rows[] = {
        {http->url("/missing"), "HTTP 404"},
        {http->url("/short"), "cut short"},
        {http->url("/hang"), "timed out"},
        {http->url("/to-ftp"), "only http and https"},
        {"ftp://127.0.0.1/cat.tle", "only http and https"},
        {"file:///etc/passwd", "only http and https"},
        {"http://127.0.0.1:" + std::to_string(closed_port) + "/cat.tle", "could not connect"},
    };
    for (const auto &r : rows) {
        FetchResult got = get(r.url);
        EXPECT_EQ(got.outcome, FetchResult::failed) << r.url;
        EXPECT_EQ(got.reason, r.reason) << r.url;
    }
}

TEST_F(Fetch, LimitsOfTheCaller)
{
    FetchRequest req;
    req.url = http->url("/cat.tle");
    req.max_bytes = 100;
    EXPECT_EQ(get(req).reason, "too large");

    req.max_bytes = 200000000;
    req.url = http->url("/slow");
    // Aborted once part of the body has come, with its length known.
    unsigned long long seen = 0, whole = 0;
    // Returning true aborts. Calls before any body has come return false, so seen ends above 0.
    req.poll = [&](unsigned long long bytes, unsigned long long total) {
        seen = bytes;
        whole = total;
        return bytes > 0;
    };
    EXPECT_EQ(get(req).reason, "aborted");
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(whole, read_file(fixture("sats.tle")).size());

    // req is reused; the old poll would abort this download before the write error showed.
    req.poll = {};
    FILE *full = fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    // Every write to /dev/full fails for lack of space. Unbuffered, the error appears at the write
    // itself and not first at fclose, after the result is already returned.
    setvbuf(full, nullptr, _IONBF, 0);
    // Called directly because get() would supply a temporary file of its own.
    FetchResult r = fetch_url(req, full);
    fclose(full);
    EXPECT_EQ(r.reason, "can't write");
}

TEST_F(Fetch, TlsAgainstTheGivenAuthority)
{
    FetchRequest req;
    req.url = https->url("/cat.tle", "https");
    req.ca_file = dir + "/ca.pem";
    std::string body;
    FetchResult r = get(req, &body);
    EXPECT_EQ(r.outcome, FetchResult::fetched) << r.reason;
    EXPECT_EQ(body, read_file(fixture("sats.tle")));

    req.url = self_signed->url("/cat.tle", "https");
    EXPECT_EQ(get(req).reason, "certificate not trusted");
    req.url = https->url("/cat.tle", "https");
    req.ca_file.clear();   // the system's store knows no test authority
    EXPECT_EQ(get(req).reason, "certificate not trusted");
}

TEST_F(Fetch, NoRedirectFromHttpsToHttp)
{
    FetchRequest req;
    // The query tells the TLS server which port to redirect to, so a followed redirect would reach
    // the plain server and appear in its log.
    req.url = https->url("/to-http?port=" + std::to_string(http->port()), "https");
    req.ca_file = dir + "/ca.pem";
    size_t before = http->requests().size();
    FetchResult r = get(req);
    EXPECT_EQ(r.outcome, FetchResult::failed);
    // The redirect answer itself becomes the failure, unlike a refused scheme or too many
    // redirects, which have their own reasons.
    EXPECT_EQ(r.reason, "HTTP 302");
    EXPECT_EQ(http->requests().size(), before) << "the http server was asked";
}

} // namespace
