// Feeds random command text to the interpreter, line by line, as if typed.
//
// Each input runs in a child process forked from a parent that has never run
// a command, so that every input starts from the program's start state and
// each finding reproduces alone. The child hands its coverage counters back
// to the parent through shared memory before it ends; a child that crashes,
// reports a sanitizer error, runs over its time or grows past its memory
// makes the parent abort, so that libFuzzer keeps the input.
//
// An input is the session's script, and after its first NUL byte (when it
// has one) the bytes a stand-in server inside the child answers every
// request with: FETCH reaches it through the http proxy, whatever host the
// URL names, so that the URL check, the download, the cache records and the
// body test all run. The server closes the connection after its bytes.
//
// The console is replaced by a stand-in for the terminal: no terminal modes,
// and a key "pressed" once a budget of keyboard polls is spent, so that
// REPEAT loops and long RUNs end the way a user would end them; the input
// then ends. A SEARCH polls only every 10 ms while its workers run, so a
// key is also pressed once an input has run for 10 ms.
//
// Each worker (libFuzzer process) has a folder of its own, named by its
// process number under $VELMOR_FUZZ_DIR (default /tmp): its fixtures in fx/
// (sats.tle, sats.json in OMM JSON, mags.txt a magnitude table), typed as
// /TMP/VELMOR_FUZZ_INTERP/ in the inputs; the inputs' working folder cwd/,
// emptied after each input; and the cache folder of FETCH's records, emptied
// too. Inputs naming any other path are skipped so that no device or large
// file is ever read.
//
// What the program prints goes to a scratch file that is searched after each
// input: printf writes "nan" and "inf" in lower case, and nothing else the
// program computes holds those letters, so finding them in a word that the
// input does not itself hold (an echoed argument) means a value that is not
// finite reached the screen.
//
// VELMOR_FUZZ_SHOW=1 shows the program's output when reproducing.
// VELMOR_FUZZ_TIMES=FILE appends each input's time and first bytes to FILE.
// VELMOR_FUZZ_KEYWORDS=FILE writes every command keyword to FILE, one a
// line, and ends (tools/fuzz.sh makes the dictionary and seeds from it).
#include "astro/ephem.h"
#include "chart/chart.h"
#include "driver/driver.h"
#include "platform/console.h"
#include "platform/fetch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sanitizer/allocator_interface.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25   // Linux 6.1: make huge pages of a range now
#endif
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>


