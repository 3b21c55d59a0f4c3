// The OMM reader of KVN: "KEY = value" lines, one message after another.
#include "readel/formats.h"
#include "util/util.h"

OmmSets read_omm_kvn(std::string_view text)
{
    OmmSets out;
    text = skip_bom(text);
    OmmFields f;
    bool started = false;
    auto finish = [&] {
        if (started)
            omm_add(f, out);
        f = OmmFields();
        started = false;
    };
    size_t pos = 0;
    for (unsigned line = 1; pos < text.size(); line++) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view l = trim_space(text.substr(pos, end - pos));
        pos = end + 1;
        if (l.empty() || l.substr(0, 7) == "COMMENT")
            continue;
        size_t eq = l.find('=');
        if (eq == std::string_view::npos) {
            out = OmmSets();
            out.error = "LINE " + std::to_string(line) + " IS NOT KEY = VALUE";
            return out;
        }
        std::string_view k = trim_space(l.substr(0, eq)), v = trim_space(l.substr(eq + 1));
        // A value may carry its units in brackets: "15.5 [rev/day]".
        if (!v.empty() && v.back() == ']') {
            size_t open = v.rfind('[');
            if (open != std::string_view::npos)
                v = trim_space(v.substr(0, open));
        }
        int key = omm_key(k);
        // A message starts at its version line, or where a key comes again.
        if (k == "CCSDS_OMM_VERS" || (key >= 0 && f.given(key)))
            finish();
        if (k == "CCSDS_OMM_VERS" || key >= 0)
            started = true;
        if (key >= 0)
            f.value[key] = v;
    }
    finish();
    return out;
}
