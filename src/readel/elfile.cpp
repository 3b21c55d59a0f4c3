// The element file reader and the satellite index: OPEN, INDEX, LOAD, NEXT.
#include "readel/readel.h"
#include "readel/catalog.h"
#include "readel/formats.h"
#include "readel/internal.h"
#include "readel/lines.h"
#include "readel/magtable.h"
#include "astro/astro.h"
#include "driver/driver.h"
#include "platform/files.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

constexpr int ellen = 69;              // characters of an element line that are read
constexpr int linsiz = ellen + 1;      // buffer for one line and its terminator
constexpr int namsiz = linsiz + 3;     // a name line with room for a byte order mark
constexpr int blk_entries = 50;        // index entries per block
constexpr int expfld_digits = ellen;   // longest digit run kept by expfld: a whole line

struct IdxEntry {
    char name[name_max + 1];   // upper case, trailing blanks removed
    long offset;               // where the search for the set's name line starts;
                               // in an OMM file, the number of its record
};

struct IdxBlk {
    IdxEntry entry[blk_entries];
    IdxBlk *next;
};

FILE *elfile;          // the element file, or none
IdxBlk *ihead;         // first block of the index, or none
IdxBlk *itail;         // last block, where new entries go
unsigned nsat;         // satellites in the index
long catno = -1;       // catalog number of the last set read; -1 before any

std::string elpath;    // where the element file was opened from
std::string elshown;   // its name as OPEN was given it
FileStamp elstamp;     // the file as OPEN indexed it
int open_len = name_max;   // LENGTH when the file was indexed
// The sets of an OMM file, parsed whole at OPEN; none for a two-line file,
// whose index entries hold file offsets instead of record numbers.
std::shared_ptr<const std::vector<SatRecord>> records;
char cur_name[name_max + 1];   // index name of the last set read; empty: none
long cur_record = -1;          // record number of the last set read (OMM)

constexpr char changed_closing[] = "FILE CHANGED;";   // how a re-index's closing line begins

// The next free entry of the index, with a new block linked in when the last
// one is full; none when memory runs out.
IdxEntry *new_entry()
{
    if (!itail || nsat % blk_entries == 0) {
        IdxBlk *blk = new (std::nothrow) IdxBlk;
        if (!blk)
            return nullptr;
        blk->next = nullptr;
        if (itail)
            itail->next = blk;
        else
            ihead = blk;
        itail = blk;
    }
    return &itail->entry[nsat % blk_entries];
}

const IdxEntry *find_entry(const char *want)
{
    unsigned i = 0;
    for (const IdxBlk *blk = ihead; blk; blk = blk->next)
        for (int k = 0; k < blk_entries && i < nsat; k++, i++)
            if (strcmp(blk->entry[k].name, want) == 0)
                return &blk->entry[k];
    return nullptr;
}

// True when columns col..col+width-1 (1-based) of the line are all blank.
bool blank_field(const char *line, int col, int width)
{
    for (int i = col - 1; i < col - 1 + width; i++)
        if (line[i] != ' ')
            return false;
    return true;
}

struct Field {
    int col, width;
};

// Fields that must hold a value: a blank one would make the reader take the
// next field's number in its place.
constexpr Field line1_required[] = {{19, 2}, {21, 12}};     // epoch year, epoch day
constexpr Field line2_required[] = {
    {9, 8}, {18, 8}, {27, 7}, {35, 8}, {44, 8}, {53, 11},   // i, node, e, omega, M, n
};

// True when line, read as an element line lineno, has the shape the field
// reads rely on: 69 characters, its line number first, no blank required field.
bool line_shape(const char *line, char lineno, std::span<const Field> required)
{
    if (strlen(line) != ellen || line[0] != lineno)
        return false;
    for (const Field &fld : required)
        if (blank_field(line, fld.col, fld.width))
            return false;
    return true;
}

