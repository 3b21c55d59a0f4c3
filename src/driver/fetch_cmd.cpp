// FETCH: downloads an element file and OPENs it, or a magnitude table and
// reads it as MAGNITUDES does; MAXAGE: how old a copy may be before FETCH
// asks the server again.
//
// A small record per destination file, in the user's cache folder, keeps
// the URL, the server's Last-Modified, the moment of the last answer (200
// or 304) and the file's size and modification time as written. While it
// matches the URL and the file and is younger than MAXAGE, no request is
// made; after that the request is conditional. The catalogs' operators ask
// for no more than one download every two hours, hence MAXAGE's 0200.
#include "driver/args.h"
#include "driver/driver.h"
#include "driver/internal.h"
#include "platform/console.h"
#include "platform/fetch.h"
#include "platform/files.h"
#include "readel/readel.h"
#include "util/util.h"
#include "velmor.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace {

double maxage = 120;   // MAXAGE, minutes

constexpr char state_magic[] = "velmor fetch state 1";

struct FetchState {
    std::string path;            // the destination, absolute
    std::string url;             // as typed
    std::string last_modified;   // the server's; empty when it sent none
    long long answered = 0;      // the last 200 or 304, seconds since 1970
    unsigned long long size = 0; // the file as written
    long long mtime_ns = 0;
};

// The record's file: named by a hash of the destination's absolute path
// (FNV-1a, 64 bits), which the record repeats, so that two paths of one
// hash never take each other's record.
std::string state_file(const std::string &path)
{
    std::string folder = user_cache_folder();
    if (folder.empty())
        return "";
    uint64_t h = 14695981039346656037ULL;
    for (unsigned char c : path)
        h = (h ^ c) * 1099511628211ULL;
    char name[17];
    snprintf(name, sizeof name, "%016" PRIx64, h);
    return folder + "/velmor/fetch/" + name;
}

// The record of the destination; false when there is none that reads.
bool read_state(const std::string &path, FetchState &st)
{
    std::string file = state_file(path);
    std::ifstream in(file, std::ios::binary);
    std::string magic, line;
    if (file.empty() || !std::getline(in, magic) || magic != state_magic)
        return false;
    int fields = 0;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return false;
        std::string key = line.substr(0, eq), v = line.substr(eq + 1);
        char *end = nullptr;
        if (key == "path")
            st.path = v;
        else if (key == "url")
            st.url = v;
        else if (key == "last-modified")
            st.last_modified = v;
        else if (key == "answered")
            st.answered = strtoll(v.c_str(), &end, 10);
        else if (key == "size")
            st.size = strtoull(v.c_str(), &end, 10);
        else if (key == "mtime")
            st.mtime_ns = strtoll(v.c_str(), &end, 10);
        else
            return false;
        if (end && (end == v.c_str() || *end))
            return false;
        fields++;
    }
    return fields == 6 && st.path == path;
}

// Writes the record whole; a record that cannot be written is no failure.
void write_state(const FetchState &st)
{
    std::string file = state_file(st.path);
    if (file.empty() || !make_folders(file.substr(0, file.rfind('/'))))
        return;
    ReplacementFile out(file.c_str());
    if (!out.ok())
        return;
    fprintf(out.stream(), "%s\npath=%s\nurl=%s\nlast-modified=%s\nanswered=%lld\nsize=%llu\nmtime=%lld\n",
            state_magic, st.path.c_str(), st.url.c_str(), st.last_modified.c_str(), st.answered, st.size,
            st.mtime_ns);
    out.commit();
}

// The record for the URL and the file as they are now: the same URL, and the
// file of the size and modification time it was written with.
bool state_matches(const FetchState &st, const std::string &url, const std::string &dest)
{
    FileStamp now;
    return st.url == url && file_stamp(dest, now) && now.size == st.size && now.mtime_ns == st.mtime_ns;
}

// The record after an answer, with the file as it is now.
void note_answer(FetchState st, const std::string &dest)
{
    st.answered = (long long)time(nullptr);
    FileStamp now;
    if (!file_stamp(dest, now))
        return;
    st.size = now.size;
    st.mtime_ns = now.mtime_ns;
    write_state(st);
}

using Clock = std::chrono::steady_clock;
constexpr auto progress_after = std::chrono::milliseconds(500);   // quiet before this
constexpr auto progress_every = std::chrono::milliseconds(100);   // between two updates

