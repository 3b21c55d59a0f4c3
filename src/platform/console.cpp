// The console. At a terminal, commands run with the terminal in
// non-canonical mode without echo, so that a pending key can be seen and
// taken without waiting; a keyboard line is read in the terminal's own line
// mode with echo. Asking the terminal costs a system call, more than a RUN
// step, so while commands run an interval timer marks every 10 ms when a
// poll is due and the polls in between cost one test of a flag. Ctrl-C
// sets a flag that the next poll turns into an abort. The modes found at
// start are put back on every way out.
//
// Standard input that is not a terminal is the script itself: nothing is
// polled, lines are read through stdio and Ctrl-C keeps its usual meaning.
//
// When standard output is a terminal too (one that can move its cursor),
// keyboard lines are read through the line editor, which takes its keys
// from here and sets the terminal's mode for editing while it reads; the
// history is ~/.velmor_history.
//
// Input read from the terminal is never dropped. Bracketed paste is on
// while the program runs (when lines are edited): pasted text never stops
// a command; it waits and is handed to the next lines as if typed there,
// line ends included. A typed key stops the running commands and is
// consumed; what is typed after it waits for the next prompt as text to
// edit, its line ends turned into blanks, so that nothing runs unseen.
// Keys typed while a command ran that asked for none are the next lines.
//
// Everything written to a terminal passes through one filter, since names
// and lines come from files and downloads, on standard output and standard
// error alike, whatever standard input is: a control character (C0, DEL,
// or C1 in UTF-8) is shown as "?", so that no such text can retitle the
// window or move the cursor. The console's own sequences (clearing, the
// status line, the line editor's) go around it. Through a pipe or to a
// file every byte is written as it is.
#include "platform/console.h"
#include "platform/lineedit.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/select.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

bool in_tty, out_tty;

termios found;          // the terminal's modes at start
termios run_mode;       // while commands run: no line editing, no echo
termios line_mode;      // while a keyboard line is read
termios edit_mode;      // the line editor's mode, as seen at its first key

bool editing;           // keyboard lines go through the line editor
bool edit_mode_seen;    // edit_mode holds the mode of the line being edited

// The mode the terminal is in, for the signal handlers: 0 found, 1 run,
// 2 line, 3 the line editor's.
// It leaves 0 only once con_init has saved the modes.
volatile sig_atomic_t cur_mode;
volatile sig_atomic_t interrupted;  // Ctrl-C since the last poll
volatile sig_atomic_t poll_due = 1; // the terminal is to be asked at the next poll

sigset_t line_wait_mask;            // signal mask while waiting for a line
sigset_t saved_mask;                // signal mask outside line input

// Bytes read from the terminal and not yet handed to a line, in order.
struct Pending {
    char c;
    bool edit_only;   // typed after a key that stopped commands: its line ends do not run
    bool unechoed;    // read while commands ran, when the terminal echoes nothing
};
std::deque<Pending> pending;
bool aborted;            // a key stopped commands since the last line began
bool in_paste;           // between the terminal's paste start and end
std::string partial;     // bytes that may begin a paste mark or a key, awaiting the rest
int paste_fd = -1;       // the terminal, for the bracketed paste switch; -1: off
volatile sig_atomic_t paste_on;   // the terminal has bracketed paste on

constexpr char paste_begin[] = "\033[200~";
constexpr char paste_end[] = "\033[201~";
constexpr size_t mark_len = sizeof paste_begin - 1;
constexpr int rest_wait_ms = 30;   // for the rest of a key or a mark cut between two reads

// A prompt held in standard output's buffer (con_prompt), or none.
const char *held_prompt;

constexpr suseconds_t poll_interval_us = 10000;   // between two asks of the terminal

// A stream to a terminal that shows control characters as "?". A UTF-8
// lead byte 0xC2 at the end of one write waits for the next, which tells
// whether it begins a C1 character (U+0080..U+009F, 0xC2 0x80..0x9F).
struct TtyOut {
    int fd;
    bool filter = true;    // the descriptor is a terminal now
    bool held_c2 = false;  // a 0xC2 not yet written
};

