// Preference files: parsing, rewriting and the open/read/write/close operations.
#include "platform/prefs.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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

// The one open preference file.
struct OpenFile {
    bool active = false;
    std::string path;
    PrefDocument document;
    bool readOnly = false;
    bool changed = false;
    int currentGroup = -1;       // index of the current group line; -1 for none
    bool pending = false;        // a selected group that does not exist yet
    std::string pendingName;
};

OpenFile gFile;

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

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    // Never follow the path into a directory: open refuses to write one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool ReadWholeFile(int fd, std::string& out)
{
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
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
        case PrefLine::Group: out += "[" + e.name + "]"; break;
        case PrefLine::Key: out += e.name + " = " + e.value; break;
        case PrefLine::Comment: out += "; " + e.name; break;
        }
        out += "\r\n";
    }
    return out;
}

void CreatePreferences(const std::string& path)
{
    ClosePreferences();
    gFile = OpenFile{};
    gFile.active = true;
    gFile.path = path;
    gFile.document.utf8 = true;
    gFile.changed = true;
    // Create or empty the file now, as the close will write it whole anyway.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

int OpenPreferences(const std::string& path)
{
    ClosePreferences();
    gFile = OpenFile{};
    gFile.active = true;
    gFile.path = path;
    gFile.document.utf8 = true;  // a file created by a later close carries the mark

    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        gFile.readOnly = fd >= 0;
    }
    if (fd < 0) return 0;
    struct stat st {};
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadWholeFile(fd, bytes);
    ::close(fd);
    // A file that nobody may write stays unwritten, even for a privileged user.
    if (ok && (st.st_mode & 0222) == 0) gFile.readOnly = true;
    if (!ok) {
        gFile.readOnly = false;
        return 0;
    }
    gFile.document = ParsePreferences(bytes);
    return 1;
}

void PreferenceGroupFirst()
{
    gFile.pending = false;
    gFile.currentGroup = -1;
    for (std::size_t i = 0; i < gFile.document.entries.size(); ++i) {
        if (gFile.document.entries[i].kind == PrefLine::Group) {
            gFile.currentGroup = static_cast<int>(i);
            break;
        }
    }
}

void PreferenceGroup(const std::string& name)
{
    int group = FindGroup(gFile.document, name);
    if (group >= 0) {
        gFile.currentGroup = group;
        gFile.pending = false;
    } else {
        gFile.pending = true;
        gFile.pendingName = name;
    }
}

std::int32_t ReadPreferenceInt(const std::string& key, std::int32_t defaultValue)
{
    if (!gFile.active || gFile.pending) return defaultValue;
    std::size_t begin, end;
    GroupRange(gFile.document, gFile.currentGroup, begin, end);
    for (std::size_t i = begin; i < end; ++i) {
        const PrefEntry& e = gFile.document.entries[i];
        if (e.kind == PrefLine::Key && SamePrefName(e.name, key)) return PrefValueToInt(e.value);
    }
    return defaultValue;
}

void WritePreferenceInt(const std::string& key, std::int32_t value)
{
    if (!gFile.active) return;
    auto& entries = gFile.document.entries;
    if (gFile.pending) {
        entries.push_back({PrefLine::Group, gFile.pendingName, ""});
        gFile.currentGroup = static_cast<int>(entries.size()) - 1;
        gFile.pending = false;
    }
    std::string text = std::to_string(value);
    std::size_t begin, end;
    GroupRange(gFile.document, gFile.currentGroup, begin, end);
    bool done = false;
    for (std::size_t i = begin; i < end; ++i) {
        PrefEntry& e = entries[i];
        if (e.kind == PrefLine::Key && SamePrefName(e.name, key)) {
            e.name = key;
            e.value = text;
            done = true;
            break;
        }
    }
    // A new key goes after the group's last line, before the next group line.
    if (!done) entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(end), {PrefLine::Key, key, text});
    gFile.changed = true;
}

void ClosePreferences()
{
    if (gFile.active && gFile.changed && !gFile.readOnly)
        WriteWholeFile(gFile.path, FormatPreferences(gFile.document));
    gFile = OpenFile{};
}

} // namespace platform
