// Downloading one document over HTTP or HTTPS.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

struct FetchRequest {
    std::string url;
    std::string user_agent;
    std::string if_modified_since;   // a Last-Modified to send; empty: unconditional
    std::string ca_file;             // the certificates to trust; empty: the system's store
    long connect_timeout_s = 30;
    long stall_timeout_s = 30;       // without a byte received
    unsigned long long max_bytes = 200000000;   // of the body
    int max_redirects = 5;
    // Called several times a second while the transfer runs, with the body's
    // bytes so far and its whole length (0 when unknown); true aborts it.
    std::function<bool(unsigned long long bytes, unsigned long long total)> poll;
};

struct FetchResult {
    enum Outcome { fetched, not_modified, failed } outcome = failed;
    std::string reason;              // why it failed: "HTTP 404", "timed out", ...
    unsigned long long bytes = 0;    // of the body written
    std::string last_modified;       // the server's, when it sent one
};

// True when the URL is an http or https one.
bool fetch_scheme_ok(const std::string &url);

// The shared library that downloads are made with, loaded at the first
// fetch_url: libcurl's, unless named otherwise before (a test names one
// that is missing).
void fetch_library(const std::string &name);

// Loads the download library now, as the first fetch_url would; true when
// it could be loaded.
bool fetch_available();

// Requests the URL, following up to max_redirects redirects to http or https
// (none from https to http), and writes the body of a 200 answer to out. A
// 304 to a conditional request is not_modified. Every other end is failed,
// with out holding part of a body or nothing; "libcurl not found" when the
// library cannot be loaded.
FetchResult fetch_url(const FetchRequest &req, FILE *out);