TtyOut out_state{STDOUT_FILENO};
TtyOut err_state{STDERR_FILENO};
TtyOut records_state{-1};
FILE *raw_out;   // standard output unfiltered, for the console's own sequences
FILE *records;   // FORMAT CSV and JSON's stream, on the original standard output, while on
int lost_output = 0;   // the error of the first write of standard output or the records that failed

// Writes out f and remembers a write of it that failed: a full disk, a
// closed file.
void note_lost(FILE *f)
{
    if ((fflush(f) == EOF || ferror(f)) && !lost_output)
        lost_output = errno ? errno : EIO;
}

// Standard output and the records are written through buffers of this
// size (bytes): a long list costs few writes. At a terminal whose keys are
// polled they are written out at least this often as well.
constexpr size_t out_buffer = size_t(1) << 20;
constexpr auto flush_every = std::chrono::milliseconds(100);
std::chrono::steady_clock::time_point last_flush;

// The buffers of standard output and of the records' stream when they are
// no terminal: ours, so that stdio writes them whole (given none, glibc
// picks a block of its own size). Made at first use, kept to the end, so
// that no stream outlives its buffer.
char *own_buffer(int which)
{
    static char *buffers[2];
    if (!buffers[which])
        buffers[which] = new char[out_buffer];
    return buffers[which];
}

// A pipe that takes a whole buffer at once: a full buffer is then one
// write and one wake-up of the reader, not one for every 64 KiB, and the
// last buffer of a run is written without waiting for the reader to drain
// it. The system may refuse or give less; the pipe then stays as it is.
void widen_pipe(int fd)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
        (void)fcntl(fd, F_SETPIPE_SZ, (int)out_buffer);
}

bool write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

ssize_t tty_write(void *cookie, const char *buf, size_t n)
{
    TtyOut &t = *static_cast<TtyOut *>(cookie);
    if (!t.filter)
        return write_all(t.fd, buf, n) ? (ssize_t)n : -1;
    char out[4096];
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        if (k + 2 > sizeof out) {
            if (!write_all(t.fd, out, k))
                return -1;
            k = 0;
        }
        unsigned char c = (unsigned char)buf[i];
        if (t.held_c2) {
            t.held_c2 = false;
            if (c >= 0x80 && c <= 0x9F) {
                out[k++] = '?';
                continue;
            }
            out[k++] = (char)0xC2;
        }
        if (c == 0xC2)
            t.held_c2 = true;
        else if ((c < 0x20 && c != '\n') || c == 0x7F)
            out[k++] = '?';
        else
            out[k++] = (char)c;
    }
    return write_all(t.fd, out, k) ? (ssize_t)n : -1;
}

// Writes a lead byte still held, as it stands: what follows is not text.
void release_held(TtyOut &t)
{
    if (t.held_c2) {
        t.held_c2 = false;
        write_all(t.fd, "\xC2", 1);
    }
}

int tty_close(void *cookie)
{
    TtyOut &t = *static_cast<TtyOut *>(cookie);
    release_held(t);
    return t.fd == STDOUT_FILENO || t.fd == STDERR_FILENO ? 0 : close(t.fd);
}

FILE *tty_stream(TtyOut &t)
{
    cookie_io_functions_t io = {nullptr, tty_write, nullptr, tty_close};
    FILE *f = fopencookie(&t, "w", io);
    if (!f)
        return nullptr;
    // Where keys are polled, so that a tick can write the buffer out; else
    // as stdio buffers a terminal.
    if (in_tty)
        setvbuf(f, nullptr, _IOFBF, out_buffer);
    else
        setvbuf(f, nullptr, _IOLBF, BUFSIZ);
    __fsetlocking(f, FSETLOCKING_BYCALLER);
    return f;
}

// Standard output goes through the filter from now on, which passes its
// bytes as they are while the descriptor is no terminal; the stream found
// stays for the console's own sequences (and the line editor, which was
// handed it). Standard error at a terminal is filtered too, unbuffered as
// it was.
void filter_streams(bool out_terminal, bool err_terminal)
{
    if (FILE *f = tty_stream(out_state)) {
        out_state.filter = out_terminal;
        if (!out_terminal)
            setvbuf(f, own_buffer(0), _IOFBF, out_buffer);
        fflush(stdout);
        raw_out = stdout;
        stdout = f;
    }
    if (!err_terminal)
        return;
    if (FILE *f = tty_stream(err_state)) {
        setvbuf(f, nullptr, _IONBF, 0);
        fflush(stderr);
        stderr = f;
    }
}

