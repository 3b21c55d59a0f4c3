// A small writer of standalone SVG 1.1 documents: shapes and text with
// plain presentation attributes, no scripts, no external resources.
#pragma once

#include <string>
#include <utility>
#include <vector>

// What a style sheet or a tool finds a shape by: a class name, and a title
// (a tooltip) shown for it; either may be left out.
struct SvgHook {
    SvgHook(const char *c = nullptr, std::string t = {}) : cls(c), title(std::move(t)) {}
    const char *cls;
    std::string title;
};

class SvgDoc {
public:
    struct Pt {
        double x, y;
    };
    struct Stroke {
        const char *colour;
        double width;
        const char *dash = nullptr;   // stroke-dasharray, or none
    };

    // A document of w by h user units, rendered 1:1 as pixels; a page of
    // the background colour behind everything.
    SvgDoc(double w, double h, const char *background);

    void circle(Pt c, double r, const char *fill, Stroke s, const SvgHook &h = {});
    void rect(Pt corner, double w, double h, const char *fill, Stroke s);
    void line(Pt a, Pt b, Stroke s, const SvgHook &h = {});
    void polyline(const std::vector<Pt> &pts, Stroke s, const SvgHook &h = {});
    void polygon(const std::vector<Pt> &pts, const char *fill, Stroke s);
    // Text with its baseline at p; anchor is start, middle or end.
    void text(Pt p, const std::string &s, double size, const char *fill,
              const char *anchor = "start", bool bold = false);

    // The finished document; the writer is spent.
    std::string finish();

private:
    std::string out_;
};

// Text for XML content or an attribute value: the markup characters
// escaped, control characters and bytes that are no valid UTF-8 replaced by
// '?', so that any name gives well-formed XML.
std::string xml_escape(const std::string &s);
