// The command loop, the tokenizer and the command table.
#include "driver/driver.h"
#include "driver/radio.h"
#include "driver/internal.h"
#include "driver/dut1.h"
#include "astro/astro.h"
#include "chart/chart.h"
#include "output/output.h"
#include "platform/console.h"
#include "platform/files.h"
#include "readel/readel.h"
#include "util/util.h"
#include "velmor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#ifndef VELMOR_COMPILER
#define VELMOR_COMPILER "an unknown compiler"
#endif

namespace {

constexpr int line_max = 84;   // characters of a command line
constexpr int fetch_line_max = 1000;   // of a FETCH line, whose URL may be long
constexpr int tok_max = 14;    // tokens of a command line

// Room for one character past the longest line, so that a batch line too
// long for FETCH is seen as such.
char linbuf[fetch_line_max + 2];
char rawbuf[sizeof linbuf];        // the line as read, before upper-casing, split as linbuf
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
bool bail;             // -b: the first command that fails with a message ends the program

void check_length(const char *line, size_t len)
{
    if (len > line_limit(line))
        fail("LINE TOO LONG\n");
}

void cmd_line(char *buf)
{
    if (cmd_next == cmd_lines.size())
        quit();
    const char *line = cmd_lines[cmd_next++];
    size_t len = strlen(line);
    check_length(line, len);
    memcpy(buf, line, len + 1);
}

int read_char()
{
    return script ? getc(script) : con_getc();
}

// keylin through the line editor, after con_line_begin.
char *edited_line(const char *prompt, char *buf)
{
    std::string line;
    if (*shown)
        con_line_restart();   // the editor's prompt starts the line and shows it again
    int r = con_edit_line((std::string(shown) + prompt).c_str(), line);
    con_line_end();
    if (r == con_intr)
        fail("\n");
    if (r == EOF)
        quit();
    check_length(line.c_str(), line.size());
    memcpy(buf, line.c_str(), line.size() + 1);
    return buf;
}

// Prints the prompt and reads one keyboard line into buf (fetch_line_max + 1
// bytes). A longer line is read to its end and refused; backspaces count
// against its excess first, so a line typed too long and corrected back
// is accepted. End of input at the prompt ends the program as EXIT does;
// Ctrl-C abandons the line.
char *keylin(const char *prompt, char *buf)
{
    con_line_begin();   // before the prompt, so that nothing typed after it is lost
    if (!script && con_editing())
        return edited_line(prompt, buf);
    con_prompt(prompt);
    char last = prompt[strlen(prompt) - 1];
    int n = 0;
    int excess = 0;   // characters typed past fetch_line_max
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
        } else if (n < fetch_line_max) {
            buf[n++] = (char)c;
        } else {
            excess++;
        }
    }
    con_line_end();
    buf[n] = '\0';
    if (excess > 0)
        fail("LINE TOO LONG\n");
    check_length(buf, (size_t)n);
    return buf;
}

void print_banner()
{
    printf("\n\nVELMOR (SGP4) Version %s %s   by the VELMOR developers\n", version, vers);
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
                // A key stops commands still to run; the next keyboard
                // line has none, and what is typed for it stays its text.
                bool more = *tokp || batch_active() || cmd_mode;
                if (more && con_keyhit_now())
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
            if (r.message && bail && !script) {
                hfree();
                fflush(stdout);
                con_restore();
                exit(1);
            }
            batch_off();
        }
    }
}

const char usage_text[] =
    "usage: velmor [-q] [-n] [-b] [-f FORMAT] [-c LINE]... [FILE]\n"
    "  FILE       run FILE at start in place of VELMOR.BAT\n"
    "  -c LINE    run the command line LINE after the start-up files,\n"
    "             then end (repeatable, in order); the exit status is 1\n"
    "             when a command failed with a message\n"
    "  -f FORMAT, --format FORMAT\n"
    "             set FORMAT (text, csv or json) before anything else runs\n"
    "  -b, --bail end at the first command that fails with a message,\n"
    "             from any source, with exit status 1\n"
    "  -n         skip the user's start-up file, startup.bat in\n"
    "             $XDG_CONFIG_HOME/velmor or ~/.config/velmor\n"
    "  -q         no banner and no screen clear at start\n"
    "  --help     this text\n"
    "  --version  the version\n";

void usage(FILE *f)
{
    fputs(usage_text, f);
}

// A wrong use of the command line: what is wrong, the usage, status 2.
[[noreturn]] void wrong_use(const std::string &what)
{
    fprintf(stderr, "velmor: %s\n", what.c_str());
    usage(stderr);
    exit(2);
}

struct Options {
    bool quiet = false;
    bool user_file = true;        // run the user's start-up file
    Format format = Format::Text;
    const char *file = nullptr;   // the start-up batch file in place of VELMOR.BAT
};

