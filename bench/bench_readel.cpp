// OPEN of a large element file and LOAD of its last set.
#include "readel/readel.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int nsets = 100000;

std::string with_check_digit(const std::string &body)
{
    int sum = 0;
    for (char c : body)
        sum += c >= '0' && c <= '9' ? c - '0' : c == '-';
    return body + char('0' + sum % 10);
}

// A file of nsets element sets named SAT 000001 upward, made once.
struct ElementFile {
    std::string path;
    ElementFile()
    {
        char tmpl[] = "/tmp/velmor_bench_XXXXXX";
        int fd = mkstemp(tmpl);
        path = tmpl;
        FILE *f = fdopen(fd, "w");
        char body[80];
        for (int k = 1; k <= nsets; k++) {
            fprintf(f, "SAT %06d\n", k);
            snprintf(body, sizeof body,
                     "1 %05dU 84123A   91032.78295309  .00012345  00000-0  34123-3 0  999", k % 100000);
            fprintf(f, "%s\n", with_check_digit(body).c_str());
            snprintf(body, sizeof body,
                     "2 %05d  98.7654 123.4567 0012345 234.5678 345.6789 15.5899837312345", k % 100000);
            fprintf(f, "%s\n", with_check_digit(body).c_str());
        }
        fclose(f);
    }
    ~ElementFile() { remove(path.c_str()); }
};

const std::string &element_file()
{
    static ElementFile file;
    return file.path;
}

// Sends what the handlers print to /dev/null while it lives; the
// benchmark's own report still goes to the real standard output.
class QuietStdout {
public:
    QuietStdout()
    {
        fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

void call(void (*handler)(), const std::string &arg)
{
    std::string word = "CMD", text = arg;
    char *toks[] = {word.data(), text.data(), nullptr};
    tokp = toks + 1;
    handler();
}

void BM_Open(benchmark::State &state)
{
    const std::string &path = element_file();
    QuietStdout quiet;
    for (auto _ : state)
        call(opn, path);

    // Heap taken by the index of the file, per set.
    hfree();
    size_t before = mallinfo2().uordblks;
    call(opn, path);
    size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_set"] = double(after - before) / nsets;
    state.counters["sets"] = benchmark::Counter(nsets, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// LOAD of set number state.range(0): the first shows the seek and read
// alone, the last adds the scan of the whole index.
void BM_Load(benchmark::State &state)
{
    const std::string &path = element_file();
    QuietStdout quiet;
    call(opn, path);
    char sat[16];
    snprintf(sat, sizeof sat, "SAT %06d", int(state.range(0)));
    for (auto _ : state)
        call(load, sat);
}
BENCHMARK(BM_Load)->Arg(1)->Arg(nsets)->Unit(benchmark::kMicrosecond);

} // namespace