// Writes the console's own sequence to the terminal, after what was printed.
void own_sequence(const char *text)
{
    fflush(stdout);
    if (!raw_out) {
        fputs(text, stdout);
        fflush(stdout);
        return;
    }
    release_held(out_state);
    fputs(text, raw_out);
    fflush(raw_out);
}

const termios *mode_termios(int m)
{
    return m == 1 ? &run_mode : m == 2 ? &line_mode : m == 3 ? &edit_mode : &found;
}

void set_mode(int m)
{
    cur_mode = m;
    tcsetattr(STDIN_FILENO, TCSANOW, mode_termios(m));
}

// Bracketed paste on or off at the terminal; safe in a signal handler.
void paste_mode(bool on)
{
    if (paste_fd < 0 || paste_on == (sig_atomic_t)on)
        return;
    const char *seq = on ? "\033[?2004h" : "\033[?2004l";
    ssize_t r = write(paste_fd, seq, strlen(seq));
    (void)r;
    paste_on = on;
}

// Signals whose default action ends the program.
const int fatal_signals[] = {SIGHUP, SIGTERM, SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS,  SIGFPE,
                             SIGILL, SIGABRT, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
constexpr int n_fatal = sizeof fatal_signals / sizeof fatal_signals[0];
struct sigaction previous[n_fatal];

void on_interrupt(int)
{
    interrupted = 1;
}

void on_tick(int)
{
    poll_due = 1;
}

// Starts or stops the timer that marks polls due.
void set_ticks(bool on)
{
    itimerval t {};
    if (on)
        t.it_interval.tv_usec = t.it_value.tv_usec = poll_interval_us;
    setitimer(ITIMER_REAL, &t, nullptr);
}

// Puts the found modes back, hands the signal to whoever handled it before
// us (the default action, or a sanitizer's report) and lets it act.
void on_fatal(int sig, siginfo_t *info, void *)
{
    paste_mode(false);
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    for (int i = 0; i < n_fatal; i++)
        if (fatal_signals[i] == sig)
            sigaction(sig, &previous[i], nullptr);
    // A fault raised by the processor strikes again on return; anything
    // else is sent again and arrives once this handler returns.
    bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    if (!(fault && info && info->si_code > 0))
        raise(sig);
}

// Ctrl-Z: leave the terminal as found while stopped.
void on_stop(int)
{
    int saved_errno = errno;
    paste_mode(false);
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    raise(SIGSTOP);
    errno = saved_errno;
}

// Back in the foreground: take up the mode we were in.
void on_continue(int)
{
    int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, mode_termios(cur_mode));
    if (cur_mode != 0)
        paste_mode(true);
    errno = saved_errno;
}