namespace {

const char fixture_ref[] = "/TMP/VELMOR_FUZZ_INTERP/";   // the fixtures as inputs type them

const char fixture_sets[] =
    "ORBITAL LAB                    -1.5\n"
    "1 71001U 71001A   26355.50000000  .00016000  00000-0  29000-3 0  9995\n"
    "2 71001  51.6400 125.4000 0005000  90.0000 270.0000 15.50123456123459\n"
    "WEATHERSAT 7                   4.5\n"
    "1 71002U 09005A   26355.25000000  .00000120  00000-0  85000-4 0  9992\n"
    "2 71002  98.7100 310.2000 0012000  45.3000 314.8000 14.12345678923458\n"
    "MOLNIYA-LIKE 3                 5.0\n"
    "1 71004U 85027A   26355.00000000  .00000050  00000-0  10000-3 0  9994\n"
    "2 71004  63.4000 300.0000 7200000 270.0000  10.0000  2.00612345289012\n"
    "DECAYING 1                     3.5\n"
    "1 71005U 25099A   26355.50000000  .01200000  10000-4  15000-2 0  9990\n"
    "2 71005  51.6300  40.0000 0003000 100.0000 260.0000 16.21000000 12346\n";

const char fixture_omm[] =
    "[\n"
    "  {\"OBJECT_NAME\": \"ORBITAL LAB\", \"OBJECT_ID\": \"1971-001A\", \"EPOCH\": \"2026-12-21T12:00:00.000000\","
    " \"MEAN_MOTION\": 15.50123456, \"ECCENTRICITY\": 0.0005000, \"INCLINATION\": 51.6400,"
    " \"RA_OF_ASC_NODE\": 125.4000, \"ARG_OF_PERICENTER\": 90.0000, \"MEAN_ANOMALY\": 270.0000,"
    " \"EPHEMERIS_TYPE\": 0, \"CLASSIFICATION_TYPE\": \"U\", \"NORAD_CAT_ID\": 71001, \"ELEMENT_SET_NO\": 999,"
    " \"REV_AT_EPOCH\": 12345, \"BSTAR\": 0.29000E-3, \"MEAN_MOTION_DOT\": 0.00016000, \"MEAN_MOTION_DDOT\": 0},\n"
    "  {\"OBJECT_NAME\": \"WEATHERSAT 7\", \"OBJECT_ID\": \"2009-005A\", \"EPOCH\": \"2026-12-21T06:00:00.000000\","
    " \"MEAN_MOTION\": \"14.12345678\", \"ECCENTRICITY\": \"0.0012000\", \"INCLINATION\": \"98.7100\","
    " \"RA_OF_ASC_NODE\": \"310.2000\", \"ARG_OF_PERICENTER\": \"45.3000\", \"MEAN_ANOMALY\": \"314.8000\","
    " \"EPHEMERIS_TYPE\": \"0\", \"CLASSIFICATION_TYPE\": \"U\", \"NORAD_CAT_ID\": \"71002\","
    " \"ELEMENT_SET_NO\": \"999\", \"REV_AT_EPOCH\": \"92345\", \"BSTAR\": \"0.85000E-4\","
    " \"MEAN_MOTION_DOT\": \"0.00000120\", \"MEAN_MOTION_DDOT\": \"0\"}\n"
    "]\n";

const char fixture_mags[] =
    "71001 ORBITAL LAB     -1.0  1.0  1.0   4.2v 0.8500\n"
    "71002 WEATHERSAT 7     2.0  1.0  1.0   4.2v 0.8500\n"
    "71004 MOLNIYA-LIKE 3  10.0  2.4  2.4   5.5d 7.9000\n";

const struct {
    const char *name, *text;
} fixtures[] = {{"sats.tle", fixture_sets}, {"sats.json", fixture_omm}, {"mags.txt", fixture_mags}};

constexpr size_t max_script = 4096;   // the interpreter's inputs, as typed
// An input that loops (REPEAT) or walks a long window meets a key once it
// has spent either budget: more steps of the same loop find nothing new and
// would cost the campaign most of its executions (at 2,000 polls and 0.2 s,
// a fifth of a grown corpus's inputs took nine tenths of its time).
constexpr long poll_budget = 200;     // keyboard polls per input: commands and RUN steps
constexpr auto time_budget = std::chrono::milliseconds(10);   // per input, for SEARCH
constexpr int child_seconds = 20;     // a child running longer than this is a finding
constexpr long child_rss_mb = 2500;   // ... and so is one growing past this

std::string work_dir, fixture_dir, scratch_dir, cache_dir;
int listener = -1;                    // the stand-in server's socket, made once
uint8_t *shared_counters;             // where a child leaves its coverage counters
bool shown;                           // output to the terminal, not searched

// The child's state.
long polls_left;
std::chrono::steady_clock::time_point input_start;
FILE *script;                          // the input being run

// Spends one poll. When the budget is used up a key is pressed once and
// the rest of the input is dropped, so the session ends at its next line.
bool spend_poll()
{
    if (polls_left > 0 && std::chrono::steady_clock::now() - input_start > time_budget)
        polls_left = 0;
    if (--polls_left != -1)
        return false;
    fseek(script, 0, SEEK_END);
    return true;
}

// The coverage counters the compiler places for libFuzzer: the section
// __sancov_cntrs of this executable, found in its section table.
uint8_t *counters;
size_t counters_len;

void find_counters()
{
    FILE *f = fopen("/proc/self/exe", "rb");
    if (!f)
        return;
    Elf64_Ehdr eh;
    std::vector<Elf64_Shdr> sh;
    std::vector<char> names;
    bool ok = fread(&eh, sizeof eh, 1, f) == 1 && eh.e_shentsize == sizeof(Elf64_Shdr);
    if (ok) {
        sh.resize(eh.e_shnum);
        ok = fseek(f, (long)eh.e_shoff, SEEK_SET) == 0 && fread(sh.data(), sizeof(Elf64_Shdr), sh.size(), f) == sh.size()
             && eh.e_shstrndx < sh.size();
    }
    if (ok) {
        const Elf64_Shdr &s = sh[eh.e_shstrndx];
        names.resize(s.sh_size + 1);
        ok = fseek(f, (long)s.sh_offset, SEEK_SET) == 0 && fread(names.data(), 1, s.sh_size, f) == s.sh_size;
    }
    fclose(f);
    if (!ok)
        return;
    // The executable is position independent: its load address is where
    // its first program header's file offset 0 lies.
    uintptr_t base = (uintptr_t)getauxval(AT_PHDR) - eh.e_phoff;
    for (const Elf64_Shdr &s : sh)
        if (s.sh_name < names.size() && strcmp(names.data() + s.sh_name, "__sancov_cntrs") == 0) {
            counters = reinterpret_cast<uint8_t *>(base + s.sh_addr);
            counters_len = s.sh_size;
        }
}

size_t counters_size()
{
    return counters_len;
}

void write_file(const std::string &path, const char *text)
{
    if (FILE *f = fopen(path.c_str(), "w")) {
        fputs(text, f);
        fclose(f);
    }
}

// The fixtures as written, so that an input that changed one is noticed.
struct Written {
    off_t size;
    struct timespec mtime;
};
std::vector<Written> written;
struct timespec fixture_dir_mtime;

void remove_entries(const std::string &dir, bool keep_fixtures)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        bool fixture = false;
        for (const auto &f : fixtures)
            fixture |= strcmp(e->d_name, f.name) == 0;
        if (keep_fixtures && fixture)
            continue;
        std::string p = dir + "/" + e->d_name;
        if (unlink(p.c_str()) != 0 && e->d_type == DT_DIR) {
            remove_entries(p, false);
            rmdir(p.c_str());
        }
    }
    closedir(d);
}

