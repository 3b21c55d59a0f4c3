// STUB: replaced by the real implementation.
#include "driver/driver.h"
#include "driver/internal.h"
#include "velmor.h"
double tstep;
bool pflag;
void setstp() {}
void setsta() {}
void setsto() {}
void setspn() {}
void setcen() {}
void run() { tokp--; }