// Reads the command line; --help, --version and a wrong use end the program.
Options parse_options(int argc, char **argv)
{
    Options o;
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (options_end || a[0] != '-' || a[1] == '\0') {
            if (o.file)
                wrong_use("only one FILE");
            o.file = a;
        } else if (strcmp(a, "--") == 0) {
            options_end = true;
        } else if (strcmp(a, "--help") == 0) {
            usage(stdout);
            exit(0);
        } else if (strcmp(a, "--version") == 0) {
            printf("VELMOR (SGP4) Version %s %s\n", version, vers);
            exit(0);
        } else if (strcmp(a, "-q") == 0) {
            o.quiet = true;
        } else if (strcmp(a, "-b") == 0 || strcmp(a, "--bail") == 0) {
            bail = true;
        } else if (strcmp(a, "-n") == 0) {
            o.user_file = false;
        } else if (strcmp(a, "-c") == 0) {
            if (i + 1 == argc)
                wrong_use("-c needs a LINE");
            cmd_lines.push_back(argv[++i]);
            cmd_mode = true;
        } else if (strcmp(a, "-f") == 0 || strcmp(a, "--format") == 0) {
            if (i + 1 == argc)
                wrong_use(std::string(a) + " needs a FORMAT");
            if (!format_named(argv[++i], o.format))
                wrong_use("FORMAT is text, csv or json");
        } else {
            wrong_use(std::string("unknown option ") + a);
        }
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
    "MAGNITUDES : <filename> or NONE\n",
    "ORDER : AOS MAG EL\n",
    "FETCH : <url> <filename>\n",
    "MAXAGE : <time>\n",
    "FREQ : <downlink MHz> [<uplink MHz>] or NONE\n",
    "RADIO : [ON|OFF]\n",
    "TRANSPONDERS : <filename>\n",
    "MODES : no argument\n",
    "MODE : <number>\n",
    "TRACK : [<time>]\n",
    "ROTATOR : <host>:<port> [<min az> <max az> <max el> [<slew>]] or OFF\n",
    "RIG : <host>:<port> or OFF\n",
    "DUT1 : <seconds>, UT1 - UTC, -0.9 to 0.9\n",
    "PRECISE : [ON|OFF]\n",
    "LAT LON : <degrees> or with N S E W   example:  LAT 33.9S LON 151.2E\n",
    "FIND : <part of a satellite name>\n",
    "TONIGHT : no argument\n",
    "   NOW may stand for a <date time>:  START NOW\n",
    "SHOW : no argument\n",
    "ALL MERIDIAN DEEP VISIBLE : [ON|OFF]\n",
    "TRANSIT TRANSITS : no argument\n",
    "MAP : <filename> [<transit number>]\n",
    "BODY : MOON SUN BOTH\n",
    "NEAR : <degrees>\n",
    "RADIUS : <km>\n",
};

} // namespace

const Command cmdtab[] = {
    {"STEP", setstp},     {"START", setsta},    {"STOP", setsto},       {"SPAN", setspn},
    {"CENTER", setcen},   {"CENTRE", setcen},   {"RUN", run},           {"LOAD", load},
    {"OPEN", opn},        {"INDEX", indx},      {"NEXT", next},         {"SUN", sun_cmd},
    {"MOON", moon_cmd},   {"PARA", parall},     {"PRINT?", prtq},       {"REPEAT", repeat},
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
    {"MAGNITUDES", magnitudes}, {"ORDER", setorder},
    {"FETCH", fetch},     {"MAXAGE", setmaxage},
    {"FREQ", freq},       {"RADIO", setradio},
    {"TRANSPONDERS", transponders}, {"MODES", modes}, {"MODE", mode},
    {"DUT1", setdut1},    {"PRECISE", setprecise},
    {"FIND", find},       {"TONIGHT", tonight},   {"SHOW", show},
    {"TRANSIT", transit}, {"TRANSITS", transits}, {"MAP", transit_map},
    {"BODY", setbody},    {"NEAR", setnear},    {"RADIUS", setradius},
    {"ROTATOR", setrot},  {"RIG", setrig},      {"TRACK", track},
    {nullptr, nullptr},
};

std::vector<std::string> command_keywords()
{
    std::vector<std::string> words;
    for (const Command *c = cmdtab; c->keyword; c++)
        words.push_back(c->keyword);
    return words;
}

const char *usage_for_test()
{
    return usage_text;
}

size_t line_limit(const char *line)
{
    while (is_space((unsigned char)*line))
        line++;
    bool fetch = strncasecmp(line, "FETCH", 5) == 0 && (!line[5] || is_space((unsigned char)line[5]));
    return fetch ? fetch_line_max : line_max;
}

char **line_start()
{
    return toklist;
}

void tok()
{
    con_flush();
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
    con_end(cmd_mode && failed ? 1 : 0);
}

void velmor_main(int argc, char **argv)
{
    Options o = parse_options(argc, argv);
    con_init();
    if (o.format != Format::Text)
        use_format(o.format);
    if (!o.quiet) {
        con_clear();
        print_banner();
    }
    startup_values();
    batch_startup(o.file, o.user_file ? user_startup_file() : std::string());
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
