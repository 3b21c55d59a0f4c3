// Rendering an SVG document to PNG in-process.
#pragma once

#include <optional>
#include <string>

// The shared libraries that PNGs are rendered with, loaded at the first
// PNG: librsvg's and cairo's, unless named otherwise before (a test names
// ones that are missing).
void render_libraries(const std::string &rsvg, const std::string &cairo);
// True when the libraries are loaded, or load now.
bool render_available();
// The PNG of the document at its own size in pixels (one pixel a user
// unit); none when it cannot be rendered.
std::optional<std::string> svg_to_png(const std::string &svg);
