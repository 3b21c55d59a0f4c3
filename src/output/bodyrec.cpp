// SUN and MOON under PRECISE as records: the body's place seen from the
// site, unrounded.
#include "output/output.h"

#include "util/format.h"

#include <cstring>

void body_record(const char *body, double t, const BodySky &v)
{
    const bool json = output_format() == Format::Json;
    const char *keys[] = {"az", "el", "ra", "dec", "range_km"};
    double vals[] = {v.az * ra2de, v.el * ra2de, v.ra * ra2de, v.dec * ra2de, v.range_km};
    char b[256 + 5 * (fixed_len_max + 16)];   // keys, the moment and five numbers of any size
    char *o = b;
    auto put = [&](const char *s) {
        size_t n = strlen(s);
        memcpy(o, s, n);
        o += n;
    };
    put(json ? "{\"body\":\"" : "body,utc,az,el,ra,dec,range_km\n");
    put(body);
    put(json ? "\",\"utc\":\"" : ",");
    o = put_iso(o, t);
    if (json)
        put("\"");
    for (int i = 0; i < 5; i++) {
        put(json ? ",\"" : ",");
        if (json) {
            put(keys[i]);
            put("\":");
        }
        o = put_fixed(o, vals[i], 6);
    }
    put(json ? "}\n" : "\n");
    fwrite(b, 1, (size_t)(o - b), record_out());
    fflush(record_out());
}