// The poll of a transfer: a key or Ctrl-C aborts it; after half a second a
// progress line shows at the terminal.
class Progress {
public:
    bool operator()(unsigned long long bytes, unsigned long long total)
    {
        if (con_keyhit())
            return true;
        Clock::time_point now = Clock::now();
        if (now - start_ >= progress_after && now - last_ >= progress_every) {
            char line[80];
            if (total)
                snprintf(line, sizeof line, "fetching: %llu of %llu bytes", bytes, total);
            else
                snprintf(line, sizeof line, "fetching: %llu bytes", bytes);
            con_status(line);
            shown_ = true;
            last_ = now;
        }
        return false;
    }
    ~Progress()
    {
        if (shown_)
            con_status(nullptr);
    }

private:
    Clock::time_point start_ = Clock::now(), last_;
    bool shown_ = false;
};

// What a body kept on disk is, and so which command reads it.
enum class Kept { none, elements, magnitudes };

Kept kind_of(FILE *f)
{
    if (!f)
        return Kept::none;
    if (is_element_file(f))
        return Kept::elements;
    return is_magnitude_table(f) ? Kept::magnitudes : Kept::none;
}

// The file written at dest, read as OPEN reads an element file or as
// MAGNITUDES reads a table, with that command's reply.
void read_kept(const std::string &dest, const char *shown, Kept kind)
{
    FILE *f = fopen(dest.c_str(), "r");
    if (!f)
        fail("CAN'T OPEN %s\n", shown);
    if (kind == Kept::none)
        kind = kind_of(f) == Kept::magnitudes ? Kept::magnitudes : Kept::elements;
    if (kind == Kept::magnitudes) {
        read_magnitudes(f, shown);
        return;
    }
    fclose(f);
    open_element_file(dest, shown);
}

// Downloads url into the file (found as dest), or says why it could not;
// what was on disk stays as it was unless a whole element file or
// magnitude table came, whose kind is then noted.
FetchResult download(const std::string &url, const std::string &file, const std::string &dest,
                     const std::string &if_modified_since, Kept &kind)
{
    ReplacementFile out(file.c_str());
    if (!out.ok() || out.path() != dest) {
        FetchResult r;
        r.reason = "can't write";
        return r;
    }
    FetchRequest req;
    req.url = url;
    req.user_agent = std::string("velmor/") + version;
    req.if_modified_since = if_modified_since;
    FetchResult r;
    {
        Progress progress;
        req.poll = std::ref(progress);
        r = fetch_url(req, out.stream());
    }
    if (r.outcome != FetchResult::fetched)
        return r;
    if (fflush(out.stream()) != 0) {
        r.outcome = FetchResult::failed;
        r.reason = "can't write";
        return r;
    }
    FILE *body = reopen_file(out.stream());
    kind = kind_of(body);
    if (body)
        fclose(body);
    if (kind == Kept::none) {
        r.outcome = FetchResult::failed;
        r.reason = "not an element file or magnitude table";
    } else if (!out.commit()) {
        r.outcome = FetchResult::failed;
        r.reason = "can't write";
    }
    return r;
}

} // namespace

double fetch_maxage()
{
    return maxage;
}

void setmaxage()
{
    double m = time_arg();
    if (!(m >= 0))
        fail("MAXAGE MUST BE 0 OR MORE\n");
    maxage = m;
}

void fetch()
{
    const std::string url = raw_text(needarg());
    tokp++;
    if (!*tokp)
        fail("%s: MISSING ARGUMENT\n", url.c_str());
    const std::string file = raw_text(*tokp);
    if (!fetch_scheme_ok(url))
        fail("CAN'T FETCH %s: only http and https\n", url.c_str());

    const std::string dest = replacement_path(file.c_str());
    FetchState st;
    bool known = read_state(absolute_path(dest), st) && state_matches(st, url, dest);
    if (!known) {
        st = FetchState();
        st.path = absolute_path(dest);
        st.url = url;
    }
    double age = (double)((long long)time(nullptr) - st.answered) / 60;   // minutes
    if (known && age >= 0 && age < maxage) {
        printf("copy %lld minutes old, kept\n", (long long)age);
        read_kept(dest, file.c_str(), Kept::none);
        return;
    }

    Kept kind = Kept::none;   // not known for a copy kept on disk
    FetchResult r = download(url, file, dest, known ? st.last_modified : "", kind);
    if (r.outcome == FetchResult::failed)
        fail("CAN'T FETCH %s: %s\n", url.c_str(), r.reason.c_str());
    if (r.outcome == FetchResult::fetched) {
        st.last_modified = r.last_modified;
        printf("fetched %llu bytes\n", r.bytes);
    } else {
        printf("not modified, kept\n");
    }
    note_answer(st, dest);
    read_kept(dest, file.c_str(), kind);
}
