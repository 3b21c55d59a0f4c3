// The OMM reader of XML: an NDM document with one or many <omm> messages,
// or one <omm> alone. The only file that knows the XML parser.
#include "readel/formats.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstring>

namespace {

// The element name without a namespace prefix.
std::string_view local_name(const pugi::xml_node &n)
{
    std::string_view name = n.name();
    size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The next node of a walk through the tree below top, in document order;
// none after the last. Children are visited when down is true.
pugi::xml_node step(pugi::xml_node n, const pugi::xml_node &top, bool down)
{
    if (down && n.first_child())
        return n.first_child();
    while (n && n != top) {
        if (n.next_sibling())
            return n.next_sibling();
        n = n.parent();
    }
    return pugi::xml_node();
}

// The message's fields: every element without element children gives its
// name and text.
void add_message(const pugi::xml_node &omm, OmmSets &out)
{
    OmmFields f;
    for (pugi::xml_node n = step(omm, omm, true); n; n = step(n, omm, true)) {
        if (n.type() != pugi::node_element || n.find_child([](const pugi::xml_node &c) {
                return c.type() == pugi::node_element;
            }))
            continue;
        f.set(local_name(n), n.child_value());
    }
    omm_add(f, out);
}

} // namespace

OmmSets read_omm_xml(std::string_view text)
{
    OmmSets out;
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!r) {
        std::string why = r.description();
        for (char &c : why)
            c = (char)toupper((unsigned char)c);
        out.error = why + " AT BYTE " + std::to_string(r.offset);
        return out;
    }
    bool any = false;
    for (pugi::xml_node n = step(doc, doc, true); n;) {
        bool omm = n.type() == pugi::node_element && local_name(n) == "omm";
        if (omm) {
            any = true;
            add_message(n, out);
        }
        n = step(n, doc, !omm);
    }
    if (!any)
        out.error = "NO OMM MESSAGE";
    return out;
}
