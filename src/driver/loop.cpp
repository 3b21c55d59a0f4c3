// The command loop, the tokenizer and the command table.
#include "driver/driver.h"
#include "driver/internal.h"
#include "astro/astro.h"
#include "chart/chart.h"
#include "platform/console.h"
#include "readel/readel.h"
#include "util/util.h"
#include "velmor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef VELMOR_COMPILER
#define VELMOR_COMPILER "an unknown compiler"
#endif

namespace {

constexpr int line_max = 84;   // characters of a command line
constexpr int tok_max = 14;    // tokens of a command line

char linbuf[line_max + 1];
char rawbuf[line_max + 1];         // the line as read, before upper-casing, split as linbuf
char *tokbuf[1 + tok_max + 1];     // spare slot, tokens, end marker
char **const toklist = tokbuf + 1;
char *emptybuf[2];                 // spare slot and the end marker of the empty list

FILE *script;          // run_script_for_test: lines come from here, not the keyboard
const char *shown = "";   // printed on the prompt's line before the prompt (tok_after)
struct ScriptEnd {};   // EXIT or the end of the script in run_script_for_test

// The command line's -c lines, which take the keyboard's place: they are
// neither echoed nor prompted for, and the program ends after the last.
std::vector<const char *> cmd_lines;
size_t cmd_next;
bool cmd_mode;         // -c was given
bool failed;           // a command failed with a message: exit status 1 with -c

void cmd_line(char *buf)
{
    if (cmd_next == cmd_lines.size())
        quit();
    const char *line = cmd_lines[cmd_next++];
    if (strlen(line) > (size_t)line_max)
        fail("LINE TOO LONG\n");
    strcpy(buf, line);
}

int read_char()
{
    return script ? getc(script) : con_getc();
}

// keylin through the line editor, after con_line_begin.
char *edited_line(const char *prompt, char *buf)
{
    std::string line;
    if (*shown) {
        printf("\r");   // the editor's prompt starts the line and shows it again
        fflush(stdout);
    }
    int r = con_edit_line((std::string(shown) + prompt).c_str(), line);
    con_line_end();
    if (r == con_intr)
        fail("\n");
    if (r == EOF)
        quit();
    if (line.size() > (size_t)line_max)
        fail("LINE TOO LONG\n");
    memcpy(buf, line.c_str(), line.size() + 1);
    return buf;
}

// Prints the prompt and reads one keyboard line into buf (line_max + 1
// bytes). A longer line is read to its end and refused; backspaces count
// against its excess first, so a line typed too long and corrected back
// is accepted. End of input at the prompt ends the program as EXIT does;
// Ctrl-C abandons the line.
char *keylin(const char *prompt, char *buf)
{
    con_line_begin();   // before the prompt, so that nothing typed after it is lost
    if (!script && con_editing())
        return edited_line(prompt, buf);
    printf("%s", prompt);
    fflush(stdout);
    char last = prompt[strlen(prompt) - 1];
    int n = 0;
    int excess = 0;   // characters typed past line_max
    for (;;) {
        int c = read_char();
        if (c == con_intr) {
            con_line_end();
            fail("\n");
        }
        if (c == EOF) {
            if (n == 0 && excess == 0) {
                con_line_end();
                quit();
            }
            break;
        }
        if (c == '\n')
            break;
        if (c == '\b') {
            if (excess > 0) {
                excess--;
            } else if (n == 0) {
                printf("%c", last);
                fflush(stdout);
            } else {
                n--;
            }
        } else if (n < line_max) {
            buf[n++] = (char)c;
        } else {
            excess++;
        }
    }
    con_line_end();
    buf[n] = '\0';
    if (excess > 0)
        fail("LINE TOO LONG\n");
    return buf;
}

void print_banner()
{
    printf("\n\nVELMOR (SGP4) Version 4.0 %s   by the VELMOR developers\n", vers);
    printf("Built with %s on %s\n\n", VELMOR_COMPILER, __DATE__);
    printf("Type HELP for a list of commands.\n");
}

// The values that are not initialised statically.
void startup_values()
{
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    tstep = 1.0;
    inpre();
}

// Runs command lines for ever; every failure and every key abort lands
// back here with a fresh line.
[[noreturn]] void command_loop()
{
    for (;;) {
        try {
            tokp = emptybuf + 1;
            for (;;) {
                if (con_keyhit_now())
                    fail(nullptr);
                while (!*tokp)
                    tok();
                const Command *c = cmdtab;
                while (c->keyword && strcmp(c->keyword, *tokp) != 0)
                    c++;
                if (!c->keyword)
                    fail("%s: BAD COMMAND\n", *tokp);
                tokp++;
                c->handler();
                tokp++;
            }
        } catch (const Reset &r) {
            if (r.message)
                failed = true;
            batch_off();
        }
    }
}

void usage(FILE *f)
{
    fprintf(f, "usage: velmor [-q] [-c LINE]... [FILE]\n"
               "  FILE       run FILE at start in place of VELMOR.BAT\n"
               "  -c LINE    run the command line LINE after the start-up batch file,\n"
               "             then end (repeatable, in order); the exit status is 1\n"
               "             when a command failed with a message\n"
               "  -q         no banner and no screen clear at start\n"
               "  --help     this text\n"
               "  --version  the version\n");
}

struct Options {
    bool quiet = false;
    const char *file = nullptr;   // the start-up batch file in place of VELMOR.BAT
};

// Reads the command line; --help, --version and a wrong use end the program.
Options parse_options(int argc, char **argv)
{
    Options o;
    bool wrong = false, options_end = false;
    for (int i = 1; i < argc && !wrong; i++) {
        const char *a = argv[i];
        if (options_end || a[0] != '-' || a[1] == '\0') {
            wrong = o.file != nullptr;
            o.file = a;
        } else if (strcmp(a, "--") == 0) {
            options_end = true;
        } else if (strcmp(a, "--help") == 0) {
            usage(stdout);
            exit(0);
        } else if (strcmp(a, "--version") == 0) {
            printf("VELMOR (SGP4) Version 4.0 %s\n", vers);
            exit(0);
        } else if (strcmp(a, "-q") == 0) {
            o.quiet = true;
        } else if (strcmp(a, "-c") == 0 && i + 1 < argc) {
            cmd_lines.push_back(argv[++i]);
            cmd_mode = true;
        } else {
            wrong = true;
        }
    }
    if (wrong) {
        usage(stderr);
        exit(2);
    }
    return o;
}

// HELP's added text, after a blank line: the commands beyond the 1992 set,
// in the same form.
const char *const help_more[] = {
    "PASSES VISIBLE : no argument\n",
    "MINEL TWILIGHT : <degrees>\n",
    "BRIGHTER : <magnitude> or NONE\n",
    "FORMAT : TEXT CSV JSON\n",
    "ZONE : <zone name> UTC LOCAL\n",
    "   example:  ZONE America/Denver\n",
    "CHART : <filename> [<pass number>]\n",
    "DEEP : no argument\n",
    "SEARCH : no argument\n",
    "THREADS <1 - 1024>\n",
};

} // namespace

