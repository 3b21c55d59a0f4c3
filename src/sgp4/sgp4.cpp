// STUB: replaced by the real implementation.
#include "sgp4/sgp4.h"
void sgp4(double) {}
