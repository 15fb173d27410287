// Formatting a date through a mask, shared by the real clock and the fakes.
#include "platform/clock.h"

#include <cstdio>

namespace platform {

std::string FormatDate(const std::string& mask, int year, int month, int day, int hour, int minute, int second)
{
    struct Field {
        const char* token;
        int value;
        int digits;
    };
    const Field fields[] = {{"%yyyy", year, 4}, {"%yy", year % 100, 2}, {"%mm", month, 2}, {"%dd", day, 2},
                            {"%hh", hour, 2},   {"%ii", minute, 2},     {"%ss", second, 2}};
    std::string out;
    for (std::size_t i = 0; i < mask.size();) {
        bool matched = false;
        if (mask[i] == '%') {
            for (const Field& f : fields) {
                std::string token = f.token;
                if (mask.compare(i, token.size(), token) == 0) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "%0*d", f.digits, f.value);
                    out += buf;
                    i += token.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) out += mask[i++];
    }
    return out;
}

} // namespace platform
