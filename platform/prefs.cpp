// Preference files: parsing, rewriting, and the open/read/write/close operations over safe replacement.
#include "platform/prefs.h"

#include "platform/atomic_write.h"
#include "platform/log.h"

#include <climits>
#include <set>
#include <utility>

namespace platform {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::size_t length;
        std::uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (bytes.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return false;
        if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return false;
        i += length;
    }
    return true;
}

PrefEntry ParseLine(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    line.remove_prefix(i);
    PrefEntry entry;
    if (!line.empty() && line[0] == ';') {
        entry.kind = PrefLine::Comment;
        std::size_t start = (line.size() > 1 && line[1] == ' ') ? 2 : 1;
        entry.name = std::string(line.substr(start));
    } else if (!line.empty() && line[0] == '[') {
        entry.kind = PrefLine::Group;
        std::size_t close = line.find(']', 1);
        entry.name = std::string(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else {
        entry.kind = PrefLine::Key;
        std::size_t eq = line.find('=');
        std::string_view name = line.substr(0, eq);
        while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
        entry.name = std::string(name);
        if (eq != std::string_view::npos) {
            std::size_t v = eq + 1;
            while (v < line.size() && IsBlank(line[v])) ++v;
            entry.value = std::string(line.substr(v));
        }
    }
    return entry;
}

// Which group writes go to, as the group selections left it.
struct GroupCursor {
    int group = -1;       // index of the current group line; -1 for none
    bool pending = false; // a selected group that does not exist yet
    std::string pendingName;
};

// One group selection or write, kept so that the close can apply it again
// to the file as it is by then.
struct PrefStep {
    enum Kind { SelectFirst, SelectGroup, WriteInt, WriteIntToNewFile } kind = WriteInt;
    std::string name; // group or key
    std::int32_t value = 0;
};

int FindGroup(const PrefDocument& doc, std::string_view name)
{
    for (std::size_t i = 0; i < doc.entries.size(); ++i)
        if (doc.entries[i].kind == PrefLine::Group && SamePrefName(doc.entries[i].name, name))
            return static_cast<int>(i);
    return -1;
}

// The half-open range of entries that belong to the current group
// (with no current group: the entries before the first group line).
void GroupRange(const PrefDocument& doc, int group, std::size_t& begin, std::size_t& end)
{
    begin = group < 0 ? 0 : static_cast<std::size_t>(group) + 1;
    end = begin;
    while (end < doc.entries.size() && doc.entries[end].kind != PrefLine::Group) ++end;
}

void SelectFirstGroup(const PrefDocument& doc, GroupCursor& cursor)
{
    cursor.pending = false;
    cursor.group = -1;
    for (std::size_t i = 0; i < doc.entries.size(); ++i) {
        if (doc.entries[i].kind == PrefLine::Group) {
            cursor.group = static_cast<int>(i);
            break;
        }
    }
}

void SelectGroup(const PrefDocument& doc, GroupCursor& cursor, const std::string& name)
{
    int group = FindGroup(doc, name);
    if (group >= 0) {
        cursor.group = group;
        cursor.pending = false;
    } else {
        cursor.pending = true;
        cursor.pendingName = name;
    }
}

void WriteInt(PrefDocument& doc, GroupCursor& cursor, const std::string& key, std::int32_t value)
{
    auto& entries = doc.entries;
    if (cursor.pending) {
        entries.push_back({PrefLine::Group, cursor.pendingName, ""});
        cursor.group = static_cast<int>(entries.size()) - 1;
        cursor.pending = false;
    }
    std::string text = std::to_string(value);
    std::size_t begin, end;
    GroupRange(doc, cursor.group, begin, end);
    for (std::size_t i = begin; i < end; ++i) {
        PrefEntry& e = entries[i];
        if (e.kind == PrefLine::Key && SamePrefName(e.name, key)) {
            e.name = key;
            e.value = text;
            return;
        }
    }
    // A new key goes after the group's last line, before the next group line.
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(end), {PrefLine::Key, key, text});
}

void Apply(PrefDocument& doc, GroupCursor& cursor, const PrefStep& step)
{
    switch (step.kind) {
    case PrefStep::SelectFirst:
        SelectFirstGroup(doc, cursor);
        break;
    case PrefStep::SelectGroup:
        SelectGroup(doc, cursor, step.name);
        break;
    case PrefStep::WriteInt:
        WriteInt(doc, cursor, step.name, step.value);
        break;
    case PrefStep::WriteIntToNewFile:
        break; // only when the close finds no file (ApplyToFile)
    }
}

// The one open preference file.
struct OpenFile {
    bool active = false;
    std::string path;
    PrefDocument document;
    GroupCursor cursor;
    bool created = false; // by CreatePreferences: the close replaces whatever is there
    bool changed = false;
    std::vector<PrefStep> steps;
};

struct PrefState {
    OpenFile file;
    std::set<std::string> reported;
};

PrefState& State()
{
    static PrefState state;
    return state;
}

OpenFile& TheFile()
{
    return State().file;
}

// Each failure is said once, however often it is met again (a slider
// dragged over a folder that cannot be written, a refused file read by
// start-up and again by the dialog).
void Report(const std::string& message)
{
    if (!State().reported.insert(message).second) return;
    Log("%s", message.c_str());
}

// A step applied to the file as the close finds it: a write meant for a new
// file goes in only when there is none.
void ApplyToFile(PrefDocument& doc, GroupCursor& cursor, const PrefStep& step, bool newFile)
{
    if (step.kind == PrefStep::WriteIntToNewFile) {
        if (newFile) WriteInt(doc, cursor, step.name, step.value);
        return;
    }
    Apply(doc, cursor, step);
}

void Record(PrefStep step)
{
    OpenFile& file = TheFile();
    if (!file.active) return;
    Apply(file.document, file.cursor, step);
    if (step.kind == PrefStep::WriteInt || step.kind == PrefStep::WriteIntToNewFile) file.changed = true;
    file.steps.push_back(std::move(step));
}

} // namespace

