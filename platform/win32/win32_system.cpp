// Display scaling, the Windows version and dynamic libraries on Windows; files in binary mode.
#include "platform/system.h"
#include "platform/win32/win32.h"

#include <fcntl.h>
#include <map>

namespace platform {

namespace {

// Files hold exactly the bytes the program writes: the C library opens every
// file in binary mode, before anything is opened, with no CR LF translation.
const int gBinaryFiles = (_fmode = _O_BINARY);

int gDpi = 0;
double gResolutionFactor = 0.0;
std::map<int, HMODULE> gLibraries;

// The logical DPI of the screen, as the process is aware of it (the
// manifest declares the program aware of the system DPI).
int ScreenDpi(int index)
{
    HDC screen = GetDC(nullptr);
    if (!screen) return 96;
    const int dpi = GetDeviceCaps(screen, index);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

FARPROC Function(int library, const std::string& function)
{
    auto it = gLibraries.find(library);
    if (it == gLibraries.end()) return nullptr;
    return GetProcAddress(it->second, function.c_str());
}

} // namespace

void PrepareProcessMemory() {}

void PrepareSessionEnvironment() {}

void PrepareSessionBus() {}

void PrepareDesktop()
{
    gDpi = ScreenDpi(LOGPIXELSY);
    gResolutionFactor = ScreenDpi(LOGPIXELSX) / 96.0;
}

int SystemDpi()
{
    if (gDpi <= 0) PrepareDesktop();
    return gDpi;
}

double DesktopResolutionFactor()
{
    return gResolutionFactor;
}

bool CoveredDisplaySize(int& width, int& height)
{
    // The primary monitor, in pixels: the program is DPI-aware (its manifest).
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
    return width > 0 && height > 0;
}

int OsVersion()
{
    // GetVersionEx answers what the manifest admits to; the kernel's own
    // call tells the truth.
    using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto rtlGetVersion =
        ntdll ? reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) return 200;
    const DWORD version = info.dwMajorVersion * 10 + info.dwMinorVersion;
    if (info.dwMajorVersion == 10) return 110; // Windows 10 and 11
    if (version == 63) return 100;             // Windows 8.1
    if (version == 62) return 90;              // Windows 8
    if (version == 61) return 80;              // Windows 7
    if (version == 60) return 70;              // Windows Vista
    if (version < 60) return 60;               // older
    return 200;
}

// Explorer's "Configure" on a screen saver starts it with no argument at all.
bool NoArgumentMeansSettings()
{
    return true;
}

int OpenLibrary(int library, const std::string& name)
{
    CloseLibrary(library);
    HMODULE handle = LoadLibraryW(Widen(name).c_str());
    if (!handle) return 0;
    gLibraries[library] = handle;
    return library != 0 ? library : 1;
}

// The argument goes in a full register, sign-extended, as the system's
// functions that take a handle-sized value (a DPI awareness context) expect.
std::int32_t CallFunction(int library, const std::string& function, std::int32_t argument)
{
    FARPROC symbol = Function(library, function);
    if (!symbol) return 0;
    auto call = reinterpret_cast<std::intptr_t(WINAPI*)(std::intptr_t)>(reinterpret_cast<void*>(symbol));
    return static_cast<std::int32_t>(call(static_cast<std::intptr_t>(argument)));
}

std::int32_t CallFunction(int library, const std::string& function)
{
    FARPROC symbol = Function(library, function);
    if (!symbol) return 0;
    auto call = reinterpret_cast<std::intptr_t(WINAPI*)()>(reinterpret_cast<void*>(symbol));
    return static_cast<std::int32_t>(call());
}

void CloseLibrary(int library)
{
    auto it = gLibraries.find(library);
    if (it == gLibraries.end()) return;
    FreeLibrary(it->second);
    gLibraries.erase(it);
}

void ReleaseLibraries()
{
    for (auto& entry : gLibraries) FreeLibrary(entry.second);
    gLibraries.clear();
}

} // namespace platform
