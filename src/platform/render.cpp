// SVG to PNG through librsvg and cairo, the one file that names them.
#include "platform/render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>

namespace {

// Cairo hands over the encoded PNG in pieces, so each call adds its bytes to the string that
// svg_to_png passes as closure.
cairo_status_t append(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

constexpr double max_side = 16384;   // pixels: cairo's largest image surface

} // namespace

std::optional<std::string> svg_to_png(const std::string &svg)
{
    GError *err = nullptr;
    RsvgHandle *h = rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.data()), svg.size(), &err);
    if (!h) {
        g_clear_error(&err);
        return std::nullopt;
    }
    double w = 0, ht = 0;
    std::optional<std::string> png;
    // The bounds are checked before the casts to int below, which they keep in range; a NaN fails
    // them too.
    if (rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &ht) && w >= 1 && ht >= 1 && w <= max_side &&
        ht <= max_side) {
        // Rounded up so that no part of a pixel is cut off: 100.5 by 40 gets a surface of 101 by
        // 40, while the viewport stays 100.5 wide.
        cairo_surface_t *surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (int)std::ceil(w), (int)std::ceil(ht));
        cairo_t *cr = cairo_create(surface);
        RsvgRectangle viewport{0, 0, w, ht};
        bool drawn = rsvg_handle_render_document(h, cr, &viewport, &err);
        g_clear_error(&err);
        cairo_destroy(cr);
        // Collected apart from png, so that a write failing midway leaves the result empty and not
        // cut short.
        std::string bytes;
        if (drawn && cairo_surface_write_to_png_stream(surface, append, &bytes) == CAIRO_STATUS_SUCCESS)
            png = std::move(bytes);
        cairo_surface_destroy(surface);
    }
    g_object_unref(h);
    return png;
}