void write_fixtures()
{
    remove_entries(fixture_dir, false);
    written.clear();
    for (const auto &f : fixtures) {
        std::string p = fixture_dir + "/" + f.name;
        write_file(p, f.text);
        struct stat st {};
        stat(p.c_str(), &st);
        written.push_back({st.st_size, st.st_mtim});
    }
    struct stat st {};
    stat(fixture_dir.c_str(), &st);
    fixture_dir_mtime = st.st_mtim;
}

bool same_time(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Puts back what an input left behind: the files it wrote, FETCH's records
// and any fixture it changed.
void restore_folders()
{
    remove_entries(scratch_dir, false);
    remove_entries(cache_dir, false);
    struct stat st {};
    bool changed = stat(fixture_dir.c_str(), &st) != 0 || !same_time(st.st_mtim, fixture_dir_mtime);
    for (size_t i = 0; i < written.size() && !changed; i++) {
        std::string p = fixture_dir + "/" + fixtures[i].name;
        changed = stat(p.c_str(), &st) != 0 || st.st_size != written[i].size
                  || !same_time(st.st_mtim, written[i].mtime);
    }
    if (changed)
        write_fixtures();
}

// True when every '/' of the script belongs to a mention of the fixture folder.
bool paths_confined(const std::string &upper)
{
    std::string text = upper;
    const size_t ref_len = strlen(fixture_ref);
    for (size_t at = text.find(fixture_ref); at != std::string::npos; at = text.find(fixture_ref, at))
        text.erase(at, ref_len);
    // A URL's slashes go to the stand-in server, never to the file system.
    for (const char *scheme : {"HTTP://", "HTTPS://"})
        for (size_t at = text.find(scheme); at != std::string::npos; at = text.find(scheme, at + 1)) {
            if (at < 6 || text.compare(at - 6, 6, "FETCH ") != 0)
                continue;
            size_t end = text.find_first_of(" \t\r\n", at);
            text.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
    return text.find('/') == std::string::npos;
}

std::string upper_of(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return text;
}

// The script with the fixture folder's typed name replaced by this
// worker's folder.
std::string localised(const std::string &text, const std::string &upper)
{
    std::string out;
    const size_t ref_len = strlen(fixture_ref);
    size_t from = 0;
    for (size_t at = upper.find(fixture_ref); at != std::string::npos; at = upper.find(fixture_ref, from)) {
        out.append(text, from, at - from);
        out.append(fixture_dir).append("/");
        from = at + ref_len;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The stand-in server: answers each connection with the answer's bytes
// after reading the request's head, then closes it.
void serve(std::string answer)
{
    for (;;) {
        int c = accept(listener, nullptr, nullptr);
        if (c < 0)
            return;
        char buf[4096];
        std::string head;
        struct pollfd p = {c, POLLIN, 0};
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && poll(&p, 1, 200) > 0) {
            ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0)
                break;
            head.append(buf, (size_t)n);
        }
        size_t done = 0;
        while (done < answer.size()) {
            ssize_t n = send(c, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += (size_t)n;
        }
        shutdown(c, SHUT_RDWR);
        close(c);
    }
}

// Aborts when the output of the input holds a non-finite value that the
// input did not hold: the token around "nan" or "inf" (letters, digits and
// the signs and points of a number) found in the input (the script and the
// server's answer), as given or with its backspaces applied, is an echo.
void check_output(const std::string &input)
{
    fflush(stdout);
    long len = ftell(stdout);
    if (len <= 0)
        return;
    std::string out((size_t)len, '\0');
    rewind(stdout);
    if (fread(out.data(), 1, out.size(), stdout) != out.size())
        return;
    std::string typed, edited;
    for (char c : input) {
        c = (char)tolower((unsigned char)c);
        typed += c;
        if ((c == '\b' || c == 0x7f) && !edited.empty() && edited.back() != '\n')
            edited.pop_back();
        else
            edited += c;
    }
    auto in_token = [](char c) { return isalnum((unsigned char)c) || strchr("_.+-", c); };
    for (const char *bad : {"nan", "inf"}) {
        for (size_t at = out.find(bad); at != std::string::npos; at = out.find(bad, at + 1)) {
            size_t from = at, to = at;
            while (from > 0 && in_token(out[from - 1]))
                from--;
            while (to < out.size() && in_token(out[to]))
                to++;
            std::string token = out.substr(from, to - from);
            for (char &c : token)
                c = (char)tolower((unsigned char)c);
            if (typed.find(token) != std::string::npos || edited.find(token) != std::string::npos)
                continue;
            size_t line = out.rfind('\n', at);
            line = line == std::string::npos ? 0 : line + 1;
            fprintf(stderr, "non-finite value printed: %s\n", out.substr(line, at - line + 40).c_str());
            abort();
        }
    }
}

// The channel between this worker and its fork server: the input and the
// counters in shared memory, one byte through a pipe to start a child, one
// back when it is done, and each child's end as the server saw it.
struct Shared {
    pid_t child;                       // the running child, as it gives itself
    size_t text_len, answer_len;
    bool serve_it;
    char bytes[2 * 65536 + 2];         // the script, then the answer
};
Shared *shm;
int go_pipe[2], started_pipe[2], done_pipe[2], status_pipe[2];

// Runs the input in shm in this (child) process.
[[noreturn]] void run_child()
{
    std::string text(shm->bytes, shm->text_len), answer(shm->bytes + shm->text_len, shm->answer_len);
    if (size_t n = counters_size())
        memset(counters, 0, n);   // the server's own steps are none of the input's
    if (chdir(scratch_dir.c_str()) != 0)
        _exit(3);
    if (shm->serve_it)
        std::thread(serve, answer).detach();
    FILE *in = fmemopen(text.data(), text.size(), "r");
    if (!in)
        _exit(3);
    polls_left = poll_budget;
    input_start = std::chrono::steady_clock::now();
    script = in;
    if (!shown) {
        rewind(stdout);
        if (ftruncate(fileno(stdout), 0) != 0)
            abort();
    }
    run_script_for_test(in);
    if (!shown)
        check_output(text + answer);   // what the server sent comes back in LOAD's lines
    fflush(stdout);
    if (size_t n = counters_size())
        memcpy(shared_counters, counters, n);
    char c = 1;
    if (write(done_pipe[1], &c, 1) != 1)
        _exit(3);
    _exit(0);
}

// The fork server: keeps one child forked and waiting for an input, so that
// the fork's cost falls while the last input runs; reports each child's end.
[[noreturn]] void fork_server()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto spare = [] {
        pid_t p = fork();
        if (p < 0)
            _exit(3);
        if (p == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            char c;
            if (read(go_pipe[0], &c, 1) != 1)
                _exit(0);
            shm->child = getpid();
            if (write(started_pipe[1], &c, 1) != 1)
                _exit(3);
            run_child();
        }
        return p;
    };
    // Each child's end is taken as it comes, by its pidfd, so that a child
    // still tearing down never holds up the next fork.
    pid_t next = spare();
    std::vector<std::pair<pid_t, int>> running;   // children started, with their pidfds
    for (;;) {
        std::vector<struct pollfd> p = {{started_pipe[0], POLLIN, 0}};
        for (auto &[pid, fd] : running)
            p.push_back({fd, POLLIN, 0});
        if (poll(p.data(), p.size(), -1) < 0)
            continue;
        if (p[0].revents & (POLLIN | POLLHUP)) {
            char c;
            if (read(started_pipe[0], &c, 1) != 1)
                _exit(0);
            int fd = (int)syscall(SYS_pidfd_open, next, 0);
            if (fd < 0)
                _exit(3);
            running.push_back({next, fd});
            next = spare();
        }
        for (size_t i = 1; i < p.size(); i++) {
            if (!(p[i].revents & POLLIN))
                continue;
            auto [pid, fd] = running[i - 1];
            int end[2] = {pid, 0};
            waitpid(pid, &end[1], 0);
            close(fd);
            running[i - 1].first = -1;
            if (write(status_pipe[1], end, sizeof end) != sizeof end)
                _exit(0);
        }
        running.erase(std::remove_if(running.begin(), running.end(), [](auto &r) { return r.first < 0; }),
                      running.end());
    }
}

void start_server()
{
    void *m = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        abort();
    shm = static_cast<Shared *>(m);
    for (int *p : {go_pipe, started_pipe, done_pipe, status_pipe})
        if (pipe2(p, O_CLOEXEC) != 0)
            abort();
    pid_t pid = fork();
    if (pid < 0)
        abort();
    if (pid == 0)
        fork_server();
}

// Each fork copies the server's page table entries, one for every 4 KiB
// page it holds. The large regions it filled once and only reads (the
// ephemeris table above all) are made huge pages, one entry for 2 MiB, so
// that a fork copies some two thousand fewer; a child that writes into one
// pays for splitting it once.
void collapse_filled_regions()
{
    FILE *f = fopen("/proc/self/smaps", "r");
    if (!f)
        return;
    char line[512];
    unsigned long lo = 0, hi = 0;
    bool anon = false;
    std::vector<std::pair<unsigned long, unsigned long>> big;
    while (fgets(line, sizeof line, f)) {
        unsigned long a, b;
        char perms[8];
        int name_at = 0;
        if (sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &a, &b, perms, &name_at) == 3) {
            lo = a;
            hi = b;
            anon = perms[0] == 'r' && perms[1] == 'w' && perms[3] == 'p' && (line[name_at] == '\n' || line[name_at] == 0);
            continue;
        }
        unsigned long kb;
        if (anon && sscanf(line, "Rss: %lu kB", &kb) == 1 && hi - lo >= (8ul << 20) && kb * 1024 >= (hi - lo) / 10 * 9)
            big.push_back({lo, hi});
    }
    fclose(f);
    constexpr unsigned long huge = 2ul << 20;
    for (auto [a, b] : big) {
        unsigned long s = (a + huge - 1) & ~(huge - 1), e = b & ~(huge - 1);
        if (e > s) {
            madvise(reinterpret_cast<void *>(s), e - s, MADV_HUGEPAGE);
            madvise(reinterpret_cast<void *>(s), e - s, MADV_COLLAPSE);
        }
    }
}

long rss_mb(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/statm", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return 0;
    long pages = 0, rss = 0;
    if (fscanf(f, "%ld %ld", &pages, &rss) != 2)
        rss = 0;
    fclose(f);
    return rss * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

[[noreturn]] void child_failed(int status)
{
    if (WIFSIGNALED(status))
        fprintf(stderr, "fuzz_interp: the input's session died of signal %d\n", WTERMSIG(status));
    else
        fprintf(stderr, "fuzz_interp: the input's session ended with status %d\n", WEXITSTATUS(status));
    abort();
}

// Runs the input in a child and waits until it is done; aborts (so that
// libFuzzer keeps the input) when it failed, ran too long or grew too large.
void run_input(const std::string &text, const std::string &answer, bool serve_it)
{
    shm->child = 0;
    shm->text_len = text.size();
    shm->answer_len = std::min(answer.size(), (size_t)65536);
    shm->serve_it = serve_it;
    memcpy(shm->bytes, text.data(), text.size());
    memcpy(shm->bytes + text.size(), answer.data(), shm->answer_len);
    char c = 1;
    if (write(go_pipe[1], &c, 1) != 1)
        abort();
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        struct pollfd p[2] = {{done_pipe[0], POLLIN, 0}, {status_pipe[0], POLLIN, 0}};
        poll(p, 2, 100);
        if (p[0].revents & POLLIN) {
            if (read(done_pipe[0], &c, 1) != 1)
                abort();
            return;
        }
        if (p[1].revents & POLLIN) {
            // The end of a child: an earlier one's, done already, or this
            // input's before it was done.
            int end[2];
            if (read(status_pipe[0], end, sizeof end) != sizeof end)
                abort();
            // (One that ended well has its done byte on the way.)
            if (end[0] == shm->child && !(WIFEXITED(end[1]) && WEXITSTATUS(end[1]) == 0))
                child_failed(end[1]);
            continue;
        }
        const char *why = nullptr;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(child_seconds))
            why = "ran too long";
        else if (shm->child > 0 && rss_mb(shm->child) > child_rss_mb)
            why = "grew too large";
        if (why) {
            if (shm->child > 0)
                kill(shm->child, SIGKILL);
            fprintf(stderr, "fuzz_interp: the input %s (over %d s or %ld MB)\n", why, child_seconds,
                    child_rss_mb);
            abort();
        }
    }
}