bool SamePrefName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::int32_t PrefValueToInt(std::string_view value)
{
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    long long magnitude = 0;
    bool digits = false;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        digits = true;
        // Out-of-range numbers saturate rather than overflow.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (value[i] - '0');
    }
    if (!digits) return 0;
    long long v = negative ? -magnitude : magnitude;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(v);
}

PrefDocument ParsePreferences(std::string_view bytes)
{
    PrefDocument doc;
    std::string text;
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        text = std::string(bytes.substr(3));
    else if (IsUtf8(bytes))
        text = std::string(bytes);
    else
        text = Latin1ToUtf8(bytes);
    doc.utf8 = !bytes.empty();

    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = text.size();
        if (end > i) doc.entries.push_back(ParseLine(std::string_view(text).substr(i, end - i)));
        i = text.find_first_not_of("\r\n", end);
        if (i == std::string::npos) break;
    }
    return doc;
}

std::string FormatPreferences(const PrefDocument& doc)
{
    std::string out;
    if (doc.utf8) out += "\xEF\xBB\xBF\r\n";
    for (const PrefEntry& e : doc.entries) {
        switch (e.kind) {
        case PrefLine::Group:
            out += "[" + e.name + "]";
            break;
        case PrefLine::Key:
            out += e.name + " = " + e.value;
            break;
        case PrefLine::Comment:
            out += "; " + e.name;
            break;
        }
        out += "\r\n";
    }
    return out;
}

void CreatePreferences(const std::string& path)
{
    ClosePreferences();
    OpenFile& file = TheFile();
    file.active = true;
    file.path = path;
    file.document.utf8 = true;
    file.created = true;
    file.changed = true;
}

int OpenPreferences(const std::string& path)
{
    ClosePreferences();
    OpenFile& file = TheFile();
    file.active = true;
    file.path = path;
    file.document.utf8 = true; // a file created by a later close carries the mark
    if (path.empty()) return 0;

    SmallFile read = ReadSmallFile(path, kMaxPreferenceFileBytes);
    switch (read.state) {
    case SmallFileState::Read:
        file.document = ParsePreferences(read.bytes);
        return 1;
    case SmallFileState::Missing:
        return 0;
    case SmallFileState::TooLarge:
        Report("settings file " + path + " ignored and left as it is: " + read.problem);
        return 0;
    case SmallFileState::NotRegular:
    case SmallFileState::Unreadable:
        break;
    }
    Report("cannot read settings file " + path + ": " + read.problem);
    return 0;
}

void PreferenceGroupFirst()
{
    Record({PrefStep::SelectFirst, "", 0});
}

void PreferenceGroup(const std::string& name)
{
    Record({PrefStep::SelectGroup, name, 0});
}

std::int32_t ReadPreferenceInt(const std::string& key, std::int32_t defaultValue)
{
    const OpenFile& file = TheFile();
    if (!file.active || file.cursor.pending) return defaultValue;
    std::size_t begin, end;
    GroupRange(file.document, file.cursor.group, begin, end);
    for (std::size_t i = begin; i < end; ++i) {
        const PrefEntry& e = file.document.entries[i];
        if (e.kind == PrefLine::Key && SamePrefName(e.name, key)) return PrefValueToInt(e.value);
    }
    return defaultValue;
}

void WritePreferenceInt(const std::string& key, std::int32_t value)
{
    Record({PrefStep::WriteInt, key, value});
}

void WritePreferenceIntToNewFile(const std::string& key, std::int32_t value)
{
    Record({PrefStep::WriteIntToNewFile, key, value});
}

bool ClosePreferences(std::string* reason)
{
    const OpenFile file = std::move(TheFile());
    TheFile() = OpenFile{};
    if (!file.active || !file.changed) return true;
    if (file.path.empty()) {
        // No settings file can be named; said where that was found.
        if (reason) *reason = "no settings folder";
        return false;
    }

    auto edit = [&file](const SmallFile& current, std::string& replacement, std::string& problem) {
        if (current.state == SmallFileState::Read && !current.writable) {
            problem = "the file is read-only";
            return false;
        }
        // Another program may have changed the file since it was opened:
        // only what this open wrote goes into it.
        PrefDocument doc;
        if (current.state == SmallFileState::Read && !file.created) doc = ParsePreferences(current.bytes);
        GroupCursor cursor;
        const bool newFile = current.state != SmallFileState::Read;
        for (const PrefStep& step : file.steps) ApplyToFile(doc, cursor, step, newFile);
        replacement = FormatPreferences(doc);
        // A file that could not be read back would lose every setting.
        if (replacement.size() > kMaxPreferenceFileBytes) {
            problem = "it would grow larger than " + std::to_string(kMaxPreferenceFileBytes) + " bytes";
            return false;
        }
        return true;
    };
    const ReplaceResult result = ReplaceFile(file.path, kMaxPreferenceFileBytes, edit);
    if (!result.problem.empty()) {
        Report((result.written ? "settings file " : "cannot save settings file ") + file.path + ": " + result.problem);
    }
    const bool saved = result.written || result.problem.empty();
    if (!saved && reason) *reason = result.reason;
    return saved;
}

} // namespace platform
