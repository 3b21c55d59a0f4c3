// Line editing through libedit, in emacs mode: arrows, Home and End,
// Ctrl-A/E/K/U/W, Up and Down through the history. The caller owns the
// terminal's modes and signals; the editor only reads keys through the
// caller's function and writes to standard output.
#include "platform/lineedit.h"

#include <histedit.h>

#include <cstdio>

namespace {

constexpr int history_max = 500;   // lines kept

EditLine *el;
History *hist;
std::string hist_file;
const char *prompt_text = "";
EditKeys key_source;
bool abandoned;   // the key source ended the line with Ctrl-C

const char *prompt(EditLine *)
{
    return prompt_text;
}

int read_key(EditLine *, wchar_t *wc)
{
    char c;
    int r = key_source(c);
    if (r == 1) {
        *wc = (unsigned char)c;
        return 1;
    }
    if (r < 0)
        abandoned = true;
    return r < 0 ? -1 : 0;
}

// Ctrl-D: on an empty line the end of input, shown by nothing; else the
// character under the cursor goes.
unsigned char delete_or_end(EditLine *e, int)
{
    const LineInfo *li = el_line(e);
    if (li->buffer == li->lastchar)
        return CC_EOF;
    if (li->cursor == li->lastchar)
        return CC_ERROR;
    el_cursor(e, 1);
    el_deletestr(e, 1);
    return CC_REFRESH;
}

void bind(const char *keys, const char *function)
{
    el_set(el, EL_BIND, keys, function, nullptr);
}

} // namespace

bool edit_open(const std::string &history_file, EditKeys keys)
{
    el = el_init("velmor", stdin, stdout, stderr);
    hist = history_init();
    if (!el || !hist)
        return false;
    key_source = keys;
    hist_file = history_file;
    HistEvent ev;
    history(hist, &ev, H_SETSIZE, history_max);
    history(hist, &ev, H_SETUNIQUE, 1);
    if (!hist_file.empty())
        history(hist, &ev, H_LOAD, hist_file.c_str());
    el_set(el, EL_EDITOR, "emacs");
    el_set(el, EL_SIGNAL, 0);
    el_set(el, EL_PROMPT, prompt);
    el_set(el, EL_HIST, history, hist);
    el_set(el, EL_GETCFN, read_key);
    // The keys as terminals send them, whatever the terminal description says.
    for (const char *home : {"\033[H", "\033OH", "\033[1~", "\033[7~"})
        bind(home, "ed-move-to-beg");
    for (const char *end : {"\033[F", "\033OF", "\033[4~", "\033[8~"})
        bind(end, "ed-move-to-end");
    bind("\033[3~", "ed-delete-next-char");
    bind("^U", "vi-kill-line-prev");       // to the start of the line
    bind("^W", "ed-delete-prev-word");
    bind("^I", "ed-insert");               // a tab is a blank, as without the editor
    el_set(el, EL_ADDFN, "velmor-delete-or-end", "delete or end of input", delete_or_end);
    bind("^D", "velmor-delete-or-end");
    return true;
}

int edit_line(const char *prompt_now, std::string &line)
{
    prompt_text = prompt_now;
    abandoned = false;
    int n = 0;
    const char *text = el_gets(el, &n);
    if (abandoned) {
        el_reset(el);
        return -1;
    }
    if (!text || n <= 0)
        return 0;
    line.assign(text, (size_t)n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) {
        HistEvent ev;
        history(hist, &ev, H_ENTER, line.c_str());
        if (!hist_file.empty())
            history(hist, &ev, H_SAVE, hist_file.c_str());
    }
    return 1;
}