// Reads element line 1 or 2 from f and tells whether it has that shape.
bool read_element_line(FILE *f, char *line, char lineno, std::span<const Field> required)
{
    getlin(line, linsiz, f);
    return line_shape(line, lineno, required);
}

// A non-breaking space (UTF-8, or the single Latin-1 byte) at p; its length.
int nbsp_at(const char *p)
{
    if ((unsigned char)p[0] == 0xC2 && (unsigned char)p[1] == 0xA0)
        return 2;
    return (unsigned char)p[0] == 0xA0 ? 1 : 0;
}

// Where the name of a name line starts: past white space and non-breaking
// spaces, and past the "0 " that catalog downloads put in front.
const char *name_start(const char *line)
{
    for (int pass = 0; pass < 2; pass++) {
        for (;;) {
            if (is_space((unsigned char)*line))
                line++;
            else if (int n = nbsp_at(line))
                line += n;
            else
                break;
        }
        if (pass == 0 && line[0] == '0' && line[1] == ' ')
            line += 2;
        else
            break;
    }
    return line;
}

// The catalog number in columns 3-7 of an element line, digits or Alpha-5;
// -1 when they are neither.
long line_catalog(const char *line)
{
    return strlen(line) < 7 ? -1 : alpha5_number(std::string_view(line + 2, 5));
}

// A name line that is element line 1: the file has bare line pairs.
bool is_line1(const char *line)
{
    return strlen(line) == ellen && line[0] == '1' && line[1] == ' ' && line_catalog(line) >= 0;
}

// One set as the file has it: its name line (none for a bare pair) and its
// element lines; complete when both have the shape the field reads rely on.
struct RawSet {
    char l0[namsiz], l1[linsiz], l2[linsiz];
    bool bare = false;
    bool complete = false;
};

// Reads the set at the file position; false at the end of the file. A byte
// order mark in front of the name line (or of a line 1 without one) is dropped.
bool read_raw(FILE *f, RawSet &s)
{
    if (getlin(s.l0, namsiz, f) == 0)
        return false;
    if (strncmp(s.l0, "\xEF\xBB\xBF", 3) == 0) {
        const char *p = s.l0 + 3;
        while (is_space((unsigned char)*p))
            p++;
        memmove(s.l0, p, strlen(p) + 1);
    }
    s.l0[ellen] = '\0';   // as many characters as an element line
    s.l1[0] = s.l2[0] = '\0';
    s.bare = is_line1(s.l0);
    if (s.bare) {
        memcpy(s.l1, s.l0, ellen + 1);
        s.complete = line_shape(s.l1, '1', line1_required)
                     && read_element_line(f, s.l2, '2', line2_required);
    } else {
        s.complete = read_element_line(f, s.l1, '1', line1_required)
                     && read_element_line(f, s.l2, '2', line2_required);
    }
    return true;
}

// The name from the name line (at most len characters); then the standard
// magnitude that starts at the first non-blank from column 32 on, when the
// line reaches that far. The line's blanks become separators. A bare pair
// is named by its catalog number.
void parse_name_line(char *line, int len, SatRecord &rec)
{
    const char *nm = name_start(line);
    rec.name.assign(nm, strnlen(nm, len));
    rec.abmag = 0;
    rec.mag_source = MagSource::none;
    if (strlen(line) >= 32) {
        bltonul(line);
        char *mag = skipnul(line + 31);
        if (*mag) {
            rec.abmag = number(mag);
            rec.mag_source = MagSource::line;
        }
    }
}

void parse_name(RawSet &s, int len, SatRecord &rec)
{
    if (s.bare) {
        rec.name = std::to_string(line_catalog(s.l1));
        rec.abmag = 0;
        rec.mag_source = MagSource::none;
    } else {
        parse_name_line(s.l0, len, rec);
    }
}

