// What several benchmarks share: element lines with their check digit,
// quiet handlers, and the generated catalog.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The 68 columns of an element line with the check digit of column 69.
inline std::string with_check_digit(const std::string &body)
{
    int sum = 0;
    for (char c : body)
        sum += c >= '0' && c <= '9' ? c - '0' : c == '-';
    return body + char('0' + sum % 10);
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
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

private:
    int saved_;
};

// The catalog of the search benchmarks: the file VELMOR_CATALOG names, or
// else the 30,000 sets of tools/mkcatalog.py in a temporary file, made once
// and removed at exit. Empty when it cannot be written.
inline std::string catalog_path()
{
    static std::string generated;   // the temporary catalog
    if (const char *p = getenv("VELMOR_CATALOG"))
        return p;
    if (!generated.empty())
        return generated;
    char tmpl[] = "/tmp/velmor-catalog-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0)
        return "";
    close(fd);
    generated = tmpl;
    atexit([] { unlink(generated.c_str()); });
    std::string here = __FILE__;
    std::string tool = here.substr(0, here.rfind('/')) + "/../tools/mkcatalog.py";
    std::string cmd = "python3 '" + tool + "' '" + generated + "'";
    if (system(cmd.c_str()) != 0)
        return "";
    return generated;
}
