// Opening files by name on a case-sensitive file system.
#pragma once

#include <cstdio>

// Opens the file for reading: the name as given, else each path component
// that does not exist as written matched case-blind in its directory.
// A directory does not open.
FILE *open_caseblind(const char *name);

// Opens the file for writing, emptied: an existing file found as
// open_caseblind finds it, else a new one with the name as given (its
// directories matched case-blind). A directory does not open.
FILE *open_caseblind_write(const char *name);

// Another handle on the file open as f, with a position of its own, for a
// reader on another thread; none when it cannot be had.
FILE *reopen_file(FILE *f);