const Command cmdtab[] = {
    {"STEP", setstp},     {"START", setsta},    {"STOP", setsto},       {"SPAN", setspn},
    {"CENTER", setcen},   {"CENTRE", setcen},   {"RUN", run},           {"LOAD", load},
    {"OPEN", opn},        {"INDEX", indx},      {"NEXT", next},         {"SUN", dusk},
    {"MOON", moon},       {"PARA", parall},     {"PRINT?", prtq},       {"REPEAT", repeat},
    {"SKIP", skip},       {"EX", ex},           {"RET", ret},           {"AOP", aop},
    {"B", b},             {"E", ein},           {"EPOCH", epoc},        {"I", inc},
    {"MA", ma},           {"MM", mm},           {"MMDOT", setnd},       {"MMDOTDOT", setndd},
    {"NAME", setnam},     {"RAAN", raan},       {"ACTUAL", setact},     {"NOMINAL", setnom},
    {"MAG", setmag},      {"MAGBIAS", setmb},   {"OFFSET", setoff},     {"LAT", setlat},
    {"LON", setlon},      {"HEIGHT", seth},     {"ZONE", setzon},       {"PRECESS", setep},
    {"LENGTH", setlen},   {"MERIDIAN", merid},  {"ALL", all},           {"HELP", help},
    {"EXIT", quit},
    // Beyond the 1992 set.
    {"PASSES", passes},   {"MINEL", setminel},  {"TWILIGHT", settwil},  {"VISIBLE", visible},
    {"BRIGHTER", brighter}, {"FORMAT", setfmt}, {"CHART", chart},
    {"DEEP", setdeep},
    {"SEARCH", search},   {"THREADS", setthr},
    {nullptr, nullptr},
};

