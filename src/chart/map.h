// The map of a transit: the path on a kilometre grid around the site, with
// an inset of the disc; as SVG, or the same lines as GeoJSON. Pure: values
// in, the document out.
#pragma once

#include <string>

#include "astro/astro.h"
#include "passes/transit.h"

struct MapInput {
    TransitEvent ev;
    TransitPath path;
    Site site;
    double radius_km = 0;   // RADIUS, drawn when above 0
    std::string name;       // the satellite's
    double offset = 0;      // the zone's offset at the event, minutes
    std::string zone;       // its abbreviation, or ""
};

// Half the map's side, km: the site, the nearest point, the path's width
// and the RADIUS circle all inside.
double map_half_km(const MapInput &in);
// The seconds of path either side of the nearest moment that cross the map.
double map_span_s(const MapInput &in);
std::string transit_map_svg(const MapInput &in);
// Where the point x km east and y km north of the site lies on the map, in
// the document's pixels.
void map_pixel(const MapInput &in, double x_km, double y_km, double &px, double &py);
std::string transit_geojson(const MapInput &in);

// Writes the bytes (or, with png, the SVG rendered as PNG) whole to the
// file, beside it and then renamed over it; false when that fails.
bool write_map_file(const char *file, const std::string &bytes, bool png);
