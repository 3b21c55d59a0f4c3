// Case-blind opening of files: command lines arrive upper-cased, while this
// file system tells names apart by case.
#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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

// The entry of dir whose name equals want ignoring case, or want itself.
std::string match_entry(const std::string &dir, const std::string &want)
{
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return want;
    std::string found = want;
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, want.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

// The path of name with each component that does not exist as written
// replaced by the entry of its directory that matches it case-blind, where
// there is one.
std::string resolve_caseblind(const char *name)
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
        path += as_written ? part : match_entry(path, part);
        if (slash == std::string::npos)
            break;
        path += "/";
        pos = slash + 1;
    }
    return path;
}

} // namespace

FILE *open_caseblind(const char *name)
{
    if (FILE *f = open_file(name))
        return f;
    return open_file(resolve_caseblind(name).c_str());
}

FILE *open_caseblind_write(const char *name)
{
    if (!*name)
        return nullptr;
    std::string path = resolve_caseblind(name);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return nullptr;
    return fopen(path.c_str(), "w");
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
