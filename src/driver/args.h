// Arguments of the commands added beyond the design: numbers that must be
// numbers, and toggles that take an optional ON or OFF.
#pragma once

// The current argument token as a decimal number: the whole token must be
// one, finite. Fails with "NOT A NUMBER: %s\n" (the token) otherwise, and
// with "%s: MISSING ARGUMENT\n" when the line has ended.
double number_arg();

// number_arg for a site coordinate: the number may carry one hemisphere
// letter right after it, plus for the positive side (N, E) and minus for
// the negative (S, W); a letter after a signed number is refused.
double hemisphere_arg(char plus, char minus);

// number_arg for a <time> (hhmm:ss.sss, optional minus sign), in minutes.
double time_arg();

// A toggle's new state: ON or OFF when the current token is one of them
// (tokp then stays on it), otherwise the opposite of on (tokp steps back,
// as a handler without argument does).
bool toggle_arg(bool on);

// The pure readings behind them: false when the text is not one.
bool decimal_text(const char *text, double &v);
bool hemisphere_text(const char *text, char plus, char minus, double &v);
bool time_text(const char *text, double &minutes);