FILE *times;   // VELMOR_FUZZ_TIMES: each input's time, for finding what is slow

// One line of the times file: milliseconds, then the script's start with
// its line ends shown as '|'.
void log_time(std::chrono::steady_clock::duration took, const std::string &text)
{
    std::string head = text.substr(0, 200);
    std::replace(head.begin(), head.end(), '\n', '|');
    std::replace(head.begin(), head.end(), '\r', '|');
    fprintf(times, "%.3f %s\n", std::chrono::duration<double, std::milli>(took).count(), head.c_str());
    fflush(times);
}

} // namespace

// The stand-in console.
void con_init() {}
void con_restore() {}
void con_clear() {}
bool con_keyhit() { return spend_poll(); }
bool con_keyhit_now() { return spend_poll(); }
int con_getc() { return EOF; }
void con_line_begin() {}
void con_line_end() {}
bool con_editing() { return false; }
void con_line_restart() {}
int con_edit_line(const char *, std::string &) { return EOF; }
void con_prompt(const char *prompt) { fputs(prompt, stdout); }
void con_prompt_release() {}
FILE *con_records(bool) { return stdout; }
void con_flush() { fflush(stdout); }
void con_record_next() {}
void con_status(const char *) {}
void con_fast_stdout() {}
[[noreturn]] void con_end(int status)
{
    fflush(stdout);
    exit(status);
}
bool con_keyboard() { return false; }
bool con_interactive() { return false; }
void con_screen(const std::string &) {}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (const char *kw = getenv("VELMOR_FUZZ_KEYWORDS")) {
        FILE *f = fopen(kw, "w");
        if (!f)
            abort();
        for (const std::string &k : command_keywords())
            fprintf(f, "%s\n", k.c_str());
        fclose(f);
        exit(0);
    }
    const char *base = getenv("VELMOR_FUZZ_DIR");
    work_dir = std::string(base && *base ? base : "/tmp") + "/velmor_fuzz_interp." + std::to_string(getpid());
    fixture_dir = work_dir + "/fx";
    scratch_dir = work_dir + "/cwd";
    cache_dir = work_dir + "/cache";
    for (const std::string &d : {work_dir, fixture_dir, scratch_dir, cache_dir})
        mkdir(d.c_str(), 0700);
    write_fixtures();
    setenv("XDG_CACHE_HOME", cache_dir.c_str(), 1);
    setenv("HOME", work_dir.c_str(), 1);

    // The stand-in server's socket; every http request goes to it as to a proxy.
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof a;
    if (listener < 0 || bind(listener, (struct sockaddr *)&a, sizeof a) != 0 || listen(listener, 16) != 0
        || getsockname(listener, (struct sockaddr *)&a, &alen) != 0)
        abort();
    std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    for (const char *v : {"http_proxy", "HTTPS_PROXY", "https_proxy"})
        setenv(v, proxy.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    unsetenv("ALL_PROXY");

    find_counters();
    if (size_t n = counters_size()) {
        void *m = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            abort();
        shared_counters = static_cast<uint8_t *>(m);
    }
    shown = getenv("VELMOR_FUZZ_SHOW") != nullptr;
    if (const char *t = getenv("VELMOR_FUZZ_TIMES"))
        times = fopen(t, "a");
    if (!shown) {
        std::string out = work_dir + "/out";
        if (!freopen(out.c_str(), "w+", stdout))
            abort();
        unlink(out.c_str());
    }
    // What the program loads once and keeps is loaded before the fork
    // server starts, so that each child inherits it instead of loading it
    // again: the ephemeris module and its table (0.1 s a child for SHOW
    // alone), libcurl, and the star catalogue and figures that a chart of
    // one pass draws (half a megabyte of text to parse). Each page the
    // server holds makes every fork dearer, so librsvg and cairo, which
    // only PNG charts need, are left to the few children that draw one
    // (they add 0.7 ms to each fork).
    Ephemeris warm(0.0);
    fetch_available();
    chart_read_sky();
    // Free memory the warm-up left (scratch, the quarantine) goes back to
    // the system: a third of the server's pages, copied at every fork.
    __sanitizer_purge_allocator();
    // The ephemeris table (9 MB) becomes a few huge pages.
    collapse_filled_regions();
    fflush(stdout);
    fflush(stderr);
    start_server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const char *nul = static_cast<const char *>(memchr(bytes, 0, size));
    size_t script_len = nul ? (size_t)(nul - bytes) : size;
    if (script_len == 0 || script_len > max_script)
        return 0;
    std::string text(bytes, script_len);
    std::string upper = upper_of(text);
    if (!paths_confined(upper))
        return 0;
    std::string answer = nul ? std::string(nul + 1, bytes + size) : std::string();
    text = localised(text, upper);

    auto start = std::chrono::steady_clock::now();
    run_input(text, answer, upper.find("FETCH") != std::string::npos);
    if (times)
        log_time(std::chrono::steady_clock::now() - start, text);
    if (size_t n = counters_size())
        memcpy(counters, shared_counters, n);
    restore_folders();
    return 0;
}