void install(int sig, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

// Called once the found modes are saved, which every handler relies on.
void install_handlers()
{
    for (int i = 0; i < n_fatal; i++) {
        // A signal ignored at start (nohup, say) stays ignored.
        sigaction(fatal_signals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_sigaction = on_fatal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigaction(fatal_signals[i], &sa, nullptr);
    }
    install(SIGINT, on_interrupt);
    install(SIGALRM, on_tick);
    install(SIGTSTP, on_stop);
    install(SIGCONT, on_continue);
}

// True when the terminal has a byte to read within ms milliseconds.
bool input_ready(int ms)
{
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(STDIN_FILENO, &fds);
    timeval tv{0, (suseconds_t)ms * 1000};
    return select(STDIN_FILENO + 1, &fds, nullptr, nullptr, &tv) > 0;
}

// Appends what the terminal has to read now to raw; false at its end.
bool read_available(std::string &raw)
{
    char buf[4096];
    while (input_ready(0)) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        raw.append(buf, (size_t)n);
    }
    return true;
}

// The length of the key that begins raw at i: an escape sequence, a UTF-8
// character or one byte; 0 when raw ends inside it.
size_t key_length(const std::string &raw, size_t i)
{
    unsigned char c = (unsigned char)raw[i];
    size_t n = raw.size() - i;
    if (c == 0x1B) {
        if (n < 2)
            return 0;
        if (raw[i + 1] == 'O')
            return n >= 3 ? 3 : 0;
        if (raw[i + 1] != '[')
            return 2;   // Alt and a key
        // A control sequence: parameters and intermediates, then a final
        // byte from @ to ~.
        for (size_t k = 2; k < n; k++) {
            unsigned char f = (unsigned char)raw[i + k];
            if (f >= 0x40 && f <= 0x7E)
                return k + 1;
        }
        return 0;
    }
    size_t k = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return k <= n ? k : 0;
}

// Takes raw bytes from the terminal in order: paste marks switch in_paste,
// pasted bytes wait as lines, and typed ones either stop the commands
// (the first key, when may_stop) or wait, as text to edit once a key has
// stopped them. At the end, bytes that may begin a mark or a key are kept
// in partial unless final. True when a key stopped the commands.
bool take_input(const std::string &raw, bool may_stop, bool final)
{
    bool stop = false;
    size_t i = 0;
    while (i < raw.size()) {
        size_t n = raw.size() - i;
        if (raw.compare(i, mark_len, paste_begin) == 0 || raw.compare(i, mark_len, paste_end) == 0) {
            in_paste = raw[i + 4] == '0';
            i += mark_len;
            continue;
        }
        bool cut_mark = raw[i] == 0x1B && n < mark_len &&
                        (raw.compare(i, n, paste_begin, n) == 0 || raw.compare(i, n, paste_end, n) == 0);
        if (cut_mark && !final) {
            partial = raw.substr(i);
            return stop;
        }
        if (!in_paste && may_stop && !stop) {
            size_t k = key_length(raw, i);
            if (k == 0 && !final) {
                partial = raw.substr(i);
                return stop;
            }
            i += k ? k : n;
            stop = aborted = true;
            continue;
        }
        pending.push_back({raw[i], !in_paste && aborted, cur_mode == 1});
        i++;
    }
    return stop;
}

// Reads what the terminal holds now, waiting a moment for the rest of a
// key or mark cut short. False at the end of input with nothing read.
bool read_terminal(bool may_stop, bool &stop)
{
    std::string raw;
    raw.swap(partial);
    bool open = read_available(raw);
    stop = take_input(raw, may_stop, false);
    while (!partial.empty() && open && input_ready(rest_wait_ms)) {
        raw.clear();
        raw.swap(partial);
        open = read_available(raw);
        stop = take_input(raw, may_stop && !stop, false) || stop;
    }
    if (!partial.empty()) {
        raw.clear();
        raw.swap(partial);
        stop = take_input(raw, may_stop && !stop, true) || stop;
    }
    return open;
}

// The next byte of a keyboard line at the terminal: EOF at the end of
// input, con_intr when Ctrl-C abandons the line.
int next_byte()
{
    while (pending.empty()) {
        // SIGINT is blocked except inside pselect, so a Ctrl-C either set
        // the flag before this test or interrupts the wait.
        if (interrupted) {
            interrupted = 0;
            return con_intr;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(STDIN_FILENO, &fds);
        if (pselect(STDIN_FILENO + 1, &fds, nullptr, nullptr, nullptr, &line_wait_mask) < 0) {
            if (errno == EINTR)
                continue;
            return EOF;
        }
        bool stop;
        if (!read_terminal(false, stop) && pending.empty())
            return EOF;
    }
    Pending p = pending.front();
    pending.pop_front();
    if (p.edit_only && (p.c == '\r' || p.c == '\n'))
        p.c = ' ';
    // Without the editor the terminal echoes only what it reads now: a
    // byte read while commands ran is shown here.
    if (!editing && p.unechoed) {
        if (p.c == '\r')
            p.c = '\n';
        fputc(p.c, stdout);
        fflush(stdout);
    }
    return (unsigned char)p.c;
}

// The line editor's keys. Its first key of a line notes the mode it set,
// so that the terminal returns to it after Ctrl-Z.
int edit_key(char &c)
{
    if (!edit_mode_seen && tcgetattr(STDIN_FILENO, &edit_mode) == 0) {
        edit_mode_seen = true;
        cur_mode = 3;
    }
    int k = next_byte();
    if (k == con_intr)
        return -1;
    if (k == EOF)
        return 0;
    c = (char)k;
    return 1;
}

// Standard output holds nothing unwritten but the held prompt: no output
// came after it. The buffer is read through glibc's own pointers.
bool prompt_alone()
{
    size_t n = held_prompt ? strlen(held_prompt) : 0;
    return n > 0 && __fpending(stdout) == n && memcmp(stdout->_IO_write_ptr - n, held_prompt, n) == 0;
}

std::string history_file()
{
    const char *home = getenv("HOME");
    return home && *home ? std::string(home) + "/.velmor_history" : std::string();
}

} // namespace

void con_fast_stdout()
{
    __fsetlocking(stdout, FSETLOCKING_BYCALLER);
}

void con_init()
{
    con_fast_stdout();
    in_tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &found) == 0;
    out_tty = isatty(STDOUT_FILENO);
    // The filter follows where the bytes go, whatever standard input is.
    // Standard output is wrapped when standard error is a terminal too,
    // since records mode turns it there.
    bool err_tty = isatty(STDERR_FILENO);
    // Standard output wrapped by the filter gets the buffer there instead.
    if (!out_tty && !err_tty)
        setvbuf(stdout, own_buffer(0), _IOFBF, out_buffer);
    if (!out_tty)
        widen_pipe(STDOUT_FILENO);
    if (!in_tty) {
        if (out_tty || err_tty)
            filter_streams(out_tty, err_tty);
        return;
    }
    run_mode = found;
    run_mode.c_lflag &= ~(ICANON | ECHO);
    run_mode.c_lflag |= ISIG;
    run_mode.c_cc[VMIN] = 0;    // a read returns at once, with or without a byte
    run_mode.c_cc[VTIME] = 0;
    line_mode = found;
    line_mode.c_lflag |= ICANON | ECHO | ISIG;

    install_handlers();
    atexit(con_restore);
    // A terminal that cannot move its cursor gets lines as before.
    const char *term = getenv("TERM");
    bool capable = term && *term && strcmp(term, "dumb") != 0;
    editing = out_tty && capable && edit_open(history_file(), edit_key);
    if (editing) {
        paste_fd = dup(STDOUT_FILENO);   // stays the terminal while FORMAT moves standard output
        paste_mode(true);
    }
    if (out_tty || err_tty)
        filter_streams(out_tty, err_tty);
    set_mode(1);
    set_ticks(true);
}

