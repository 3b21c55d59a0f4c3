// Batch files and the flow commands EX, RET, REPEAT, SKIP and PRINT?.
#include "driver/driver.h"
#include "driver/internal.h"
#include "platform/files.h"
#include "readel/readel.h"
#include "util/util.h"
#include "velmor.h"

#include <cstdio>
#include <string>

namespace {

FILE *batfile;       // the open batch file, or none
bool batmode;        // lines come from batfile

// The start-up runs the user's start-up file first, quietly: its lines are
// not echoed, its end says nothing, and a failure names its place on
// standard error and ends it. Then comes the start-up batch file proper.
bool quiet;                   // the user's start-up file (or one it EXed) runs
std::string quiet_name;       // its name, for messages
int quiet_line;               // the number of its line that runs
std::string place;            // "name:line", what fail_place points at
const char *main_file;        // FILE of the command line, or null: VELMOR.BAT

void close_batch()
{
    if (batfile)
        fclose(batfile);
    batfile = nullptr;
    batmode = false;
}

// Opens the start-up batch file.
void open_main()
{
    const char *name = main_file ? main_file : "VELMOR.BAT";
    bool ambiguous;
    batfile = open_caseblind(name, &ambiguous);
    batmode = batfile != nullptr;
    if (ambiguous)
        printf("AMBIGUOUS FILE NAME: %s\n", name);
    else if (main_file && !batfile)
        printf("CAN'T OPEN %s\n", main_file);
}

// The quiet file has ended, at its end or by a failure: the start goes on.
void end_quiet()
{
    close_batch();
    quiet = false;
    fail_place = nullptr;
    open_main();
}

// getlin for the quiet file, counting its lines for messages.
int quiet_getlin(char *buf, int size)
{
    for (;;) {
        int c = getc(batfile);
        if (c == EOF)
            return 0;
        if (c == '\n')
            quiet_line++;
        else if (!is_space(c)) {
            ungetc(c, batfile);
            quiet_line++;
            return getlin(buf, size, batfile);
        }
    }
}

} // namespace

void batch_startup(const char *file, const std::string &user_file)
{
    main_file = file;
    if (!user_file.empty()) {
        bool missing;
        batfile = open_exact(user_file, missing);
        if (batfile) {
            batmode = quiet = true;
            quiet_name = user_file;
            quiet_line = 0;
            return;
        }
        if (!missing) {
            fflush(stdout);
            fprintf(stderr, "CAN'T OPEN %s\n", user_file.c_str());
        }
    }
    open_main();
}

bool batch_active()
{
    return batmode;
}

void batch_off()
{
    batmode = false;
    if (quiet)
        end_quiet();
}

void batch_line(char *buf, int size)
{
    size_t len = 0;
    bool quiet_line_read = false;   // a line of the user's start-up file: no echo
    while (quiet) {
        len = (size_t)quiet_getlin(buf, size);
        if (len) {
            place = quiet_name + ":" + std::to_string(quiet_line);
            fail_place = place.c_str();
            quiet_line_read = true;
            break;
        }
        end_quiet();
        if (!batmode)
            fail(nullptr);
    }
    if (!quiet_line_read) {
        len = (size_t)getlin(buf, size, batfile);
        if (len == 0) {
            printf("end of batch file\n");
            close_batch();
            fail(nullptr);
        }
    }
    // A line longer than a command line runs cut to its length; a FETCH
    // line too long for its URL is refused.
    size_t limit = line_limit(buf);
    bool refused = len > limit && limit > line_limit("");
    if (len > limit)
        buf[limit] = '\0';
    if (!quiet_line_read)
        printf(">%s\n", buf);
    if (refused)
        fail("LINE TOO LONG\n");
}

void ex()
{
    const char *file = needarg();
    close_batch();
    bool ambiguous;
    batfile = open_caseblind(file, &ambiguous);
    if (!batfile)
        fail(ambiguous ? "AMBIGUOUS FILE NAME: %s\n" : "CAN'T OPEN %s\n", file);
    batmode = true;
    if (quiet) {
        quiet_name = raw_text(file);
        quiet_line = 0;
    }
}

void ret()
{
    if (quiet) {
        tokp--;
        return;
    }
    if (batmode)
        batmode = false;
    else
        batmode = batfile != nullptr;
    tok();
    tokp--;
}

void repeat()
{
    tokp = line_start() - 1;
}

// A skipping command that ends its line steps back onto the end marker, so
// that the loop's advance stops there instead of passing it.
void skip()
{
    if (!*tokp)
        tokp--;
}

void prtq()
{
    if (pflag || !*tokp)
        tokp--;
}
