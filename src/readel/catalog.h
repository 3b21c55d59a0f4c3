// The open element file as a snapshot that worker threads read without
// touching the program-wide state: for a two-line file each reads and parses
// its own sets; the records of an OMM file, parsed whole at OPEN, are shared.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "readel/record.h"

class Catalog {
public:
    // A worker's own view of the file: its own handle and position.
    class Reader {
    public:
        explicit Reader(FILE *f, bool in_memory = false) : f_(f), in_memory_(in_memory) {}
        Reader(Reader &&r) noexcept : f_(r.f_), in_memory_(r.in_memory_) { r.f_ = nullptr; }
        Reader(const Reader &) = delete;
        ~Reader() { if (f_) fclose(f_); }
        bool ok() const { return f_ != nullptr || in_memory_; }
    private:
        friend class Catalog;
        FILE *f_;
        bool in_memory_;   // the sets are records in memory: no file to read
    };

    struct Entry {
        long offset;   // where the search for the set's name line starts;
                       // for records in memory, the record's number
    };

    Catalog(FILE *f, std::vector<Entry> entries, int name_len)
        : file_(f), entries_(std::move(entries)), name_len_(name_len) {}
    // The records of a file parsed whole, kept alive by the snapshot.
    Catalog(std::shared_ptr<const std::vector<SatRecord>> records, std::vector<Entry> entries)
        : file_(nullptr), entries_(std::move(entries)), name_len_(0), records_(std::move(records)) {}

    size_t size() const { return entries_.size(); }
    // A new reader for one thread; check ok() (the file may not reopen).
    Reader reader() const;
    // Reads and parses set i (its place in the file) into rec; false when the
    // set is unreadable (not two element lines of the right shape).
    bool read(size_t i, Reader &r, SatRecord &rec) const;

private:
    FILE *file_;   // the file as OPEN opened it, owned by the reader module
    std::vector<Entry> entries_;
    int name_len_;
    std::shared_ptr<const std::vector<SatRecord>> records_;   // none: read the file
};

// The open element file's index as a snapshot; none when no file is open.
// Valid until the next OPEN. A file changed since it was indexed is first
// indexed again, with the line that says so.
std::shared_ptr<const Catalog> catalog_snapshot();

// The names of the open file's index in file order (upper case, as LOAD
// matches them), set i of catalog_snapshot() at entry i; none when no file
// is open.
std::vector<std::string> index_names();
// The open file's name as OPEN was given it; "" when none is open.
std::string element_file_shown();
