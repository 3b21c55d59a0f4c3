// The element file reader and the satellite index: OPEN, INDEX, LOAD, NEXT.
#include "readel/readel.h"
#include "readel/catalog.h"
#include "readel/internal.h"
#include "astro/astro.h"
#include "driver/driver.h"
#include "platform/files.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <span>

namespace {

constexpr int ellen = 69;              // characters of an element line that are read
constexpr int linsiz = ellen + 1;      // buffer for one line and its terminator
constexpr int skipsiz = 23;            // buffer for an element line that OPEN skips
constexpr int blk_entries = 50;        // index entries per block
constexpr int expfld_digits = ellen;   // longest digit run kept by expfld: a whole line

struct IdxEntry {
    char name[name_max + 1];   // upper case, trailing blanks removed
    long offset;               // where the search for the set's name line starts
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

// Reads element line 1 or 2 from f and tells whether it has the shape the
// field reads rely on: 69 characters, its line number first, no blank
// required field.
bool read_element_line(FILE *f, char *line, char lineno, std::span<const Field> required)
{
    getlin(line, linsiz, f);
    if (strlen(line) != ellen || line[0] != lineno)
        return false;
    for (const Field &fld : required)
        if (blank_field(line, fld.col, fld.width))
            return false;
    return true;
}

// The name from the name line (at most len characters); then the standard
// magnitude that starts at the first non-blank from column 32 on, when the
// line reaches that far. The line's blanks become separators.
void parse_name_line(char *line, int len, SatRecord &rec)
{
    rec.name.assign(line, strnlen(line, len));
    rec.abmag = 0;
    rec.mag_known = false;
    if (strlen(line) >= 32) {
        bltonul(line);
        char *mag = skipnul(line + 31);
        if (*mag) {
            rec.abmag = number(mag);
            rec.mag_known = true;
        }
    }
}

// The catalog number in columns 3-7 of line 1; -1 when they are not digits.
long line_catalog(const char *l1)
{
    long n = 0;
    for (int i = 2; i < 7; i++) {
        if (l1[i] == ' ')
            continue;
        if (!is_digit(l1[i]))
            return -1;
        n = n * 10 + (l1[i] - '0');
    }
    return n;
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

} // namespace

int getlin(char *buf, int size, FILE *f)
{
    if (size < 1)
        return 0;
    int c;
    while (is_space(c = getc(f))) {
    }
    int n = 0;
    while (c != EOF && c != '\n') {
        if (c == '\r') {
            // A CR before the newline or at the end of the file belongs to
            // the line end (DOS files), anywhere else it is text.
            int next = getc(f);
            if (next == '\n' || next == EOF)
                break;
            ungetc(next, f);
        }
        if (n == size - 1) {
            while (c != EOF && c != '\n')
                c = getc(f);
            break;
        }
        buf[n++] = (char)c;
        c = getc(f);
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

int getel()
{
    if (!elfile)
        return -1;
    char l0[linsiz], l1[linsiz], l2[linsiz];
    if (getlin(l0, linsiz, elfile) == 0)
        return -1;
    printf("%s\n", l0);
    // The name and magnitude are taken even when the element lines fail.
    SatRecord rec;
    parse_name_line(l0, name_length(), rec);
    snprintf(name, sizeof name, "%s", rec.name.c_str());
    abmag = rec.abmag;
    mflag = rec.mag_known;
    if (!read_element_line(elfile, l1, '1', line1_required)
        || !read_element_line(elfile, l2, '2', line2_required))
        return -1;
    printf("%s\n%s\n", l1, l2);
    if (cksum(l1) != 0 || cksum(l2) != 0)
        printf("CAUTION:  FAILED CHECKSUM\n");

    catno = line_catalog(l1);
    ElementSet el = parse_element_lines(l1, l2);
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

    set_nominal(epoch, xnodeo);
    toffs = 0;
    iflag = 1;
    inpre();
    return 0;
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
}

void opn()
{
    const char *file = needarg();
    FILE *f = open_caseblind(file);
    if (!f)
        fail("CAN'T OPEN %s\n", file);
    if (elfile)
        fclose(elfile);
    hfree();
    elfile = f;

    // One pass: keep each name and where its set starts, skip the two
    // element lines unread.
    long offset = 0;
    char nm[name_max + 1];
    char skip[skipsiz];
    while (getlin(nm, name_length() + 1, elfile) > 0) {
        IdxEntry *e = new_entry();
        if (!e) {
            printf("MEMORY FULL:  %u INDEXED\n", nsat);
            return;
        }
        size_t n = strlen(nm);
        while (n > 0 && is_space((unsigned char)nm[n - 1]))
            n--;
        nm[n] = '\0';
        stoup(nm);
        memcpy(e->name, nm, n + 1);
        e->offset = offset;
        getlin(skip, skipsiz, elfile);
        getlin(skip, skipsiz, elfile);
        nsat++;
        offset = ftell(elfile);
    }
    fseek(elfile, 0, SEEK_SET);
    printf("complete; %u satellites found\n", nsat);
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
    const IdxEntry *e = find_entry(needarg());
    if (!e)
        fail("NO SUCH SATELLITE\n");
    if (fseek(elfile, e->offset, SEEK_SET) != 0 || getel() != 0)
        fail("ABORTED LOAD:  INCORRECT FORMAT\n");
}

void next()
{
    if (getel() != 0)
        fail("END OF ELEMENTS\n");
    tokp--;
}

SatRecord current_satellite()
{
    SatRecord rec;
    rec.el = current_elements();
    rec.name = name;
    rec.catalog = catno;
    rec.abmag = abmag;
    rec.mag_known = mflag != 0;
    return rec;
}

Catalog::Reader Catalog::reader() const
{
    return Reader(reopen_file(file_));
}

bool Catalog::read(size_t i, Reader &r, SatRecord &rec) const
{
    if (i >= entries_.size() || !r.f_ || fseek(r.f_, entries_[i].offset, SEEK_SET) != 0)
        return false;
    char l0[linsiz], l1[linsiz], l2[linsiz];
    if (getlin(l0, linsiz, r.f_) == 0)
        return false;
    parse_name_line(l0, name_len_, rec);
    if (!read_element_line(r.f_, l1, '1', line1_required)
        || !read_element_line(r.f_, l2, '2', line2_required))
        return false;
    rec.catalog = line_catalog(l1);
    rec.el = parse_element_lines(l1, l2);
    return true;
}

std::shared_ptr<const Catalog> catalog_snapshot()
{
    if (!elfile)
        return nullptr;
    std::vector<Catalog::Entry> entries;
    entries.reserve(nsat);
    unsigned i = 0;
    for (const IdxBlk *blk = ihead; blk; blk = blk->next)
        for (int k = 0; k < blk_entries && i < nsat; k++, i++)
            entries.push_back({blk->entry[k].offset});
    return std::make_shared<const Catalog>(elfile, std::move(entries), name_length());
}
