// Downloads through libcurl, the only file that names it. The library is
// loaded at the first download, not at start: most runs never fetch, and
// mapping it with all it depends on is most of a start's time. Redirects are
// followed here, one request at a time, so that each new location's scheme
// is checked before it is asked; the transfer runs in libcurl's multi
// interface, so that the caller's poll sees every tenth of a second.
#include "platform/fetch.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <strings.h>

#include <cstring>
#include <mutex>

namespace {

// libcurl's entry points, from the library loaded at the first download.
struct Curl {
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Assigned as a whole, and only after every entry point was found and libcurl initialised, so a
// failed load leaves it untouched.
Curl lib;
std::string soname = "libcurl.so.4";
bool curl_ok = false;   // lib holds the library's entry points
std::mutex curl_m;      // guards the three above

// F is deduced from the field passed in, so the cast gives the symbol the type libcurl's header
// declares. The name is a plain string the compiler cannot check against the field: keep the two
// in step. A missing symbol gives false and ends the && chain in curl_loaded.
template <class F>
bool load(void *h, const char *name, F &f)
{
    f = reinterpret_cast<F>(dlsym(h, name));
    return f != nullptr;
}

// Loads libcurl and initialises it, at the first call that finds it; false
// while it cannot be loaded.
bool curl_loaded()
{
    std::lock_guard<std::mutex> lock(curl_m);
    if (curl_ok)
        return true;
    // RTLD_NOW makes an unresolvable symbol fail here rather than in the middle of a transfer;
    // RTLD_LOCAL keeps the library's symbols out of later lookups.
    void *h = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return false;
    Curl l;
    bool all = load(h, "curl_easy_cleanup", l.easy_cleanup) &&
               load(h, "curl_easy_getinfo", l.easy_getinfo) &&
               load(h, "curl_easy_init", l.easy_init) &&
               load(h, "curl_easy_setopt", l.easy_setopt) &&
               load(h, "curl_global_init", l.global_init) &&
               load(h, "curl_multi_add_handle", l.multi_add_handle) &&
               load(h, "curl_multi_cleanup", l.multi_cleanup) &&
               load(h, "curl_multi_info_read", l.multi_info_read) &&
               load(h, "curl_multi_init", l.multi_init) &&
               load(h, "curl_multi_perform", l.multi_perform) &&
               load(h, "curl_multi_poll", l.multi_poll) &&
               load(h, "curl_multi_remove_handle", l.multi_remove_handle) &&
               load(h, "curl_slist_append", l.slist_append) &&
               load(h, "curl_slist_free_all", l.slist_free_all);
    // The order matters: global_init is called only when all is true, since otherwise its pointer
    // may be null.
    if (!all || l.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return false;
    lib = l;
    curl_ok = true;
    return true;
}

constexpr int poll_ms = 50;   // longest wait for the network between two polls

// The state of one fetch_url call, handed to both callbacks as their user pointer and kept across
// redirects. Since on_body drops every body but a 200's, bytes is still 0 when a redirect is
// followed.
struct Transfer {
    CURL *e = nullptr;
    FILE *out = nullptr;
    unsigned long long max_bytes = 0;
    unsigned long long bytes = 0;
    std::string last_modified;
    bool too_large = false;
    bool write_failed = false;
};

// A string shorter than the prefix does not match, because the comparison meets its terminator
// first.
bool starts_with_nocase(const std::string &s, const char *prefix)
{
    return strncasecmp(s.c_str(), prefix, strlen(prefix)) == 0;
}

bool is_https(const std::string &url)
{
    return starts_with_nocase(url, "https://");
}

// libcurl calls this for each piece of a body, after decoding it. Returning less than len makes
// libcurl end the transfer with CURLE_WRITE_ERROR; the flags set here let reason_of tell the
// causes apart.
size_t on_body(char *p, size_t size, size_t n, void *user)
{
    Transfer &t = *static_cast<Transfer *>(user);
    size_t len = size * n;
    long code = 0;
    lib.easy_getinfo(t.e, CURLINFO_RESPONSE_CODE, &code);
    if (code != 200)
        return len;   // the body of a redirect or an error is not kept
    // Subtracting cannot wrap, as bytes never exceeds max_bytes, while adding len to bytes might
    // overflow. With a limit of 100 and 90 written, a piece of 10 passes, and one of 11 is refused
    // before any of it is written.
    if (len > t.max_bytes - t.bytes) {
        t.too_large = true;
        return 0;
    }
    if (fwrite(p, 1, len, t.out) != len) {
        t.write_failed = true;
        return 0;
    }
    t.bytes += len;
    return len;
}

// Keeps the Last-Modified of the latest answer.
size_t on_header(char *p, size_t size, size_t n, void *user)
{
    Transfer &t = *static_cast<Transfer *>(user);
    size_t len = size * n;
    // libcurl does not end the header line with a null, so it is copied by length.
    std::string line(p, len);
    // A status line opens each answer's headers, so a date sent with a redirect does not survive
    // into the final result.
    if (starts_with_nocase(line, "HTTP/"))
        t.last_modified.clear();
    const char key[] = "last-modified:";
    if (starts_with_nocase(line, key)) {
        // sizeof counts the terminating null, so the search starts at 14, just past the colon. For
        // "Last-Modified: Tue\r\n" b is 15 and e is 17, giving "Tue". With an empty value b lands
        // on the "\r" at 14 and e on the colon at 13, so nothing is stored.
        size_t b = line.find_first_not_of(" \t", sizeof key - 1);
        size_t e = line.find_last_not_of(" \t\r\n");
        if (b != std::string::npos && e != std::string::npos && e >= b)
            t.last_modified = line.substr(b, e - b + 1);
    }
    return len;
}

std::string reason_of(CURLcode rc, const Transfer &t)
{
    switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return "certificate not trusted";
    case CURLE_OPERATION_TIMEDOUT:
        return "timed out";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return "cut short";
    case CURLE_TOO_MANY_REDIRECTS:
        return "too many redirects";
    // The announced length was over the limit; a body that outgrows it while arriving comes
    // through CURLE_WRITE_ERROR instead.
    case CURLE_FILESIZE_EXCEEDED:
        return "too large";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "only http and https";
    case CURLE_WRITE_ERROR:
        return t.too_large ? "too large" : t.write_failed ? "can't write" : "cut short";
    default:
        return "could not connect";
    }
}

// Runs one request; false when the poll aborted it.
bool perform(CURL *e, const FetchRequest &req, Transfer &t, CURLcode &rc)
{
    CURLM *m = lib.multi_init();
    if (!m) {
        rc = CURLE_OUT_OF_MEMORY;
        return true;
    }
    lib.multi_add_handle(m, e);
    bool aborted = false;
    rc = CURLE_OK;
    for (;;) {
        int running = 0;
        if (lib.multi_perform(m, &running) != CURLM_OK) {
            rc = CURLE_OUT_OF_MEMORY;
            break;
        }
        // The multi handle holds a single transfer, so none running means it has ended. Its result
        // comes only through the message queue.
        if (!running) {
            int left;
            while (CURLMsg *msg = lib.multi_info_read(m, &left))
                if (msg->msg == CURLMSG_DONE)
                    rc = msg->data.result;
            break;
        }
        curl_off_t total = -1;
        lib.easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        // Asked after each round that leaves the transfer running, so one that ends in the first
        // round never calls poll.
        if (req.poll && req.poll(t.bytes, total > 0 ? (unsigned long long)total : 0)) {
            aborted = true;
            break;
        }
        // Returns early when the network has something to do, otherwise after poll_ms, so a silent
        // server does not keep the poll from being asked.
        lib.multi_poll(m, nullptr, 0, poll_ms, nullptr);
    }
    // The easy handle is detached before the multi handle goes, and stays usable for the next hop.
    lib.multi_remove_handle(m, e);
    lib.multi_cleanup(m);
    return !aborted;
}

// These settings hold for every hop; only the URL changes. libcurl keeps the pointers to t and
// headers without copying what they point to, so both must outlive the last perform.
void set_options(CURL *e, const FetchRequest &req, Transfer &t, curl_slist *headers)
{
    lib.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as an ordinary answer, for fetch_url to check and follow.
    lib.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    lib.easy_setopt(e, CURLOPT_USERAGENT, req.user_agent.c_str());
    lib.easy_setopt(e, CURLOPT_CONNECTTIMEOUT, req.connect_timeout_s);
    // Together with the next option: under one byte a second for stall_timeout_s seconds ends as
    // "timed out". The whole transfer has no time limit.
    lib.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);   // bytes per second
    lib.easy_setopt(e, CURLOPT_LOW_SPEED_TIME, req.stall_timeout_s);
    lib.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)req.max_bytes);
    lib.easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");   // whatever libcurl can decode
    if (!req.ca_file.empty())
        lib.easy_setopt(e, CURLOPT_CAINFO, req.ca_file.c_str());
    lib.easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    lib.easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    lib.easy_setopt(e, CURLOPT_WRITEDATA, &t);
    lib.easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    lib.easy_setopt(e, CURLOPT_HEADERDATA, &t);
}

