// Feeds random command text to the interpreter, line by line, as if typed.
//
// The console is replaced by a stand-in for the terminal: no terminal modes,
// and a key "pressed" once a budget of keyboard polls is spent, so that
// REPEAT loops and long RUNs end the way a user would end them; the input
// then ends. A SEARCH polls only every 10 ms while its workers run, so a
// key is also pressed once an input has run for a second. Every
// element file the input can open lies in one fixture folder
// (OPEN /TMP/VELMOR_FUZZ_INTERP/SATS.TLE); inputs naming any other path
// are skipped so that no device or large file is ever read. Each input runs
// in a scratch folder, emptied after it of the charts CHART wrote there (give
// -artifact_prefix to keep crash files elsewhere). FETCH meets a stand-in
// network that never answers, so no input reaches beyond the process.
//
// What the program prints goes to a scratch file that is searched after each
// input: printf writes "nan" and "inf" in lower case, and nothing else the
// program prints (commands are upper-cased) holds those letters, so finding
// them means a value that is not finite reached the screen.
//
// Set VELMOR_FUZZ_SHOW=1 to see the program's output when reproducing.
#include "driver/driver.h"
#include "platform/console.h"
#include "platform/fetch.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char fixture_dir[] = "/tmp/velmor_fuzz_interp";
const char fixture_ref[] = "/TMP/VELMOR_FUZZ_INTERP/";   // as typed, upper-cased
const char scratch_dir[] = "/tmp/velmor_fuzz_interp/cwd";   // the inputs' working directory
int home_fd = -1;                                           // the fuzzer's own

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

constexpr long poll_budget = 20000;   // keyboard polls per input: commands and RUN steps
constexpr auto time_budget = std::chrono::seconds(1);   // per input, for SEARCH
long polls_left;
std::chrono::steady_clock::time_point input_start;
FILE *script;                          // the input being run
bool show;                             // output to the terminal, not searched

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

void write_fixture()
{
    mkdir(fixture_dir, 0700);
    std::string path = std::string(fixture_dir) + "/sats.tle";
    if (FILE *f = fopen(path.c_str(), "w")) {
        fputs(fixture_sets, f);
        fclose(f);
    }
}

// Removes the files that CHART wrote into the working directory; a folder
// it made is none (CHART makes no folders).
void clear_scratch()
{
    DIR *d = opendir(".");
    if (!d)
        return;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            unlink(e->d_name);
    closedir(d);
}

// True when every '/' of the input belongs to a mention of the fixture folder.
bool paths_confined(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    const size_t ref_len = strlen(fixture_ref);
    for (size_t at = text.find(fixture_ref); at != std::string::npos; at = text.find(fixture_ref, at))
        text.erase(at, ref_len);
    return text.find('/') == std::string::npos;
}

// Aborts when the output of the last input holds a non-finite value.
void check_output()
{
    fflush(stdout);
    long len = ftell(stdout);
    if (len <= 0)
        return;
    std::string out((size_t)len, '\0');
    rewind(stdout);
    if (fread(out.data(), 1, out.size(), stdout) != out.size())
        return;
    for (const char *bad : {"nan", "inf"}) {
        size_t at = out.find(bad);
        if (at != std::string::npos) {
            size_t from = out.rfind('\n', at);
            from = from == std::string::npos ? 0 : from + 1;
            fprintf(stderr, "non-finite value printed: %s\n", out.substr(from, at - from + 40).c_str());
            abort();
        }
    }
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

// The stand-in network: FETCH never leaves the process, and every transfer
// fails as an unreachable server does.
bool fetch_scheme_ok(const std::string &url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}
FetchResult fetch_url(const FetchRequest &, FILE *)
{
    FetchResult r;
    r.reason = "could not connect";
    return r;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    write_fixture();
    mkdir(scratch_dir, 0700);
    home_fd = open(".", O_RDONLY | O_DIRECTORY);
    if (home_fd < 0)
        abort();
    show = getenv("VELMOR_FUZZ_SHOW") != nullptr;
    if (!show) {
        std::string out = std::string(fixture_dir) + "/out." + std::to_string(getpid());
        if (!freopen(out.c_str(), "w+", stdout))
            abort();
        unlink(out.c_str());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096 || !paths_confined(data, size))
        return 0;
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!in)
        return 0;
    polls_left = poll_budget;
    input_start = std::chrono::steady_clock::now();
    script = in;
    if (!show) {
        fflush(stdout);
        rewind(stdout);
        if (ftruncate(fileno(stdout), 0) != 0)
            abort();
    }
    if (chdir(scratch_dir) != 0)
        abort();
    run_script_for_test(in);
    fclose(in);
    clear_scratch();
    if (fchdir(home_fd) != 0)
        abort();
    if (!show)
        check_output();
    return 0;
}
