// Opening files by name on a case-sensitive file system.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Opens the file for reading: the name as given, else each path component
// that does not exist as written matched case-blind in its directory.
// A directory does not open. Where several entries of a directory match a
// component case-blind and none matches exactly, nothing opens and
// *ambiguous (when given) is set.
FILE *open_caseblind(const char *name, bool *ambiguous = nullptr);

// The user's start-up file: $XDG_CONFIG_HOME/velmor/startup.bat, or
// ~/.config/velmor/startup.bat when XDG_CONFIG_HOME is unset, empty or
// relative; empty without HOME.
std::string user_startup_file();
// Opens the file of exactly that path for reading. Null when it does not
// open, with missing set when there is no such file.
FILE *open_exact(const std::string &path, bool &missing);

// The file a ReplacementFile of that name replaces: the name exactly as
// given, never a file whose name differs in case; through a link, its
// target.
std::string replacement_path(const char *name);

// A file replaced only whole: the new content goes to a temporary file in
// the destination's folder, which commit() renames over the destination.
// Until then, and when it is dropped or a write failed, the destination
// stays exactly as it was and no temporary file is left behind. A device
// or a pipe (/dev/null) is written directly instead.
class ReplacementFile {
public:
    // The destination is the name as given (a link is followed, so that
    // its target is replaced). ok() is false when the
    // temporary file cannot be made there (no such folder, a folder of that
    // name, no permission). A destination that is no regular file (a device
    // such as /dev/null, a pipe) cannot be replaced and is written directly.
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

// The whole content of a file open for reading, as one stretch of bytes:
// a regular file read at once into memory made for its size, anything else
// read to its end (a device that never ends, such as /dev/zero, only as far
// as a first block that holds a NUL byte, which marks it as no text). ok()
// is false after a read error. The bytes stay valid while the value lives.
class FileBytes {
public:
    explicit FileBytes(FILE *f);
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    ~FileBytes();
    bool ok() const { return ok_; }
    std::string_view view() const { return {data_, size_}; }

private:
    const char *data_ = "";
    size_t size_ = 0;
    size_t mapped_len_ = 0;   // of the memory a regular file was read into
    bool ok_ = true;
    std::string read_;   // the bytes of anything else
};

// True when f is open on a regular file, not a pipe or a device.
bool regular_file(FILE *f);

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
// The path with its folder made absolute and free of links ("." and ".."
// included); as given when the folder does not exist.
std::string absolute_path(const std::string &path);
// Where the user's cached files go: $XDG_CACHE_HOME when it is an absolute
// path, else ~/.cache; empty without either.
std::string user_cache_folder();
// Makes the folder and those above it that are missing (private to the
// user); false when one cannot be made.
bool make_folders(const std::string &path);

// The path the open file was opened from, as the system resolves it; empty
// when unknown.
std::string file_path(FILE *f);
