// Arguments of the commands added beyond the design: numbers that must be
// numbers, and toggles that take an optional ON or OFF.
#pragma once

// The current argument token as a decimal number: the whole token must be
// one, finite. Fails with "NOT A NUMBER: %s\n" (the token) otherwise, and
// with "%s: MISSING ARGUMENT\n" when the line has ended.
double number_arg();

// A toggle's new state: ON or OFF when the current token is one of them
// (tokp then stays on it), otherwise the opposite of on (tokp steps back,
// as a handler without argument does).
bool toggle_arg(bool on);
