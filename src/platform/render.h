// Rendering an SVG document to PNG in-process.
#pragma once

#include <optional>
#include <string>

// The PNG of the document at its own size in pixels (one pixel a user
// unit); none when it cannot be rendered.
std::optional<std::string> svg_to_png(const std::string &svg);
