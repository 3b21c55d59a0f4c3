// What several benchmarks share: element lines with their check digit, and
// quiet handlers.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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
