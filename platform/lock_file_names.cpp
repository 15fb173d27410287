// The lock files' names: one per purpose and X display, made safe from any display name.
#include "platform/instance_lock.h"
#include "platform/music_lock.h"

namespace platform {

namespace {

constexpr std::size_t kMaxDisplayCharacters = 64;

bool SafeInFileName(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The display a name stands for, as "host:number" ("" for the host when the
// display is this machine's, reached through its local socket). Xlib reads
// "[protocol/]host:number[.screen]": the protocol is what comes before the
// last "/", the host what comes before the last ":"; "unix" as either of them,
// or no host at all, means the local socket. A name that does not read that
// way (no number after the last colon, or more after it than a screen) is
// kept whole except for a screen number, so that it still names one display.
std::string DisplayIdentity(const std::string& display)
{
    const std::size_t slash = display.rfind('/');
    const std::string protocol = slash == std::string::npos ? "" : display.substr(0, slash);
    const std::string rest = slash == std::string::npos ? display : display.substr(slash + 1);
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return display;
    std::size_t end = colon + 1;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
    const std::string digits = rest.substr(colon + 1, end - colon - 1);
    bool screen = end + 1 < rest.size() && rest[end] == '.';
    for (std::size_t i = end + 1; screen && i < rest.size(); ++i) screen = rest[i] >= '0' && rest[i] <= '9';
    if (digits.empty() || (end != rest.size() && !screen)) {
        const std::size_t dot = display.find('.', display.rfind(':'));
        return dot == std::string::npos ? display : display.substr(0, dot);
    }
    // ":00" is display 0 as well.
    const std::size_t nonZero = digits.find_first_not_of('0');
    const std::string number = nonZero == std::string::npos ? "0" : digits.substr(nonZero);
    std::string host = rest.substr(0, colon);
    for (char& c : host) c = LowerAscii(c);
    if (protocol == "unix" || host.empty() || host == "unix") host.clear();
    return host + ":" + number;
}

// "hollyvane-christmas-<purpose>-", the display's identity made safe, ".lock".
std::string LockFileName(const char* purpose, const std::string& display)
{
    std::string name = DisplayIdentity(display);
    if (name.size() > kMaxDisplayCharacters) name.resize(kMaxDisplayCharacters);
    for (char& c : name)
        if (!SafeInFileName(c)) c = '_';
    return std::string("hollyvane-christmas-") + purpose + "-" + name + ".lock";
}

} // namespace

std::string MusicLockFileName(const std::string& display)
{
    return LockFileName("music", display);
}

std::string InstanceLockFileName(const std::string& display)
{
    return LockFileName("scene", display);
}

std::string WatcherLockFileName(const std::string& session)
{
    return LockFileName("watcher", session);
}

} // namespace platform
