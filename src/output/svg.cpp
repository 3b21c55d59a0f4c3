// The SVG writer. Coordinates go out with two decimals; a value that is not
// finite never reaches the file (it is written as 0).
#include "output/svg.h"

#include <cmath>
#include <cstdio>

namespace {

// The magnitude limit also keeps the text within buf: the longest result, "-1000000000.00", takes
// 14 characters and the terminator. A value of 1e9 or more in size is written as 0.00, just as NaN
// and infinity are.
std::string num(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.2f", std::isfinite(v) && std::fabs(v) < 1e9 ? v : 0.0);
    return buf;
}

// Colour and dash are copied in unescaped, so they must already be valid attribute text. A width
// of 0 or less leaves the attribute out, and SVG's default width of 1 then applies unless the
// colour is "none".
std::string stroke_attrs(const SvgDoc::Stroke &s)
{
    std::string a = " stroke=\"" + std::string(s.colour) + "\"";
    if (s.width > 0)
        a += " stroke-width=\"" + num(s.width) + "\"";
    if (s.dash)
        a += " stroke-dasharray=\"" + std::string(s.dash) + "\"";
    return a;
}

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is none
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF).
size_t utf8_length(const std::string &s, size_t i)
{
    unsigned char c = (unsigned char)s[i];
    size_t n;
    unsigned min;
    if (c < 0x80)
        return 1;
    // Lead bytes 0xc0 and 0xc1 could only begin overlong forms, so the range starts at 0xc2.
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    // The mask keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07 for n of 2, 3 or 4. For c3
    // a9, 0xc3 gives 3, and the loop makes (3 << 6) | 0x29 = 0xe9.
    unsigned cp = c & (0x7f >> n);
    for (size_t k = 1; k < n; k++) {
        unsigned char d = (unsigned char)s[i + k];
        if ((d & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (d & 0x3f);
    }
    // The minimum catches overlong forms the lead byte lets through, such as e0 80 80. U+FFFE and
    // U+FFFF encode properly but are not XML characters.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff)
        return 0;
    return n;
}

// The hook's attributes, and the end of the element: its title inside.
std::string hooked(const char *element, const SvgHook &h)
{
    // Callers leave their start tag open for this to close, and element must match that tag's
    // name. A null class is omitted, but an empty one is still written.
    std::string a = h.cls ? " class=\"" + xml_escape(h.cls) + "\"" : "";
    if (h.title.empty())
        return a + "/>\n";
    return a + "><title>" + xml_escape(h.title) + "</title></" + element + ">\n";
}

std::string points(const std::vector<SvgDoc::Pt> &pts)
{
    std::string s;
    for (size_t i = 0; i < pts.size(); i++) {
        if (i)
            s += ' ';
        s += num(pts[i].x) + "," + num(pts[i].y);
    }
    return s;
}

} // namespace

std::string xml_escape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        size_t n = utf8_length(s, i);
        if (n == 0 || c < 0x20 || c == 0x7f) {
            out += '?';   // XML 1.0 admits no control characters, not even escaped
            i += n ? n : 1;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.append(s, i, n);
        }
        i += n;
    }
    return out;
}

SvgDoc::SvgDoc(double w, double h, const char *background)
{
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
           "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
           "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(w) +
           "\" height=\"" + num(h) + "\" viewBox=\"0 0 " + num(w) + " " + num(h) +
           "\" font-family=\"sans-serif\">\n";
    // SVG paints in document order, so the background must be the first shape.
    rect({0, 0}, w, h, background, {"none", 0});
}

void SvgDoc::circle(Pt c, double r, const char *fill, Stroke s, const SvgHook &h)
{
    out_ += "<circle cx=\"" + num(c.x) + "\" cy=\"" + num(c.y) + "\" r=\"" + num(r) + "\" fill=\"" +
            fill + "\"" + stroke_attrs(s) + hooked("circle", h);
}

void SvgDoc::rect(Pt corner, double w, double h, const char *fill, Stroke s)
{
    out_ += "<rect x=\"" + num(corner.x) + "\" y=\"" + num(corner.y) + "\" width=\"" + num(w) +
            "\" height=\"" + num(h) + "\" fill=\"" + fill + "\"" + stroke_attrs(s) + "/>\n";
}

void SvgDoc::line(Pt a, Pt b, Stroke s, const SvgHook &h)
{
    out_ += "<line x1=\"" + num(a.x) + "\" y1=\"" + num(a.y) + "\" x2=\"" + num(b.x) + "\" y2=\"" +
            num(b.y) + "\"" + stroke_attrs(s) + " stroke-linecap=\"round\"" + hooked("line", h);
}

void SvgDoc::polyline(const std::vector<Pt> &pts, Stroke s, const SvgHook &h)
{
    // Too few points for a segment add nothing, not even the hook's title.
    if (pts.size() < 2)
        return;
    out_ += "<polyline fill=\"none\"" + stroke_attrs(s) +
            " stroke-linecap=\"round\" stroke-linejoin=\"round\" points=\"" + points(pts) + "\"" +
            hooked("polyline", h);
}

void SvgDoc::polygon(const std::vector<Pt> &pts, const char *fill, Stroke s)
{
    if (pts.size() < 3)
        return;
    out_ += "<polygon fill=\"" + std::string(fill) + "\"" + stroke_attrs(s) + " stroke-linejoin=\"round\" points=\"" +
            points(pts) + "\"/>\n";
}

void SvgDoc::text(Pt p, const std::string &s, double size, const char *fill, const char *anchor,
                  bool bold)
{
    // Only s is escaped; fill and anchor go out as given.
    out_ += "<text x=\"" + num(p.x) + "\" y=\"" + num(p.y) + "\" font-size=\"" + num(size) +
            "\" fill=\"" + fill + "\" text-anchor=\"" + anchor + "\"" +
            (bold ? " font-weight=\"bold\"" : "") + ">" + xml_escape(s) + "</text>\n";
}

// Call it once, after the last shape: it closes the root element the constructor opened and moves
// the buffer out.
std::string SvgDoc::finish()
{
    out_ += "</svg>\n";
    return std::move(out_);
}
