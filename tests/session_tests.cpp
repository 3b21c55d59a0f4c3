// Runs every tests/sessions/NAME.cmd through the velmor binary (standard
// input from the script, not a terminal) and compares the whole standard
// output after the banner with NAME.out. A NAME.dir folder, when present,
// is the working directory of that session (for a start-up batch file).
// Standard error must be empty, or equal NAME.err where that exists (the
// prompts and messages of a session whose standard output carries records).
// HOME and the XDG folders point at an empty folder of the test's own, so
// that no start-up file of whoever runs the tests changes a transcript.
// VELMOR_BLESS=1 writes the actual output to NAME.out (and NAME.err) instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string velmor_bin;
fs::path session_dir;

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char banner_end[] = "Type HELP for a list of commands.\n";

std::string after_banner(const std::string &out)
{
    auto at = out.find(banner_end);
    if (at == std::string::npos)
        return "<no banner>\n" + out;
    return out.substr(at + sizeof banner_end - 1);
}

std::vector<std::string> session_names()
{
    std::vector<std::string> names;
    for (auto &e : fs::directory_iterator(session_dir))
        if (e.path().extension() == ".cmd")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Session : public testing::TestWithParam<std::string> {};

TEST_P(Session, OutputMatchesTranscript)
{
    const std::string nm = GetParam();
    fs::path cmd = session_dir / (nm + ".cmd");
    fs::path expected = session_dir / (nm + ".out");
    fs::path expected_err = session_dir / (nm + ".err");
    fs::path cwd = session_dir / (nm + ".dir");
    if (!fs::is_directory(cwd))
        cwd = session_dir;
    fs::path tmp = fs::temp_directory_path() / ("velmor_session_" + nm + "_" + std::to_string(getpid()));
    fs::path out = tmp.string() + ".out", err = tmp.string() + ".err";
    fs::path home = tmp.string() + ".home";
    fs::create_directories(home);

    std::string env = "HOME='" + home.string() + "' XDG_CONFIG_HOME='" + home.string() +
                      "/.config' XDG_CACHE_HOME='" + home.string() + "/.cache' ";
    std::string shell = "cd '" + cwd.string() + "' && " + env + "'" + velmor_bin + "' < '" +
                        cmd.string() + "' > '" + out.string() + "' 2> '" + err.string() + "'";
    int status = std::system(shell.c_str());
    fs::remove_all(home);
    std::string actual = after_banner(slurp(out));
    std::string errors = slurp(err);

    std::string want_err = fs::exists(expected_err) ? slurp(expected_err) : "";
    if (std::getenv("VELMOR_BLESS")) {
        std::ofstream(expected, std::ios::binary) << actual;
        if (!errors.empty())
            std::ofstream(expected_err, std::ios::binary) << errors;
        else
            fs::remove(expected_err);
        want_err = errors;
    } else if (actual != slurp(expected)) {
        fs::path act = tmp.string() + ".actual";
        std::ofstream(act, std::ios::binary) << actual;
        std::string diff = "diff -u '" + expected.string() + "' '" + act.string() + "'";
        ADD_FAILURE() << "session " << nm << " differs from its transcript:";
        std::system(diff.c_str());
        fs::remove(act);
    }
    EXPECT_EQ(status, 0) << "exit status of session " << nm;
    EXPECT_EQ(errors, want_err) << "standard error of session " << nm;
    fs::remove(out);
    fs::remove(err);
}

INSTANTIATE_TEST_SUITE_P(All, Session, testing::ValuesIn(session_names()),
                         [](const testing::TestParamInfo<std::string> &i) {
                             std::string s = i.param;
                             for (auto &c : s)
                                 if (!isalnum((unsigned char)c)) c = '_';
                             return s;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Session);

} // namespace

int main(int argc, char **argv)
{
    // The two positional arguments are needed before the tests are registered.
    std::vector<std::string> pos;
    for (int i = 1; i < argc; i++)
        if (argv[i][0] != '-')
            pos.push_back(argv[i]);
    if (pos.size() < 2) {
        fprintf(stderr, "usage: session_tests VELMOR_BINARY SESSION_DIR\n");
        return 2;
    }
    velmor_bin = fs::absolute(pos[0]).string();
    session_dir = fs::absolute(pos[1]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
