// Text helpers.
#include "platform/text.h"

namespace platform {

namespace {

// Byte offset just past the first count UTF-8 characters.
std::size_t Utf8Prefix(const std::string& text, int count)
{
    std::size_t pos = 0;
    for (int i = 0; i < count && pos < text.size(); ++i) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return pos;
}

std::size_t Utf8Length(const std::string& text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

} // namespace

std::string ReplaceText(const std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty()) return text;
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string LeftText(const std::string& text, int count)
{
    if (count <= 0) return "";
    return text.substr(0, Utf8Prefix(text, count));
}

std::string RightText(const std::string& text, int count)
{
    if (count <= 0) return "";
    std::size_t length = Utf8Length(text);
    if (static_cast<std::size_t>(count) >= length) return text;
    return text.substr(Utf8Prefix(text, static_cast<int>(length) - count));
}

std::int64_t ValueOfText(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i] == '%') {
        base = 2;
        ++i;
    }
    // Accumulate unsigned so that long inputs wrap instead of overflowing.
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        if (digit >= base) break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    if (negative) value = ~value + 1;
    return static_cast<std::int64_t>(value);
}

} // namespace platform
