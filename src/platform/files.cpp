// Case-blind opening of files: command lines arrive upper-cased, while this
// file system tells names apart by case. Files are written under exactly
// the name given, so that no file of another name is ever replaced.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// fopen, refusing a directory: it opens for reading here, but gives no text.
FILE *open_file(const char *path)
{
    FILE *f = fopen(path, "r");
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

FileStamp stamp_of(const struct stat &st)
{
    FileStamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = (unsigned long long)st.st_size;
    s.mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals want ignoring case, or want itself
// when none does. Several such entries leave want too, with ambiguous set.
std::string match_entry(const std::string &dir, const std::string &want, bool &ambiguous)
{
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return want;
    std::string found;
    int matches = 0;
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, want.c_str()) == 0 && matches++ == 0)
            found = e->d_name;
    }
    closedir(d);
    if (matches > 1)
        ambiguous = true;
    return matches == 1 ? found : want;
}

// The path of name with each component that does not exist as written
// replaced by the one entry of its directory that matches it case-blind,
// where there is one; ambiguous is set where several match.
std::string resolve_caseblind(const char *name, bool &ambiguous)
{
    // Walk the path one component at a time, keeping each component that
    // exists as written and matching the others case-blind.
    std::string in = name;
    size_t pos = !in.empty() && in[0] == '/' ? 1 : 0;   // past a leading '/'
    std::string path(pos, '/');
    while (pos <= in.size()) {
        size_t slash = in.find('/', pos);
        std::string part = in.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        bool as_written = part.empty() || part == "." || part == ".." || exists(path + part);
        path += as_written ? part : match_entry(path, part, ambiguous);
        if (slash == std::string::npos)
            break;
        path += "/";
        pos = slash + 1;
    }
    return path;
}

} // namespace

FILE *open_caseblind(const char *name, bool *ambiguous)
{
    if (ambiguous)
        *ambiguous = false;
    if (FILE *f = open_file(name))
        return f;
    bool several = false;
    std::string path = resolve_caseblind(name, several);
    if (several) {
        if (ambiguous)
            *ambiguous = true;
        return nullptr;
    }
    return open_file(path.c_str());
}

std::string user_startup_file()
{
    const char *config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/velmor/startup.bat";
    const char *home = getenv("HOME");
    return home && *home ? std::string(home) + "/.config/velmor/startup.bat" : std::string();
}

FILE *open_exact(const std::string &path, bool &missing)
{
    errno = 0;
    FILE *f = open_file(path.c_str());
    missing = !f && (errno == ENOENT || errno == ENOTDIR);
    return f;
}

std::string replacement_path(const char *name)
{
    std::string path = name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            path = real;
            free(real);
        }
    }
    return path;
}

