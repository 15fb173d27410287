// Lower-casing text with GLib's Unicode tables.
#include "platform/text.h"

#include <glib.h>

namespace platform {

std::string LowerText(const std::string& text)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        // Not UTF-8: lower the ASCII letters and keep every other byte.
        std::string out = text;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        gunichar lower = g_unichar_tolower(g_utf8_get_char(p));
        char buf[8];
        int len = g_unichar_to_utf8(lower, buf);
        out.append(buf, static_cast<std::size_t>(len));
    }
    return out;
}

} // namespace platform
