// Batch files and the flow commands EX, RET, REPEAT, SKIP and PRINT?.
#include "driver/driver.h"
#include "driver/internal.h"
#include "platform/files.h"
#include "readel/readel.h"
#include "velmor.h"

#include <cstdio>

namespace {

FILE *batfile;       // the open batch file, or none
bool batmode;        // lines come from batfile

void close_batch()
{
    if (batfile)
        fclose(batfile);
    batfile = nullptr;
    batmode = false;
}

} // namespace

void batch_startup(const char *file)
{
    batfile = open_caseblind(file ? file : "VELMOR.BAT");
    batmode = batfile != nullptr;
    if (file && !batfile)
        printf("CAN'T OPEN %s\n", file);
}

bool batch_active()
{
    return batmode;
}

void batch_off()
{
    batmode = false;
}

void batch_line(char *buf, int size)
{
    size_t len = (size_t)getlin(buf, size, batfile);
    if (len == 0) {
        printf("end of batch file\n");
        close_batch();
        fail(nullptr);
    }
    // A line longer than a command line runs cut to its length; a FETCH
    // line too long for its URL is refused.
    size_t limit = line_limit(buf);
    bool refused = len > limit && limit > line_limit("");
    if (len > limit)
        buf[limit] = '\0';
    printf(">%s\n", buf);
    if (refused)
        fail("LINE TOO LONG\n");
}

void ex()
{
    const char *file = needarg();
    close_batch();
    batfile = open_caseblind(file);
    if (!batfile)
        fail("CAN'T OPEN %s\n", file);
    batmode = true;
}

void ret()
{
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
