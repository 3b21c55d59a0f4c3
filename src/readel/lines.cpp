// Line reads of an element file, from memory or from the file in blocks.
#include "readel/lines.h"
#include "util/util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// How many characters of a line of len, CR included, a read of size keeps.
size_t kept(const char *line, size_t len, int size)
{
    size_t n = len;
    if (n > 0 && line[n - 1] == '\r')
        n--;
    return std::min(n, (size_t)size - 1);
}

} // namespace

int LineScan::get(char *buf, int size)
{
    const char *q = next_line();
    size_t n = kept(p, (size_t)(q - p), size);
    memcpy(buf, p, n);
    buf[n] = '\0';
    p = q == end ? end : q + 1;
    return (int)n;
}

void LineScan::skip()
{
    const char *q = next_line();
    p = q == end ? end : q + 1;
}

// Skips the white space before the line; where the line ends.
const char *LineScan::next_line()
{
    while (p < end && is_space((unsigned char)*p))
        p++;
    const void *nl = memchr(p, '\n', (size_t)(end - p));
    return nl ? static_cast<const char *>(nl) : end;
}

// The buffer, unfilled, of the file's size (and a byte, so that its end is
// met without moving anything) when that is smaller than a block.
FileLines::FileLines(int fd, size_t block) : fd_(fd)
{
    struct stat st;
    size_ = std::max(block, min_block);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && (size_t)st.st_size < size_)
        size_ = std::max((size_t)st.st_size + 1, min_block);
    buf_ = std::make_unique_for_overwrite<char[]>(size_);
    while (len_ < head_len && more()) {
    }
}

bool FileLines::more()
{
    if (eof_)
        return false;
    if (pos_ > 0) {
        memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
        base_ += (long)pos_;
        len_ -= pos_;
        pos_ = 0;
    }
    for (;;) {
        ssize_t n = pread(fd_, buf_.get() + len_, size_ - len_, (off_t)(base_ + (long)len_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok_ = n == 0;
            eof_ = true;
            return false;
        }
        len_ += (size_t)n;
        return true;
    }
}

size_t FileLines::line(char *out, size_t keep)
{
    for (;;) {
        while (pos_ < len_ && is_space((unsigned char)buf_[pos_]))
            pos_++;
        if (pos_ < len_ || !more())
            break;
    }
    // The line's first keep characters are gathered across the blocks it
    // spans; for a line shorter than keep they end with its last one, which
    // decides whether a CR is dropped.
    size_t total = 0;
    for (;;) {
        const char *s = buf_.get() + pos_;
        const size_t avail = len_ - pos_;
        const char *nl = static_cast<const char *>(memchr(s, '\n', avail));
        const size_t seg = nl ? (size_t)(nl - s) : avail;
        if (total < keep)
            memcpy(out + total, s, std::min(seg, keep - total));
        total += seg;
        if (nl) {
            pos_ += seg + 1;
            return total;
        }
        pos_ = len_;
        if (!more())
            return total;
    }
}

int FileLines::get(char *buf, int size)
{
    const size_t total = line(buf, (size_t)size);
    const size_t n = kept(buf, std::min(total, (size_t)size), size);
    buf[n] = '\0';
    return (int)n;
}

void FileLines::skip()
{
    line(nullptr, 0);
}
