// Line reads of an element file as the index takes them, as getlin reads
// them from a stream: white space (blank lines included) skipped first, the
// line to its newline, a CR just before the newline or the end dropped, at
// most size - 1 characters kept. LineScan reads bytes held in memory;
// FileLines reads a file in blocks through one buffer, so that a large file
// needs no memory of its size.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

struct LineScan {
    const char *begin, *p, *end;

    // The next line into buf; its length, 0 at the end.
    int get(char *buf, int size);
    // Passes over the next line.
    void skip();
    // Where the next read starts, from the start of the bytes.
    long offset() const { return (long)(p - begin); }

private:
    const char *next_line();
};

class FileLines {
public:
    // Reads from the start of the file open as fd, which it does not own,
    // with reads at explicit offsets (the descriptor's position is left
    // alone) of at most the given size: less for a smaller file, never
    // less than min_block.
    explicit FileLines(int fd, size_t block = default_block);
    // The file's first bytes, at least head_len of them unless the file is
    // shorter; valid until the first get or skip.
    std::string_view head() const { return {buf_.get(), len_}; }
    // False once a read has failed; what was read before stands.
    bool ok() const { return ok_; }

    int get(char *buf, int size);
    void skip();
    long offset() const { return base_ + (long)pos_; }

    static constexpr size_t default_block = 64 * 1024;   // fits a core's cache beside the index
    static constexpr size_t min_block = 4096;
    static constexpr size_t head_len = 4096;

private:
    // Keeps what is not yet read at the buffer's start and reads after it;
    // false at the file's end.
    bool more();
    // Skips the white space before the line, copies at most keep of its
    // characters to out and passes over it and its newline; its length.
    size_t line(char *out, size_t keep);

    int fd_;
    size_t size_;                    // of the buffer
    std::unique_ptr<char[]> buf_;
    size_t pos_ = 0, len_ = 0;   // the next byte, and the end of what was read
    long base_ = 0;              // the file offset of buf_[0]
    bool eof_ = false, ok_ = true;
};
