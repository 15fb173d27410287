// Preference files: small text files of groups and keys, read and rewritten whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PrefLine { Group, Key, Comment };

struct PrefEntry {
    PrefLine kind = PrefLine::Key;
    std::string name;   // group or key name; the text of a comment
    std::string value;  // key value
};

struct PrefDocument {
    std::vector<PrefEntry> entries;
    bool utf8 = true;  // written back with the byte-order mark
};

// Reads a file's bytes by the reading rules: byte-order mark or ISO 8859-1,
// any run of CR and LF ends a line, blanks at line starts skipped.
PrefDocument ParsePreferences(std::string_view bytes);
// The file form: optional mark and empty first line, one CR LF line per entry.
std::string FormatPreferences(const PrefDocument& document);
// Key and group names compare the letters A to Z without case, all else exactly.
bool SamePrefName(std::string_view a, std::string_view b);
// "%d": blanks skipped, optional sign, decimal digits; 0 without digits.
std::int32_t PrefValueToInt(std::string_view value);

// The runtime's preference-file operations. One file is open at a time;
// creating or opening one first closes the one that is open.
void CreatePreferences(const std::string& path);
// Non-zero when the file was read. On failure the path is kept: writes are
// accepted and closing after a write creates the file.
int OpenPreferences(const std::string& path);
void PreferenceGroupFirst();
void PreferenceGroup(const std::string& name);
std::int32_t ReadPreferenceInt(const std::string& key, std::int32_t defaultValue);
void WritePreferenceInt(const std::string& key, std::int32_t value);
// Writes the file back when it was changed (and may be written), then forgets it.
void ClosePreferences();

} // namespace platform
