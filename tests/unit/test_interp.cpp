// The interpreter's test entry, which the fuzz target relies on: a script
// runs to its end or to EXIT and returns, failures go back to the prompt.
#include "driver/driver.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string run(const std::string &text)
{
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    testing::internal::CaptureStdout();
    run_script_for_test(in);
    fclose(in);
    return testing::internal::GetCapturedStdout();
}

TEST(Script, RunsUntilExitAndReturns)
{
    EXPECT_EQ(run("meridian ru meridian\nmeridian\nexit\nmeridian\n"),
              ">local meridian\nRU: BAD COMMAND\n>Greenwich meridian\n>");
    // The end of the script ends it as EXIT does; a last line without a
    // line end still runs.
    EXPECT_EQ(run("meridian\n\nmeridian"), ">local meridian\n>>Greenwich meridian\n>");
}

// MAGBIAS is kept in single precision: a number beyond its range would be
// infinite there and print as "inf" in every row, so it counts as 0.
TEST(Settings, MagbiasBeyondSinglePrecisionIsNoNumber)
{
    struct Row { const char *arg; float bias; };
    const Row rows[] = {{"-1.5", -1.5f}, {"3e38", 3e38f}, {"1e39", 0}, {"-1e300", 0}, {"X", 0}};
    for (const Row &r : rows) {
        magbias = 7;
        run(std::string("magbias ") + r.arg + "\n");
        EXPECT_EQ(magbias, r.bias) << r.arg;
    }
    magbias = 0;
}

} // namespace

// The manual page, rendered as man-db renders it: its sections, every
// option of the usage and every command of the table.
namespace manual {

std::string render()
{
    std::string here = __FILE__;
    std::string page = here.substr(0, here.rfind('/')) + "/../../docs/velmor.1";
    std::string cmd = "LC_ALL=C MANWIDTH=200 man -l -P cat '" + page + "' 2>&1";
    std::string text;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            text.append(buf, n);
        pclose(p);
    }
    return text;
}

// The lines of each section, by its heading (a line that starts in column 1).
std::map<std::string, std::vector<std::string>> sections(const std::string &text)
{
    std::map<std::string, std::vector<std::string>> out;
    std::string heading;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != ' ')
            heading = line;
        else
            out[heading].push_back(line);
    }
    return out;
}

// The line, without its indent, begins with the word.
bool begins_with_word(const std::string &line, const std::string &word)
{
    size_t at = line.find_first_not_of(' ');
    return at != std::string::npos && line.compare(at, word.size(), word) == 0 &&
           (at + word.size() == line.size() || line[at + word.size()] == ' ');
}

// The word stands in the line, between blanks, commas or the line's ends.
bool holds_word(const std::string &line, const std::string &word)
{
    for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        size_t end = at + word.size();
        if ((at == 0 || line[at - 1] == ' ') && (end == line.size() || strchr(" ,", line[end])))
            return true;
    }
    return false;
}

} // namespace manual

TEST(Manual, HasItsSectionsEveryOptionAndEveryCommand)
{
    std::string text = manual::render();
    auto sec = manual::sections(text);
    for (const char *h : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "FILES",
                          "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"})
        EXPECT_TRUE(sec.count(h)) << "no section " << h << " in:\n" << text;

    // Each option of the usage (a word that begins with a hyphen).
    std::set<std::string> options;
    std::istringstream usage(usage_for_test());
    for (std::string w; usage >> w;) {
        w = w.substr(w.find_first_not_of("["));
        w = w.substr(0, w.find_first_of("],"));
        if (w.size() >= 2 && w[0] == '-')
            options.insert(w);
    }
    for (const std::string &w : options) {
        bool found = false;
        for (const std::string &line : sec["OPTIONS"])
            found = found || manual::holds_word(line, w);
        EXPECT_TRUE(found) << "option " << w << " is not in OPTIONS";
    }
    // Each command of the table, at the start of an entry of COMMANDS.
    for (const std::string &k : command_keywords()) {
        bool found = false;
        for (const std::string &line : sec["COMMANDS"])
            found = found || manual::begins_with_word(line, k);
        EXPECT_TRUE(found) << "command " << k << " has no line in COMMANDS";
    }
    // The files and variables the program reads.
    std::string files;
    for (const std::string &line : sec["FILES"])
        files += line + "\n";
    for (const char *f : {"VELMOR.BAT", "$XDG_CONFIG_HOME/velmor/startup.bat",
                          "~/.config/velmor/startup.bat", "~/.velmor_history",
                          "$XDG_CACHE_HOME/velmor/fetch/", "~/.cache/velmor/fetch/",
                          "/usr/share/xplanet/stars/BSC", "/usr/share/xplanet/arcs/constellations"})
        EXPECT_NE(files.find(f), std::string::npos) << f << " is not in FILES";
    for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TZ", "TERM"}) {
        bool found = false;
        for (const std::string &line : sec["ENVIRONMENT"])
            found = found || manual::begins_with_word(line, v);
        EXPECT_TRUE(found) << v << " has no entry in ENVIRONMENT";
    }
}
