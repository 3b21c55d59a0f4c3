// The file layer's second handle for seeking readers: it reads the same
// bytes as the file itself wherever it is sent, across its blocks and at the
// end.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Runs the file layer on real files, folders and pipes in /tmp and on two devices. SeekingReader
// keeps its text in memory beside the file, so what a second handle reads can be compared at any
// offset. Replacement gives each test a folder of its own; the tests write through a
// ReplacementFile's stream, then commit, discard or drop it, and judge the result from the disk by
// content, mode, file type and listing. The FileBytes test reads streams from several sources and
// compares their bytes. The fixtures remove in TearDown what SetUp made.
class SeekingReader : public testing::Test {
protected:
    void SetUp() override
    {
        // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/velmor-files-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        // Numbered lines over several of the reader's 64 KB blocks.
        for (int k = 0; k < 20000; k++)
            text_ += "line " + std::to_string(k) + "\n";
        // The text is 208,890 bytes: three full blocks of 65,536 and a part of a fourth.
        FILE *w = fopen(path_.c_str(), "w");
        ASSERT_TRUE(w);
        fwrite(text_.data(), 1, text_.size(), w);
        fclose(w);
        file_ = fopen(path_.c_str(), "r");
        ASSERT_TRUE(file_);
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp failed, and then file_ may still be null.
        if (file_)
            fclose(file_);
        unlink(path_.c_str());
    }
    std::string path_, text_;
    FILE *file_ = nullptr;
};

TEST_F(SeekingReader, ReadsWhatTheFileHoldsWhereverItSeeks)
{
    FILE *r = reopen_for_seeks(file_);
    ASSERT_TRUE(r);
    const long size = (long)text_.size();
    std::mt19937 g(3);
    std::uniform_int_distribution<long> at(0, size - 1);
    char buf[300];
    for (int k = 0; k < 2000; k++) {
        // Every third k is a multiple of 3, so k * 65536 / 3 is a whole number of blocks: k = 3
        // gives 65536, k = 9 gives 196608. From k = 12 on, the remainder wraps it to other places,
        // 53254 first.
        long off = k % 3 == 0 ? (k * 65536L / 3) % size : at(g);   // block edges too
        ASSERT_EQ(fseek(r, off, SEEK_SET), 0);
        size_t n = fread(buf, 1, sizeof buf, r);
        // Within 300 bytes of the end the read comes back short: at off = size - 1 it must give
        // one byte.
        ASSERT_EQ(n, (size_t)std::min<long>(sizeof buf, size - off)) << off;
        ASSERT_EQ(std::string(buf, n), text_.substr(off, n)) << off;
        // The position must count the bytes handed out, not those the handle has read ahead.
        ASSERT_EQ(ftell(r), off + (long)n);
    }
    // From the end and from here; at the end, nothing more.
    ASSERT_EQ(fseek(r, -10, SEEK_END), 0);
    ASSERT_EQ(fread(buf, 1, 5, r), 5u);
    EXPECT_EQ(std::string(buf, 5), text_.substr(size - 10, 5));
    // Five of the last ten bytes are read, so the position is size - 5; two further on is size -
    // 3, the byte expected next.
    ASSERT_EQ(fseek(r, 2, SEEK_CUR), 0);
    EXPECT_EQ(fgetc(r), (unsigned char)text_[size - 3]);
    ASSERT_EQ(fseek(r, 0, SEEK_END), 0);
    EXPECT_EQ(fgetc(r), EOF);
    EXPECT_NE(fseek(r, -1, SEEK_SET), 0);
    fclose(r);
    EXPECT_EQ(reopen_for_seeks(nullptr), nullptr);
}

