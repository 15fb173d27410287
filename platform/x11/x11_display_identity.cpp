// The name the locks know an X display by: a TCP name of this machine's server made its local name when both reach the same server.
#include "platform/instance_lock.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// Set by the error handler while two servers are compared.
bool gErrorSeen = false;

int NoteError(Display*, XErrorEvent*)
{
    gErrorSeen = true;
    return 0;
}

// "localhost:N", "127.0.0.1:N", "tcp/localhost:N" or this machine's own
// name: a display reached over TCP that may be the local server ":N". The
// local name (":N"), else "".
std::string LocalNameOverTcp(const std::string& display)
{
    std::string rest = display.rfind("tcp/", 0) == 0 ? display.substr(4) : display;
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string host = rest.substr(0, colon);
    for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    char self[256] = {};
    const bool isSelf = ::gethostname(self, sizeof self - 1) == 0 && host == self;
    if (host != "localhost" && host != "127.0.0.1" && !isSelf) return "";
    std::size_t end = colon + 1;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
    if (end == colon + 1) return "";
    return ":" + rest.substr(colon + 1, end - colon - 1);
}

// Whether the two connections reach one server: a property with a random
// value, set on a window made through the first, is read back through the
// second. A window of another server with the same id would not hold it.
bool SameServer(Display* first, Display* second)
{
    std::random_device random;
    std::string token(16, '\0');
    for (char& c : token) c = static_cast<char>('a' + random() % 26);
    const char* name = "_HOLLYVANE_CHRISTMAS_SAME_SERVER";
    const Window window = XCreateWindow(first, DefaultRootWindow(first), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                        CopyFromParent, 0, nullptr);
    const Atom atom = XInternAtom(first, name, False);
    XChangeProperty(first, window, atom, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(token.data()), static_cast<int>(token.size()));
    XSync(first, False);

    bool same = false;
    const Atom there = XInternAtom(second, name, True);
    if (there != None) {
        XErrorHandler previous = XSetErrorHandler(NoteError);
        gErrorSeen = false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        const int status =
            XGetWindowProperty(second, window, there, 0, 16, False, XA_STRING, &type, &format, &count, &after, &value);
        XSync(second, False);
        same = status == Success && !gErrorSeen && value != nullptr && format == 8 && count == token.size() &&
               std::memcmp(value, token.data(), token.size()) == 0;
        if (value) XFree(value);
        XSetErrorHandler(previous);
    }
    XDestroyWindow(first, window);
    XSync(first, False);
    return same;
}

} // namespace

std::string LockDisplayName(const std::string& display)
{
    const std::string local = LocalNameOverTcp(display);
    if (local.empty()) return display;
    Display* first = XOpenDisplay(local.c_str());
    Display* second = first ? XOpenDisplay(display.c_str()) : nullptr;
    const bool same = first && second && SameServer(first, second);
    if (second) XCloseDisplay(second);
    if (first) XCloseDisplay(first);
    return same ? local : display;
}

} // namespace platform
