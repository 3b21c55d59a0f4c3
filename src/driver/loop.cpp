// The command loop, the tokenizer and the command table.
#include "driver/driver.h"
#include "driver/internal.h"
#include "astro/astro.h"
#include "platform/console.h"
#include "readel/readel.h"
#include "util/util.h"
#include "velmor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef VELMOR_COMPILER
#define VELMOR_COMPILER "an unknown compiler"
#endif

namespace {

constexpr int line_max = 84;   // characters of a command line
constexpr int tok_max = 14;    // tokens of a command line

char linbuf[line_max + 1];
char *tokbuf[1 + tok_max + 1];     // spare slot, tokens, end marker
char **const toklist = tokbuf + 1;
char *emptybuf[2];                 // spare slot and the end marker of the empty list

FILE *script;          // run_script_for_test: lines come from here, not the keyboard
struct ScriptEnd {};   // EXIT or the end of the script in run_script_for_test

int read_char()
{
    return script ? getc(script) : con_getc();
}

// Prints the prompt and reads one keyboard line into buf (line_max + 1
// bytes). A longer line is read to its end and refused; backspaces count
// against its excess first, so a line typed too long and corrected back
// is accepted. End of input at the prompt ends the program as EXIT does;
// Ctrl-C abandons the line.
char *keylin(const char *prompt, char *buf)
{
    con_line_begin();   // before the prompt, so that nothing typed after it is lost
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
        } catch (const Reset &) {
            batch_off();
        }
    }
}

// HELP's added text, after a blank line: the commands beyond the 1992 set,
// in the same form.
const char *const help_more[] = {
    "PASSES VISIBLE : no argument\n",
    "MINEL TWILIGHT : <degrees>\n",
    "FORMAT : TEXT CSV JSON\n",
    "DEEP : no argument\n",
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
    {"DEEP", setdeep},
    {nullptr, nullptr},
};

char **line_start()
{
    return toklist;
}

void tok()
{
    fflush(stdout);
    if (batch_active())
        batch_line(linbuf, sizeof linbuf);
    else
        keylin(">", linbuf);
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
    exit(0);
}

void velmor_main()
{
    con_init();
    con_clear();
    print_banner();
    startup_values();
    batch_startup();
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
