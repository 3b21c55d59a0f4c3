// The Bright Star Catalogue and the constellation figures as Debian's
// xplanet package ships them, read as values.
#pragma once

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

// The files those read: the package's, unless a test chose others.
const std::string &bright_star_path();
const std::string &constellation_path();
// Test hook: read these files in place of the package's (empty: the package's).
void set_star_paths_for_test(const std::string &stars, const std::string &figures);
