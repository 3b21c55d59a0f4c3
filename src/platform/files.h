// Opening files by name on a case-sensitive file system.
#pragma once

#include <cstdio>
#include <string>

// Opens the file for reading: the name as given, else each path component
// that does not exist as written matched case-blind in its directory.
// A directory does not open.
FILE *open_caseblind(const char *name);

// Opens the file for writing, emptied: an existing file found as
// open_caseblind finds it, else a new one with the name as given (its
// directories matched case-blind). A directory does not open.
FILE *open_caseblind_write(const char *name);

// A file replaced only whole: the new content goes to a temporary file in
// the destination's folder, which commit() renames over the destination.
// Until then, and when it is dropped or a write failed, the destination
// stays exactly as it was and no temporary file is left behind.
class ReplacementFile {
public:
    // The destination is found as open_caseblind_write finds it (a link is
    // followed, so that its target is replaced). ok() is false when the
    // temporary file cannot be made there (no such folder, a folder of that
    // name, no permission). An existing destination that is no plain file
    // (a device, a pipe) is opened and written in place.
    explicit ReplacementFile(const char *name);
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;
    ~ReplacementFile();   // discards, unless committed
    bool ok() const { return f_ != nullptr; }
    FILE *stream() { return f_; }
    const std::string &path() const { return path_; }   // the destination
    // Flushes and renames over the destination, which keeps its permission
    // bits (a new one gets those of a file made with fopen). False, with
    // the temporary file removed, when a write or the rename failed.
    bool commit();
    // Removes the temporary file; the destination stays as it was.
    void discard();

private:
    FILE *f_ = nullptr;
    std::string path_, temp_;
};

// Another handle on the file open as f, with a position of its own, for a
// reader on another thread; none when it cannot be had.
FILE *reopen_file(FILE *f);
// The same for a reader that seeks before every few lines: it reads through
// a cache of large blocks, so that a seek costs no system call, and takes no
// lock, so that only the thread that opened it may use it.
FILE *reopen_for_seeks(FILE *f);

// What tells a file's versions apart: which file it is, its size and its
// modification time.
struct FileStamp {
    unsigned long long dev = 0, ino = 0, size = 0;
    long long mtime_ns = 0;
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the open file; false when it cannot be had.
bool file_stamp(FILE *f, FileStamp &st);
// The stamp of the file now at path; false when there is none.
bool file_stamp(const std::string &path, FileStamp &st);
// The path the open file was opened from, as the system resolves it; empty
// when unknown.
std::string file_path(FILE *f);