void con_restore()
{
    fflush(stdout);
    paste_mode(false);
    if (cur_mode != 0) {
        set_ticks(false);
        set_mode(0);
    }
}

// Sanitizer builds keep the full teardown: its leaks are what they check.
#if defined(__SANITIZE_ADDRESS__) || defined(VELMOR_FULL_TEARDOWN)
constexpr bool full_teardown = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool full_teardown = true;
#else
constexpr bool full_teardown = false;
#endif
#else
constexpr bool full_teardown = false;
#endif

void con_end(int status)
{
    con_flush();
    release_held(records_state);
    release_held(out_state);
    fflush(nullptr);   // every other stream still open
    con_restore();
    // Output that could not be written is a failure, said where it can be.
    note_lost(stdout);
    if (records)
        note_lost(records);
    if (lost_output) {
        fprintf(stderr, "CAN'T WRITE THE OUTPUT: %s\n", strerror(lost_output));
        if (status == 0)
            status = 1;
    }
    if (full_teardown)
        exit(status);
    // Freeing what the program built, running exit handlers and unmapping
    // the libraries object by object would cost milliseconds for nothing:
    // the kernel takes it all back at once.
    _exit(status);
}

void con_clear()
{
    if (out_tty)
        own_sequence("\033[H\033[2J");
}

bool con_keyhit()
{
    if (!in_tty)
        return false;
    bool stop;
    if (interrupted) {
        interrupted = 0;
        aborted = true;
        read_terminal(false, stop);   // what was typed before it waits as text to edit
        return true;
    }
    if (!poll_due)
        return false;
    poll_due = 0;
    if (std::chrono::steady_clock::now() - last_flush >= flush_every)
        con_flush();
    read_terminal(true, stop);
    return stop;
}

