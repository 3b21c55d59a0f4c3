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

namespace {

class SeekingReader : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/velmor-files-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        // Numbered lines over several of the reader's 64 KB blocks.
        for (int k = 0; k < 20000; k++)
            text_ += "line " + std::to_string(k) + "\n";
        FILE *w = fopen(path_.c_str(), "w");
        ASSERT_TRUE(w);
        fwrite(text_.data(), 1, text_.size(), w);
        fclose(w);
        file_ = fopen(path_.c_str(), "r");
        ASSERT_TRUE(file_);
    }
    void TearDown() override
    {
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
        long off = k % 3 == 0 ? (k * 65536L / 3) % size : at(g);   // block edges too
        ASSERT_EQ(fseek(r, off, SEEK_SET), 0);
        size_t n = fread(buf, 1, sizeof buf, r);
        ASSERT_EQ(n, (size_t)std::min<long>(sizeof buf, size - off)) << off;
        ASSERT_EQ(std::string(buf, n), text_.substr(off, n)) << off;
        ASSERT_EQ(ftell(r), off + (long)n);
    }
    // From the end and from here; at the end, nothing more.
    ASSERT_EQ(fseek(r, -10, SEEK_END), 0);
    ASSERT_EQ(fread(buf, 1, 5, r), 5u);
    EXPECT_EQ(std::string(buf, 5), text_.substr(size - 10, 5));
    ASSERT_EQ(fseek(r, 2, SEEK_CUR), 0);
    EXPECT_EQ(fgetc(r), (unsigned char)text_[size - 3]);
    ASSERT_EQ(fseek(r, 0, SEEK_END), 0);
    EXPECT_EQ(fgetc(r), EOF);
    EXPECT_NE(fseek(r, -1, SEEK_SET), 0);
    fclose(r);
    EXPECT_EQ(reopen_for_seeks(nullptr), nullptr);
}

} // namespace
