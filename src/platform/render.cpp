// SVG to PNG through librsvg and cairo, the one file that names them. The
// libraries are loaded at the first PNG, not at start: most runs draw none,
// and mapping them with all they depend on is most of a start's time.
#include "platform/render.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <mutex>

namespace {

// The entry points used, from the libraries loaded at the first PNG.
struct Rsvg {
    decltype(&rsvg_handle_new_from_data) new_from_data = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size = nullptr;
    decltype(&rsvg_handle_render_document) render_document = nullptr;
    decltype(&g_clear_error) clear_error = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&cairo_image_surface_create) surface_create = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
    decltype(&cairo_surface_write_to_png_stream) write_png = nullptr;
    decltype(&cairo_surface_destroy) surface_destroy = nullptr;
};

Rsvg lib;
std::string rsvg_soname = "librsvg-2.so.2";
std::string cairo_soname = "libcairo.so.2";
bool render_ok = false;   // lib holds the libraries' entry points
std::mutex render_m;      // guards the four above

template <class F>
bool load(void *h, const char *name, F &f)
{
    f = reinterpret_cast<F>(dlsym(h, name));
    return f != nullptr;
}

// Loads the libraries at the first call that finds them; false while they
// cannot be loaded. GLib's calls come with librsvg, which depends on it.
bool loaded()
{
    std::lock_guard<std::mutex> lock(render_m);
    if (render_ok)
        return true;
    void *r = dlopen(rsvg_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    void *c = r ? dlopen(cairo_soname.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!c)
        return false;
    Rsvg l;
    bool ok = load(r, "rsvg_handle_new_from_data", l.new_from_data) &&
         load(r, "rsvg_handle_get_intrinsic_size_in_pixels", l.intrinsic_size) &&
         load(r, "rsvg_handle_render_document", l.render_document) &&
         load(r, "g_clear_error", l.clear_error) && load(r, "g_object_unref", l.object_unref) &&
         load(c, "cairo_image_surface_create", l.surface_create) && load(c, "cairo_create", l.create) &&
         load(c, "cairo_destroy", l.destroy) && load(c, "cairo_surface_write_to_png_stream", l.write_png) &&
         load(c, "cairo_surface_destroy", l.surface_destroy);
    if (ok)
        lib = l;
    render_ok = ok;
    return ok;
}

// Cairo hands over the encoded PNG in pieces, so each call adds its bytes to the string that
// svg_to_png passes as closure.
cairo_status_t append(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

constexpr double max_side = 16384;   // pixels: cairo's largest image surface

} // namespace

void render_libraries(const std::string &rsvg, const std::string &cairo)
{
    std::lock_guard<std::mutex> lock(render_m);
    rsvg_soname = rsvg;
    cairo_soname = cairo;
    render_ok = false;
}

bool render_available()
{
    return loaded();
}

std::optional<std::string> svg_to_png(const std::string &svg)
{
    if (!loaded())
        return std::nullopt;
    GError *err = nullptr;
    RsvgHandle *h = lib.new_from_data(reinterpret_cast<const guint8 *>(svg.data()), svg.size(), &err);
    if (!h) {
        lib.clear_error(&err);
        return std::nullopt;
    }
    double w = 0, ht = 0;
    std::optional<std::string> png;
    if (lib.intrinsic_size(h, &w, &ht) && w >= 1 && ht >= 1 && w <= max_side && ht <= max_side) {
        cairo_surface_t *surface =
            lib.surface_create(CAIRO_FORMAT_ARGB32, (int)std::ceil(w), (int)std::ceil(ht));
        cairo_t *cr = lib.create(surface);
        RsvgRectangle viewport{0, 0, w, ht};
        bool drawn = lib.render_document(h, cr, &viewport, &err);
        lib.clear_error(&err);
        lib.destroy(cr);
        std::string bytes;
        if (drawn && lib.write_png(surface, append, &bytes) == CAIRO_STATUS_SUCCESS)
            png = std::move(bytes);
        lib.surface_destroy(surface);
    }
    lib.object_unref(h);
    return png;
}
