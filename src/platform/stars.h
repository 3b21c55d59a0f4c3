// The Bright Star Catalogue and the constellation figures as Debian's
// xplanet package ships them, read as values.
#pragma once

#include "platform/files.h"

#include <optional>
#include <string>
#include <vector>

struct CatalogStar {
    double ra, dec;     // J2000, radians
    double mag;         // visual magnitude
    int hr;             // the catalogue's number (HR), 0 when the line has none
    std::string code;   // name code, trimmed ("9Alp CMa"); often empty
};

// One segment of a constellation figure: its two ends, J2000, radians.
struct FigureSegment {
    double ra1, dec1, ra2, dec2;
};

// The catalogue's stars of magnitude limit or brighter, in the file's order;
// none when the file cannot be read or holds no star line.
std::optional<std::vector<CatalogStar>> read_bright_stars(double limit);
// The constellation figures' segments; none as above.
std::optional<std::vector<FigureSegment>> read_constellations();

// A sky chart's two layers as read, each with the path and stamp of its
// file then (no stamp when the layer could not be read: it is tried again).
struct SkyLayers {
    double limit = 0;
    std::optional<std::vector<CatalogStar>> stars;
    std::optional<std::vector<FigureSegment>> figures;
    std::string stars_path, figures_path;
    std::optional<FileStamp> stars_from, figures_from;
};
// The layers as the files give them now: each layer of kept whose file is
// the same, unchanged (and the stars' limit the same) is kept, the others
// are read again, so that a chart after another reads no file again (the
// catalogue is half a megabyte of text).
SkyLayers sky_layers(SkyLayers kept, double limit);

// The files those read: the package's, unless a test chose others.
const std::string &bright_star_path();
const std::string &constellation_path();
// Test hook: read these files in place of the package's (empty: the package's).
void set_star_paths_for_test(const std::string &stars, const std::string &figures);
