// Feeds arbitrary bytes to the element file reader as an element file:
// OPEN it, INDEX it, and NEXT and LOAD through its sets; then rewrite it
// with its first half and NEXT and LOAD again. The first byte
// chooses LENGTH (-1 to 22) and the first up to 16 bytes also go to EPOCH.
// Every set that NEXT or LOAD takes must give its element lines again from
// the values in use: 69 characters each, with their check digits right, and
// values finite; a broken promise aborts, which libFuzzer reports with the
// input.
//
// What the handlers print goes to /dev/null; set VELMOR_FUZZ_SHOW=1 to see it.
#include "readel/formats.h"
#include "readel/readel.h"
#include "readel/record.h"
#include "util/util.h"
#include "velmor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int reads = 12;       // NEXT and LOAD rounds per input

std::string path;               // the element file of the current input

// Runs a handler as the command loop would, with at most one argument.
// A failure returns to this harness instead of the prompt: false.
bool call(void (*handler)(), const char *arg = nullptr)
{
    std::string word = "CMD", text = arg ? arg : "";
    char *toks[] = {word.data(), arg ? text.data() : nullptr, nullptr};
    tokp = toks + 1;
    try {
        handler();
    } catch (const Reset &) {
        return false;
    }
    return true;
}

// Checks the set that NEXT or LOAD has just taken.
void check_taken()
{
    if (xno == 0)
        return;
    SatRecord rec = current_satellite();
    const ElementSet &e = rec.el;
    for (double v : {e.epoch, e.xmo, e.xnodeo, e.omegao, e.eo, e.xincl, e.xno, e.xndt2o, e.xndd6o, e.bstar})
        if (!std::isfinite(v))
            abort();
    TwoLines t = format_two_lines(rec);
    if (strlen(t.l1) != 69 || strlen(t.l2) != 69 || cksum(t.l1) != 0 || cksum(t.l2) != 0)
        abort();
}

void take(void (*handler)(), const char *arg = nullptr)
{
    if (call(handler, arg))
        check_taken();
}

// The index name of the set last read: its name trimmed and upper-cased.
std::string index_name()
{
    std::string n = name;
    while (!n.empty() && strchr(" \t\r\n\v\f", n.back()))
        n.pop_back();
    stoup(n.data());
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!getenv("VELMOR_FUZZ_SHOW"))
        freopen("/dev/null", "w", stdout);
    // INDEX pauses every 69 names for a keyboard line: give it empty
    // lines, far more than any input has pages, so it never meets the end
    // of input (which would end the program).
    std::string replies = "/tmp/velmor_fuzz_replies_" + std::to_string(getpid());
    if (FILE *r = fopen(replies.c_str(), "w")) {
        for (int i = 0; i < 100000; i++)
            fputc('\n', r);
        fclose(r);
    }
    if (!freopen(replies.c_str(), "r", stdin))
        abort();
    unlink(replies.c_str());
    // The element file lives in memory when it can (tmpfs): each input
    // writes it twice and the handlers reopen and re-read it.
    struct stat st {};
    const char *dir = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path = std::string(dir) + "/velmor_fuzz_readel_" + std::to_string(getpid()) + ".tle";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);

    std::string length = std::to_string(data[0] % 24 - 1);
    call(setlen, length.c_str());
    std::string epoch_text((const char *)data, size < 16 ? size : 16);
    call(epoc, epoch_text.c_str());

    call(opn, path.c_str());
    rewind(stdin);
    call(indx);
    for (int k = 0; k < reads; k++) {
        take(next);
        std::string last = index_name();
        take(load, last.c_str());
    }
    call(load, "NO SUCH NAME");
    take(next);

    // The file rewritten with its first half: NEXT and LOAD index it again.
    if (FILE *g = fopen(path.c_str(), "wb")) {
        fwrite(data + 1, 1, (size - 1) / 2, g);
        fclose(g);
    }
    take(next);
    std::string last = index_name();
    take(load, last.c_str());
    return 0;
}