// The name as the index keeps it: at most len characters, upper case,
// without white space or non-breaking spaces at either end.
void index_name(std::string_view nm, int len, char out[name_max + 1])
{
    size_t n = nm.size() < (size_t)len ? nm.size() : (size_t)len;
    memcpy(out, nm.data(), n);
    out[n] = '\0';
    for (;;) {
        if (n > 0 && is_space((unsigned char)out[n - 1]))
            n--;
        else if (n > 0 && (unsigned char)out[n - 1] == 0xA0)
            n -= n > 1 && (unsigned char)out[n - 2] == 0xC2 ? 2 : 1;
        else if (n > 0 && (unsigned char)out[n - 1] == 0xC2 && n < nm.size()
                 && (unsigned char)nm[n] == 0xA0)
            n--;   // a non-breaking space cut in half
        else
            break;
        out[n] = '\0';
    }
    stoup(out);
}

// The index name of a set read from the file.
void raw_index_name(const RawSet &s, int len, char out[name_max + 1])
{
    if (s.bare) {
        std::string num = std::to_string(line_catalog(s.l1));
        index_name(num, name_max, out);
    } else {
        index_name(name_start(s.l0), len, out);
    }
}

// The element set of two element lines of the checked shape; their blanks
// become separators. Revolutions per day (squared, cubed) to radians per
// minute (squared, cubed) is f times xmnpda (1, 1 / xmnpda).
ElementSet parse_element_lines(char *l1, char *l2)
{
    const double f = twopi / (xmnpda * xmnpda);
    ElementSet el;
    bltonul(l1);
    bltonul(l2);
    el.xmo = degfld(l2 + 43);
    el.xnodeo = degfld(l2 + 17);
    el.omegao = degfld(l2 + 34);
    el.xincl = degfld(l2 + 8);
    l2[25] = '.';                   // the assumed decimal point of e
    el.eo = number(l2 + 25);
    l2[63] = '\0';                  // the revolution number follows at once
    el.xno = number(skipnul(l2 + 52)) * f * xmnpda;

    el.xndt2o = l1[35] == fieldsep ? 0 : number(skipnul(l1 + 33)) * f;
    el.xndd6o = expfld(l1 + 44) * f / xmnpda;
    el.bstar = expfld(l1 + 53);
    el.epoch = epmin(l1 + 18);
    return el;
}

// A complete raw set as a record (its lines become separated fields).
void raw_record(RawSet &s, int len, SatRecord &rec)
{
    parse_name(s, len, rec);
    rec.catalog = line_catalog(s.l1);
    rec.el = parse_element_lines(s.l1, s.l2);
}

} // namespace

int getlin(char *buf, int size, FILE *f)
{
    if (size < 1)
        return 0;
    int c;
    while (is_space(c = getc_unlocked(f))) {
    }
    int n = 0;
    while (c != EOF && c != '\n') {
        if (c == '\r') {
            // A CR before the newline or at the end of the file belongs to
            // the line end (DOS files), anywhere else it is text.
            int next = getc_unlocked(f);
            if (next == '\n' || next == EOF)
                break;
            ungetc(next, f);
        }
        if (n == size - 1) {
            while (c != EOF && c != '\n')
                c = getc_unlocked(f);
            break;
        }
        buf[n++] = (char)c;
        c = getc_unlocked(f);
    }
    buf[n] = '\0';
    return n;
}

int cksum(const char *line)
{
    int sum = 0, i = 0;
    for (; i < ellen - 1 && line[i]; i++) {
        if (is_digit(line[i]))
            sum += line[i] - '0';
        else if (line[i] == '-')
            sum += 1;
    }
    int check = i == ellen - 1 ? line[i] : 0;
    return sum % 10 - (check - '0');
}

void bltonul(char *line)
{
    for (; *line; line++)
        if (*line == ' ')
            *line = fieldsep;
}

char *skipnul(char *p)
{
    while (*p == fieldsep)
        p++;
    return p;
}

double degfld(char *p)
{
    return number(skipnul(p)) * de2ra;
}

