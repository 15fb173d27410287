// The session bus: its address made known to the libraries, or none, so that none of them starts one.
#include "platform/system.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A path as a D-Bus address value: bytes outside the optionally-escaped set as %XX.
std::string EscapeAddressValue(const std::string& value)
{
    static const char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '_' || byte == '/' || byte == '.' ||
                           byte == '*';
        if (plain) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        }
    }
    return escaped;
}

// The user's bus of the session, as libdbus and GIO look for it: a socket of this user's at
// $XDG_RUNTIME_DIR/bus. Empty when there is none.
std::string UserBusPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') return {};
    const std::string path = std::string(runtime) + "/bus";
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return {};
    return path;
}

} // namespace

void PrepareSessionBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return;
    // "disabled:" is no transport either library knows: connecting fails at once, and neither
    // falls back to starting a bus.
    const std::string bus = UserBusPath();
    const std::string value = bus.empty() ? "disabled:" : "unix:path=" + EscapeAddressValue(bus);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", value.c_str(), 1);
}

} // namespace platform