// A replaced file is seen either as it was or whole as written, and the
// folder holds nothing else afterwards.
class Replacement : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/velmor-replace-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir_ = name;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string read(const std::string &path)
    {
        FILE *f = fopen(path.c_str(), "r");
        // A missing file gets a text of its own, since an empty one reads as "".
        if (!f)
            return "<none>";
        std::string s;
        // c is an int so that a byte 0xFF is not taken for EOF.
        for (int c; (c = fgetc(f)) != EOF;)
            s += (char)c;
        fclose(f);
        return s;
    }
    void write(const std::string &path, const std::string &text)
    {
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::vector<std::string> entries()
    {
        std::vector<std::string> v;
        DIR *d = opendir(dir_.c_str());
        // Just "." and ".." are left out, so a temporary whose name starts with a dot would still
        // show up in the listing.
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")))
                v.push_back(e->d_name);
        closedir(d);
        // readdir promises no order, and the tests compare whole lists.
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string dir_;
};

// A write takes exactly the name given: a file whose name differs only in
// case stays as it was; the file of that name keeps its mode when replaced.
TEST_F(Replacement, CommitReplacesExactlyTheNameGivenAndKeepsItsMode)
{
    write(dir_ + "/Chart.svg", "old");
    chmod((dir_ + "/Chart.svg").c_str(), 0640);
    ReplacementFile r((dir_ + "/CHART.SVG").c_str());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.path(), dir_ + "/CHART.SVG");
    fputs("new", r.stream());
    ASSERT_TRUE(r.commit());
    EXPECT_EQ(read(dir_ + "/Chart.svg"), "old");
    EXPECT_EQ(read(dir_ + "/CHART.SVG"), "new");
    EXPECT_EQ(entries(), (std::vector<std::string>{"CHART.SVG", "Chart.svg"}));

    ReplacementFile same((dir_ + "/Chart.svg").c_str());
    ASSERT_TRUE(same.ok());
    fputs("newer", same.stream());
    EXPECT_EQ(read(dir_ + "/Chart.svg"), "old");   // untouched until the commit
    ASSERT_TRUE(same.commit());
    EXPECT_EQ(read(dir_ + "/Chart.svg"), "newer");
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/Chart.svg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"CHART.SVG", "Chart.svg"}));
}

// The upper-cased name of a command finds its file case-blind, in each
// component of the path; where several match and none exactly, none opens.
TEST_F(Replacement, CaseBlindOpeningTakesOneMatchOrNone)
{
    mkdir((dir_ + "/Data").c_str(), 0700);
    write(dir_ + "/Data/notes.txt", "lower");
    write(dir_ + "/Data/Notes.txt", "mixed");
    write(dir_ + "/Data/only.tle", "only");
    write(dir_ + "/Data/ALSO.TLE", "exact");
    write(dir_ + "/Data/also.tle", "other");
    struct Case {
        const char *name;
        const char *content;   // "<none>" when nothing opens
        bool ambiguous;
    } cases[] = {
        {"/DATA/ONLY.TLE", "only", false},
        {"/Data/Notes.txt", "mixed", false},   // as written
        {"/DATA/NOTES.TXT", "<none>", true},
        {"/DATA/ALSO.TLE", "exact", false},    // one matches exactly
        {"/DATA/MISSING.TLE", "<none>", false},
    };
    for (const Case &c : cases) {
        bool ambiguous = !c.ambiguous;
        FILE *f = open_caseblind((dir_ + c.name).c_str(), &ambiguous);
        std::string got = "<none>";
        if (f) {
            got.clear();
            for (int ch; (ch = fgetc(f)) != EOF;)
                got += (char)ch;
            fclose(f);
        }
        EXPECT_EQ(got, c.content) << c.name;
        EXPECT_EQ(ambiguous, c.ambiguous) << c.name;
    }
}

