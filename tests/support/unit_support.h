// What several unit tests share: their fixture files, and running a command
// handler as the command loop would.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "velmor.h"

// The path of a file in tests/fixtures.
inline std::string fixture(const char *file)
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../fixtures/" + file;
}

// Runs a handler on the given argument tokens, as the command loop would,
// and returns what it printed. Checks that it failed (returned to the
// prompt) exactly when expected and, with check_tokens, that on success
// tokp is left on the last argument token (on the command word for a
// handler without one).
inline std::string run_handler(void (*handler)(), std::vector<std::string> args, bool should_fail,
                               bool check_tokens)
{
    std::vector<std::string> words = {"CMD"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> toks;
    for (std::string &w : words)
        toks.push_back(w.data());
    toks.push_back(nullptr);
    tokp = toks.data() + 1;
    testing::internal::CaptureStdout();
    bool failed = false;
    try {
        handler();
    } catch (const Reset &) {
        failed = true;
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed, should_fail) << "output: " << out;
    if (check_tokens && !failed) {
        EXPECT_EQ(tokp, toks.data() + args.size()) << "token protocol";
    }
    return out;
}

// Runs the command lines of the text as the interpreter's test entry does
// and returns what they printed.
inline std::string run_script(const std::string &text)
{
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    testing::internal::CaptureStdout();
    run_script_for_test(in);
    fclose(in);
    return testing::internal::GetCapturedStdout();
}