// The outcome stays at its default, failed; bytes tells the caller how much of a body is already
// in out.
FetchResult failure(std::string reason, const Transfer &t)
{
    FetchResult r;
    r.reason = std::move(reason);
    r.bytes = t.bytes;
    return r;
}

} // namespace

void fetch_library(const std::string &name)
{
    std::lock_guard<std::mutex> lock(curl_m);
    soname = name;
    // Makes the next curl_loaded open the library under the new name, even if one was loaded
    // before.
    curl_ok = false;
}

bool fetch_available()
{
    return curl_loaded();
}

bool fetch_scheme_ok(const std::string &url)
{
    return starts_with_nocase(url, "http://") || is_https(url);
}

FetchResult fetch_url(const FetchRequest &req, FILE *out)
{
    Transfer t;
    t.out = out;
    t.max_bytes = req.max_bytes;
    // Checked before loading, so an unusable URL does not cost a load of the library.
    if (!fetch_scheme_ok(req.url))
        return failure("only http and https", t);
    if (!curl_loaded())
        return failure("libcurl not found", t);
    CURL *e = lib.easy_init();
    if (!e)
        return failure("could not connect", t);
    t.e = e;
    curl_slist *headers = nullptr;
    if (!req.if_modified_since.empty())
        headers = lib.slist_append(headers, ("If-Modified-Since: " + req.if_modified_since).c_str());
    set_options(e, req, t, headers);

    FetchResult r;
    std::string url = req.url;
    // hop counts the redirects already followed. With max_redirects at 5, hops 0 to 4 may follow
    // one and a redirect at hop 5 fails, so at most six requests are made.
    for (int hop = 0;; hop++) {
        lib.easy_setopt(e, CURLOPT_URL, url.c_str());
        CURLcode rc;
        // Tested before rc, which is still CURLE_OK after an abort.
        if (!perform(e, req, t, rc)) {
            r = failure("aborted", t);
            break;
        }
        if (rc != CURLE_OK) {
            r = failure(reason_of(rc, t), t);
            break;
        }
        long code = 0;
        lib.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
        char *next = nullptr;
        lib.easy_getinfo(e, CURLINFO_REDIRECT_URL, &next);
        if (code / 100 == 3 && next) {
            // The string at next belongs to the handle, so it is copied before another request is
            // made on it.
            std::string to = next;
            if (!fetch_scheme_ok(to)) {
                r = failure("only http and https", t);
                break;
            }
            // Leaving https for http would give up what https promised;
            // the redirect is not followed, and its status is the answer.
            bool downgrade = is_https(url) && !is_https(to);
            if (!downgrade && hop < req.max_redirects) {
                url = to;
                continue;
            }
            if (!downgrade) {
                r = failure("too many redirects", t);
                break;
            }
        }
        if (code == 200) {
            r.outcome = FetchResult::fetched;
        } else if (code == 304 && !req.if_modified_since.empty()) {
            // A 304 that no condition asked for falls through to the failure "HTTP 304".
            r.outcome = FetchResult::not_modified;
        } else {
            r = failure("HTTP " + std::to_string(code), t);
            break;
        }
        r.bytes = t.bytes;
        r.last_modified = t.last_modified;
        break;
    }
    // Every break out of the loop arrives here, so the list and the handle are released on success
    // and failure alike. Without a condition the list is null, which libcurl accepts.
    lib.slist_free_all(headers);
    lib.easy_cleanup(e);
    return r;
}