// Sign, five digits after an assumed decimal point, exponent sign and
// digit: "-11606-4" is -0.11606e-4. The field is rebuilt as "-.11606E-4".
double expfld(char *p)
{
    if (!p[0] || !p[1] || p[1] == fieldsep)
        return 0;
    char text[1 + 1 + expfld_digits + 1 + expfld_digits + 1];
    int n = 0;
    if (p[0] == '-')
        text[n++] = '-';
    text[n++] = '.';
    const char *q = p + 1;
    for (int k = 0; is_digit(*q); q++, k++)
        if (k < expfld_digits)
            text[n++] = *q;
    text[n++] = 'E';
    if (*q == fieldsep)
        q++;
    for (int k = 0; *q && *q != fieldsep; q++, k++)
        if (k < expfld_digits)
            text[n++] = *q;
    text[n] = '\0';
    return number(text);
}

namespace {

// Makes the set the program-wide satellite, as the element commands would
// have typed it, and the nominal set of the time shift.
void install(const SatRecord &rec)
{
    const ElementSet &el = rec.el;
    xmo = el.xmo;
    xnodeo = el.xnodeo;
    omegao = el.omegao;
    xincl = el.xincl;
    eo = el.eo;
    xno = el.xno;
    xndt2o = el.xndt2o;
    xndd6o = el.xndd6o;
    bstar = el.bstar;
    epoch = el.epoch;
    catno = rec.catalog;

    set_nominal(epoch, xnodeo);
    toffs = 0;
    iflag = 1;
    inpre();
}

// The standard magnitude of a set read, as MAG would set it: its own, else
// what the tables of MAGNITUDES know of its catalog number.
void take_magnitude(SatRecord rec)
{
    known_magnitudes().apply(rec);
    abmag = rec.abmag;
    mflag = rec.mag_known();
    magsrc = rec.mag_source;
}

// Shows and takes a set read from the file: the name (and magnitude) even
// when the element lines fail; 0 when the set was taken.
int take_raw(RawSet &s)
{
    if (!s.bare || !s.complete)
        printf("%s\n", s.l0);
    SatRecord rec;
    raw_index_name(s, open_len, cur_name);   // before the name line's blanks become separators
    parse_name(s, name_length(), rec);
    rec.catalog = line_catalog(s.l1);
    if (!s.complete) {
        snprintf(name, sizeof name, "%s", rec.name.c_str());
        take_magnitude(rec);
        return -1;
    }
    const SatRecord named = rec;   // the name as the name line gives it, before the lines' parse
    printf("%s\n%s\n", s.l1, s.l2);
    if (cksum(s.l1) != 0 || cksum(s.l2) != 0)
        printf("CAUTION:  FAILED CHECKSUM\n");
    if (line_catalog(s.l1) != line_catalog(s.l2))
        printf("CAUTION:  CATALOG NUMBERS DIFFER\n");
    raw_record(s, name_length(), rec);
    // A set outside the model's domain is not taken: what is loaded stays.
    if (!in_element_domain(rec.el))
        fail("ABORTED LOAD:  ELEMENTS OUT OF RANGE\n");
    snprintf(name, sizeof name, "%s", named.name.c_str());
    take_magnitude(named);
    install(rec);
    return 0;
}

// Shows and takes record i of an OMM file: its name and the two element
// lines that carry its values.
void take_record(size_t i)
{
    const SatRecord &rec = (*records)[i];
    // A set outside the model's domain is not taken, and its values, which
    // element lines cannot hold, are not shown.
    if (!in_element_domain(rec.el)) {
        printf("%s\n", rec.name.c_str());
        index_name(rec.name, name_max, cur_name);
        cur_record = (long)i;
        fail("ABORTED LOAD:  ELEMENTS OUT OF RANGE\n");
    }
    TwoLines t = format_two_lines(rec);
    printf("%s\n%s\n%s\n", rec.name.c_str(), t.l1, t.l2);
    snprintf(name, sizeof name, "%s", rec.name.c_str());
    index_name(rec.name, name_max, cur_name);
    cur_record = (long)i;
    take_magnitude(rec);
    install(rec);
}

// Indexes a two-line file from its start, read by in (a LineScan or
// FileLines). False when memory ran out (the index then holds what fitted,
// and MEMORY FULL has been printed).
template <class Lines> bool index_two_line(Lines &in)
{
    // One pass: keep each name and where its set starts, skip the element
    // lines unread.
    long offset = 0;
    char line[namsiz];
    while (in.get(line, namsiz) > 0) {
        IdxEntry *e = new_entry();
        if (!e) {
            printf("MEMORY FULL:  %u INDEXED\n", nsat);
            return false;
        }
        // A byte order mark in front of a set is dropped, as LOAD drops it:
        // not only at the file's start, since files joined one after the
        // other each bring their own.
        char *nm = line;
        if (strncmp(nm, "\xEF\xBB\xBF", 3) == 0)
            nm += 3;
        while (is_space((unsigned char)*nm))
            nm++;
        if (strlen(nm) > (size_t)ellen)
            nm[ellen] = '\0';   // as many characters as an element line
        if (is_line1(nm)) {
            index_name(std::to_string(line_catalog(nm)), name_max, e->name);   // no LENGTH: no name line
        } else {
            index_name(name_start(nm), open_len, e->name);
            in.skip();
        }
        e->offset = offset;
        in.skip();
        nsat++;
        offset = in.offset();
    }
    return true;
}

// True when a set of the index reads whole from f as LOAD reads it; f is
// left at its start.
bool holds_a_set(FILE *f)
{
    bool found = false;
    unsigned i = 0;
    for (const IdxBlk *blk = ihead; blk && !found; blk = blk->next)
        for (int k = 0; k < blk_entries && i < nsat && !found; k++, i++) {
            RawSet s;
            found = fseek(f, blk->entry[k].offset, SEEK_SET) == 0 && read_raw(f, s) && s.complete;
        }
    rewind(f);
    return found;
}

// The index, set aside while a new one is made, so that it can be put back.
struct SavedIndex {
    IdxBlk *head, *tail;
    unsigned n;
};

SavedIndex set_index_aside()
{
    SavedIndex old{ihead, itail, nsat};
    ihead = itail = nullptr;
    nsat = 0;
    return old;
}

void free_blocks(IdxBlk *blk)
{
    while (blk) {
        IdxBlk *next = blk->next;
        delete blk;
        blk = next;
    }
}

// Indexes the records of an OMM file; false when memory ran out.
bool index_records(const std::vector<SatRecord> &recs)
{
    for (size_t i = 0; i < recs.size(); i++) {
        IdxEntry *e = new_entry();
        if (!e) {
            printf("MEMORY FULL:  %u INDEXED\n", nsat);
            return false;
        }
        index_name(recs[i].name, name_max, e->name);
        e->offset = (long)i;
        nsat++;
    }
    return true;
}

// The format of the file f from its first bytes; f is left at its start.
ElFormat file_format(FILE *f)
{
    char head[4096];
    size_t got = fread(head, 1, sizeof head, f);
    rewind(f);
    return detect_format(std::string_view(head, got));
}

// The rest of the file f.
std::string read_rest(FILE *f)
{
    std::string text;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    return text;
}

// Makes f (at its start, opened from path) the element file with a new
// index, and prints the closing line after the caution lines. The file is
// read once. A document that cannot be read, or one that holds no
// element set (an empty file, a text of other lines), fails with CAN'T
// READ and leaves the old file and index as they were (f is closed).
void take_file(FILE *f, const std::string &path, const char *shown, const char *closing)
{
    // A regular file is read in blocks through one buffer, and a two-line
    // file is indexed as the blocks come. An OMM file is read whole, and so
    // is a pipe or device: to its end, or only as far as a first block with
    // a NUL (a device such as /dev/zero never ends).
    rewind(f);
    const bool regular = regular_file(f);
    std::optional<FileLines> blocks;
    std::optional<FileBytes> bytes;
    std::string_view head;
    if (regular) {
        blocks.emplace(fileno(f));
        head = blocks->head();
    } else {
        bytes.emplace(f);
        head = bytes->view();
        // No element file holds a NUL, and a device that gives them
        // (/dev/zero) would give them to the set reads below without end.
        // A regular file's sets are read whatever else it holds.
        if (!bytes->ok() || memchr(head.data(), '\0', head.size())) {
            fclose(f);
            fail("CAN'T READ %s: not an element file\n", shown);
        }
    }
    rewind(f);
    const ElFormat format = detect_format(head.substr(0, 4096));
    OmmSets omm;
    const int old_len = open_len;
    open_len = name_length();
    bool indexed = true;
    if (format != ElFormat::two_line) {
        if (regular) {
            blocks.reset();
            bytes.emplace(f);
            rewind(f);
        }
        if (!bytes->ok()) {
            open_len = old_len;
            fclose(f);
            fail("CAN'T READ %s: not an element file\n", shown);
        }
        omm = read_omm(format, bytes->view());
        if (!omm.error.empty()) {
            open_len = old_len;
            fclose(f);
            fail("CAN'T READ %s: %s\n", shown, omm.error.c_str());
        }
        if (omm.sets.empty()) {
            open_len = old_len;
            fclose(f);
            fail("CAN'T READ %s: not an element file\n", shown);
        }
    } else {
        SavedIndex old = set_index_aside();
        bool read = true;
        if (blocks) {
            indexed = index_two_line(*blocks);
            read = blocks->ok();
        } else {
            const std::string_view text = bytes->view();
            LineScan in{text.data(), text.data(), text.data() + text.size()};
            indexed = index_two_line(in);
        }
        blocks.reset();
        bytes.reset();
        if (!read || !holds_a_set(f)) {
            free_blocks(ihead);
            ihead = old.head;
            itail = old.tail;
            nsat = old.n;
            open_len = old_len;
            fclose(f);
            fail("CAN'T READ %s: not an element file\n", shown);
        }
        free_blocks(old.head);
    }
    if (elfile)
        fclose(elfile);
    elfile = f;
    elpath = path;
    elshown = raw_text(shown);
    if (!file_stamp(f, elstamp))
        elstamp = FileStamp();
    if (format == ElFormat::two_line) {
        records.reset();
        if (indexed)
            printf("%s %u satellites found\n", closing, nsat);
        return;
    }
    hfree();
    for (const std::string &c : omm.cautions)
        printf("%s", c.c_str());
    records = std::make_shared<const std::vector<SatRecord>>(std::move(omm.sets));
    if (!index_records(*records))
        return;
    printf("%s %u satellites found", closing, nsat);
    if (omm.refused)
        printf("; %u refused", omm.refused);
    if (omm.skipped)
        printf("; %u skipped", omm.skipped);
    printf("\n");
}

// True when the file at the path is no longer the one indexed: another
// file, or another size or modification time.
bool file_changed()
{
    if (!elfile)
        return false;
    FileStamp now;
    if (!file_stamp(elpath, now) && !file_stamp(elfile, now))
        return false;
    return !(now == elstamp);
}

// Indexes the element file again, from its path (or the handle held when
// the path no longer opens), saying so with the new count.
void reindex()
{
    FILE *f = elpath.empty() ? nullptr : fopen(elpath.c_str(), "r");
    if (!f)
        f = reopen_file(elfile);
    if (!f)
        fail("CAN'T OPEN %s\n", elpath.c_str());
    const std::string path = elpath;
    take_file(f, path, path.c_str(), changed_closing);
}

const IdxEntry *entry_at(unsigned n)
{
    unsigned i = 0;
    for (const IdxBlk *blk = ihead; blk; blk = blk->next)
        for (int k = 0; k < blk_entries && i < nsat; k++, i++)
            if (i == n)
                return &blk->entry[k];
    return nullptr;
}

// The set a LOAD token names: an indexed name; else, for a token longer
// than the index keeps, the one name that matches its kept characters
// (several: AMBIGUOUS NAME); else the first set in file order with the
// catalog number the token is.
const IdxEntry *lookup(const char *want)
{
    if (const IdxEntry *e = find_entry(want))
        return e;
    if (strlen(want) > (size_t)name_max) {
        char kept[name_max + 1];
        index_name(want, name_max, kept);
        const IdxEntry *found = nullptr;
        unsigned i = 0;
        for (const IdxBlk *blk = ihead; blk; blk = blk->next)
            for (int k = 0; k < blk_entries && i < nsat; k++, i++)
                if (strcmp(blk->entry[k].name, kept) == 0) {
                    if (found)
                        fail("AMBIGUOUS NAME\n");
                    found = &blk->entry[k];
                }
        if (found)
            return found;
    }
    long cat = catalog_token(want);
    if (cat < 0 || !elfile)
        return nullptr;
    unsigned i = 0;
    for (const IdxBlk *blk = ihead; blk; blk = blk->next)
        for (int k = 0; k < blk_entries && i < nsat; k++, i++) {
            const IdxEntry *e = &blk->entry[k];
            if (records) {
                if ((*records)[e->offset].catalog == cat)
                    return e;
                continue;
            }
            RawSet s;
            if (fseek(elfile, e->offset, SEEK_SET) == 0 && read_raw(elfile, s) && s.complete
                && line_catalog(s.l1) == cat)
                return e;
        }
    return nullptr;
}

// After a re-index, NEXT goes on after the set last read, found by its
// name; at the end when that name is gone.
void resume_after_current()
{
    unsigned i = 0;
    const IdxEntry *after = nullptr;
    bool found = cur_name[0] == '\0';
    if (found) {
        after = entry_at(0);
    } else {
        for (const IdxBlk *blk = ihead; blk && !found; blk = blk->next)
            for (int k = 0; k < blk_entries && i < nsat; k++, i++)
                if (strcmp(blk->entry[k].name, cur_name) == 0) {
                    found = true;
                    after = entry_at(i + 1);
                    break;
                }
    }
    if (records) {
        cur_record = after ? after->offset - 1 : (long)records->size();
        return;
    }
    if (after)
        fseek(elfile, after->offset, SEEK_SET);
    else
        fseek(elfile, 0, SEEK_END);
}

} // namespace