bool con_keyhit_now()
{
    poll_due = 1;
    return con_keyhit();
}

void con_line_begin()
{
    if (!in_tty)
        return;
    // Keys typed while the commands ran that no poll saw are the next
    // lines, unless a key stopped the commands; a Ctrl-C that no poll saw
    // had nothing left to stop.
    bool stop;
    read_terminal(false, stop);
    // Without the editor no text can stand at the prompt to be edited:
    // what followed a stopping key goes, as the key did.
    if (!editing)
        std::erase_if(pending, [](const Pending &p) { return p.edit_only; });
    aborted = false;
    interrupted = 0;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &saved_mask);
    line_wait_mask = saved_mask;
    sigdelset(&line_wait_mask, SIGINT);
    set_ticks(false);
    set_mode(2);
}

void con_line_end()
{
    if (!in_tty)
        return;
    set_mode(1);
    set_ticks(true);
    sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
}

int con_getc()
{
    if (!in_tty)
        return getchar();
    return next_byte();
}

bool con_editing()
{
    return editing;
}

void con_line_restart()
{
    own_sequence("\r");
}

int con_edit_line(const char *prompt, std::string &line)
{
    fflush(stdout);
    release_held(out_state);
    edit_mode_seen = false;
    int r = edit_line(prompt, line);
    return r == 1 ? 1 : r == 0 ? EOF : con_intr;
}

void con_prompt(const char *prompt)
{
    fputs(prompt, stdout);
    held_prompt = in_tty ? nullptr : prompt;
    if (in_tty)
        fflush(stdout);
}

void con_prompt_release()
{
    held_prompt = nullptr;
}

void con_flush()
{
    if (records)
        note_lost(records);
    note_lost(stdout);
    last_flush = std::chrono::steady_clock::now();
}

void con_record_next()
{
    if (records && __fpending(stdout) > 0)
        con_flush();
}

FILE *con_records(bool on)
{
    static int saved = -1;  // the original standard output's descriptor
    const char *moved = nullptr;   // the held prompt, taken over to the new stream
    if (on != (records != nullptr)) {
        if (prompt_alone()) {
            moved = held_prompt;
            __fpurge(stdout);
        }
        held_prompt = nullptr;
    }
    fflush(stdout);
    if (on && !records) {
        saved = dup(STDOUT_FILENO);
        FILE *f = nullptr;
        if (saved >= 0 && isatty(saved)) {
            records_state.fd = saved;
            f = tty_stream(records_state);
        } else if (saved >= 0) {
            f = fdopen(saved, "w");
            if (f)
                setvbuf(f, own_buffer(1), _IOFBF, out_buffer);
        }
        if (!f || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            if (f)
                fclose(f);
            else if (saved >= 0)
                close(saved);
            saved = -1;
            return stdout;
        }
        records = f;
    } else if (!on && records) {
        note_lost(records);
        dup2(saved, STDOUT_FILENO);
        if (fclose(records) == EOF && !lost_output)
            lost_output = errno ? errno : EIO;
        records = nullptr;
        saved = -1;
    }
    out_state.filter = isatty(STDOUT_FILENO);
    if (moved) {
        fputs(moved, stdout);
        held_prompt = moved;
    }
    return records ? records : stdout;
}

void con_status(const char *text)
{
    // Standard output as it is now: in a records mode it may have been
    // turned to standard error, which must be a terminal too.
    if (!out_tty || !isatty(STDOUT_FILENO))
        return;
    std::string line = "\r";
    line.append(text ? text : "").append("\033[K");
    own_sequence(line.c_str());
}

bool con_keyboard()
{
    return in_tty;
}

bool con_interactive()
{
    return in_tty && out_tty;
}

void con_screen(const std::string &text)
{
    own_sequence("\033[H");
    size_t from = 0;
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        size_t end = nl == std::string::npos ? text.size() : nl;
        fwrite(text.data() + from, 1, end - from, stdout);
        own_sequence(nl == std::string::npos ? "\033[K" : "\033[K\n");
        from = end + 1;
    }
    own_sequence("\033[J");
}
