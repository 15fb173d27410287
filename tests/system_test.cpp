// The desktop's DPI from the X server's resources, and dynamic libraries by name.
#include "helpers/xvfb.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <string>

using hv::test::TempDir;
using hv::test::VirtualDisplay;

namespace {

TEST(SystemDpi, XftDpiElse96NeverThePhysicalFigure)
{
    // Xvfb's screen measures 100 dots per inch: that figure must never be taken.
    VirtualDisplay display(1000, 800, 0);
    ASSERT_TRUE(display.ok());
    ::setenv("DISPLAY", display.name().c_str(), 1);
    struct Case {
        const char* resources;
        int dpi;
    } cases[] = {
        {"", 96},
        {"Xft.dpi: 144", 144},
        {"Xft.dpi: 120.4", 120},
        {"Xft.dpi: 0", 96},
        {"Xft.dpi: -96", 96},
        {"Xft.dpi: lots", 96},
        {"Xft.antialias: 1", 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        ASSERT_EQ(display.Run(std::string("echo '") + c.resources + "' | xrdb -load"), 0);
        platform::PrepareDesktop();
        EXPECT_EQ(platform::SystemDpi(), c.dpi);
        EXPECT_DOUBLE_EQ(platform::DesktopResolutionFactor(), c.dpi / 96.0);
    }
    ::unsetenv("DISPLAY");
}

TEST(SystemDpi, WithoutADisplay96)
{
    ::setenv("DISPLAY", ":none", 1);
    platform::PrepareDesktop();
    EXPECT_EQ(platform::SystemDpi(), 96);
    ::unsetenv("DISPLAY");
}

// Where the C library's mathematics lives on this machine.
std::string LibmPath()
{
    void* handle = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return "";
    link_map* map = nullptr;
    std::string path;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
    dlclose(handle);
    return path;
}

TEST(Libraries, AWindowsLibraryNameIsNeverLookedUp)
{
    const std::string libm = LibmPath();
    ASSERT_FALSE(libm.empty());
    // A real library under a DLL's name: dlopen would load it, but no
    // Windows library is ever looked up here.
    TempDir dir;
    const std::string dll = dir.path() + "/Maths.DLL";
    {
        std::ifstream in(libm, std::ios::binary);
        std::ofstream out(dll, std::ios::binary);
        out << in.rdbuf();
    }
    void* found = dlopen(dll.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(found, nullptr) << "a lookup would find it";
    dlclose(found);

    struct Case {
        std::string name;
        bool opens;
    } cases[] = {
        {"libm.so.6", true},
        {libm, true},
        {dll, false},
        {"User32.dll", false},
        {"user32.DLL", false},
        {"dll", false}, // no such library either way
        {"libnothing-at-all.so", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int library = platform::OpenLibrary(7, c.name);
        EXPECT_EQ(library != 0, c.opens);
        // A library that did not open has nothing to call.
        if (!c.opens) {
            EXPECT_EQ(platform::CallFunction(7, "GetDpiForSystem"), 0);
        }
        platform::CloseLibrary(7);
    }
    platform::ReleaseLibraries();
}

} // namespace
