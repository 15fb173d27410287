// Program parameters and the text helpers start-up and the preview use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Splits a command line into items: runs of spaces separate (tabs do not);
// an item that begins with a double quote runs to the next double quote;
// any other item runs to the next space, except that a quoted stretch inside
// it may hold spaces. All double quotes are removed.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The process's command line as one text, rebuilt from argv (an argument that
// holds a space is put in double quotes so it stays one item).
std::string JoinArguments(int argc, const char* const* argv);

// Sets the command line that NextProgramParameter reads from.
void SetCommandLine(const std::string& commandLine);
// The next item after the program's own path; the empty text once all are used.
std::string NextProgramParameter();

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
