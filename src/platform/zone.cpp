// The ZONE setting. The offset form is the design's tzone.
#include "platform/zone.h"

#include "velmor.h"

double zone_offset(double)
{
    return tzone;
}

std::string zone_abbr(double)
{
    return "";
}

double zone_local_to_ut(int32_t day, double min)
{
    return day * xmnpda - 720.0 + min - tzone;
}