bool is_element_file(FILE *f)
{
    rewind(f);
    ElFormat format = file_format(f);
    bool found = false;
    if (format == ElFormat::two_line) {
        RawSet s;
        while (!found && read_raw(f, s))
            found = s.complete;
    } else {
        OmmSets omm = read_omm(format, read_rest(f));
        found = omm.error.empty() && !omm.sets.empty();
    }
    rewind(f);
    return found;
}

int getel()
{
    if (!elfile || records)
        return -1;
    RawSet s;
    if (!read_raw(elfile, s))
        return -1;
    return take_raw(s);
}

void hfree()
{
    while (ihead) {
        IdxBlk *next = ihead->next;
        delete ihead;
        ihead = next;
    }
    itail = nullptr;
    nsat = 0;
    records.reset();
}

namespace {

void open_stream(FILE *f, const char *shown)
{
    take_file(f, file_path(f), shown, "complete;");
    cur_name[0] = '\0';
    cur_record = -1;
}

} // namespace

void opn()
{
    const char *file = needarg();
    bool ambiguous;
    FILE *f = open_caseblind(file, &ambiguous);
    if (!f)
        fail(ambiguous ? "AMBIGUOUS FILE NAME: %s\n" : "CAN'T OPEN %s\n", file);
    open_stream(f, file);
}

