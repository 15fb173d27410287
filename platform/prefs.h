// Preference files: small text files of groups and keys, read and rewritten whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PrefLine { Group, Key, Comment };

struct PrefEntry {
    PrefLine kind = PrefLine::Key;
    std::string name;  // group or key name; the text of a comment
    std::string value; // key value
};

struct PrefDocument {
    std::vector<PrefEntry> entries;
    bool utf8 = true; // written back with the byte-order mark
};

// A preference file larger than this is never read and never rewritten.
constexpr std::size_t kMaxPreferenceFileBytes = 1024 * 1024;

// Reads a file's bytes by the reading rules: after a byte-order mark UTF-8;
// without one UTF-8 when the bytes are valid UTF-8, else ISO 8859-1; any run
// of CR and LF ends a line, blanks at line starts skipped.
PrefDocument ParsePreferences(std::string_view bytes);
// The file form: optional mark and empty first line, one CR LF line per entry.
std::string FormatPreferences(const PrefDocument& document);
// Key and group names compare the letters A to Z without case, all else exactly.
bool SamePrefName(std::string_view a, std::string_view b);
// "%d": blanks skipped, optional sign, decimal digits; 0 without digits.
std::int32_t PrefValueToInt(std::string_view value);

// The runtime's preference-file operations. One file is open at a time;
// creating or opening one first closes the one that is open. Only the close
// writes to the disk.
void CreatePreferences(const std::string& path);
// Non-zero when the file was read. Anything but a regular file of at most
// kMaxPreferenceFileBytes is refused without being read (and without
// blocking), and said so once on standard error. On failure the path is
// kept: writes are accepted, and closing after a write creates a missing
// file; a refused one is never rewritten.
int OpenPreferences(const std::string& path);
void PreferenceGroupFirst();
void PreferenceGroup(const std::string& name);
std::int32_t ReadPreferenceInt(const std::string& key, std::int32_t defaultValue);
void WritePreferenceInt(const std::string& key, std::int32_t value);
// A write that counts only when the close finds no file at the path (it was
// deleted since the open, or never there): then it goes in, in its order
// among the other writes, as WritePreferenceInt would put it; a file that is
// there gets nothing from it. Reads until the close do not see it.
void WritePreferenceIntToNewFile(const std::string& key, std::int32_t value);
// When something was written since the open, saves it and forgets the file.
// The save re-reads the file as it is now, under a lock that every writer
// takes, and applies this open's group selections and writes to it, so that
// the changes of two programs writing at once both survive; a file created
// by CreatePreferences starts empty instead. The file is replaced safely
// (see ReplaceFile) and not at all when its content would stay the same, or
// when it exists but cannot be read or nobody may write it. False when the
// changes could not be saved; that is reported once on standard error, and
// why, in the system's few words ("Permission denied"), goes to reason.
bool ClosePreferences(std::string* reason = nullptr);

} // namespace platform