char **line_start()
{
    return toklist;
}

void tok()
{
    fflush(nullptr);   // standard output, and the records of FORMAT CSV or JSON
    if (batch_active())
        batch_line(linbuf, sizeof linbuf);
    else if (cmd_mode)
        cmd_line(linbuf);
    else
        keylin(">", linbuf);
    memcpy(rawbuf, linbuf, sizeof rawbuf);
    stoup(linbuf);

    // Split in place. A token that opens with a double quote runs to the
    // closing quote, blanks included; text glued after the closing quote
    // belongs to no token.
    int k = 0;
    bool sep = true;
    for (char *p = linbuf; *p; p++) {
        if (is_space((unsigned char)*p)) {
            *p = '\0';
            sep = true;
        } else if (sep) {
            sep = false;
            if (k == tok_max)
                fail("TOO MANY TOKENS\n");
            if (*p != '"') {
                toklist[k++] = p;
                continue;
            }
            toklist[k++] = p + 1;
            char *q = strchr(p + 1, '"');
            if (!q)
                break;
            *q = '\0';
            p = q;
        }
    }
    toklist[k] = nullptr;
    tokp = toklist;
    for (size_t i = 0; i < sizeof linbuf; i++)
        if (!linbuf[i])
            rawbuf[i] = '\0';
}

const char *raw_text(const char *token)
{
    if (token >= linbuf && token < linbuf + sizeof linbuf)
        return rawbuf + (token - linbuf);
    return token;
}

void tok_after(const char *text)
{
    shown = text;
    try {
        tok();
    } catch (...) {
        shown = "";
        throw;
    }
    shown = "";
}

char *needarg()
{
    if (!*tokp)
        fail("%s: MISSING ARGUMENT\n", tokp[-1]);
    return *tokp;
}

void help()
{
    printf("HELP EXIT RUN INDEX NEXT MERIDIAN ALL PRINT? REPEAT SKIP RET : no argument\n\n");
    printf("STEP SPAN OFFSET ZONE : <time>\n");
    printf("   <time> = hhmm:ss.sss...\n");
    printf("   seconds optional, leading zeros optional, negative sign allowed\n");
    printf("   ZONE = local - UTC\n\n");
    printf("START STOP CENTER CENTRE PARA PRECESS MOON SUN ACTUAL NOMINAL : <date time>\n");
    printf("   <date time> = yyyy mmm dd hhmm:ss.sss...        example:  1992 Jan 4 1830\n\n");
    printf("OPEN EX : <filename>\n");
    printf("NAME LOAD : <satellite name>\n");
    printf("LENGTH <1 - 22>\n");
    printf("EPOCH <NORAD epoch>\n");
    printf("   example:  EPOCH 91032.78295309\n\n");
    printf("AOP B E I MA MM MMDOT MMDOTDOT RAAN MAG MAGBIAS LAT LON HEIGHT : <number>\n");
    printf("   integer, fixed point, or exponential format allowed\n");
    printf("   south lat & west lon are negative, height = kilometers\n");
    printf("\n");
    for (const char *line : help_more)
        printf("%s", line);
    tokp--;
}

void quit()
{
    hfree();
    if (script)
        throw ScriptEnd{};
    fflush(stdout);
    con_restore();
    exit(cmd_mode && failed ? 1 : 0);
}

void velmor_main(int argc, char **argv)
{
    Options o = parse_options(argc, argv);
    con_init();
    if (!o.quiet) {
        con_clear();
        print_banner();
    }
    startup_values();
    batch_startup(o.file);
    command_loop();
}

void run_script_for_test(FILE *in)
{
    script = in;
    startup_values();
    batch_off();
    try {
        command_loop();
    } catch (const ScriptEnd &) {
    }
    script = nullptr;
    batch_off();
}