void open_element_file(const std::string &path, const char *shown)
{
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        fail("CAN'T OPEN %s\n", shown);
    open_stream(f, shown);
}

void indx()
{
    constexpr int names_per_line = 3;
    constexpr int lines_per_page = 23;
    int col = 0, lines = 0;
    unsigned i = 0;
    for (const IdxBlk *blk = ihead; blk; blk = blk->next) {
        for (int k = 0; k < blk_entries && i < nsat; k++, i++) {
            if (col == 0 && lines == lines_per_page) {
                printf("more");
                tok_after("more");
                if (*tokp) {
                    // Leave the reply's commands to the command loop.
                    tokp--;
                    return;
                }
                lines = 0;
            }
            if (++col < names_per_line) {
                printf("%-25s", blk->entry[k].name);
            } else {
                printf("%s\n", blk->entry[k].name);
                col = 0;
                lines++;
            }
        }
    }
    if (col != 0)
        printf("\n");
    tokp--;
}

void load()
{
    const char *want = needarg();
    if (file_changed())
        reindex();
    // The set read must still carry the indexed name: when it does not, the
    // file was rewritten unseen, and one re-index gives the right offsets.
    for (int attempt = 0;; attempt++) {
        const IdxEntry *e = lookup(want);
        if (!e)
            fail("NO SUCH SATELLITE\n");
        if (records) {
            take_record((size_t)e->offset);
            return;
        }
        RawSet s;
        char read_name[name_max + 1] = "";
        // Input still buffered from before a rewrite is dropped first.
        fflush(elfile);
        bool got = fseek(elfile, e->offset, SEEK_SET) == 0 && read_raw(elfile, s);
        if (got)
            raw_index_name(s, open_len, read_name);
        if (got && strcmp(read_name, e->name) == 0) {
            if (take_raw(s) != 0)
                fail("ABORTED LOAD:  INCORRECT FORMAT\n");
            return;
        }
        if (attempt > 0)
            fail("ABORTED LOAD:  INCORRECT FORMAT\n");
        reindex();
    }
}