TEST_F(Replacement, DroppedOrFailedLeavesTheOldFileAndNoTemporary)
{
    write(dir_ + "/a.tle", "old");
    {
        ReplacementFile r((dir_ + "/a.tle").c_str());
        ASSERT_TRUE(r.ok());
        fputs("half", r.stream());
    }   // dropped without a commit
    EXPECT_EQ(read(dir_ + "/a.tle"), "old");
    ReplacementFile d((dir_ + "/a.tle").c_str());
    fputs("half", d.stream());
    d.discard();
    // After a discard, commit has to report failure. d is still alive when the folder is listed
    // below, so discard itself must have removed the temporary, not the destructor.
    EXPECT_FALSE(d.commit());
    EXPECT_EQ(read(dir_ + "/a.tle"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.tle"});
}

TEST_F(Replacement, CannotBeMadeThroughAFileIntoAFolderOrNowhere)
{
    write(dir_ + "/file.tle", "x");
    mkdir((dir_ + "/folder").c_str(), 0755);
    // In turn: a parent that is a plain file, a target that is a folder, a parent that does not
    // exist, and an empty name.
    for (std::string name : {dir_ + "/file.tle/x.tle", dir_ + "/folder", dir_ + "/no/such.tle",
                             std::string()}) {
        ReplacementFile r(name.c_str());
        EXPECT_FALSE(r.ok()) << name;
        EXPECT_FALSE(r.commit()) << name;
    }
    EXPECT_EQ(read(dir_ + "/file.tle"), "x");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((entries()), (std::vector<std::string>{"file.tle", "folder"}));
}

// A rename over a device would replace the device itself with a plain
// file, for every program on the machine.
TEST_F(Replacement, ADeviceIsWrittenAndStaysADevice)
{
    struct stat before;
    ASSERT_EQ(stat("/dev/null", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode)) << "/dev/null is no device on this machine";
    ReplacementFile r("/dev/null");
    ASSERT_TRUE(r.ok());
    fputs("chart", r.stream());
    EXPECT_TRUE(r.commit());
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(Replacement, ALinkKeepsPointingAtItsReplacedTarget)
{
    write(dir_ + "/target.tle", "old");
    // A relative target is resolved from the link's own folder, not from the working directory.
    ASSERT_EQ(symlink("target.tle", (dir_ + "/link.tle").c_str()), 0);
    ReplacementFile r((dir_ + "/link.tle").c_str());
    ASSERT_TRUE(r.ok());
    fputs("new", r.stream());
    ASSERT_TRUE(r.commit());
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report a plain file either way.
    ASSERT_EQ(lstat((dir_ + "/link.tle").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read(dir_ + "/target.tle"), "new");
}

// A regular file comes whole, an empty one as nothing, a pipe to its end,
// and a device that never ends only as far as its first block of NULs.
TEST(FileBytes, HoldsTheWholeFileOrTheFirstBlockOfNoText)
{
    char tmpl[] = "/tmp/velmor-bytes-XXXXXX";
    int fd = mkstemp(tmpl);
    std::string text(200000, 'x');
    text += "\nend\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
    struct Case {
        const char *what;
        FILE *f;
        std::string want;
    } cases[] = {
        {"regular file", fopen(tmpl, "r"), text},
        {"pipe", popen(("cat " + std::string(tmpl)).c_str(), "r"), text},
        {"empty pipe", popen("true", "r"), ""},
    };
    for (Case &c : cases) {
        ASSERT_TRUE(c.f) << c.what;
        {
            // The inner block ends the FileBytes before its stream is closed below.
            FileBytes b(c.f);
            EXPECT_TRUE(b.ok()) << c.what;
            // Compared by == inside EXPECT_TRUE, so a failure prints a size and not 200,005 bytes
            // of text.
            EXPECT_TRUE(b.view() == c.want) << c.what << ": " << b.view().size() << " bytes";
        }
        if (std::string(c.what) == "regular file")
            fclose(c.f);
        else
            pclose(c.f);
    }
    unlink(tmpl);
    FILE *zero = fopen("/dev/zero", "r");
    ASSERT_TRUE(zero);
    FileBytes z(zero);
    EXPECT_EQ(z.view().size(), 65536u);
    fclose(zero);
}

// A pipe (as a device) is written in place: a plain file never takes its name.
TEST_F(Replacement, APipeIsWrittenInPlace)
{
    std::string fifo = dir_ + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is opened first, and without blocking: opening a FIFO to write waits for a
    // reader, and a blocking open here would wait for a writer.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ReplacementFile r(fifo.c_str());
    ASSERT_TRUE(r.ok());
    fputs("through", r.stream());
    ASSERT_TRUE(r.commit());
    char buf[16] = {};
    // The :: is needed because the fixture's own read() hides the system call.
    EXPECT_EQ(::read(reader, buf, sizeof buf - 1), 7);
    EXPECT_STREQ(buf, "through");
    close(reader);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
