// The text helpers the command line's reading and the preview use.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Every occurrence of from replaced by to, left to right, case-sensitively.
std::string ReplaceText(const std::string& text, const std::string& from, const std::string& to);
// The first count characters (UTF-8 aware), or the whole text when shorter.
std::string LeftText(const std::string& text, int count);
// The last count characters (UTF-8 aware), or the whole text when shorter.
std::string RightText(const std::string& text, int count);
// Lower-cased with Unicode's simple case mapping, character by character.
// (GLib's Unicode tables, in the GTK backend.)
std::string LowerText(const std::string& text);
// The number a text starts with: leading blanks and tabs skipped, an optional
// sign, then decimal digits, or hexadecimal after "$", or binary after "%",
// up to the first other character, as a signed 64-bit number (0 without digits).
std::int64_t ValueOfText(const std::string& text);

} // namespace platform