void next()
{
    if (file_changed()) {
        reindex();
        resume_after_current();
    }
    if (records) {
        if (cur_record + 1 >= (long)records->size())
            fail("END OF ELEMENTS\n");
        take_record((size_t)(cur_record + 1));
    } else if (getel() != 0) {
        fail("END OF ELEMENTS\n");
    }
    tokp--;
}

SatRecord current_satellite()
{
    SatRecord rec;
    rec.el = current_elements();
    rec.name = name;
    rec.catalog = catno;
    rec.abmag = abmag;
    rec.mag_source = magsrc;
    return rec;
}

Catalog::Reader Catalog::reader() const
{
    if (records_)
        return Reader(nullptr, true);
    return Reader(reopen_for_seeks(file_));
}

bool Catalog::read(size_t i, Reader &r, SatRecord &rec) const
{
    if (i >= entries_.size())
        return false;
    if (records_) {
        rec = (*records_)[entries_[i].offset];
        return true;
    }
    RawSet s;
    if (!r.f_ || fseek(r.f_, entries_[i].offset, SEEK_SET) != 0 || !read_raw(r.f_, s) || !s.complete)
        return false;
    raw_record(s, name_len_, rec);
    return true;
}

std::shared_ptr<const Catalog> catalog_snapshot()
{
    if (!elfile)
        return nullptr;
    if (file_changed())
        reindex();
    std::vector<Catalog::Entry> entries;
    entries.reserve(nsat);
    unsigned i = 0;
    for (const IdxBlk *blk = ihead; blk; blk = blk->next)
        for (int k = 0; k < blk_entries && i < nsat; k++, i++)
            entries.push_back({blk->entry[k].offset});
    if (records)
        return std::make_shared<const Catalog>(records, std::move(entries));
    return std::make_shared<const Catalog>(elfile, std::move(entries), name_length());
}

std::vector<std::string> index_names()
{
    std::vector<std::string> names;
    if (!elfile)
        return names;
    if (file_changed())
        reindex();
    names.reserve(nsat);
    unsigned i = 0;
    for (const IdxBlk *blk = ihead; blk; blk = blk->next)
        for (int k = 0; k < blk_entries && i < nsat; k++, i++)
            names.emplace_back(blk->entry[k].name);
    return names;
}

std::string element_file_shown()
{
    return elfile ? elshown : std::string();
}