ReplacementFile::ReplacementFile(const char *name)
{
    if (!*name)
        return;
    path_ = replacement_path(name);
    struct stat st;
    bool found = stat(path_.c_str(), &st) == 0;
    if (found && S_ISDIR(st.st_mode))
        return;
    // A device or a pipe (/dev/null) is written as it stands: a rename over
    // it would put a plain file in its place.
    if (found && !S_ISREG(st.st_mode)) {
        f_ = fopen(path_.c_str(), "w");
        return;
    }
    size_t slash = path_.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    temp_ = dir + "." + base + ".XXXXXX";
    int fd = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd < 0) {
        temp_.clear();
        return;
    }
    mode_t mode;
    if (stat(path_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    f_ = fdopen(fd, "w");
    if (!f_) {
        close(fd);
        unlink(temp_.c_str());
        temp_.clear();
    }
}

ReplacementFile::~ReplacementFile()
{
    discard();
}

bool ReplacementFile::commit()
{
    if (!f_)
        return false;
    bool good = fflush(f_) == 0 && !ferror(f_);
    good = fclose(f_) == 0 && good;
    f_ = nullptr;
    if (temp_.empty())
        return good;
    if (good && rename(temp_.c_str(), path_.c_str()) == 0) {
        temp_.clear();
        return true;
    }
    unlink(temp_.c_str());
    temp_.clear();
    return false;
}

void ReplacementFile::discard()
{
    if (f_) {
        fclose(f_);
        f_ = nullptr;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

FILE *reopen_file(FILE *f)
{
    if (!f)
        return nullptr;
    // The descriptor's entry opens the same file, even when it has been
    // renamed or replaced by name since.
    std::string path = "/proc/self/fd/" + std::to_string(fileno(f));
    return fopen(path.c_str(), "r");
}

namespace {

// A read-only stream over a descriptor, through one block read with pread.
struct BlockFile {
    static constexpr size_t block = 1 << 16;   // bytes
    int fd = -1;
    off64_t pos = 0;                 // the stream's position
    off64_t at = 0;                  // where the block starts
    std::vector<char> buf;           // the block
    size_t len = 0;                  // bytes of it that hold the file
};

ssize_t block_read(void *cookie, char *out, size_t n)
{
    BlockFile &b = *static_cast<BlockFile *>(cookie);
    if (!(b.pos >= b.at && b.pos < b.at + (off64_t)b.len)) {
        ssize_t got;
        do
            got = pread(b.fd, b.buf.data(), b.buf.size(), b.pos);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return -1;
        b.at = b.pos;
        b.len = (size_t)got;
        if (got == 0)
            return 0;
    }
    size_t k = std::min(n, (size_t)(b.at + (off64_t)b.len - b.pos));
    memcpy(out, b.buf.data() + (b.pos - b.at), k);
    b.pos += (off64_t)k;
    return (ssize_t)k;
}

int block_seek(void *cookie, off64_t *off, int whence)
{
    BlockFile &b = *static_cast<BlockFile *>(cookie);
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = b.pos;
    } else if (whence == SEEK_END) {
        struct stat st;
        if (fstat(b.fd, &st) != 0)
            return -1;
        base = st.st_size;
    }
    if (*off < 0 ? base < -*off : base > INT64_MAX - *off)
        return -1;
    b.pos = base + *off;
    *off = b.pos;
    return 0;
}

int block_close(void *cookie)
{
    BlockFile *b = static_cast<BlockFile *>(cookie);
    int r = close(b->fd);
    delete b;
    return r;
}

} // namespace

FILE *reopen_for_seeks(FILE *f)
{
    if (!f)
        return nullptr;
    std::string path = "/proc/self/fd/" + std::to_string(fileno(f));
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    BlockFile *b = new BlockFile;
    b->fd = fd;
    b->buf.resize(BlockFile::block);
    cookie_io_functions_t io = {block_read, nullptr, block_seek, block_close};
    FILE *g = fopencookie(b, "r", io);
    if (!g) {
        close(fd);
        delete b;
        return nullptr;
    }
    __fsetlocking(g, FSETLOCKING_BYCALLER);
    return g;
}

bool file_stamp(FILE *f, FileStamp &s)
{
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0)
        return false;
    s = stamp_of(st);
    return true;
}

bool file_stamp(const std::string &path, FileStamp &s)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return false;
    s = stamp_of(st);
    return true;
}

std::string file_path(FILE *f)
{
    if (!f)
        return "";
    std::string link = "/proc/self/fd/" + std::to_string(fileno(f));
    char buf[4096];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    if (n <= 0 || n == (ssize_t)sizeof buf)
        return "";
    return std::string(buf, (size_t)n);
}

bool regular_file(FILE *f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

FileBytes::FileBytes(FILE *f)
{
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Read with pread into memory whose pages are all made at once, not
        // fault by fault. The file itself is not mapped: another program
        // that shortens it meanwhile would make a mapping's reads fault.
        const size_t len = (size_t)st.st_size;
        void *p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p != MAP_FAILED) {
            char *buf = static_cast<char *>(p);
            size_t got = 0;
            while (got < len) {
                ssize_t n = pread(fileno(f), buf + got, len - got, (off_t)got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    ok_ = n == 0;   // 0: the file was shortened meanwhile
                    break;
                }
                got += (size_t)n;
            }
            data_ = buf;
            size_ = got;
            mapped_len_ = len;
            return;
        }
    }
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) {
        read_.append(buf, n);
        if (read_.size() == n && memchr(buf, '\0', n))
            break;
    }
    ok_ = !ferror(f);
    data_ = read_.data();
    size_ = read_.size();
}

FileBytes::~FileBytes()
{
    if (mapped_len_)
        munmap(const_cast<char *>(data_), mapped_len_);
}

std::string absolute_path(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char *real = realpath(dir.c_str(), nullptr);
    if (!real)
        return path;
    std::string abs = real;
    free(real);
    return abs + (abs == "/" ? "" : "/") + base;
}

std::string user_cache_folder()
{
    const char *xdg = getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char *home = getenv("HOME");
    return home && *home ? std::string(home) + "/.cache" : std::string();
}

bool make_folders(const std::string &path)
{
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/')
            continue;
        std::string part = path.substr(0, at);
        struct stat st;
        if (stat(part.c_str(), &st) == 0 ? !S_ISDIR(st.st_mode) : mkdir(part.c_str(), 0700) != 0)
            return false;
    }
    return !path.empty();
}
